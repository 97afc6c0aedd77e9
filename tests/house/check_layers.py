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
  (--write-doc rewrites it).
"""
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
DOC_BEGIN = "<!-- layers:begin (tests/house/check_layers.py --write-doc) -->"
DOC_END = "<!-- layers:end -->"


def load(map_path):
    with open(map_path, encoding="utf-8") as f:
        libs = json.load(f)
    ours = {lib["name"] for lib in libs}
    for lib in libs:
        lib["public"] = [d for d in lib["public"] if d in ours]
        lib["private"] = [d for d in lib["private"] if d in ours]
    return {lib["name"]: lib for lib in libs}


def exported(libs, name, memo):
    """The library and everything it passes on through PUBLIC dependencies."""
    if name not in memo:
        memo[name] = {name}
        for d in libs[name]["public"]:
            memo[name] |= exported(libs, d, memo)
    return memo[name]


def find_cycle(libs):
    state = {}
    path = []

    def visit(n):
        state[n] = 1
        path.append(n)
        for d in libs[n]["public"] + libs[n]["private"]:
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


def owner_of(libs, root, path):
    """The library whose folder is the nearest above path."""
    best, best_len = None, -1
    for lib in libs.values():
        d = os.path.join(lib["dir"], "")
        if path.startswith(d) and len(d) > best_len:
            best, best_len = lib["name"], len(d)
    return best


def resolve(libs, root, generated, header):
    src = os.path.join(root, "src", header)
    if os.path.isfile(src):
        return owner_of(libs, root, src)
    for name, folder in generated.items():
        if header.startswith(folder + "/"):
            return name
    return None


def doc_table(libs):
    rows = ["| library | folder | PUBLIC | PRIVATE |", "|---|---|---|---|"]
    for name in sorted(libs):
        lib = libs[name]
        rows.append("| `%s` | `%s` | %s | %s |" % (
            name, lib["rel"],
            ", ".join("`%s`" % d for d in sorted(lib["public"])) or "–",
            ", ".join("`%s`" % d for d in sorted(lib["private"])) or "–"))
    return "\n".join(rows)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root, map_path = args[0], args[1]
    libs = load(map_path)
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
                if owner_of(libs, root, path) != name:
                    continue
                with open(path, encoding="utf-8") as fh:
                    text = fh.read()
                for header in INCLUDE.findall(text):
                    owner = resolve(libs, root, generated, header)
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
    table = doc_table(libs)
    if os.path.isfile(doc):
        with open(doc, encoding="utf-8") as fh:
            text = fh.read()
        if DOC_BEGIN in text and DOC_END in text:
            a = text.index(DOC_BEGIN) + len(DOC_BEGIN)
            b = text.index(DOC_END)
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
