"""Reads a spreadsheet with the Python peer for its format (openpyxl, xlrd, odfpy) and prints
its sheets as JSON: [{"name", "rows": [[cell, ...], ...]}], each cell null or one of
{"s": text}, {"i": integer}, {"f": real}, {"b": bool}, {"d": serial day number, "fmt": id}.

usage: peer_rows.py FILE
"""
import json
import re
import sys

path = sys.argv[1]


def number(v):
    return {"i": v} if isinstance(v, int) else {"f": v}


def xlsx():
    import datetime
    import openpyxl
    from openpyxl.styles.numbers import BUILTIN_FORMATS_REVERSE
    from openpyxl.utils.datetime import to_excel
    wb = openpyxl.load_workbook(path)
    sheets = []
    for ws in wb.worksheets:
        rows = []
        if ws.max_row and ws._cells:
            for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
                out = []
                for c in row:
                    v = c.value
                    if v is None:
                        out.append(None)
                    elif isinstance(v, bool):
                        out.append({"b": v})
                    elif isinstance(v, (int, float)):
                        out.append(number(v))
                    elif isinstance(v, datetime.datetime):
                        out.append({"d": to_excel(v),
                                    "fmt": BUILTIN_FORMATS_REVERSE.get(c.number_format, 164)})
                    else:
                        out.append({"s": str(v)})
                rows.append(out)
        sheets.append({"name": ws.title, "rows": rows})
    return sheets


def xls():
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sh in book.sheets():
        rows = []
        for r in range(sh.nrows):
            out = []
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    out.append({"s": cell.value})
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    out.append({"f": cell.value})
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    out.append({"d": cell.value})
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    out.append({"b": bool(cell.value)})
                else:
                    out.append(None)
            rows.append(out)
        sheets.append({"name": sh.name, "rows": rows})
    return sheets


def ods():
    from odf import teletype
    from odf.namespaces import OFFICENS, TABLENS
    from odf.opendocument import load
    from odf.table import Table, TableCell, TableRow, CoveredTableCell
    from odf.text import P
    doc = load(path)

    def attr(el, ns, name):
        return el.attributes.get((ns, name))

    def value(cell):
        kind = attr(cell, OFFICENS, "value-type")
        if kind in ("float", "percentage", "currency"):
            v = attr(cell, OFFICENS, "value")
            return number(int(v) if re.fullmatch(r"[+-]?\d+", v) else float(v))
        if kind == "boolean":
            return {"b": attr(cell, OFFICENS, "boolean-value").lower() == "true"}
        if kind == "date":
            v = attr(cell, OFFICENS, "date-value")
            day, _, time = v.partition("T")
            return {"s": day + "T" + (time or "00:00:00") + ".000"}
        if kind == "time":
            v = attr(cell, OFFICENS, "time-value")
            return {"s": v[2:-1].replace("H", ":").replace("M", ":")}
        ps = cell.getElementsByType(P)
        if not ps:
            return None
        return {"s": "\n".join(teletype.extractText(p) for p in ps)}

    sheets = []
    for t in doc.spreadsheet.getElementsByType(Table):
        rows = []
        for tr in t.getElementsByType(TableRow):
            cells = []
            for c in tr.childNodes:
                if c.qname not in ((TABLENS, "table-cell"), (TABLENS, "covered-table-cell")):
                    continue
                n = int(attr(c, TABLENS, "number-columns-repeated") or 1)
                cells.extend([value(c)] * n)
            while cells and (cells[-1] is None or cells[-1] == {"s": ""}):
                cells.pop()
            rows.extend([cells] * int(attr(tr, TABLENS, "number-rows-repeated") or 1))
        while rows and not rows[-1]:
            rows.pop()
        width = max([len(r) for r in rows] + [0])
        sheets.append({"name": attr(t, TABLENS, "name"),
                       "rows": [r + [None] * (width - len(r)) for r in rows]})
    return sheets


kind = path.rsplit(".", 1)[-1].lower()
print(json.dumps({"xlsx": xlsx, "xls": xls, "ods": ods}[kind](), ensure_ascii=False))
