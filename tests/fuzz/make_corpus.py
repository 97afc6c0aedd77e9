#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under tests/fuzz/corpus/<target>/.

Every seed is made here, from nothing but this script: small documents, answers, pictures and
fonts of the shapes the readers expect, and a few hostile ones. Run it again after changing
it; the files are kept in the repository so that a fuzz run needs no Python."""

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


def png(width, height, rows=None):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))
    if rows is None:
        rows = b"".join(b"\0" + bytes(range(width * 3)) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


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


def module_messages():
    # First byte: 0 the family A codec, 1 the family B codec.
    ivt_peripheral = bytes([129, 12, 5, 7, 5]) + b"AA:BB" + bytes([0, 0, 130, 3, 2, 0, 0, 0, 0])
    write("fuzz_module_messages", "ivt_peripheral", bytes([0]) + ivt_peripheral)
    write("fuzz_module_messages", "ivt_send", bytes([0, 12, 2]) + ivt_peripheral +
          bytes([8, 3, 1, 2, 3]))
    write("fuzz_module_messages", "feasy_state", bytes([1, 141, 3, 5, 0, 0, 0]))
    write("fuzz_module_messages", "feasy_list", bytes([1, 12, 3, 1, 3, 7, 0, 0, 0, 7, 2]) + b"ok")
    write("fuzz_module_messages", "bad_length", bytes([1, 12, 255, 255, 255, 255, 0]))


if __name__ == "__main__":
    templates()
    cloud_answers()
    pictures()
    svgs()
    fonts()
    printer_answers()
    printer_templates()
    module_messages()
