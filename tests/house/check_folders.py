#!/usr/bin/env python3
"""Fails when a source folder holds more than LIMIT source files: such a folder is split by
what its files are (one sub-folder a concern), so a reader finds a file by its kind."""
import pathlib
import sys

LIMIT = 40
SUFFIXES = {".h", ".cpp"}

root = pathlib.Path(sys.argv[1])
crowded = []
for top in ("src", "tests", "bench"):
    for folder in sorted(p for p in (root / top).rglob("*") if p.is_dir()):
        count = sum(1 for f in folder.iterdir() if f.is_file() and f.suffix in SUFFIXES)
        if count > LIMIT:
            crowded.append(f"{folder.relative_to(root)}: {count} source files")
if crowded:
    print(f"Folders with more than {LIMIT} source files; group their files by kind:")
    print("\n".join(crowded))
    sys.exit(1)
print(f"every source folder holds at most {LIMIT} files")
