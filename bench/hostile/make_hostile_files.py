#!/usr/bin/env python3
"""Writes the large crafted files of hostile_files_bench into the folder given (default
./hostile-files). The small PDFs are seeds of the PDF fuzz target already
(tests/fuzz/corpus/fuzz_pdf_pages)."""

import gzip
import pathlib
import struct
import sys
import zlib


def png_square(side):
    """An RGBA picture of one colour, side x side: 249 KB at 8000."""
    row = b"\0" + b"\x20\x40\x60\xff" * side
    z = zlib.compressobj(9)
    data = b"".join(z.compress(row) for _ in range(side)) + z.flush()

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data)
            + chunk(b"IEND", b""))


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


def template_elements(count):
    """A template of `count` minimal elements: 15 MB at a million."""
    head = b'{"version":"1.1.0","canvasInfo":{"width":60.0,"height":40.0},"drawInfo":['
    return head + b",".join([b'{"editType":1}'] * count) + b"]}"


def template_zeros(lists, each):
    """A template with one key the reader does not know, holding lists of zeros."""
    one = b"[" + b"0," * (each - 1) + b"0]"
    head = b'{"canvasInfo":{"width":60.0,"height":40.0},"drawInfo":[],"x":['
    return head + b",".join([one] * lists) + b"]}"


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
    # Templates: many elements, one long list, many lists under the list limit.
    (folder / "template-1m-elements.json").write_bytes(template_elements(1_000_000))
    (folder / "template-20m-zeros.json").write_bytes(template_zeros(1, 20_000_000))
    (folder / "template-40x1m-zeros.json").write_bytes(template_zeros(40, 1_000_000))
    for f in sorted(folder.iterdir()):
        print(f, f.stat().st_size)


if __name__ == "__main__":
    main()
