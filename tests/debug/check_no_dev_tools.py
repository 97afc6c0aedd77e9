#!/usr/bin/env python3
"""Checks that a build without the developer tools carries none of them.

Usage: check_no_dev_tools.py <program>. Reads the program's strings and its demangled symbols
with binutils, under a UTF-8 locale of its own, and fails on any trace of the server-environment
switch or the compatibility lab. The debug panel itself, with its two switches and the copy
action, belongs to every build and must be there.
"""
import os
import subprocess
import sys

TEXTS = ["模板兼容夹具", "服务器环境", "server_env_override.json", "TemplateCompatDebug",
         "vantage.switch_server_env", "template_compat_fixtures"]
SYMBOLS = ["DebugEnvSwitch", "qm::debug_dev::", "qm::compat_lab::", "TemplateCompatDebugPage",
           "envSwitchConfig", "showEnvSwitchDialog"]
# The panel of every build: its title, its switches and its copy action.
PANEL_TEXTS = ["调试面板", "打印存图", "保存画布调试图", "复制设备 UUID"]
PANEL_SYMBOLS = ["qm::debug_panel::DebugPanelPage"]


def has_text(raw, text):
    return text.encode("utf-8") in raw or text.encode("utf-16-le") in raw


def run(args):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run(args, check=True, capture_output=True, env=env).stdout


def main(program):
    strings = run(["strings", "-a", program]).decode("utf-8", "replace")
    symbols = run(["nm", "-C", program]).decode("utf-8", "replace")
    with open(program, "rb") as f:
        raw = f.read()
    # Literal texts are kept as UTF-16 (QStringLiteral) or UTF-8: look for both.
    found = [t for t in TEXTS if has_text(raw, t)]
    found += [s for s in SYMBOLS if s in symbols]
    if found:
        print("developer tools found in %s: %s" % (program, ", ".join(found)))
        return 1
    missing = [t for t in PANEL_TEXTS if not has_text(raw, t)]
    missing += [s for s in PANEL_SYMBOLS if s not in symbols]
    if missing:
        print("the debug panel is missing from %s: %s" % (program, ", ".join(missing)))
        return 1
    # The check must see something: the program's own texts are there.
    if "quillmark" not in strings.lower() or "qm::" not in symbols:
        print("could not read %s" % program)
        return 1
    print("no developer tools in %s, the debug panel is there" % program)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
