#!/usr/bin/env python3
"""Writes the large crafted files of hostile_files_bench into the folder given (default
./hostile-files). The small PDFs are seeds of the PDF fuzz target already
(tests/fuzz/corpus/fuzz_pdf_pages); the costly object streams are written here at full size."""

import base64
import gzip
import json
import pathlib
import struct
import sys
import zlib

# The tiny JPEG declaring any size is the fuzz corpus script's: one copy of its bytes.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "fuzz"))
from make_corpus import (jpeg_declaring, progressive_scan_bomb, svg_external_images,  # noqa: E402
                         template_with_text, xlsx_deep_nesting, xlsx_file, xlsx_lying_sizes)


def png_of_one_colour(width, height, colour):
    """A picture of one colour: RGBA for a colour of four bytes, opaque RGB for three."""
    row = b"\0" + colour * width
    z = zlib.compressobj(9)
    data = b"".join(z.compress(row) for _ in range(height)) + z.flush()

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if len(colour) == 4 else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data)
            + chunk(b"IEND", b""))


def png_square(side, colour=b"\x20\x40\x60\xff"):
    """An RGBA picture of one colour, side x side: 249 KB at 8000."""
    return png_of_one_colour(side, side, colour)


def png_rgb(width, height, colour=b"\x20\x40\x60"):
    """An opaque RGB picture of one colour: 177 KB at 60000 x 1000."""
    return png_of_one_colour(width, height, colour)


def template_texts(contents):
    """A 50 x 30 mm label with one 40 x 2 mm scaled text element of font size 5 for each."""
    return json.dumps({"version": "1.1.0",
                       "canvasInfo": {"size": {"width": 50.0, "height": 30.0}},
                       "drawInfo": [{"id": "t%d" % i, "editType": 0,
                                     "size": {"width": 40.0, "height": 2.0},
                                     "origin": {"x": 5.0, "y": 1.0 + i}, "angle": 0.0,
                                     "textItem": {"content": c, "textStyle": {"fontSize": 5.0},
                                                  "sizeCalcMode": 1}}
                                    for i, c in enumerate(contents)]}).encode()


def template_payloads(elements):
    """A 50 x 30 mm label with one 40 x 2 mm element for each (editType, payload key, payload)."""
    return json.dumps({"version": "1.1.0",
                       "canvasInfo": {"size": {"width": 50.0, "height": 30.0}},
                       "drawInfo": [{"id": "e%d" % i, "editType": kind,
                                     "size": {"width": 40.0, "height": 2.0},
                                     "origin": {"x": 5.0, "y": 1.0 + i}, "angle": 0.0,
                                     "textItem": {"content": "", "textStyle": {"fontSize": 5.0},
                                                  "sizeCalcMode": 1},
                                     key: payload}
                                    for i, (kind, key, payload) in enumerate(elements)]}).encode()


def serial(prefix="", suffix="", start="00001"):
    return (3, "serialNumberItem", {"prefixStr": prefix, "suffixStr": suffix,
                                    "startNumber": start, "interval": 1})


def date(ymd, hms):
    return (4, "dateItem", {"ymdFormat": ymd, "hmsFormat": hms, "showYmd": True,
                            "showHms": True})


def mixed_hebrew_latin(length, first=0):
    """Words of Hebrew and Latin in turn, `length` characters, from the `first` word on."""
    words = ["\u05e9\u05dc\u05d5\u05dd", "label", "\u05de\u05d3\u05e4\u05e1\u05ea", "42"]
    text = ""
    i = first
    while len(text) < length:
        text += words[i % len(words)] + " "
        i += 1
    return text[:length]


