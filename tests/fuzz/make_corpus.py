#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under tests/fuzz/corpus/<target>/.

Every seed is made here, from nothing but this script: small documents, answers, pictures and
fonts of the shapes the readers expect, and a few hostile ones. Run it again after changing
it; the files are kept in the repository so that a fuzz run needs no Python."""

import base64
import json
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = HERE / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    (folder / name).write_bytes(data)


def templates():
    binding = {"fileId": "f1", "sheetName": {"originName": "S", "displayName": "S"},
               "cellName": {"originName": "A1", "displayName": "A1"}, "showCellName": True}
    canvas = {"size": {"width": 40.0, "height": 30.0}, "shapeType": 2}
    docs = {
        "smallest.json": {"canvasInfo": {}},
        "stamps.json": {"canvasInfo": canvas, "version": "1.2.0", "minReaderVersion": "1.0.0",
                        "requiredFeatures": ["pattern.rotationBaseBox"], "drawInfo": []},
        "elements.json": {"canvasInfo": canvas, "drawInfo": [
            {"id": "t", "editType": 0, "size": {"width": 20.0, "height": 5.0},
             "origin": {"x": 1.0, "y": 2.0}, "angle": 0.0, "textItem": {"content": "Label"}},
            {"id": "c", "editType": 1, "angle": 90, "codeItem": {"content": "12345678"}},
            {"id": "q", "editType": 2, "codeItem": {"content": "https://example.test"}},
            {"id": "n", "editType": 3, "serialNumberItem": {}},
            {"id": "d", "editType": 4, "dateItem": {}},
            {"id": "s", "editType": 5, "angle": "45", "shapeItem": {}},
            {"id": "p", "editType": 8, "pictureItem": {}},
        ]},
        "bound.json": {"canvasInfo": canvas, "excelItem": {"fileId": "f1", "sheetName": "S"},
                       "excelBindings": {"t": {"excelDataItem": binding}},
                       "drawInfo": [
                           {"id": "t", "editType": 0, "textItem": {"excelDataItem": binding}},
                           {"editType": 1, "codeItem": {"excelDataItem": binding}},
                           {"id": 7, "editType": 1, "codeItem": {"excelDataItem": binding}}]},
        "tiny-dashes.json": {"canvasInfo": canvas, "drawInfo": [
            {"id": "s%d" % k, "editType": 5, "size": {"width": 40.0, "height": 20.0},
             "shapeItem": {"shapeType": 1, "strokeWidth": 0.5, "isDash": True,
                           "dashValues": dashes}}
            for k, dashes in enumerate(["0.000001,0.000001", "1e-300,1e-300", "nan,inf",
                                        "0,-1", "1e308,1e-308"])]},
        "numbers.json": {"canvasInfo": {"size": {"width": "Infinity", "height": "NaN"}},
                         "version": 1.5, "author": 12, "drawInfo": [
                             {"editType": 5, "size": {"width": " 12.5 ", "height": "-Infinity"},
                              "origin": {"x": "1e3", "y": 18446744073709551615}}]},
    }
    for target in ("fuzz_pattern_model", "fuzz_pattern_stability"):
        for name, doc in docs.items():
            write(target, name, json.dumps(doc, ensure_ascii=False))
        write(target, "deep.json", "[" * 600 + "]" * 600)


def cloud_answers():
    template = {"id": "c1", "type": 0, "createTimestamp": "1700000000000",
                "templatePath": "https://cloud.example/t.json", "imagePath": None,
                "width": 40.0, "height": 30, "name": "Label", "shapeType": 2,
                "localId": "l1", "lTemplatePath": "/tmp/x", "deviceId": "d"}
    answers = {
        "page.json": {"code": 200, "msg": "Success", "version": "1",
                      "data": {"records": [template], "total": 1, "size": 10, "current": 1,
                               "pages": 1}},
        "template.json": template,
        "font.json": {"id": 3, "name": "Sans", "typeId": 2, "url": "https://cdn.example/f.ttf"},
        "user.json": {"code": 200, "data": {"id": 1, "nickName": "n", "email": "a@b.c",
                                            "phone": "123", "token": "t"}},
        "failed.json": {"code": 401, "msg": "expired", "data": None},
    }
    for name, doc in answers.items():
        write("fuzz_cloud_answers", name, json.dumps(doc))


def png(width, height, rows=None, depth=8, colour_type=2, extra=b""):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))
    if rows is None:
        rows = b"".join(b"\0" + bytes(range(width * 3)) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def bmp(width, height):
    stride = (width * 3 + 3) // 4 * 4
    pixels = bytes(stride * height)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835,
                       0, 0)
    return header + info + pixels


def pictures():
    write("fuzz_pictures", "small.png", png(4, 3))
    write("fuzz_pictures", "huge-header.png", png(100000, 100000, rows=b"\0"))
    write("fuzz_pictures", "small.bmp", bmp(3, 2))
    write("fuzz_pictures", "small.ppm", b"P6\n2 2\n255\n" + bytes(range(12)))
    write("fuzz_pictures", "small.pbm", b"P1\n3 2\n1 0 1\n0 1 0\n")
    gif = (b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
           + b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00\x3b")
    write("fuzz_pictures", "small.gif", gif)
    # Layouts whose decoding holds more than 4 bytes a pixel, declaring 8000 x 8000 in a few
    # hundred bytes: 16-bit RGBA and palette PNG, run-length BMP, YCbCr JPEG and GIF.
    write("fuzz_pictures", "rgba16-8000.png", png(8000, 8000, rows=b"\0" * 64, depth=16,
                                                  colour_type=6))
    plte = struct.pack(">I", 6) + b"PLTE" + b"\0\0\0\xff\xff\xff"
    plte += struct.pack(">I", zlib.crc32(plte[4:]))
    write("fuzz_pictures", "palette-8000.png", png(8000, 8000, rows=b"\0" * 64, colour_type=3,
                                                   extra=plte))
    runs = b"\x00\x01"  # end of picture
    info = struct.pack("<IiiHHIIiiII", 40, 8000, 8000, 1, 8, 1, len(runs), 0, 0, 256, 0)
    offset = 14 + len(info) + 256 * 4
    write("fuzz_pictures", "rle8-8000.bmp", b"BM" + struct.pack("<IHHI", offset + 2, 0, 0, offset)
          + info + b"\0" * 256 * 4 + runs)
    write("fuzz_pictures", "ycbcr-8000.jpg", jpeg_declaring(8000, 8000))
    write("fuzz_pictures", "gif-8000.gif",
          b"GIF89a" + struct.pack("<HHBBB", 8000, 8000, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
          + b"\x2c" + struct.pack("<HHHHB", 0, 0, 8000, 8000, 0) + b"\x02\x02\x4c\x01\x00\x3b")
    # A 10 x 10 picture of 32 bits in bit fields whose pixels end 12 bytes early, and 4-bit
    # runs that jump over pixels and end the picture early.
    masks = struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)
    pixels = bytes(range(256)) + bytes(132)
    info = struct.pack("<IiiHHIIiiII", 40, 10, 10, 1, 32, 3, 400, 0, 0, 0, 0)
    offset = 14 + len(info) + len(masks)
    write("fuzz_pictures", "short-bitfields.bmp",
          b"BM" + struct.pack("<IHHI", offset + 388, 0, 0, offset) + info + masks + pixels[:388])
    runs = b"\x04\xf0\x00\x00\x00\x02\x03\x01\x03\x12\x00\x01"
    palette = b"".join(struct.pack("<BBBB", v, v, v, 0) for v in range(0, 256, 17))
    info = struct.pack("<IiiHHIIiiII", 40, 8, 4, 1, 4, 2, len(runs), 0, 0, 16, 0)
    offset = 14 + len(info) + len(palette)
    write("fuzz_pictures", "rle4-jumps.bmp", b"BM" + struct.pack("<IHHI", offset + len(runs), 0,
                                                                  0, offset) + info + palette + runs)


# A 16 x 16 baseline JPEG, YCbCr with halved chroma.
TINY_JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsj"
    "HBYWICwgIyYnKSopGR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgo"
    "KCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCj/wAARCAAQABADASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAA"
    "AAb/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAABQb/xAAUEQEAAAAAAAAAAAAAAAAA"
    "AAAA/9oADAMBAAIRAxEAPwCIAAJl/9k=")


def jpeg_declaring(width, height):
    """The tiny JPEG with its frame header made to declare width x height."""
    jpg = bytearray(TINY_JPEG)
    sof = jpg.index(b"\xff\xc0")
    jpg[sof + 5:sof + 9] = struct.pack(">HH", height, width)
    return bytes(jpg)


def svgs():
    seeds = {
        "rect.svg": '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">'
                    '<rect width="20" height="10" fill="black"/></svg>',
        "viewbox.svg": '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50">'
                       '<circle cx="25" cy="25" r="20"/><text x="50" y="30">Aa</text></svg>',
        "huge.svg": '<svg xmlns="http://www.w3.org/2000/svg" width="1000000" height="1000000"/>',
        "tiny.svg": '<svg xmlns="http://www.w3.org/2000/svg" width="0.5" height="0.5"/>',
        "use.svg": '<svg xmlns="http://www.w3.org/2000/svg" '
                   'xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="8">'
                   '<defs><path id="p" d="M0 0L8 8"/></defs><use xlink:href="#p"/>'
                   '<g transform="rotate(45)"><use xlink:href="#p"/></g></svg>',
    }
    for name, text in seeds.items():
        write("fuzz_svg", name, text)


def codes():
    # The first byte picks the symbology (low four bits modulo 12), the 2-D kind (0x80), no
    # text (0x40) and the text alignment (bits 4 and 5); the rest is the text.
    seeds = {
        "qr.bin": b"\x80" + "Quillmark 标签".encode(),
        "ean13.bin": b"\x08" + b"590123412345",
        "ean13-bad.bin": b"\x08" + b"59012341234X",
        "itf-odd.bin": b"\x0b" + b"123",
        "codabar.bin": b"\x39" + b"A40156B",
        "code39-justify.bin": b"\x35" + b"CODE-39",
        "empty.bin": b"\x04",
    }
    for name, data in seeds.items():
        write("fuzz_codes", name, data)


def sfnt(tables):
    """A font file of the given tables ({tag: bytes}), checksums and offsets filled in."""
    count = len(tables)
    head = struct.pack(">IHHHH", 0x00010000, count, 16, 0, 0)
    offset = 12 + 16 * count
    records, body = b"", b""
    for tag, data in sorted(tables.items()):
        padded = data + b"\0" * (-len(data) % 4)
        total = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        records += struct.pack(">4sIII", tag, total, offset + len(body), len(data))
        body += padded
    return head + records + body


def name_table(family):
    encoded = family.encode("utf-16-be")
    names = [(3, 1, 0x409, 1, encoded), (3, 1, 0x409, 4, encoded),
             (1, 0, 0, 1, family.encode("latin-1"))]
    strings, recs = b"", b""
    for platform, encoding, language, name_id, data in names:
        recs += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(data),
                            len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(names), 6 + 12 * len(names)) + recs + strings


def fonts():
    head = struct.pack(">IIIIHH", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000) + bytes(38)
    write("fuzz_fonts", "named.ttf", sfnt({b"head": head, b"name": name_table("Seed Sans")}))
    write("fuzz_fonts", "no-name.ttf", sfnt({b"head": head}))
    # Every table record covering the whole file.
    whole = bytearray(sfnt({b"head": head, b"name": name_table("X"), b"post": bytes(32)}))
    for i in range(3):
        struct.pack_into(">II", whole, 12 + 16 * i + 8, 0, len(whole))
    write("fuzz_fonts", "overlapping.ttf", bytes(whole))


def font_names():
    head = struct.pack(">IIIIHH", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000) + bytes(38)
    u16 = lambda t: t.encode("utf-16-be")
    records = [(3, 1, 0x409, 1, u16("Seed Sans")), (3, 1, 0x804, 1, u16("种子")),
               (1, 0, 0, 1, "Caf\u00e9".encode("latin-1")), (0, 3, 0, 16, u16("Typo")),
               (3, 1, 0x409, 4, u16("Seed Sans Regular")), (3, 1, 0x409, 6, u16("SeedSans"))]
    face = sfnt({b"head": head, b"name": name_table_records(records)})
    write("fuzz_font_names", "named.ttf", face)
    # A collection of that face, its offsets moved by the 16-byte header.
    moved = bytearray(face)
    for i in range(struct.unpack_from(">H", moved, 4)[0]):
        at = 12 + 16 * i + 8
        struct.pack_into(">I", moved, at, struct.unpack_from(">I", moved, at)[0] + 16)
    write("fuzz_font_names", "collection.ttc", struct.pack(">4sIII", b"ttcf", 0x10000, 1, 16)
          + bytes(moved))
    # A record pointing past the end, and an odd UTF-16 length.
    write("fuzz_font_names", "past-end.ttf", sfnt({b"head": head, b"name": name_table_records(
        [(3, 1, 0x804, 1, u16("X"))])})[:-1])
    write("fuzz_font_names", "odd.ttf", sfnt({b"head": head, b"name": name_table_records(
        [(3, 1, 0x409, 1, u16("Odd") + b"\0")])}))


def name_table_records(names):
    strings, recs = b"", b""
    for platform, encoding, language, name_id, data in names:
        recs += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(data),
                            len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(names), 6 + 12 * len(names)) + recs + strings


def printer_answers():
    # The first byte picks the reader: 0 VTL, 1 Tessel, 2 TSPL, 3 TLV payload, 4 SSID list.
    seeds = {
        "vtl.bin": b"\0" + bytes([0x5A, 0xA5, 0, 5, 0x0F, 0, 5, 0x14, 0xA5, 0x5A]),
        "tessel.bin": b"\1" + bytes([0x1F, 0xF0, 0x00, 0, 0, 0, 7, 0, 0, 0, 1]),
        "tspl.bin": b"\2" + b"123\r\n" + bytes(4),
        "tlv.bin": b"\3" + bytes([1, 1, 0, 4, 3, 3, 0, 0x6C, 0x61, 0x62]),
        "ssid.bin": b"\4" + b"net1\nnet2\n",
        "wifi.bin": b"\1" + b'{"wifilist":[{"ssid":"a","rssi":"1","flags":""}]}',
    }
    for name, data in seeds.items():
        write("fuzz_printer_answers", name, data)


def printer_templates():
    root = pathlib.Path(__file__).resolve().parents[2]
    built_in = json.loads((root / "data/ribbonjet/printer_templates.json").read_text())
    for name in sorted(built_in)[:4]:
        write("fuzz_printer_templates", name.lower() + ".json", json.dumps(built_in[name]))
    write("fuzz_printer_templates", "smallest.json", json.dumps({"customerName": "X"}))


def pdf(pages):
    """A PDF of one-stroke pages, (width, height, content stream) each, with a valid xref."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for width, height, stream in pages:
        page_no = len(objects) + 1
        kids.append(b"%d 0 R" % page_no)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R >>"
                       % (width, height, page_no + 1))
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return out


