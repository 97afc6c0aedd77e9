#!/usr/bin/python3
"""Writes the crafted fonts of the font tests into the folder given as the only argument.

Each font is a real TrueType face made with fontTools; its naming table is then written by
hand where a case needs records in an order, or with lengths and offsets, that fontTools
would never write. Run with Debian's /usr/bin/python3 (python3-fonttools).
"""
import io
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont


def base_font(family="Crafted Sans"):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    box = pen.glyph()
    fb.setupGlyf({".notdef": box, "A": box})
    fb.setupHorizontalMetrics({".notdef": (600, 100), "A": (600, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def tables_of(sfnt):
    count = struct.unpack_from(">H", sfnt, 4)[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack_from(">4sIII", sfnt, 12 + 16 * i)
        tables[tag] = sfnt[offset:offset + length]
    return struct.unpack_from(">I", sfnt, 0)[0], tables


def assemble(version, tables):
    tags = sorted(tables)
    offset = 12 + 16 * len(tags)
    head = struct.pack(">IHHHH", version, len(tags), 0, 0, 0)
    body = b""
    for tag in tags:
        data = tables[tag]
        head += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return head + body


def name_table(records, storage_extra=b""):
    """records: (platform, encoding, language, nameID, bytes) in table order; a record may
    instead be (platform, encoding, language, nameID, length, offset) to point anywhere."""
    strings = b""
    recs = b""
    for r in records:
        if len(r) == 6:
            recs += struct.pack(">HHHHHH", *r)
            continue
        platform, encoding, language, name_id, data = r
        recs += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(data),
                            len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(records), 6 + 12 * len(records)) + recs + strings + \
        storage_extra


def with_name(records, family="Crafted Sans", last=False):
    """A real face whose naming table is replaced; last puts the table at the file's end."""
    version, tables = tables_of(base_font(family))
    tables[b"name"] = name_table(records)
    if not last:
        return assemble(version, tables)
    tables[b"zzzz"] = tables.pop(b"name")  # sorted last, then renamed so its record says "name"
    data = bytearray(assemble(version, tables))
    i = data.index(b"zzzz")
    data[i:i + 4] = b"name"
    return bytes(data)


def u16(text):
    return text.encode("utf-16-be")


EN, ZH, TW, DE, FR = 0x409, 0x804, 0x404, 0x407, 0x40C


def main(folder):
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    write("zh_after_en.ttf", with_name([(3, 1, EN, 1, u16("Latin Family")),
                                        (3, 1, ZH, 1, u16("中文家族"))]))
    write("zh_before_en.ttf", with_name([(3, 1, ZH, 1, u16("中文家族")),
                                         (3, 1, EN, 1, u16("Latin Family"))]))
    write("tw_over_en.ttf", with_name([(3, 1, EN, 1, u16("Latin Family")),
                                       (3, 1, TW, 1, u16("繁體家族"))]))
    write("blank_family.ttf", with_name([(3, 1, EN, 1, u16("   ")),
                                         (3, 1, EN, 16, u16("Typographic Family"))]))
    write("same_language.ttf", with_name([(3, 1, DE, 1, u16("Erste")),
                                          (3, 1, FR, 1, u16("Seconde"))]))
    write("mac_latin1.ttf", with_name([(1, 0, 0, 1, "Café Noir".encode("latin-1"))]))
    write("unicode_platform_over_mac.ttf", with_name([(1, 0, 0, 1, b"Mac Name"),
                                                      (0, 3, 0, 1, u16("Unicode Name"))]))
    write("full_name_only.ttf", with_name([(3, 1, EN, 4, u16("Full Name Only"))]))
    write("postscript_only.ttf", with_name([(3, 1, EN, 6, u16("PostScript-Only"))]))
    # The Chinese record points past the end of the file: skipped, the English one wins.
    write("record_past_end.ttf", with_name([(3, 1, ZH, 1, 40, 60000),
                                            (3, 1, EN, 1, u16("Fallback Family"))], last=True))
    # Five bytes of UTF-16: the odd last byte is dropped.
    write("odd_utf16.ttf", with_name([(3, 1, EN, 1, u16("AB") + b"\x00")]))
    write("surrogates.ttf", with_name([(3, 1, EN, 1, u16("\U0001D509ont"))]))
    write("control_chars.ttf", with_name([(3, 1, EN, 1, u16("Bad\x01Name\x7f"))]))
    # 65,535 records: the storage lies within 64 KiB of the table, so the strings are bytes of
    # the records themselves. Two records are "carriers" whose six fields spell a name (their
    # name ids are letters, read as no wanted id); the first record points at the Latin one,
    # the last at the Chinese one, which must win.
    records = [struct.pack(">HHHHHH", 3, 1, DE, 2, 0, 0)] * 65535
    records[10] = u16("Early!")
    records[100] = u16("最后一个名字")
    records[0] = struct.pack(">HHHHHH", 3, 1, EN, 1, 12, 6 + 12 * 10)
    records[65534] = struct.pack(">HHHHHH", 3, 1, ZH, 1, 12, 6 + 12 * 100)
    version, tables = tables_of(base_font())
    tables[b"name"] = struct.pack(">HHH", 0, 65535, 0) + b"".join(records)
    write("records_65535.ttf", assemble(version, tables))
    # A count of 65,535 with a handful of records: the walk stops at the end of the file.
    version, tables = tables_of(base_font())
    table = bytearray(name_table([(3, 1, EN, 1, u16("Counted Family"))]))
    struct.pack_into(">H", table, 2, 65535)
    del tables[b"name"]
    tables[b"zzzz"] = bytes(table)
    data = bytearray(assemble(version, tables))
    i = data.index(b"zzzz")
    data[i:i + 4] = b"name"
    write("count_65535_short.ttf", bytes(data))
    write("no_name_table.ttf", assemble(*(lambda v, t: (v, {k: d for k, d in t.items()
                                                             if k != b"name"}))(
        *tables_of(base_font()))))

    # Collections: two faces, and one whose first offset is 0.
    collection = TTCollection()
    collection.fonts = [TTFont(io.BytesIO(base_font("First Face"))),
                        TTFont(io.BytesIO(base_font("Second Face")))]
    out = io.BytesIO()
    collection.save(out)
    write("collection.ttc", out.getvalue())
    zero = bytearray(out.getvalue())
    struct.pack_into(">I", zero, 12, 0)
    write("collection_offset_0.ttc", bytes(zero))

    woff = TTFont(io.BytesIO(base_font("Web Face")))
    woff.flavor = "woff"
    out = io.BytesIO()
    woff.save(out)
    write("web.woff", out.getvalue())
    write("picture.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 64)
    write("eleven.bin", base_font()[:11])
    write("otto4.otf", b"OTTO")
    write("three.bin", b"\x00\x01\x00")
    write("woff2.woff2", b"wOF2" + b"\0" * 40)
    write("plain.ttf", base_font("Plain Crafted"))


if __name__ == "__main__":
    main(sys.argv[1])
