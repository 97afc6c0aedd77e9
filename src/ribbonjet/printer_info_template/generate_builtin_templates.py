#!/usr/bin/env python3
"""Turns data/ribbonjet (the built-in printer templates and the host's list) into C++.

usage: generate_builtin_templates.py <printer_templates.json> <host_printers.json> <out folder>

Writes local_support_printer_values.h (the enumeration of built-in models, in file order) and
builtin_templates_data.cpp (each model's template as compact JSON text, read at run time by
the template's one JSON reader, and the host's list of models).
"""
import json
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "cmake"))
from generated_file import write_if_changed  # noqa: E402

IDENTIFIER = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')


def fail(msg):
    sys.exit('generate_builtin_templates: ' + msg)


def load(path):
    try:
        return json.loads(pathlib.Path(path).read_text(encoding='utf-8'))
    except (OSError, ValueError) as e:
        fail('%s: %s' % (path, e))


def check_unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        fail('a key appears twice in one object')
    return dict(pairs)


def cpp_bytes(text):
    """A C++ string literal holding the UTF-8 bytes of text exactly."""
    out = []
    for b in text.encode('utf-8'):
        if b in (0x22, 0x5c):
            out.append('\\' + chr(b))
        elif 0x20 <= b < 0x7f and b != 0x3f:
            out.append(chr(b))
        else:
            out.append('\\%03o' % b)
    return '"' + ''.join(out) + '"'


def main():
    if len(sys.argv) != 4:
        fail('usage: generate_builtin_templates.py TEMPLATES HOST OUT')
    try:
        templates = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding='utf-8'),
                               object_pairs_hook=check_unique_keys)
    except (OSError, ValueError) as e:
        fail('%s: %s' % (sys.argv[1], e))
    host = load(sys.argv[2])
    out = pathlib.Path(sys.argv[3])
    out.mkdir(parents=True, exist_ok=True)

    if not isinstance(templates, dict) or not templates:
        fail('the templates file must be a non-empty object of model name to template')
    names = list(templates)
    for n in names:
        if not IDENTIFIER.match(n):
            fail('model name %r is not an identifier' % n)
        if not isinstance(templates[n], dict):
            fail('the template of %s is not an object' % n)
    if not isinstance(host, list) or not all(isinstance(h, str) for h in host):
        fail('the host list must be a list of model names')
    for h in host:
        if h not in templates:
            fail('the host list names %s, which has no template' % h)
    if len(set(host)) != len(host):
        fail('the host list names a model twice')

    src = '%s and %s' % (pathlib.Path(sys.argv[1]).name, pathlib.Path(sys.argv[2]).name)
    header = ['// Generated from data/ribbonjet/%s; do not edit.' % pathlib.Path(sys.argv[1]).name,
              '#pragma once', '', 'namespace rj::templates {', '',
              '// The built-in printer models, in the order of their templates.',
              'enum class LocalSupportPrinter {']
    header += ['    %s,' % n for n in names]
    header += ['};', '', 'inline constexpr int kLocalSupportPrinterCount = %d;' % len(names), '',
               '}  // namespace rj::templates', '']
    write_if_changed(out / 'local_support_printer_values.h', '\n'.join(header))

    body = ['// Generated from data/ribbonjet/%s; do not edit.' % src,
            '#include "ribbonjet/printer_info_template/builtin_template_data.h"', '',
            'namespace rj::templates::detail {', '', 'namespace {',
            'const BuiltinTemplateText kTexts[] = {']
    for n in names:
        text = json.dumps(templates[n], ensure_ascii=False, separators=(',', ':'),
                          allow_nan=False)
        body.append('    {"%s", %s},' % (n, cpp_bytes(text)))
    body += ['};', '', 'const LocalSupportPrinter kHost[] = {']
    body += ['    LocalSupportPrinter::%s,' % h for h in host]
    body += ['};', '}  // namespace', '',
             'std::span<const BuiltinTemplateText> builtinTemplateTexts() {',
             '    return kTexts;', '}', '',
             'std::span<const LocalSupportPrinter> hostSupportPrinters() {',
             '    return kHost;', '}', '',
             '}  // namespace rj::templates::detail', '']
    write_if_changed(out / 'builtin_templates_data.cpp', '\n'.join(body))


if __name__ == '__main__':
    main()