def pdf_pages():
    write("fuzz_pdf_pages", "a4.pdf", pdf([(595, 842, b"10 w 50 50 m 500 700 l S")]))
    write("fuzz_pdf_pages", "two-pages.pdf",
          pdf([(288, 432, b"0 0 100 100 re f"), (842, 595, b"")]))
    write("fuzz_pdf_pages", "huge-page.pdf", pdf([(14400, 14400, b"0 0 14400 1 re f")]))
    write("fuzz_pdf_pages", "not-a-pdf.pdf", b"%PDF-1.7\nnothing here\n")
    pdf_page_tree_loops()
    pdf_costly_object_streams()


def pdf_costly_object_streams():
    """Object streams that cost the page-tree check much more than their size: 300 pairs of
    entries whose offsets alternate 0 and 15 MB (16 KB on disk; each entry copied out whole took
    4.5 GB), and five streams of 16 MB each once inflated (80 KB on disk)."""
    catalog = b"<< /Type /Catalog /Pages 2 0 R >>"
    pages = b"<< /Type /Pages /Kids [] /Count 0 >>"

    def objstm(count, first, data):
        zipped = zlib.compress(data, 9)
        return (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
                % (count, first, len(zipped)) + zipped + b"\nendstream")

    far = 15 * 1024 * 1024
    header = b"".join(b"%d %d " % (10 + k, far if k % 2 else 0) for k in range(600))
    write("fuzz_pdf_pages", "objstm-overlapping-entries.pdf",
          pdf_of([catalog, pages, objstm(600, len(header), header + b" " * (far + 16))]))
    big = objstm(1, 2, b"5 " + b" " * (16 * 1024 * 1024 - 16) + b"<< >>")
    write("fuzz_pdf_pages", "objstm-many-large.pdf", pdf_of([catalog, pages] + [big] * 5))


