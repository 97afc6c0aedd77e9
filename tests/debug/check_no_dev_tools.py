#!/usr/bin/env python3
"""Checks that a build without the developer tools carries none of them.

Usage: check_no_dev_tools.py <program>. Reads the program's strings and its demangled symbols
with binutils, under a UTF-8 locale of its own, and fails on any trace of the debug panel, the
environment switch or the compatibility lab.
"""
import os
import subprocess
import sys

TEXTS = ["调试面板", "模板兼容夹具", "服务器环境", "server_env_override.json",
         "TemplateCompatDebug", "vantage.switch_server_env"]
SYMBOLS = ["DebugEnvSwitch", "qm::debug_panel::", "qm::compat_lab::", "TemplateCompatDebugPage",
           "DebugPanelPage", "envSwitchConfig"]


def run(args):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run(args, check=True, capture_output=True, env=env).stdout


def main(program):
    strings = run(["strings", "-a", program]).decode("utf-8", "replace")
    symbols = run(["nm", "-C", program]).decode("utf-8", "replace")
    with open(program, "rb") as f:
        raw = f.read()
    # Literal texts are kept as UTF-16 (QStringLiteral) or UTF-8: look for both.
    found = [t for t in TEXTS
             if t.encode("utf-8") in raw or t.encode("utf-16-le") in raw]
    found += [s for s in SYMBOLS if s in symbols]
    if found:
        print("developer tools found in %s: %s" % (program, ", ".join(found)))
        return 1
    # The check must see something: the program's own texts are there.
    if "quillmark" not in strings.lower() or "qm::" not in symbols:
        print("could not read %s" % program)
        return 1
    print("no developer tools in %s" % program)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
