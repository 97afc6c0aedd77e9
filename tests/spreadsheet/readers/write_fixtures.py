"""Writes the reader tests' fixtures with the Python peers: openpyxl (xlsx), xlwt (xls) and
odfpy (ods), plus the variants no library writes (inline strings, cells without r).

usage: write_fixtures.py DIR
"""
import datetime
import re
import sys
import zipfile

import openpyxl
import xlwt
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableCell, TableRow
from odf.text import P

out = sys.argv[1]


def xlsx():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Typed"
    ws.append(["Name", "Count", "Price", "Born", "Stamp", "Custom", "Ok", "Note"])
    rows = [
        ["Ann", 7, 2.5, datetime.datetime(2024, 3, 1), datetime.datetime(2024, 3, 1, 12, 0),
         datetime.datetime(2024, 3, 1, 9, 5), True, "  spaced  "],
        ["张三", -3, 3.14159, datetime.datetime(1999, 12, 31), datetime.datetime(2000, 1, 1, 0, 0, 1),
         datetime.datetime(2030, 6, 15), False, "a & b <c>"],
        ["Bob", 0, 1e-3, datetime.datetime(1900, 3, 1), datetime.datetime(2024, 2, 29, 23, 59, 59),
         datetime.datetime(2024, 3, 1), None, ""],
    ]
    for r in rows:
        ws.append(r)
    for row in ws.iter_rows(min_row=2):
        row[3].number_format = "mm-dd-yy"  # built-in 14
        row[4].number_format = "m/d/yy h:mm"  # built-in 22
        row[5].number_format = "yyyy\\-mm\\-dd"  # custom
    sparse = wb.create_sheet("Sparse & 稀疏")
    sparse["A1"], sparse["B1"], sparse["C1"] = "K", "V", "W"
    sparse["A4"], sparse["C4"] = "four", 4
    sparse["B9"] = "nine"
    wb.create_sheet("Blank")
    wb.save(out + "/typed.xlsx")

    # The same workbook with every r reference taken out of rows and cells.
    with zipfile.ZipFile(out + "/typed.xlsx") as src, \
            zipfile.ZipFile(out + "/no_refs.xlsx", "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename.startswith("xl/worksheets/sheet"):
                data = re.sub(rb'(<(?:row|c)\b[^>]*?) r="[A-Z]*[0-9]+"', rb"\1", data)
            dst.writestr(item, data)

    # Inline strings, which openpyxl reads but does not write.
    sheet = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Head</t></is></c>'
             '<c r="B1" t="inlineStr"><is><t>Other</t></is></c></row>'
             '<row r="2"><c r="A2" t="inlineStr"><is><t>inline &amp; text</t></is></c>'
             '<c r="B2"><v>12</v></c></row>'
             '<row r="3"><c r="A3" t="inlineStr"><is><t xml:space="preserve"> x </t></is></c>'
             '<c r="B3" t="b"><v>1</v></c></row></sheetData></worksheet>')
    with zipfile.ZipFile(out + "/inline.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="rels" '
                   'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.'
                   'org/officeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships"><sheets><sheet name="Inline" sheetId="1" r:id="rId1"/>'
                   '</sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="http://schemas.'
                   'openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                   'Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", sheet)


def xls():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Numbers")
    heads = ["Int", "Cents", "Big", "Real", "Date", "Custom", "Formula", "Text"]
    for c, h in enumerate(heads):
        ws.write(0, c, h)
    iso = xlwt.easyxf(num_format_str="M/D/YY")  # built-in 14
    custom = xlwt.easyxf(num_format_str="YYYY-MM-DD hh:mm")
    for r in range(1, 40):
        ws.write(r, 0, r)  # small integers: RK
        ws.write(r, 1, r / 100.0)  # cents: RK divided by 100
        ws.write(r, 2, 123456789012 + r)  # beyond 30 bits: NUMBER
        ws.write(r, 3, r + 0.123)
        ws.write(r, 4, datetime.date(2024, 3, 1) + datetime.timedelta(days=r), iso)
        ws.write(r, 5, datetime.datetime(2024, 3, 1, 9, 5) + datetime.timedelta(hours=r), custom)
        ws.write(r, 6, xlwt.Formula("A%d*2" % (r + 1)))
        ws.write(r, 7, ("文本%d " % r) * (r % 7 + 1))
    strings = wb.add_sheet("Strings")
    strings.write(0, 0, "Long")
    strings.write(0, 1, "Wide")
    # Enough long strings that the shared-string table runs over into CONTINUE records, with
    # 1-byte and 2-byte texts alternating.
    for r in range(1, 300):
        strings.write(r, 0, ("latin-%03d-" % r) * 8)
        strings.write(r, 1, ("宽字符%03d" % r) * 6)
    hidden = wb.add_sheet("Hidden")
    hidden.write(0, 0, "H")
    hidden.write(1, 0, "shown anyway")
    hidden.visibility = 1
    wb.add_sheet("Empty")
    wb.save(out + "/typed.xls")


def ods():
    doc = OpenDocumentSpreadsheet()

    def cell(row, repeat=1, **kw):
        text = kw.pop("text", None)
        if repeat > 1:
            kw["numbercolumnsrepeated"] = repeat
        c = TableCell(**kw)
        if text is not None:
            for line in text.split("\n"):
                c.addElement(P(text=line))
        row.addElement(c)

    t = Table(name="Typed")
    head = TableRow()
    for h in ["Name", "Count", "Share", "Ok", "Day", "Time", "Note"]:
        cell(head, valuetype="string", text=h)
    t.addElement(head)
    data = [
        ("Ann", "7", "0.25", "true", "2024-03-01", "PT12H30M00S", "two\nlines"),
        ("张三", "2.5", "1", "false", "1999-12-31T08:15:00", "PT00H00M01S", ""),
    ]
    for name, count, share, ok, day, time, note in data:
        row = TableRow()
        cell(row, valuetype="string", text=name)
        cell(row, valuetype="float", value=count, text=count)
        cell(row, valuetype="percentage", value=share, text=share)
        cell(row, valuetype="boolean", booleanvalue=ok, text=ok)
        cell(row, valuetype="date", datevalue=day, text=day)
        cell(row, valuetype="time", timevalue=time, text=time)
        if note:
            cell(row, valuetype="string", text=note)
        t.addElement(row)
    repeated = TableRow(numberrowsrepeated=3)
    cell(repeated, repeat=2, valuetype="string", text="rep")
    cell(repeated)
    cell(repeated, valuetype="float", value="1", text="1")
    cell(repeated, repeat=100)
    t.addElement(repeated)
    t.addElement(TableRow(numberrowsrepeated=1000))
    doc.spreadsheet.addElement(t)
    doc.spreadsheet.addElement(Table(name="Empty"))
    doc.save(out + "/typed.ods")


xlsx()
xls()
ods()


# A text-only grid that every format can carry the same: an ods for LibreOffice to convert,
# and the same rows as XML Spreadsheet 2003.
GRID = [["编号", "Name", "City", "Note"],
        ["A-1", "Ann", "Zürich", "first"],
        ["A-2", "张三", "北京", "second & third"],
        ["A-3", "Bob", "", "<quoted>"],
        ["A-4", "Émile", "Paris", "last one"]]


def grid():
    from xml.sax.saxutils import escape
    doc = OpenDocumentSpreadsheet()
    t = Table(name="Grid")
    for values in GRID:
        row = TableRow()
        for v in values:
            c = TableCell(valuetype="string") if v else TableCell()
            if v:
                c.addElement(P(text=v))
            row.addElement(c)
        t.addElement(row)
    doc.spreadsheet.addElement(t)
    doc.save(out + "/grid.ods")
    with open(out + "/grid.xml", "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0"?>\n<Workbook xmlns="urn:schemas-microsoft-com:office:'
                'spreadsheet" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">\n'
                '<Worksheet ss:Name="Grid"><Table>\n')
        for values in GRID:
            f.write("<Row>" + "".join('<Cell><Data ss:Type="String">%s</Data></Cell>' % escape(v)
                                      for v in values) + "</Row>\n")
        f.write("</Table></Worksheet></Workbook>\n")


grid()


# Number formats as authors pick them: every date or time format, built-in or custom, shows
# the date; the same dates in a workbook saved in the 1904 date system; escaped characters.
DAY = datetime.datetime(2024, 3, 1, 9, 5, 30)
FORMATS = [("built-in", "mm-dd-yy"), ("iso", "yyyy-mm-dd"), ("day-month", "d-mmm"),
           ("chinese", 'yyyy"年"m"月"d"日"'), ("us", "m/d/yy h:mm AM/PM"),
           ("minutes", "mm:ss"), ("elapsed", "[h]:mm:ss"), ("plain", "0.00"),
           ("quoted", '"dd "0'), ("red", "[Red]0")]


def dates(epoch1904):
    from openpyxl.utils.datetime import MAC_EPOCH
    wb = openpyxl.Workbook()
    if epoch1904:
        wb.epoch = MAC_EPOCH
    ws = wb.active
    ws.title = "Dates"
    ws.append([name for name, _ in FORMATS] + ["escaped"])
    ws.append([DAY] * len(FORMATS) + ["tab_x0009_here _x005F_x0041_"])
    for cell, (_, code) in zip(ws[2], FORMATS):
        cell.number_format = code
    wb.save(out + ("/dates1904.xlsx" if epoch1904 else "/dates.xlsx"))


dates(False)
dates(True)


def dates_xls():
    wb = xlwt.Workbook(encoding="utf-8")
    wb.dates_1904 = True
    ws = wb.add_sheet("Dates")
    for c, (name, code) in enumerate([("built-in", "M/D/YY"), ("iso", "YYYY-MM-DD"),
                                      ("day-month", "D-MMM"), ("minutes", "mm:ss")]):
        ws.write(0, c, name)
        ws.write(1, c, DAY, xlwt.easyxf(num_format_str=code))
    wb.save(out + "/dates1904.xls")


dates_xls()


def notes_ods():
    from odf.office import Annotation
    from odf.dc import Creator
    doc = OpenDocumentSpreadsheet()
    t = Table(name="Notes")
    head = TableRow()
    for h in ["Name", "Count"]:
        c = TableCell(valuetype="string")
        c.addElement(P(text=h))
        head.addElement(c)
    t.addElement(head)
    row = TableRow()
    c = TableCell(valuetype="string")
    note = Annotation()
    note.addElement(Creator(text="reviewer"))
    note.addElement(P(text="check this name"))
    c.addElement(note)
    c.addElement(P(text="Ann"))
    row.addElement(c)
    c = TableCell(valuetype="float", value="7")
    note = Annotation()
    note.addElement(P(text="only a note"))
    c.addElement(note)
    row.addElement(c)
    empty = TableCell()
    note = Annotation()
    note.addElement(P(text="a note on an empty cell"))
    empty.addElement(note)
    row.addElement(empty)
    t.addElement(row)
    doc.spreadsheet.addElement(t)
    doc.save(out + "/notes.ods")


notes_ods()


def merged_ods():
    # Merged blocks across and down, for LibreOffice to write as every format that has them.
    from odf.table import CoveredTableCell
    doc = OpenDocumentSpreadsheet()
    t = Table(name="Merged")

    def cell(text, **kw):
        c = TableCell(valuetype="string", **kw)
        c.addElement(P(text=text))
        return c

    for cells in ([cell("Title", numbercolumnsspanned=3), CoveredTableCell(), CoveredTableCell()],
                  [cell("Group"), cell("Name"), cell("City")],
                  [cell("A", numberrowsspanned=2), cell("Ann"), cell("Paris")],
                  [CoveredTableCell(), cell("Bob"), cell("Oslo")],
                  [cell("B"), cell("wide", numbercolumnsspanned=2), CoveredTableCell()],
                  [cell("C"), TableCell(), cell("Rome")]):
        row = TableRow()
        for c in cells:
            row.addElement(c)
        t.addElement(row)
    doc.spreadsheet.addElement(t)
    doc.save(out + "/merged.ods")


merged_ods()


def dates1904_ext():
    # A 1904 workbook as current spreadsheet programs save it: a second workbookPr of their
    # own namespace, inside an extension list, without the date system.
    ext = (b'<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" xmlns:x15="http://'
           b'schemas.microsoft.com/office/spreadsheetml/2010/11/main"><x15:workbookPr '
           b'chartTrackingRefBase="1"/></ext></extLst></workbook>')
    with zipfile.ZipFile(out + "/dates1904.xlsx") as src, \
            zipfile.ZipFile(out + "/dates1904_ext.xlsx", "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/workbook.xml":
                assert b"date1904" in data and data.rstrip().endswith(b"</workbook>")
                data = data.rstrip()[:-len(b"</workbook>")] + ext
            dst.writestr(item, data)


dates1904_ext()


# XML Spreadsheet 2003 as spreadsheet programs write it: rich text (HTML runs, in Data and
# in ss:Data), comments in Data or ss:Data (on a header, on an empty cell, on a value), a
# merge down over rows left out with the next row's ss:Index, typed numbers and booleans. The same workbook with
# every element under the ss: prefix, and under a prefix of its own.
HTML = "http://www.w3.org/TR/REC-html40"


def xml2003(name, prefix, attr):
    ns = "urn:schemas-microsoft-com:office:spreadsheet"
    e = lambda tag: prefix + tag  # noqa: E731
    a = lambda key: attr + key  # noqa: E731

    def data(kind, text, el="Data", html=False):
        xmlns = ' xmlns="%s"' % HTML if html else ""
        return '<%s %s="%s"%s>%s</%s>' % (e(el) if el == "Data" else el, a("Type"), kind,
                                          xmlns, text, e(el) if el == "Data" else el)

    def comment(text, el=None):
        el = el or ("ss:Data" if prefix == "" else e("Data"))
        return ('<%s %s="rev"><%s xmlns="%s"><B><Font html:Face="Tahoma">rev:</Font></B>'
                '<Font html:Face="Tahoma">&#10;%s</Font></%s></%s>'
                % (e("Comment"), a("Author"), el, HTML, text, el, e("Comment")))

    def cell(inner="", **kw):
        at = "".join(' %s="%s"' % (a(k), v) for k, v in kw.items())
        return "<%s%s>%s</%s>" % (e("Cell"), at, inner, e("Cell"))

    def row(cells, **kw):
        at = "".join(' %s="%s"' % (a(k), v) for k, v in kw.items())
        return "<%s%s>%s</%s>\n" % (e("Row"), at, "".join(cells), e("Row"))

    rich = ('Test <B>bold</B><Font html:Color="#FF0000"> text</Font>')
    rows = [
        row([cell(data("String", "Group") + comment("group of items"))] +
            [cell(data("String", h)) for h in ("Name", "Share", "Ok", "Code")]),
        row([cell(data("String", "A"), MergeDown="2"),
             cell('<%s %s="String" xmlns="%s">%s</%s>' % (e("Data"), a("Type"), HTML, rich,
                                                           e("Data"))),
             cell(data("Number", "7.0000000000000007E-2")), cell(data("Boolean", "1")),
             cell(comment("a note on an empty cell", e("Data")))]),
        row([cell(data("String", "B")),
             cell(data("String", "<I>it</I>alic &amp; <U>under</U>", html=True)),
             cell(data("Number", "2.2999999999999998")), cell(data("Boolean", "0")),
             cell(data("String", "x2"))],
            Index="5"),
        row([cell(data("String", "C") + comment("note on a value")),
             cell(data("Number", "42")), cell(data("Number", "1234567.5")),
             cell(data("String", "1")), cell(data("String", "x3"))]),
    ]
    decls = ['xmlns:o="urn:schemas-microsoft-com:office:office"',
             'xmlns:x="urn:schemas-microsoft-com:office:excel"',
             'xmlns:html="%s"' % HTML]
    if prefix == "":
        decls = ['xmlns="%s"' % ns] + decls + ['xmlns:ss="%s"' % ns]
    else:
        decls = decls + ['xmlns:%s="%s"' % (prefix[:-1], ns)]
        if attr != prefix:
            decls.append('xmlns:%s="%s"' % (attr[:-1], ns))
    text = ('<?xml version="1.0"?>\n<?mso-application progid="Excel.Sheet"?>\n'
            '<%s %s>\n<%s %s="Items">\n<%s>\n%s</%s>\n</%s>\n</%s>\n'
            % (e("Workbook"), "\n ".join(decls), e("Worksheet"), a("Name"), e("Table"),
               "".join(rows), e("Table"), e("Worksheet"), e("Workbook")))
    with open(out + "/" + name, "w", encoding="utf-8") as f:
        f.write(text)


xml2003("xml2003.xml", "", "ss:")
xml2003("xml2003_ss.xml", "ss:", "ss:")
xml2003("xml2003_own.xml", "s:", "s:")