def pdf_of(objects, xref_stream=None):
    """Objects numbered from 1 (the first the catalogue) with a cross-reference table; or,
    given xref_stream (object number -> (stream object, index)), with a cross-reference
    stream as a last object that also places the objects kept inside object streams."""
    out = b"%PDF-1.7\n"
    offsets = {}
    for number, body in enumerate(objects, 1):
        if body is None:
            continue
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    if xref_stream is None:
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        out += b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, len(objects) + 1))
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(objects) + 1, xref)
        return out
    own = len(objects) + 1
    offsets[own] = len(out)
    rows = struct.pack(">BIH", 0, 0, 0xFFFF)
    for n in range(1, own + 1):
        if n in xref_stream:
            rows += struct.pack(">BIH", 2, *xref_stream[n])
        else:
            rows += struct.pack(">BIH", 1, offsets[n], 0)
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 1 0 R /Length %d >>\nstream\n"
            % (own, own + 1, len(rows)) + rows + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % offsets[own]
    return out


def pdf_page_tree_loops():
    """Page trees the engine never came back from: a /Pages node naming itself as its kid,
    written in ways a look at the text does not see, and a tree of 2,000 levels."""
    catalog = b"<< /Type /Catalog /Pages 2 0 R >>"
    loops = {
        "loop-name-escape.pdf": b"<< /Type /Pages /K#69ds [2 0 R] /Count 1 >>",
        "loop-string-stream.pdf": b"<< /Type /Pages /Note (stream) /Kids [2 0 R] /Count 1 >>",
        "loop-comment.pdf": b"<< /Type /Pages /Kids [ %% 3 0 R ]\n 2 0 R ] /Count 1 >>",
    }
    for name, node in loops.items():
        write("fuzz_pdf_pages", name, pdf_of([catalog, node]))
    node = b"2 0 << /Type /Pages /Kids [2 0 R] /Count 1 >>"
    first = node.index(b"<<")
    streams = {
        "loop-objstm-plain.pdf": (b"", node),
        "loop-objstm-decodeparms.pdf": (b"/Filter /FlateDecode /DecodeParms << /Predictor 1 >>",
                                        zlib.compress(node)),
        "loop-objstm-asciihex.pdf": (b"/Filter /ASCIIHexDecode", node.hex().encode() + b">"),
    }
    for name, (filters, data) in streams.items():
        objstm = (b"<< /Type /ObjStm /N 1 /First %d %s /Length %d >>\nstream\n"
                  % (first, filters, len(data)) + data + b"\nendstream")
        write("fuzz_pdf_pages", name, pdf_of([catalog, None, objstm], {2: (3, 0)}))
    depth = 2000
    objects = [catalog]
    for level in range(depth):
        n = len(objects) + 1
        objects.append(b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % (n + 1))
    objects.append(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 72 72] >>" % len(objects))
    write("fuzz_pdf_pages", "deep-tree.pdf", pdf_of(objects))


