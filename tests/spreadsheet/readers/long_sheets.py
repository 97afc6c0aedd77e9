"""Writes a workbook of one long sheet as streaming writers do: no `r` cell references, the
worksheet deflated as it is written (Python's zipfile), so that it compresses far.

usage: long_sheets.py OUT SHAPE ROWS
  SHAPE numbers: ten small numbers a row, (row + column) % 10
        ids:     an id (the row's number from 1), then nine cells alternating the shared
                 string "ok" and 0, starting with "ok" on odd ids and 0 on even ones
"""
import sys
import zipfile

out, shape, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def row(i):
    if shape == "numbers":
        return "<row>" + "".join("<c><v>%d</v></c>" % ((i + k) % 10) for k in range(10)) + "</row>"
    cells = ['<c t="s"><v>0</v></c>' if (i + k) % 2 == 0 else "<c><v>0</v></c>"
             for k in range(9)]
    return "<row><c><v>%d</v></c>%s</row>" % (i + 1, "".join(cells))


with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
               '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="xml" ContentType="application/xml"/></Types>')
    z.writestr("xl/workbook.xml",
               '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
               '<sheet name="Long" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS, REL))
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
               "</Relationships>" % (REL, REL))
    z.writestr("xl/sharedStrings.xml",
               '<sst xmlns="%s" count="1" uniqueCount="1"><si><t>ok</t></si></sst>' % NS)
    with z.open("xl/worksheets/sheet1.xml", "w") as f:
        f.write(('<worksheet xmlns="%s"><sheetData>' % NS).encode())
        for start in range(0, rows, 10000):
            f.write("".join(row(i) for i in range(start, min(rows, start + 10000))).encode())
        f.write(b"</sheetData></worksheet>")
