#!/usr/bin/env python3
"""Checks that every class header's moc output compiles with its own source file.

A header under src/, tests/ or bench/ that declares Q_OBJECT, Q_GADGET or Q_NAMESPACE and has
a source file of the same name beside it must be included from that source file as
#include "moc_<header>.cpp": otherwise the build compiles it again in a separate file with
every other header of its target.
"""
import os
import re
import sys

MACRO = re.compile(r"^\s*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)\b", re.M)


def main(root):
    missing = []
    for top in ("src", "tests", "bench"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith(".h"):
                    continue
                header = os.path.join(folder, name)
                source = header[:-2] + ".cpp"
                if not os.path.exists(source):
                    continue
                with open(header, encoding="utf-8") as f:
                    if not MACRO.search(f.read()):
                        continue
                moc = '#include "moc_%s.cpp"' % name[:-2]
                with open(source, encoding="utf-8") as f:
                    if moc not in f.read():
                        missing.append((os.path.relpath(source, root), moc))
    for source, moc in missing:
        print("%s: add %s at its end" % (source, moc))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