def fnsku_pages():
    # Layout, width - 1, then the pixels: white with a dark label in the corner.
    page = bytearray([255] * (64 * 90))
    for y in range(2, 12):
        for x in range(1, 20):
            page[y * 64 + x] = 0
    page[89 * 64 + 63] = 0
    write("fuzz_fnsku_pages", "a4-21.bin", bytes([0, 63]) + bytes(page))
    write("fuzz_fnsku_pages", "letter-6.bin", bytes([11, 63]) + bytes(page))
    write("fuzz_fnsku_pages", "blank.bin", bytes([3, 15]) + bytes([255] * 64))


XLSX_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def xlsx_parts(rows_without_r=False):
    cells = ('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>B</t></is>'
             '</c></row><row r="2"><c r="A2" s="1"><v>45352.5</v></c><c r="B2" t="b"><v>1</v>'
             '</c><c r="C2" t="str"><v>&amp;amp;</v></c><c r="D2"><v>1e3</v></c></row>'
             '<row r="3" spans="1:2"/><row r="9"><c r="A9" t="e"><v>#N/A</v></c></row>')
    if rows_without_r:
        cells = cells.replace(' r="1"', "").replace(' r="A1"', "")
    sheet = '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (XLSX_NS, cells)
    strings = '<sst><si><t>Name</t></si><si><r><t>ri</t></r><r><t>ch</t></r><rPh><t>p</t></rPh></si></sst>'
    styles = ('<styleSheet><numFmts><numFmt numFmtId="164" formatCode="&quot;dd&quot; yy"/>'
              '</numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="22"/><xf numFmtId="164"/>'
              '</cellXfs></styleSheet>')
    workbook = ('<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S &amp; T" sheetId="1" '
                'r:id="rId1"/></sheets></workbook>' % (XLSX_NS, REL_NS))
    rels = ('<Relationships><Relationship Id="rId1" Type="%s/worksheet" '
            'Target="worksheets/sheet1.xml"/></Relationships>' % REL_NS)
    return [sheet, strings, styles, workbook, rels]


ODS_CONTENT = (
    '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>'
    '<table:table table:name="T"><table:table-row><table:table-cell office:value-type="string">'
    '<text:p>Name</text:p></table:table-cell><table:table-cell office:value-type="float" '
    'office:value="2.5"/></table:table-row><table:table-row table:number-rows-repeated="3">'
    '<table:table-cell table:number-columns-repeated="2" office:value-type="boolean" '
    'office:boolean-value="true"/><table:table-cell office:value-type="date" '
    'office:date-value="2024-03-01T09:05:00"/><table:table-cell office:value-type="time" '
    'office:time-value="PT12H30M00S"/><table:table-cell><text:p>a<text:s text:c="2"/>b</text:p>'
    '<text:p>c</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>'
    '</office:body></office:document-content>')


def zip_of(entries):
    import io
    import zipfile
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def biff_record(kind, body):
    return struct.pack("<HH", kind, len(body)) + body


def biff_stream():
    bof = biff_record(0x0809, struct.pack("<HH", 0x0600, 5) + bytes(12))
    eof = biff_record(0x000A, b"")
    sst = struct.pack("<II", 3, 3) + struct.pack("<HB", 4, 0) + b"Name" + struct.pack("<HB", 0, 0)
    sst += struct.pack("<HB", 4, 0) + b"ab"
    cont = b"\x01" + "cd".encode("utf-16-le")
    globals_ = (biff_record(0x00E0, struct.pack("<HH", 0, 14) + bytes(16))
                + biff_record(0x041E, struct.pack("<HHB", 164, 5, 0) + b"yy-dd")
                + biff_record(0x00FC, sst) + biff_record(0x003C, cont))
    cells = (biff_record(0x00FD, struct.pack("<HHHI", 0, 0, 0, 0))
             + biff_record(0x0204, struct.pack("<HHHHB", 0, 1, 0, 3, 0) + b"Age")
             + biff_record(0x00FD, struct.pack("<HHHI", 1, 0, 0, 2))
             + biff_record(0x027E, struct.pack("<HHHI", 1, 1, 0, 7))
             + biff_record(0x0203, struct.pack("<HHHd", 2, 1, 0, 45352.0))
             + biff_record(0x00BD, struct.pack("<HHHIHIH", 3, 0, 0, 6, 0, 0x3FF00001, 1))
             + biff_record(0x0006, struct.pack("<HHH", 4, 0, 0) + b"\x00\x00\x00\x00\x00\x00\xff\xff" + bytes(6))
             + biff_record(0x0207, struct.pack("<HB", 2, 0) + b"fx")
             + biff_record(0x0205, struct.pack("<HHHBB", 4, 1, 0, 1, 0)))
    head = bof + globals_
    name = b"Sheet"
    pos = len(head) + 4 + 8 + len(name) + len(eof)
    bound = biff_record(0x0085, struct.pack("<IBBBB", pos, 0, 0, len(name), 0) + name)
    return head + bound + eof + bof + cells + eof


