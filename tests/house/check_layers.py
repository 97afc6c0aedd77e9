#!/usr/bin/env python3
"""Checks the layers between the program's libraries.

Reads the map the build writes (each library's folder and its PUBLIC and PRIVATE
dependencies) and every #include "…" under src/:
- a file may include headers of its own library and of the libraries it declares, with
  what they declare PUBLIC in turn;
- a header may only include what its library passes on (PUBLIC), since every user of the
  library compiles it;
- the declared dependencies form no cycle;
- the dependency table in docs/ARCHITECTURE.md says what the build files say
  (--write-doc rewrites it). The table is that of the build with every library; a library
  this configuration leaves out (marked "skipped" in the map) keeps its row as it stands and
  its folder is not read.
"""
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
DOC_BEGIN = "<!-- layers:begin (tests/house/check_layers.py --write-doc) -->"
DOC_END = "<!-- layers:end -->"


def load(map_path):
    """The configured libraries by name, and the left-out ones' folders by name."""
    with open(map_path, encoding="utf-8") as f:
        entries = json.load(f)
    skipped = {e["name"]: e["dir"] for e in entries if e.get("skipped")}
    libs = [e for e in entries if not e.get("skipped")]
    ours = {lib["name"] for lib in libs} | set(skipped)
    for lib in libs:
        lib["public"] = [d for d in lib["public"] if d in ours]
        lib["private"] = [d for d in lib["private"] if d in ours]
    return {lib["name"]: lib for lib in libs}, skipped


def exported(libs, name, memo):
    """The library and everything it passes on through PUBLIC dependencies."""
    if name not in memo:
        memo[name] = {name}
        for d in libs[name]["public"] if name in libs else []:
            memo[name] |= exported(libs, d, memo)
    return memo[name]


def find_cycle(libs):
    state = {}
    path = []

    def visit(n):
        state[n] = 1
        path.append(n)
        for d in libs[n]["public"] + libs[n]["private"] if n in libs else []:
            if state.get(d) == 1:
                return path[path.index(d):] + [d]
            if d not in state:
                found = visit(d)
                if found:
                    return found
        path.pop()
        state[n] = 2
        return None

    for n in sorted(libs):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def owner_of(libs, root, path, skipped=None):
    """The library whose folder is the nearest above path (a left-out one counts too)."""
    best, best_len = None, -1
    folders = [(lib["name"], lib["dir"]) for lib in libs.values()]
    folders += list((skipped or {}).items())
    for name, folder in folders:
        d = os.path.join(folder, "")
        if path.startswith(d) and len(d) > best_len:
            best, best_len = name, len(d)
    return best


def resolve(libs, root, generated, header, skipped=None):
    src = os.path.join(root, "src", header)
    if os.path.isfile(src):
        return owner_of(libs, root, src, skipped)
    for name, folder in generated.items():
        if header.startswith(folder + "/"):
            return name
    return None


ROW_NAME = re.compile(r"^\| `([^`]+)` \|")


def doc_table(libs, kept_rows=None):
    """The table's text; kept_rows: the documented rows of left-out libraries, by name."""
    rows = {}
    for name in libs:
        lib = libs[name]
        rows[name] = "| `%s` | `%s` | %s | %s |" % (
            name, lib["rel"],
            ", ".join("`%s`" % d for d in sorted(lib["public"])) or "–",
            ", ".join("`%s`" % d for d in sorted(lib["private"])) or "–")
    rows.update(kept_rows or {})
    head = ["| library | folder | PUBLIC | PRIVATE |", "|---|---|---|---|"]
    return "\n".join(head + [rows[name] for name in sorted(rows)])


def documented_rows(text):
    rows = {}
    for line in text.splitlines():
        m = ROW_NAME.match(line.strip())
        if m:
            rows[m.group(1)] = line.strip()
    return rows


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root, map_path = args[0], args[1]
    libs, skipped = load(map_path)
    for lib in libs.values():
        lib["rel"] = os.path.relpath(lib["dir"], root)
    generated = {name: lib["generated"] for name, lib in libs.items() if lib.get("generated")}
    errors = []

    cycle = find_cycle(libs)
    if cycle:
        errors.append("dependency cycle: " + " -> ".join(cycle))

    memo = {}
    for name, lib in sorted(libs.items()):
        allowed = {name}
        for d in lib["public"] + lib["private"]:
            allowed |= exported(libs, d, memo)
        passed_on = exported(libs, name, memo)
        for folder, _, files in os.walk(lib["dir"]):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, f)
                if owner_of(libs, root, path, skipped) != name:
                    continue
                with open(path, encoding="utf-8") as fh:
                    text = fh.read()
                for header in INCLUDE.findall(text):
                    owner = resolve(libs, root, generated, header, skipped)
                    if owner is None or owner == name:
                        continue
                    rel = os.path.relpath(path, root)
                    if owner not in allowed:
                        errors.append("%s includes %s of %s, which %s does not declare"
                                      % (rel, header, owner, name))
                    elif f.endswith(".h") and owner not in passed_on:
                        errors.append("%s (a header) includes %s of %s, which %s declares "
                                      "PRIVATE: users of %s compile this header too"
                                      % (rel, header, owner, name, name))

    doc = os.path.join(root, "docs", "ARCHITECTURE.md")
    if os.path.isfile(doc):
        with open(doc, encoding="utf-8") as fh:
            text = fh.read()
        if DOC_BEGIN in text and DOC_END in text:
            a = text.index(DOC_BEGIN) + len(DOC_BEGIN)
            b = text.index(DOC_END)
            documented = documented_rows(text[a:b])
            kept = {n: documented[n] for n in skipped if n in documented}
            for n in sorted(set(skipped) - set(kept)):
                errors.append("docs/ARCHITECTURE.md: no row for %s, which this configuration "
                              "leaves out; write the table in a build with it" % n)
            table = doc_table(libs, kept)
            if "--write-doc" in sys.argv:
                text = text[:a] + "\n" + table + "\n" + text[b:]
                with open(doc, "w", encoding="utf-8") as fh:
                    fh.write(text)
            elif text[a:b].strip() != table.strip():
                errors.append("docs/ARCHITECTURE.md: the dependency table differs from the "
                              "build files; run tests/house/check_layers.py --write-doc")
        else:
            errors.append("docs/ARCHITECTURE.md has no dependency table markers")
    else:
        errors.append("docs/ARCHITECTURE.md is missing")

    for e in errors:
        print(e)
    if errors:
        print("%d layer errors" % len(errors))
        return 1
    print("%d libraries, layers respected" % len(libs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
