#!/usr/bin/env python3
"""Checks that no coroutine hands a data member to co_return as it stands.

QCoro's promise takes a non-const lvalue given to co_return by moving from it: `co_return
kept_;` empties the member for the next caller. A kept value is returned as a copy, a local or
a temporary (`T copy = kept_; co_return copy;`). The check reads every statement under src/,
tests/ and bench/ and flags a co_return whose value is a member (a name ending in `_`, reached
through `this->`, `*`, `.`, `->`, `[...]`, `std::get<...>(...)`, `.value()`, `.front()` or
`.back()`).
"""
import os
import re
import sys

STATEMENT = re.compile(r"\bco_return\b([^;{}]*);", re.S)
MEMBER = r"\*?\s*(?:this->)?\w+_\b(?:\s*(?:\.|->)\s*\w+\b|\s*\[[^\]]*\])*"
PICKED = r"(?:\s*\.\s*(?:value|front|back)\s*\(\s*\))?"
FLAGGED = [
    re.compile(r"^\(?\s*" + MEMBER + PICKED + r"\s*\)?$"),
    re.compile(r"^std::get\s*<[^>]+>\s*\(\s*" + MEMBER + r"\s*\)" + PICKED + r"$"),
    re.compile(r"^\*\s*\(\s*" + MEMBER + r"\s*\)$"),
]

# Forms the check must flag and forms it must leave, so a change to the patterns cannot quietly
# stop it from finding anything.
MUST_FLAG = ["kept_", "*kept_", "this->kept_", "std::get<2>(*drawnAt_)", "cache_[key]",
             "state_->value", "result_.value()", "rows_.front()", "(kept_)"]
MUST_PASS = ["kept", "Kept(kept_)", "kept_.size()", "std::nullopt", "co_await kept_",
             "copyOf(kept_)", "kept_ ? 1 : 0", "QString(version_)", "std::move(local)"]


def flagged(expression):
    text = " ".join(expression.split())
    return any(p.match(text) for p in FLAGGED)


def self_check():
    wrong = [e for e in MUST_FLAG if not flagged(e)] + [e for e in MUST_PASS if flagged(e)]
    for e in wrong:
        print("check_co_return.py misjudges `co_return %s;`" % e)
    return not wrong


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def main(root):
    if not self_check():
        return 1
    found = []
    for top in ("src", "tests", "bench"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    text = strip_comments(f.read())
                for m in STATEMENT.finditer(text):
                    if flagged(m.group(1).strip()):
                        line = text.count("\n", 0, m.start()) + 1
                        found.append((os.path.relpath(path, root), line, m.group(0)))
    for path, line, statement in found:
        print("%s:%d: `%s` moves the member away; return a copy" %
              (path, line, " ".join(statement.split())))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