def xlsx_dates_parts():
    # Custom date and time formats, the 1904 date system, _xHHHH_ escapes.
    cells = ('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>x_x000D_'
             '</t></is></c></row><row r="2"><c r="A2" s="1"><v>43890.5</v></c><c r="B2" s="2">'
             '<v>0.25</v></c><c r="C2" s="3"><v>1.5</v></c><c r="D2" t="str"><v>_x005F_x0041_'
             '</v></c></row>')
    sheet = '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (XLSX_NS, cells)
    strings = '<sst><si><t>a_x0009_b_x00</t></si></sst>'
    styles = ('<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/>'
              '<numFmt numFmtId="165" formatCode="[h]:mm:ss.00;[Red]@"/><numFmt numFmtId="166" '
              'formatCode="[$-409]m/d/y h:mm AM/PM"/></numFmts><cellXfs><xf numFmtId="0"/>'
              '<xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/></cellXfs></styleSheet>')
    workbook = ('<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="1"/><sheets><sheet '
                'name="D" sheetId="1" r:id="rId1"/></sheets></workbook>' % (XLSX_NS, REL_NS))
    rels = ('<Relationships><Relationship Id="rId1" Type="%s/worksheet" '
            'Target="worksheets/sheet1.xml"/></Relationships>' % REL_NS)
    return [sheet, strings, styles, workbook, rels]


def biff5_stream(globals_extra=b""):
    # Excel 5/95: byte strings in the CODEPAGE code page, no flags bytes, no shared strings.
    bof = biff_record(0x0809, struct.pack("<HH", 0x0500, 5) + bytes(4))
    eof = biff_record(0x000A, b"")
    globals_ = (globals_extra + biff_record(0x0042, struct.pack("<H", 936))
                + biff_record(0x0022, struct.pack("<H", 1))
                + biff_record(0x041E, struct.pack("<HB", 164, 10) + b"yyyy-mm-dd")
                + biff_record(0x00E0, struct.pack("<HH", 0, 164) + bytes(12)))
    cells = (biff_record(0x0204, struct.pack("<HHHH", 0, 0, 0, 4) + "姓名".encode("gbk"))
             + biff_record(0x0204, struct.pack("<HHHH", 0, 1, 0, 4) + "日期".encode("gbk"))
             + biff_record(0x0203, struct.pack("<HHHd", 1, 1, 0, 43890.0))
             + biff_record(0x0006, struct.pack("<HHH", 1, 0, 0)
                           + b"\x00\x00\x00\x00\x00\x00\xff\xff" + bytes(6))
             + biff_record(0x0207, struct.pack("<H", 4) + "张三".encode("gbk")))
    head = bof + globals_
    name = "表".encode("gbk")
    pos = len(head) + 4 + 7 + len(name) + len(eof)
    bound = biff_record(0x0085, struct.pack("<IBBB", pos, 0, 0, len(name)) + name)
    return head + bound + eof + bof + cells + eof