def svgz_bomb(inflated=2 * 1024 ** 3):
    """About 2 MB of gzip that inflates to `inflated` bytes of one SVG with a long comment."""
    head = b'<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><!--'
    tail = b'--><rect width="20" height="10"/></svg>'
    block = b" " * (1 << 20)
    out = bytearray()
    z = zlib.compressobj(9, zlib.DEFLATED, 31)  # gzip wrapper
    out += z.compress(head)
    left = inflated - len(head) - len(tail)
    while left > 0:
        n = min(left, len(block))
        out += z.compress(block[:n])
        left -= n
    out += z.compress(tail) + z.flush()
    return bytes(out)


def font_tables(count):
    """A face whose `count` table records (head, name, then others) all name the same range:
    the whole file."""
    size = 12 + 16 * count
    entry_selector = max(0, count.bit_length() - 1)
    search_range = 16 << entry_selector
    out = struct.pack(">IHHHH", 0x00010000, count, search_range & 0xFFFF, entry_selector,
                      (count * 16 - search_range) & 0xFFFF)
    for i in range(count):
        tag = b"head" if i == 0 else b"name" if i == 1 else struct.pack(">I", 0x41000000 + i)
        out += tag + struct.pack(">III", 0, 0, size)
    return out


def png_header(side, depth, colour_type, extra=b""):
    """A picture of side x side in the given depth and colour type (3: palette), one colour."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    row = b"\0" + b"\0" * (side * channels * depth // 8)
    z = zlib.compressobj(9)
    data = b"".join(z.compress(row) for _ in range(side)) + z.flush()

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", side, side, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", data)
            + chunk(b"IEND", b""))


def rle8_bmp(width, height):
    """An 8-bit BMP compressed by runs, all of it the first palette colour: a few bytes."""
    runs = b"\x00\x01"  # end of picture
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(runs), 0, 0, 256, 0)
    palette = b"\0" * 256 * 4
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(runs), 0, 0, offset) + info + palette + runs


def tiny_gif(width, height):
    """A GIF of width x height with a two-colour table and one tiny frame: 35 bytes."""
    screen = b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\x00\x00"
    table = b"\x00\x00\x00\xff\xff\xff"
    frame = b"," + struct.pack("<HHHH", 0, 0, width, height) + b"\x00"
    return screen + table + frame + b"\x02\x02\x4c\x01\x00;"


def pdf_costly_object_streams(folder):
    """The page-tree check's costly object streams at full size: entries whose offsets
    alternate 0 and 60 MB (60 and 300 pairs), and 20 and 200 streams of 64 MB each inflated."""
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "fuzz"))
    from make_corpus import pdf_of  # the fuzz seeds' own PDF writer
    catalog = b"<< /Type /Catalog /Pages 2 0 R >>"
    pages = b"<< /Type /Pages /Kids [] /Count 0 >>"

    def objstm(count, first, data):
        zipped = zlib.compress(data, 9)
        return (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
                % (count, first, len(zipped)) + zipped + b"\nendstream")

    far = 60 * 1024 * 1024
    for pairs in (60, 300):
        header = b"".join(b"%d %d " % (10 + k, far if k % 2 else 0) for k in range(2 * pairs))
        (folder / f"objstm-{pairs}-pairs-60mb.pdf").write_bytes(
            pdf_of([catalog, pages, objstm(2 * pairs, len(header), header + b" " * (far + 16))]))
    big = objstm(1, 2, b"5 " + b" " * (64 * 1024 * 1024 - 16) + b"<< >>")
    for count in (20, 200):
        (folder / f"objstm-{count}-streams-64mb.pdf").write_bytes(
            pdf_of([catalog, pages] + [big] * count))


def template_pictures(count, side):
    """A template of `count` picture elements, each a different picture of side x side, every
    one within the picture limit by itself."""
    elements = []
    for k in range(count):
        picture = {"imageData": base64.b64encode(png_square(side, bytes([k * 20 % 256, 64 + k // 13, 96, 255])))
                   .decode(), "width": str(side), "height": str(side), "type": "png"}
        elements.append(json.dumps({
            "id": f"p{k}", "editType": 8, "size": {"width": 20.0, "height": 20.0},
            "origin": {"x": 2.0 * k, "y": 2.0}, "angle": 0.0,
            "pictureItem": {"imageModel": {"oriImage": picture, "afterDitherImage": picture}}}))
    head = '{"version":"1.1.0","canvasInfo":{"width":60.0,"height":40.0},"drawInfo":['
    return (head + ",".join(elements) + "]}").encode()


def template_elements(count):
    """A template of `count` minimal elements: 15 MB at a million."""
    head = b'{"version":"1.1.0","canvasInfo":{"width":60.0,"height":40.0},"drawInfo":['
    return head + b",".join([b'{"editType":1}'] * count) + b"]}"


def template_zeros(lists, each):
    """A template with one key the reader does not know, holding lists of zeros."""
    one = b"[" + b"0," * (each - 1) + b"0]"
    head = b'{"canvasInfo":{"width":60.0,"height":40.0},"drawInfo":[],"x":['
    return head + b",".join([one] * lists) + b"]}"


SHEET_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def zip_streamed(path, entries):
    """A zip written entry by entry; an entry is bytes, or (head, chunk, repeats, tail) with the
    chunk written `repeats` times, so that no large part is ever held whole."""
    import zipfile
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if isinstance(data, bytes):
                z.writestr(info, data)
                continue
            head, chunk, repeats, tail = data
            with z.open(info, "w", force_zip64=True) as f:
                f.write(head)
                for _ in range(repeats):
                    f.write(chunk)
                f.write(tail)


def workbook_of(sheets, targets=None):
    """workbook.xml and its rels for sheets named S, S1, S2 … each pointing at its target
    (worksheets/sheet1.xml for all by default)."""
    targets = targets or ["worksheets/sheet1.xml"] * len(sheets)
    book = ('<workbook xmlns:r="%s"><sheets>' % SHEET_REL
            + "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i + 1, i + 1)
                      for i, n in enumerate(sheets))
            + "</sheets></workbook>").encode()
    rels = ("<Relationships>"
            + "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="%s"/>'
                      % (i + 1, SHEET_REL, t) for i, t in enumerate(targets))
            + "</Relationships>").encode()
    return [("xl/workbook.xml", book), ("xl/_rels/workbook.xml.rels", rels)]


def xlsx_sheets_one_part(path, sheets=2000, inflated=64 << 20):
    """`sheets` sheets that all point at one worksheet part of a header, a row and spaces up to
    `inflated` bytes: 87 KB on disk."""
    head = (b'<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c>'
            b'</row><row r="2"><c r="A2"><v>7</v></c></row>')
    tail = b"</sheetData></worksheet>"
    block = b" " * (1 << 20)
    zip_streamed(path, workbook_of(["S"] + ["S%d" % i for i in range(1, sheets)]) + [
        ("xl/worksheets/sheet1.xml", (head, block, inflated >> 20, tail))])


def xlsx_many_cells(path, rows=30_000, per_row=1000):
    """30 million cells without references (the own reader's kind of file), 450 MB inflated."""
    zip_streamed(path, workbook_of(["S"]) + [
        ("xl/worksheets/sheet1.xml", (b"<worksheet><sheetData>",
                                      b"<row>" + b"<c><v>1</v></c>" * per_row + b"</row>", rows,
                                      b"</sheetData></worksheet>"))])


def xlsx_many_shared_strings(path, count=10_000_000):
    """A shared-string table of `count` (a multiple of 1000) one-letter entries, two used."""
    sheet = (b'<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row>'
             b'<row r="2"><c r="A2" t="s"><v>%d</v></c></row></sheetData></worksheet>'
             % (count - 1))
    zip_streamed(path, workbook_of(["S"]) + [
        ("xl/sharedStrings.xml", (b"<sst>", b"<si><t>s</t></si>" * 1000, count // 1000,
                                  b"</sst>")),
        ("xl/worksheets/sheet1.xml", sheet)])


def csv_unclosed_quote(path, size=100 << 20):
    """A quote opened at the start and never closed over `size` bytes of rows: one field of it
    all, and no row of data."""
    line = b"1,2,3,four,five\n"
    with open(path, "wb") as f:
        f.write(b'"')
        for _ in range(size // len(line)):
            f.write(line)


def ods_many_spaces(path, elements=1_000_000):
    """One cell of `elements` runs of 1024 spaces (<text:s text:c="1024"/>): 22 MB of XML for
    a text of a thousand million characters."""
    head = (b'<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:'
            b'1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:'
            b'oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>'
            b'<table:table table:name="T"><table:table-row><table:table-cell office:value-type='
            b'"string"><text:p>h</text:p></table:table-cell></table:table-row><table:table-row>'
            b'<table:table-cell office:value-type="string"><text:p>')
    tail = (b"</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
            b"</office:body></office:document-content>")
    zip_streamed(path, [("mimetype", b"application/vnd.oasis.opendocument.spreadsheet"),
                        ("content.xml", (head, b'<text:s text:c="1024"/>', elements, tail))])


def csv_sparse(path, rows=200_000, columns=200):
    """Rows of `columns` fields of which the first three are filled: 45 MB."""
    blanks = b"," * (columns - 3)
    with open(path, "wb") as f:
        f.write(b"Id,Name,Code" + blanks + b"\n")
        for r in range(rows):
            f.write(b"%d,n%d,c%d" % (r, r % 1000, r % 97) + blanks + b"\n")


def xlsx_attribute_tag(path, inflated):
    """One row tag of ` a="1"` repeated to `inflated` bytes, never closed by a cell."""
    head = b'<worksheet><sheetData><row r="3"'
    chunk = b' a="1"' * (1 << 16)
    zip_streamed(path, workbook_of(["S"]) + [
        ("xl/worksheets/sheet1.xml", (head, chunk, inflated // len(chunk),
                                      b"/></sheetData></worksheet>"))])


def utf16(text):
    return text.encode("utf-16-le")


def xlsx_utf16_shared_strings(path, inflated=900 << 20):
    """A shared-string table in UTF-16 (with its mark) of one-letter entries, `inflated` bytes."""
    chunk = utf16("<si><t>s</t></si>") * 4096
    sheet = (b'<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row>'
             b'</sheetData></worksheet>')
    zip_streamed(path, workbook_of(["S"]) + [
        ("xl/sharedStrings.xml", (b"\xff\xfe" + utf16("<sst>"), chunk, inflated // len(chunk),
                                  utf16("</sst>"))),
        ("xl/worksheets/sheet1.xml", sheet)])


def xlsx_utf16_spaces(path, inflated=1000 << 20):
    """A worksheet in UTF-16 of one cell, then spaces to `inflated` bytes."""
    head = b"\xff\xfe" + utf16('<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row>')
    chunk = utf16(" ") * (1 << 19)
    zip_streamed(path, workbook_of(["S"]) + [
        ("xl/worksheets/sheet1.xml", (head, chunk, inflated // len(chunk),
                                      utf16("</sheetData></worksheet>")))])


def xlsx_comment_then_elements(path, elements=250_000_000):
    """A comment (the fast scanner leaves such a part to the slow one), then `elements` empty
    elements: 1 GB inflated."""
    head = (b'<worksheet><!--c--><sheetData><row r="1"><c r="A1"><v>1</v></c></row>'
            b'<row r="2"><c r="A2"><v>2</v></c></row>')
    chunk = b"<a/>" * (1 << 16)
    zip_streamed(path, workbook_of(["S"]) + [
        ("xl/worksheets/sheet1.xml", (head, chunk, elements >> 16, b"</sheetData></worksheet>"))])


def xlsx_names_sharing_one_part(path, names=400, inflated=60 << 20):
    """`names` worksheet names in the central directory that all point at one stored part."""
    import struct
    import zipfile
    head = (b'<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c></row>'
            b'<row r="2"><c r="A2"><v>7</v></c></row>')
    book = workbook_of(["S%d" % i for i in range(1, names + 1)],
                       ["worksheets/sheet%d.xml" % i for i in range(1, names + 1)])
    zip_streamed(path, book + [
        ("xl/worksheets/sheet1.xml", (head, b" " * (1 << 20), inflated >> 20,
                                      b"</sheetData></worksheet>"))])
    data = bytearray(pathlib.Path(path).read_bytes())
    with zipfile.ZipFile(path) as z:
        start = z.start_dir
    end = data.rfind(b"PK\x05\x06")
    central = bytes(data[start:end])
    records, at = [], 0
    while at < len(central):
        n, m, k = struct.unpack("<HHH", central[at + 28:at + 34])
        records.append(central[at:at + 46 + n + m + k])
        at += 46 + n + m + k
    sheet = next(r for r in records if b"sheet1.xml" in r)
    extra = []
    for i in range(2, names + 1):
        name = b"xl/worksheets/sheet%d.xml" % i
        extra.append(sheet[:28] + struct.pack("<H", len(name)) + sheet[30:46] + name
                     + sheet[46 + struct.unpack("<H", sheet[28:30])[0]:])
    directory = central + b"".join(extra)
    count = len(records) + len(extra)
    eocd = (b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, count, count, len(directory), start, 0))
    pathlib.Path(path).write_bytes(bytes(data[:start]) + directory + eocd)


def xlsx_open_root_tag(path, spaces=64 << 20):
    """`<worksheet ` and spaces, never closed."""
    zip_streamed(path, workbook_of(["S"]) + [
        ("xl/worksheets/sheet1.xml", (b"<worksheet ", b" " * (1 << 20), spaces >> 20, b""))])


def xlsx_formula_sheets(path, sheets=3, rows=300_000, columns=10):
    """`sheets` sheets of `rows` rows of `columns` formula cells each, about 346 MiB of XML a
    sheet: an ordinary large workbook that opens."""
    def sheet():
        letters = "ABCDEFGHIJ"[:columns]
        parts = []
        for r in range(1, rows + 1):
            cells = "".join('<c r="%s%d" s="0"><f>SUM(%s1:%s%d)*2+ROUND(%d/3,2)+AVERAGE(%s1:%s%d)'
                            '*0.5</f><v>%d.1234567891234</v></c>' % (c, r, c, c, r, r, c, c, r, r)
                            for c in letters)
            parts.append('<row r="%d" spans="1:%d">%s</row>' % (r, columns, cells))
            if len(parts) == 1000:
                yield "".join(parts).encode()
                parts = []
        if parts:
            yield "".join(parts).encode()
    import zipfile
    names = ["Sheet%d" % (i + 1) for i in range(sheets)]
    targets = ["worksheets/sheet%d.xml" % (i + 1) for i in range(sheets)]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in workbook_of(names, targets):
            z.writestr(name, data)
        for i in range(sheets):
            info = zipfile.ZipInfo("xl/worksheets/sheet%d.xml" % (i + 1),
                                   date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=True) as f:
                f.write(b"<worksheet><sheetData>")
                for block in sheet():
                    f.write(block)
                f.write(b"</sheetData></worksheet>")


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "hostile-files")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "declares-8000x8000.png").write_bytes(png_square(8000))
    # The largest square picture prepared for print within the limit (10 bytes a pixel).
    (folder / "largest-5181x5181.png").write_bytes(png_square(5181))
    (folder / "bomb-2gb.svgz").write_bytes(svgz_bomb())
    (folder / "tables-16000.ttf").write_bytes(font_tables(16000))
    (folder / "tables-65535.ttf").write_bytes(font_tables(65535))
    # Layouts that decode to more than 4 bytes a pixel.
    (folder / "rgba16-8000x8000.png").write_bytes(png_header(8000, 16, 6))
    (folder / "rgba16-5000x5000.png").write_bytes(png_header(5000, 16, 6))
    plte = struct.pack(">I", 6) + b"PLTE" + b"\0\0\0\xff\xff\xff"
    plte += struct.pack(">I", zlib.crc32(plte[4:]) & 0xFFFFFFFF)
    (folder / "palette-8000x8000.png").write_bytes(png_header(8000, 8, 3, plte))
    (folder / "rle8-8000x8000.bmp").write_bytes(rle8_bmp(8000, 8000))
    (folder / "gif-8000x8000.gif").write_bytes(tiny_gif(8000, 8000))
    (folder / "ycbcr-8000x8000.jpg").write_bytes(jpeg_declaring(8000, 8000))
    pdf_costly_object_streams(folder)
    # Templates: many elements, one long list, many lists under the list limit.
    # Pictures each within the picture limit: two at the template's limit on picture pixels
    # (each picture's source and dithered result counted), eight past it.
    (folder / "template-2-pictures-8000.json").write_bytes(template_pictures(2, 8000))
    (folder / "template-8-pictures-8000.json").write_bytes(template_pictures(8, 8000))
    (folder / "template-1m-elements.json").write_bytes(template_elements(1_000_000))
    (folder / "template-20m-zeros.json").write_bytes(template_zeros(1, 20_000_000))
    (folder / "template-40x1m-zeros.json").write_bytes(template_zeros(40, 1_000_000))
    # One text element: a word of 1 MB and one at the text limit; 4 M line feeds and as
    # many as the limit allows; a label of 1e308 mm and one at the canvas limit.
    (folder / "template-word-1mb.json").write_bytes(template_with_text("W" * (1 << 20)))
    (folder / "template-word-64k.json").write_bytes(template_with_text("W" * 65536))
    (folder / "template-4m-newlines.json").write_bytes(template_with_text("\n" * (4 << 20)))
    (folder / "template-65536-newlines.json").write_bytes(template_with_text("\n" * 65536))
    (folder / "template-canvas-1e308.json").write_bytes(
        template_with_text("W", canvas=(1e308, 30.0)))
    (folder / "template-canvas-1000mm.json").write_bytes(
        template_with_text("W", canvas=(1000.0, 30.0)))
    # All texts together at the template's limit (four of the longest, each its own so that no
    # layout is shared), and twenty of the longest, past it; Hebrew and Latin words in turn.
    words = [("W" * 65536)[:-1] + c for c in "ABCDEFGHIJKLMNOPQRST"]
    (folder / "template-4-texts-64k.json").write_bytes(template_texts(words[:4]))
    (folder / "template-20-texts-64k.json").write_bytes(template_texts(words))
    (folder / "template-bidi-64k.json").write_bytes(template_texts([mixed_hebrew_latin(65536)]))
    (folder / "template-4-bidi-64k.json").write_bytes(
        template_texts([mixed_hebrew_latin(65536, first) for first in range(4)]))
    # Texts outside text elements: past the limit (refused when read), and at it. A date
    # format of day names and AM/PM marks in turn draws two and a half times its length.
    (folder / "template-serial-prefix-20m.json").write_bytes(
        template_payloads([serial(prefix="W" * 20_000_000)]))
    (folder / "template-date-format-20m.json").write_bytes(
        template_payloads([date("Ea" * 10_000_000, "HH:mm:ss")]))
    (folder / "template-serial-bidi-suffix-1.5m.json").write_bytes(
        template_payloads([serial(suffix=mixed_hebrew_latin(1_500_000))]))
    (folder / "template-serial-3x64k.json").write_bytes(
        template_payloads([serial("W" * 65536, "V" * 65536, "0" * 65535 + "1")]))
    (folder / "template-4-dates-64k.json").write_bytes(
        template_payloads([date("Ea" * 32768, "") for _ in range(4)]))
    # Four serial numbers each of 64 K with its start of five digits: the total.
    (folder / "template-4-serial-bidi-64k.json").write_bytes(template_payloads(
        [serial(suffix=mixed_hebrew_latin(65536 - 5, first)) for first in range(4)]))
    # The same texts by themselves, drawn past the template's limits.
    (folder / "text-word-1mb.txt").write_bytes(b"W" * (1 << 20))
    (folder / "text-4m-newlines.txt").write_bytes(b"\n" * (4 << 20))
    # Pictures and spreadsheets whose reading costs far more than their size.
    (folder / "scan-bomb-progressive.jpg").write_bytes(progressive_scan_bomb(4000, 4000, 50000))
    # 300 scans of 8000 x 8000 in 3 KB, and a 60000 x 1000 picture in 177 KB.
    (folder / "scans-300-8000x8000.jpg").write_bytes(progressive_scan_bomb(8000, 8000, 299))
    (folder / "rgb-60000x1000.png").write_bytes(png_rgb(60000, 1000))
    (folder / "external-image.svg").write_bytes(svg_external_images())
    (folder / "lying-zip-sizes.xlsx").write_bytes(xlsx_lying_sizes(512 << 20))
    (folder / "unused-huge-entry.xlsx").write_bytes(
        xlsx_file(extra=("xl/media/unused.bin", 1 << 30)))
    (folder / "deep-xml-nesting.xlsx").write_bytes(xlsx_deep_nesting(1_000_000))
    # Workbooks whose refusal (or reading) must stay cheap: sheets sharing one large part,
    # tens of millions of cells or shared strings, a quote never closed, spaces by the run.
    xlsx_sheets_one_part(folder / "sheets-2000-one-part.xlsx")
    xlsx_many_cells(folder / "zip-many-cells-30m.xlsx")
    xlsx_many_shared_strings(folder / "sst-10m-entries.xlsx")
    csv_unclosed_quote(folder / "csv-unclosed-quote-100MB.csv")
    ods_many_spaces(folder / "ods-text-s-many.ods")
    csv_sparse(folder / "csv-sparse-200k-200.csv")
    # A large honest csv: a million rows of ten columns, 90 MB.
    with open(folder / "rows-1m-10-columns.csv", "w", encoding="utf-8", newline="") as f:
        f.write("Id,Name,City,Code,Count,Price,Weight,Born,Ok,Note\n")
        for r in range(2, 1_000_002):
            f.write(f"{r},Person {r},City {r % 1000},C-{r * 7919 % 100000},{r % 97},"
                    f"{r * 0.37:.2f},{r / 3.0:.12g},2024-01-{10 + r % 20},"
                    f"{'TRUE' if r % 2 else 'FALSE'},note {r}\n")
    # Shapes whose cost once grew with the file: an attribute list, UTF-16 conversions, the slow
    # reader's walk, one part under many names, an open tag rescanned, and the big ordinary
    # workbook that must open.
    for size in (100, 250, 1000):
        xlsx_attribute_tag(folder / ("attributes-%dMB.xlsx" % size), size << 20)
    xlsx_utf16_shared_strings(folder / "utf16-shared-strings-900MB.xlsx")
    xlsx_utf16_spaces(folder / "utf16-spaces-1000MB.xlsx")
    xlsx_comment_then_elements(folder / "comment-then-250m-elements.xlsx")
    xlsx_names_sharing_one_part(folder / "names-400-one-part.xlsx")
    for size in (4, 16, 64):
        xlsx_open_root_tag(folder / ("open-root-tag-%dMB.xlsx" % size), size << 20)
    xlsx_formula_sheets(folder / "formula-3-sheets-300k.xlsx")
    for f in sorted(folder.iterdir()):
        print(f, f.stat().st_size)


if __name__ == "__main__":
    main()