def compound_file(stream, stream_name="Workbook"):
    # Regular sectors only: the stream is padded past the mini-stream cutoff.
    stream = stream + biff_record(0x0200, bytes(14)) * ((4096 - len(stream)) // 18 + 1)
    sectors = (len(stream) + 511) // 512
    header = bytearray(512)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<IIIIIIII", header, 44, 1, 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    struct.pack_into("<I", header, 76, 0)
    for i in range(1, 109):
        struct.pack_into("<I", header, 76 + 4 * i, 0xFFFFFFFF)
    fat = [0xFFFFFFFD, 0xFFFFFFFE] + [i + 3 for i in range(sectors - 1)] + [0xFFFFFFFE]
    fat += [0xFFFFFFFF] * (128 - len(fat))
    directory = bytearray(512)

    def entry(at, name, kind, start, size):
        raw = name.encode("utf-16-le")
        directory[at:at + len(raw)] = raw
        struct.pack_into("<HB", directory, at + 64, len(raw) + 2, kind)
        struct.pack_into("<III", directory, at + 68, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        struct.pack_into("<II", directory, at + 116, start, size)
    entry(0, "Root Entry", 5, 0xFFFFFFFE, 0)
    entry(128, stream_name, 2, 2, len(stream))
    return (bytes(header) + struct.pack("<128I", *fat) + bytes(directory)
            + stream + bytes(sectors * 512 - len(stream)))


def spreadsheets():
    parts = xlsx_parts()
    for target in ("fuzz_xlsx_own", "fuzz_decoder_xlsx"):
        write(target, "workbook.bin", b"\0\0".join(p.encode() for p in parts))
        write(target, "no_refs.bin", b"\0\0".join(p.encode() for p in xlsx_parts(True)))
        write(target, "sheet_only.xml", parts[0])
        write(target, "dates.bin", b"\0\0".join(p.encode() for p in xlsx_dates_parts()))
    write("fuzz_ods", "content.xml", ODS_CONTENT)
    write("fuzz_ods", "repeats.xml", ODS_CONTENT.replace('"3"', '"5000"'))
    write("fuzz_ods", "notes.xml", ODS_CONTENT.replace(
        '<text:p>Name</text:p>', '<office:annotation><text:p>note</text:p></office:annotation>'
        '<text:p>Name</text:p>'))
    write("fuzz_csv", "quoted.csv", 'Name,Who\r\n1,"Smith, John"\n2,"say ""hi"""\n"open,\n')
    write("fuzz_csv", "bom.csv", "\ufeff编号,名称\n1,一\n\n   \n")
    html = ("<!DOCTYPE html><table><tr><th>H</th><td>K</td></tr><tr><td>a<br/>b</td>"
            "<td><p>&amp;amp; &nbsp;&#65;&#x1F600;&#xyz;</p></td></tr></table><table></table>"
            "<tablex><tr><td>no</td></tr></tablex><table><tr><td>open")
    write("fuzz_html_table", "tables.html", html)
    spans = ('<table><tr><th>k</th><th>a</th><th>b</th></tr><tr><td rowspan="3">x</td>'
             '<td colspan=2>1</td></tr><tr><td>2</td><td ROWSPAN=\'9\' COLSPAN=\'9\'>3</td></tr>'
             '<tr></tr><tr><td colspan="0">4</td></tr></table>')
    write("fuzz_html_table", "spans.html", spans)
    # Optional end tags left out inside cells: items, paragraphs, options, rows and cells.
    open_tags = ("<table><tr><td><ul>" + "<li>i" * 40 + "</ul><td>" + "<p>p" * 40 +
                 "<td><select>" + "<optgroup><option>o<option>o" * 10 + "</select></td></tr>"
                 "<tr><td><dl>" + "<dt>t<dd>d" * 20 + "</dl></td><td><table>" +
                 "<tr><td>a<th>b" * 20 + "</table></td></tr></table>")
    write("fuzz_html_table", "open-end-tags.html", open_tags)
    xml = ('<?xml version="1.0"?><Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
           'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet ss:Name="A">'
           '<Table><Row><Cell><Data>H</Data></Cell><Cell/><Cell ss:Index="4"><Data>&lt;x&gt;</Data>'
           '</Cell></Row><Row/><Row><Cell><Data ss:Type="Number">3.50</Data></Cell></Row></Table>'
           '</Worksheet><Worksheet><Table><Row ss:FontName="f"><Cell><Data>1</Data></Cell></Row>'
           '</Table></Worksheet><Worksheet ss:Name="open"><Row>')
    write("fuzz_spreadsheet_xml", "workbook.xml", xml)
    merged = ('<?xml version="1.0"?><Workbook xmlns="urn:schemas-microsoft-com:office:'
              'spreadsheet" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">'
              '<Worksheet ss:Name="M"><Table><Row><Cell ss:MergeAcross="2"><Data>T</Data></Cell>'
              '</Row><Row><Cell><Data>A</Data></Cell><Cell><Data>B</Data></Cell><Cell><Data>C'
              '</Data></Cell></Row><Row><Cell ss:Index="2"><Data>caf&#233;&#10;&#x4E2D;</Data>'
              '</Cell><Cell ss:MergeAcross="5"><Data>b</Data></Cell><Cell ss:Index="1"><Data>back'
              '</Data></Cell></Row></Table></Worksheet></Workbook>')
    write("fuzz_spreadsheet_xml", "merged.xml", merged)
    prefixed = ('<?xml version="1.0"?><s:Workbook xmlns:s="urn:schemas-microsoft-com:office:'
                'spreadsheet"><s:Worksheet s:Name="P"><s:Table><s:Row><s:Cell s:MergeDown="2">'
                '<s:Data s:Type="Number">7.0000000000000007E-2</s:Data><s:Comment><s:Data>n'
                '</s:Data></s:Comment></s:Cell><s:Cell><s:Data s:Type="String" xmlns="http://'
                'www.w3.org/TR/REC-html40">a<B>b</B><![CDATA[<c>]]></s:Data></s:Cell></s:Row>'
                '<s:Row s:Index="4"><s:Cell><s:Data s:Type="Boolean">1</s:Data></s:Cell>'
                '</s:Row></s:Table></s:Worksheet></s:Workbook>')
    write("fuzz_spreadsheet_xml", "prefixed.xml", prefixed)
    stream = biff_stream()
    write("fuzz_biff8", "workbook.bin", stream)
    xls = compound_file(stream)
    write("fuzz_compound_file", "workbook.xls", xls)
    looped = bytearray(xls)
    struct.pack_into("<I", looped, 512 + 4 * 3, 2)
    write("fuzz_compound_file", "loop.xls", bytes(looped))
    book5 = compound_file(biff5_stream(), "Book")
    encrypted = compound_file(b"\x33" * 600, "EncryptedPackage")
    write("fuzz_compound_file", "encrypted.xls", encrypted)
    write("fuzz_biff8", "biff5.bin", biff5_stream())
    filepass = biff_record(0x002F, struct.pack("<HH", 1, 1) + b"\x5a" * 52)
    write("fuzz_biff8", "filepass.bin", stream[:20] + filepass + stream[20:])
    old = (biff_record(0x0409, struct.pack("<HHH", 0, 0x10, 0)) + biff_record(0x000A, b""))
    write("fuzz_biff8", "biff4.bin", old)
    xlsx = zip_of([("xl/worksheets/sheet1.xml", parts[0]), ("xl/sharedStrings.xml", parts[1]),
                   ("xl/styles.xml", parts[2]), ("xl/workbook.xml", parts[3]),
                   ("xl/_rels/workbook.xml.rels", parts[4])])
    ods = zip_of([("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                  ("content.xml", ODS_CONTENT)])
    for name, data in (("book.xlsx", xlsx), ("book.ods", ods), ("book.xls", xls),
                       ("page.html", html), ("book.xml", xml), ("rows.csv", "a,b\n1,2\n"),
                       ("book5.xls", book5), ("encrypted.xlsx", encrypted), ("biff4.xls", old)):
        write("fuzz_sheet_pipeline", name, data)


def module_messages():
    # First byte: 0 the family A codec, 1 the family B codec.
    ivt_peripheral = bytes([129, 12, 5, 7, 5]) + b"AA:BB" + bytes([0, 0, 130, 3, 2, 0, 0, 0, 0])
    write("fuzz_module_messages", "ivt_peripheral", bytes([0]) + ivt_peripheral)
    write("fuzz_module_messages", "ivt_send", bytes([0, 12, 2]) + ivt_peripheral +
          bytes([8, 3, 1, 2, 3]))
    write("fuzz_module_messages", "feasy_state", bytes([1, 141, 3, 5, 0, 0, 0]))
    write("fuzz_module_messages", "feasy_list", bytes([1, 12, 3, 1, 3, 7, 0, 0, 0, 7, 2]) + b"ok")
    write("fuzz_module_messages", "bad_length", bytes([1, 12, 255, 255, 255, 255, 0]))


def usb_printer_scan():
    # Four bytes shape the configuration; of the rest, the first byte says how much of it is
    # the string descriptor, and what follows is the reply to GET_DEVICE_ID.
    ident = b"MFG:QM;MDL:QM-L1;CMD:TSPL;"
    reply = bytes([0, len(ident) + 2]) + ident
    write("fuzz_usb_printer_scan", "printer", bytes([1, 1, 2, 1, 7]) + b"QM Labs" + reply)
    write("fuzz_usb_printer_scan", "composite", bytes([2, 2, 6, 0, 0]) + reply)
    write("fuzz_usb_printer_scan", "long_length", bytes([5, 5, 255, 1, 0, 255, 255]) + ident)


def dns_name(dotted):
    out = b""
    for label in dotted.split("."):
        if label:
            out += bytes([len(label.encode())]) + label.encode()
    return out + b"\0"


def dns_record(owner, kind, data, ttl=120):
    return owner + struct.pack(">HHIH", kind, 0x8001, ttl, len(data)) + data


def mdns_answers():
    # First two bytes: where the message is cut into two datagrams (past the end: not cut).
    full = "Label._ipp._tcp.local"
    txt = b"".join(bytes([len(s)]) + s for s in (b"UUID=u-1", b"ty=KC33", b"rp=ipp/print"))
    srv = struct.pack(">HHH", 0, 0, 631) + dns_name("kc33.local")
    question = dns_name("_ipp._tcp.local") + struct.pack(">HH", 12, 1)
    # Answers naming the question's type by pointer, as responders do.
    answer = struct.pack(">6H", 0, 0x8400, 1, 4, 0, 0) + question
    answer += dns_record(b"\xc0\x0c", 12, b"\x05Label\xc0\x0c")
    instance = len(answer) - 8
    answer += dns_record(bytes([0xC0, instance]), 33, srv)
    answer += dns_record(bytes([0xC0, instance]), 16, txt)
    answer += dns_record(dns_name("kc33.local"), 1, bytes([192, 168, 4, 7]))
    write("fuzz_mdns_answers", "whole_answer", b"\xff\xff" + answer)
    write("fuzz_mdns_answers", "split_answer", struct.pack(">H", len(answer) - 20) + answer)
    write("fuzz_mdns_answers", "query", b"\0\0" + struct.pack(">6H", 0, 0, 1, 0, 0, 0) + question)
    loop = struct.pack(">6H", 0, 0x8400, 0, 1, 0, 0) + b"\x01x\xc0\x0c"
    write("fuzz_mdns_answers", "pointer_loop", b"\0\0" + loop + struct.pack(">HHIH", 1, 1, 9, 4)
          + bytes([192, 168, 4, 8]))
    write("fuzz_mdns_answers", "cut_srv", b"\0\0" + struct.pack(">6H", 0, 0, 0, 1, 0, 0)
          + dns_record(dns_name(full), 33, b"\0\0"))


# ---- hostile shapes: small seeds here, full size in bench/hostile/make_hostile_files.py

def template_with_text(content, canvas=(50.0, 30.0)):
    """A label with one 40 x 10 mm scaled text element of font size 5 holding `content`."""
    return json.dumps({"version": "1.1.0",
                       "canvasInfo": {"size": {"width": canvas[0], "height": canvas[1]}},
                       "drawInfo": [{"id": "t", "editType": 0,
                                     "size": {"width": 40.0, "height": 10.0},
                                     "origin": {"x": 5.0, "y": 10.0}, "angle": 0.0,
                                     "textItem": {"content": content,
                                                  "textStyle": {"fontSize": 5.0},
                                                  "sizeCalcMode": 1}}]}).encode()


def template_with_payload(kind, key, payload):
    """A label with one 40 x 10 mm element of that kind and payload, drawing a text of its own."""
    return json.dumps({"version": "1.1.0",
                       "canvasInfo": {"size": {"width": 50.0, "height": 30.0}},
                       "drawInfo": [{"id": "p", "editType": kind,
                                     "size": {"width": 40.0, "height": 10.0},
                                     "origin": {"x": 5.0, "y": 10.0}, "angle": 0.0,
                                     "textItem": {"content": "", "textStyle": {"fontSize": 5.0},
                                                  "sizeCalcMode": 1},
                                     key: payload}]}).encode()


def progressive_scan_bomb(width, height, scans):
    """A progressive JPEG of width x height whose first DC scan is followed by `scans` DC
    refinement scans without data: each one walks every block of the picture again."""
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    sof2 = b"\xff\xc2" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    dht = b"\xff\xc4" + struct.pack(">H", 20) + b"\x00" + bytes([1] + [0] * 15) + b"\x00"

    def sos(approximation):
        return b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00" + bytes([0, 0, approximation])

    return (b"\xff\xd8" + dqt + sof2 + dht + sos(0x01) + b"\x00" * 16
            + sos(0x10) * scans + b"\xff\xd9")


def svg_external_images():
    """An SVG whose pictures are outside it: an address, and files that never end."""
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="40" height="30"><image width="40" height="30" '
            'xlink:href="http://127.0.0.1:9/picture.png"/>'
            '<image width="40" height="30" href="file:///dev/zero"/>'
            '<image width="10" height="10" xlink:href="file:///dev/urandom"/></svg>').encode()


def svg_encodings():
    """One drawing naming a local picture in the encodings its reader decodes."""
    head = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="20" height="20">')
    image = '<image width="20" height="20" xlink:href="/etc/hostname"/>'
    declared = '<?xml version="1.0" encoding="%s"?>'
    seeds = {
        "plain.svg": (head + image + "</svg>").encode(),
        # Every character of the element shifted, so no word of it shows in the bytes.
        "utf7.svg": (declared % "UTF-7" + head).encode() + b"+"
        + base64.b64encode(image.encode("utf-16-be")).rstrip(b"=") + b"-</svg>",
        "utf16le.svg": b"\xff\xfe" + (declared % "UTF-16" + head + image + "</svg>")
        .encode("utf-16-le"),
        "utf16be.svg": b"\xfe\xff" + (declared % "UTF-16" + head + image + "</svg>")
        .encode("utf-16-be"),
        "entity.svg": ('<!DOCTYPE svg [<!ENTITY p "/etc/hostname">]>' + head
                       + '<IMAGE xlink:href="&p;"/><x:image xmlns:x="urn:x" x:href="&p;"/>'
                       + '</svg>').encode(),
        "stylesheet.svg": ('<?xml-stylesheet type="text/css" href="a.css"?>' + head
                           + "</svg>").encode(),
    }
    for name, data in seeds.items():
        write("fuzz_svg_clean", name, data)


XLSX_PACKAGE = [
    ("[Content_Types].xml",
     '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
     'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
     '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
     'officedocument.spreadsheetml.sheet.main+xml"/></Types>'),
    ("_rels/.rels",
     '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
     '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
     '</Relationships>' % REL_NS),
]


def xlsx_file(sheet=None, extra=None, inflated=0):
    """A whole .xlsx of the seed parts. `sheet` replaces the sheet's XML; `extra` (name, size)
    adds an entry of that many zero bytes that nothing refers to; `inflated` pads the sheet
    with that many spaces, written in pieces."""
    import io
    import zipfile
    parts = xlsx_parts()
    names = ["xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
             "xl/workbook.xml", "xl/_rels/workbook.xml.rels"]
    if sheet is not None:
        parts[0] = sheet

    def entry(name):  # a fixed time, so that the seeds stay the same from run to run
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        return info

    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in XLSX_PACKAGE:
            z.writestr(entry(name), data)
        for name, data in zip(names, parts):
            if name.endswith("sheet1.xml") and inflated:
                head, tail = data.encode().split(b"<sheetData>")
                with z.open(entry(name), "w") as f:
                    f.write(head + b"<sheetData>")
                    block = b" " * (1 << 20)
                    for k in range(0, inflated, len(block)):
                        f.write(block[:min(len(block), inflated - k)])
                    f.write(tail)
            else:
                z.writestr(entry(name), data)
        if extra:
            with z.open(entry(extra[0]), "w") as f:
                block = b"\0" * (1 << 20)
                for k in range(0, extra[1], len(block)):
                    f.write(block[:min(len(block), extra[1] - k)])
    return buf.getvalue()


def zip_declaring(data, name, size):
    """The zip with the uncompressed size of entry `name` set to `size` in its local and its
    central header; the data stays as it is."""
    out = bytearray(data)
    key = name.encode()
    # (signature, offset of the size, of the name's length, of the name)
    for signature, at, length_at, name_at in ((b"PK\x03\x04", 22, 26, 30),
                                              (b"PK\x01\x02", 24, 28, 46)):
        pos = out.find(signature)
        while pos != -1:
            length = struct.unpack_from("<H", out, pos + length_at)[0]
            if bytes(out[pos + name_at:pos + name_at + length]) == key:
                struct.pack_into("<I", out, pos + at, size)
            pos = out.find(signature, pos + 4)
    return bytes(out)


def xlsx_lying_sizes(inflated):
    """The sheet inflates to about `inflated` bytes but says 1000; the shared strings say
    4 GB and hold a few dozen."""
    data = xlsx_file(inflated=inflated)
    data = zip_declaring(data, "xl/worksheets/sheet1.xml", 1000)
    return zip_declaring(data, "xl/sharedStrings.xml", 0xFFFFFFFE)


def zip_local_differing(data, name):
    """The zip with the local header of entry `name` saying other sizes, another checksum and
    no compression; its central entry, by which it is read, stays as it is."""
    out = bytearray(data)
    key = name.encode()
    pos = out.find(b"PK\x03\x04")
    while pos != -1:
        length = struct.unpack_from("<H", out, pos + 26)[0]
        if bytes(out[pos + 30:pos + 30 + length]) == key:
            struct.pack_into("<H", out, pos + 8, 0)
            struct.pack_into("<III", out, pos + 14, 0x12345678, 3, 5)
        pos = out.find(b"PK\x03\x04", pos + 4)
    return bytes(out)


def xlsx_deep_nesting(depth):
    """A sheet whose data holds elements nested `depth` deep."""
    sheet = ('<worksheet xmlns="%s"><sheetData>%s%s</sheetData></worksheet>'
             % (XLSX_NS, "<x>" * depth, "</x>" * depth))
    return xlsx_file(sheet=sheet)


def hostile_shapes():
    for target in ("fuzz_pattern_model", "fuzz_pattern_stability"):
        write(target, "long-word.json", template_with_text("W" * 70000))
        write(target, "many-line-feeds.json", template_with_text("\n" * 70000))
        write(target, "huge-canvas.json", template_with_text("W", canvas=(1e308, 30.0)))
        write(target, "long-serial-prefix.json", template_with_payload(
            3, "serialNumberItem", {"prefixStr": "W" * 70000, "startNumber": "00001"}))
        write(target, "long-date-format.json", template_with_payload(
            4, "dateItem", {"ymdFormat": "Ea" * 35000, "hmsFormat": "HH:mm:ss"}))
    write("fuzz_pictures", "scan-bomb.jpg", progressive_scan_bomb(2048, 2048, 1000))
    write("fuzz_svg", "external-images.svg", svg_external_images())
    write("fuzz_sheet_pipeline", "lying-zip-sizes.xlsx", xlsx_lying_sizes(1 << 20))
    write("fuzz_sheet_pipeline", "unused-huge-entry.xlsx",
          xlsx_file(extra=("xl/media/unused.bin", 64 << 20)))
    write("fuzz_sheet_pipeline", "deep-xml-nesting.xlsx", xlsx_deep_nesting(50000))
    write("fuzz_sheet_pipeline", "local-header-differs.xlsx",
          zip_local_differing(xlsx_file(), "xl/worksheets/sheet1.xml"))


def sheet_answers():
    """The spreadsheet reader's answers: the shared sheets (first byte 0) and the channel's
    head and message (any other first byte), native little-endian, every value 8 bytes and
    every array padded to 8."""
    def array(data, count):
        return struct.pack("<Q", count) + data + bytes(-len(data) % 8)

    def text(s):
        data = s.encode("utf-16-le")
        return array(data, len(data) // 2)

    def u32s(values):
        return array(struct.pack("<%dI" % len(values), *values), len(values))

    long_text = "long " * 60
    cells = ["1", "", "x", "3"]
    block = (text("".join(cells)) + u32s([1, 1, 2, 3]) + u32s([0, 2, 4])
             + struct.pack("<QQQ", 1, 1, 0))  # cell 1 reads the long text
    sheet = (text("S") + struct.pack("<Q", 2) + text("h1") + text("h2")
             + struct.pack("<qQqqqq", 3, 1, 2, 0, 0, 2))
    empty = text("E") + struct.pack("<Q", 0) + struct.pack("<qQqqqq", 0, 0, 0, 0, -1, 0)
    body = text(long_text) + block + sheet + empty
    head = struct.pack("<IIQQQQ", 0x514D534D, 1, 40 + len(body), 1, 1, 2)
    write("fuzz_sheet_answers", "shared.bin", b"\0" + head + body)
    message = text("no sheet") + struct.pack("<Qq", 1, 0) + text("")
    write("fuzz_sheet_answers", "failure.bin",
          b"\1" + struct.pack("<IIQ", 0x514D5352, 2, len(message)) + message)
    write("fuzz_sheet_answers", "source.bin",
          b"\1" + struct.pack("<IIQ", 0x514D5352, 3, 16) + text("/a/b"))


if __name__ == "__main__":
    templates()
    cloud_answers()
    pictures()
    svgs()
    svg_encodings()
    codes()
    fonts()
    font_names()
    printer_answers()
    printer_templates()
    pdf_pages()
    fnsku_pages()
    spreadsheets()
    module_messages()
    usb_printer_scan()
    mdns_answers()
    hostile_shapes()
    sheet_answers()
