#!/usr/bin/env python3
"""Turns the command tables under data/ribbonjet into C++ headers.

usage: generate_command_tables.py <vtl_commands.json> <tessel_commands.json>
                                  <byte_substitution.json> <out folder>

Writes vtl_tables.h (the VTL command table, the requests and the answer matchers),
tessel_tables.h (the Tessel and Tessel A4 requests, answer matchers and answer enumerations)
and byte_substitution_table.h. Answer matchers come out as X-macros that the language
classes expand into their getters, so a row of the data is a getter of the class.
"""
import json
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "cmake"))
from generated_file import write_if_changed  # noqa: E402

IDENTIFIER = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
DIRECTIONS = {'request', 'response', 'report', 'setting'}
KINDS = {'response', 'notify'}
VTL_ARGUMENTS = {'u8', 'u16le', 'paperType', 'imageChunk'}
TESSEL_ARGUMENTS = {'u16le', 'startPrintTask'}
# The members of the language contract every language has; a row of that name overrides.
CONTRACT = {
    'printerTypeResponseHelper': 'QString', 'SNResponseHelper': 'QString',
    'firmwareVersionResponseHelper': 'QString', 'printerStatusResponseHelper': 'PrinterStates',
    'printedLengthResponseHelper': 'std::int64_t',
    'printTaskLengthResponseHelper': 'std::int64_t',
    'printProgressResponseHelper': 'models::PrintTaskResult',
    'setDensityResponseHelper': 'bool', 'setPaperTypeResponseHelper': 'bool',
    'setPrintPageIdResponseHelper': 'bool', 'setAutoDottedResponseHelper': 'QString',
}
VALUE_TYPES = {
    'text': 'QString', 'integer': 'std::int64_t', 'bool': 'bool', 'nothing': 'std::monostate',
    'PaperType': 'models::PaperType', 'PrinterStates': 'PrinterStates',
    'VtlReportEvent': 'VtlReportEvent', 'VtlReportRFID': 'VtlReportRFID',
    'TesselSoftwareVersion': 'TesselSoftwareVersion',
    'TesselHardwareVersion': 'TesselHardwareVersion',
    'TesselFinishPrintResponse': 'TesselFinishPrintResponse',
    'TesselA4StartSendResult': 'TesselA4StartSendResult',
    'TesselA4PrintProgress': 'TesselA4PrintProgress',
    'TesselA4WifiResult': 'TesselA4WifiResult',
    'TesselA4WifiListItemModels': 'TesselA4WifiListItemModels',
    'TesselA4CommandResult': 'TesselA4CommandResult',
}
# How a raw value becomes the final one when they differ.
CONVERSIONS = {
    ('TesselSoftwareVersion', 'text'): 'versionText',
    ('TesselHardwareVersion', 'text'): 'versionText',
    ('TesselA4StartSendResult', 'bool'): 'acceptedFlag',
}


def fail(msg):
    sys.exit('generate_command_tables: ' + msg)


def load(path):
    try:
        return json.loads(pathlib.Path(path).read_text(encoding='utf-8'))
    except (OSError, ValueError) as e:
        fail('%s: %s' % (path, e))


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


def ident(name, what):
    if not isinstance(name, str) or not IDENTIFIER.match(name):
        fail('%s %r is not an identifier' % (what, name))
    return name


def byte(v, what):
    if not isinstance(v, int) or isinstance(v, bool) or not 0 <= v <= 255:
        fail('%s %r is not a byte' % (what, v))
    return v


def value_type(name, what):
    if name not in VALUE_TYPES:
        fail('%s: unknown value type %r' % (what, name))
    return VALUE_TYPES[name]


def payload(p, arguments, what):
    """(kind, fixed bytes) of a request's payload description."""
    if isinstance(p, list):
        p = {'bytes': p}
    if not isinstance(p, dict) or len(p) != 1:
        fail('%s: payload must name its bytes or its argument' % what)
    if 'bytes' in p:
        fixed = [byte(b, what) for b in p['bytes']]
        if len(fixed) > 3:
            fail('%s: at most 3 fixed payload bytes' % what)
        return 'fixed', fixed
    if p.get('argument') not in arguments:
        fail('%s: unknown payload argument %r' % (what, p.get('argument')))
    return p['argument'], []


def command_def(row, arguments, prefix, direction=None):
    what = '%s %s' % (prefix, row.get('name', row.get('contentType')))
    kind, fixed = payload(row['payload'], arguments, what)
    fields = ['%d' % byte(row['group'], what), '%d' % byte(row['command'], what)]
    if direction is not None:
        if row.get('direction') not in DIRECTIONS:
            fail('%s: unknown direction %r' % (what, row.get('direction')))
        fields.append('VTLResponseIOType::' + row['direction'])
    fields.append('PayloadArgument::' + kind)
    fields.append('%d' % len(fixed))
    fields.append('{%s}' % ', '.join('%d' % b for b in fixed))
    return '{' + ', '.join(fields) + '}'


def macro(name, lines):
    if not lines:
        return ['#define %s(X)' % name, '']
    return ['#define %s(X) \\' % name] + ['    %s \\' % l for l in lines[:-1]] + \
           ['    %s' % lines[-1], '']


def vtl(data, out):
    lines = ['// Generated from data/ribbonjet/vtl_commands.json; do not edit.', '#pragma once',
             '', '#include "ribbonjet/isa/vtl/vtl_types.h"', '',
             'namespace rj::isa::vtl_table {', '',
             'using CT = enums::PrinterResponseContentType;', '',
             '// The command of each answer kind, looked up when an answer is matched.',
             'inline constexpr VtlTableEntry kCommandTable[] = {']
    seen = set()
    for row in data['commandTable']:
        ct = ident(row['contentType'], 'content type')
        if ct in seen:
            fail('content type %s listed twice' % ct)
        seen.add(ct)
        lines.append('    {CT::%s, %s},' % (ct, command_def(row, set(), 'table', direction=True)))
    lines += ['};', '', '// Kinds the language has no command for.',
              'inline constexpr CT kUndefined[] = {']
    lines += ['    CT::%s,' % ident(c, 'content type') for c in data['undefinedContentTypes']]
    lines += ['};', 'inline constexpr char kUndefinedMessage[] = %s;' %
              cpp_bytes(data['undefinedMessage']), '']
    for group, rows in (('setters', data['setters']), ('requests', data['requests'])):
        lines.append('namespace %s {' % group)
        for row in rows:
            lines.append('inline constexpr VtlCommandSpec %s%s;' % (
                ident(row['name'], 'request'), command_def(row, VTL_ARGUMENTS, group, direction=True)))
        lines += ['}  // namespace %s' % group, '']
    lines += ['}  // namespace rj::isa::vtl_table', '',
              '// X(getter, content type, kind, value type) for every answer matcher.']
    contract, own, listed = [], [], []
    for row in data['answers']:
        getter = ident(row['getter'], 'getter')
        if row['kind'] not in KINDS:
            fail('%s: unknown kind %r' % (getter, row['kind']))
        t = value_type(row['value'], getter)
        entry = 'X(%s, %s, %s, %s)' % (getter, ident(row['contentType'], 'content type'),
                                       row['kind'], t)
        if getter in CONTRACT:
            if CONTRACT[getter] != t:
                fail('%s must give %s' % (getter, CONTRACT[getter]))
            contract.append(entry)
        else:
            own.append(entry)
        if row.get('listed', True):
            listed.append('X(%s)' % getter)
    lines += macro('RJ_VTL_CONTRACT_ANSWERS', contract)
    lines += macro('RJ_VTL_OWN_ANSWERS', own)
    lines.append('// X(getter) in the order the connection object tries them.')
    lines += macro('RJ_VTL_LISTED_ANSWERS', listed)
    return '\n'.join(lines)


def tessel_rows(lang, what):
    rows = []
    for row in lang['answers']:
        getter = ident(row['getter'], what + ' getter')
        if row['kind'] not in KINDS:
            fail('%s %s: unknown kind %r' % (what, getter, row['kind']))
        raw, final = row['raw'], row['final']
        value_type(raw, getter)
        value_type(final, getter)
        if raw == final:
            conversion = 'sameValue'
        elif raw == 'nothing':
            conversion = 'sameValue'  # never decodes
        elif (raw, final) in CONVERSIONS:
            conversion = CONVERSIONS[(raw, final)]
        else:
            fail('%s %s: no conversion from %s to %s' % (what, getter, raw, final))
        rows.append(dict(getter=getter, ct=ident(row['contentType'], 'content type'),
                         group=byte(row['group'], getter), command=byte(row['command'], getter),
                         kind=row['kind'], raw=VALUE_TYPES[raw], final=VALUE_TYPES[final],
                         conversion=conversion))
    return rows


def tessel(data, out):
    t, a4 = data['tessel'], data['tesselA4']
    trows, arows = tessel_rows(t, 'Tessel'), tessel_rows(a4, 'Tessel A4')
    a4_unsupported = {ident(u['name'], 'getter'): u['message'] for u in
                      a4.get('unsupportedAnswers', [])}
    finals = {}
    for r in trows:
        if finals.setdefault(r['getter'], r['final']) != r['final']:
            fail('Tessel %s listed with two value types' % r['getter'])
    a4finals = {}
    for r in arows:
        if a4finals.setdefault(r['getter'], r['final']) != r['final']:
            fail('Tessel A4 %s listed with two value types' % r['getter'])

    lines = ['// Generated from data/ribbonjet/tessel_commands.json; do not edit.',
             '#pragma once', '', '#include <array>', '#include <utility>', '',
             '#include "ribbonjet/isa/tessel/tessel_types.h"', '', 'namespace rj::isa {', '']
    for name, values in data['enums'].items():
        ident(name, 'enumeration')
        names = [ident(v['name'], name) for v in values]
        lines.append('enum class %s { %s };' % (name, ', '.join(names)))
        lines.append('inline constexpr std::array<std::pair<%s, int>, %d> k%sCodes{{' %
                     (name, len(values), name))
        lines += ['    {%s::%s, %d},' % (name, v['name'], byte(v['code'], name)) for v in values]
        lines.append('}};')
        if any('description' in v for v in values):
            lines.append('inline constexpr std::array<std::pair<%s, const char*>, %d> '
                         'k%sDescriptions{{' % (name, len(values), name))
            lines += ['    {%s::%s, %s},' % (name, v['name'], cpp_bytes(v['description']))
                      for v in values]
            lines.append('}};')
        lines.append('')
    lines += ['}  // namespace rj::isa', '', 'namespace rj::isa::tessel_table {', '']
    for ns, lang in (('tessel', t), ('tessel_a4', a4)):
        lines.append('namespace %s {' % ns)
        for row in lang['requests']:
            lines.append('inline constexpr TesselCommandSpec %s%s;' % (
                ident(row['name'], 'request'), command_def(row, TESSEL_ARGUMENTS, ns)))
        for u in lang.get('unsupported', []):
            lines.append('inline constexpr char %s_refusal[] = %s;' %
                         (ident(u['name'], 'request'), cpp_bytes(u['message'])))
        for name, msg in (a4_unsupported.items() if ns == 'tessel_a4' else []):
            lines.append('inline constexpr char %s_refusal[] = %s;' % (name, cpp_bytes(msg)))
        lines += ['}  // namespace %s' % ns, '']
    lines += ['}  // namespace rj::isa::tessel_table', '',
              '// X(getter, content type, group, command, kind, raw type, final type,',
              '//   conversion) for every answer matcher.']

    def entry(r):
        return 'X(%s, %s, %d, %d, %s, %s, %s, %s)' % (
            r['getter'], r['ct'], r['group'], r['command'], r['kind'], r['raw'], r['final'],
            r['conversion'])

    overridden = {g for g, f in a4finals.items() if finals.get(g) == f} | set(a4_unsupported)
    done = set()
    contract, virtual, plain = [], [], []
    for r in trows:
        if r['getter'] in done:
            continue
        done.add(r['getter'])
        if r['getter'] in CONTRACT:
            if CONTRACT[r['getter']] != r['final']:
                fail('%s must give %s' % (r['getter'], CONTRACT[r['getter']]))
            contract.append(entry(r))
        elif r['getter'] in overridden:
            virtual.append(entry(r))
        else:
            plain.append(entry(r))
    for g in a4_unsupported:
        if g not in finals:
            fail('Tessel A4 refuses %s, which Tessel does not have' % g)
    lines += macro('RJ_TESSEL_CONTRACT_ANSWERS', contract)
    lines += macro('RJ_TESSEL_VIRTUAL_ANSWERS', virtual)
    lines += macro('RJ_TESSEL_PLAIN_ANSWERS', plain)
    lines += macro('RJ_TESSEL_LISTED_ANSWERS', ['X(%s)' % r['getter'] for r in trows])
    done = set()
    over, a4plain = [], []
    for r in arows:
        if r['getter'] in done:
            continue
        done.add(r['getter'])
        if r['getter'] in CONTRACT and CONTRACT[r['getter']] != r['final']:
            fail('%s must give %s' % (r['getter'], CONTRACT[r['getter']]))
        (over if r['getter'] in CONTRACT or r['getter'] in overridden else a4plain).append(
            entry(r))
    lines += macro('RJ_TESSEL_A4_OVERRIDE_ANSWERS', over)
    lines += macro('RJ_TESSEL_A4_PLAIN_ANSWERS', a4plain)
    lines += macro('RJ_TESSEL_A4_LISTED_ANSWERS', ['X(%s)' % r['getter'] for r in arows])
    lines.append('// X(getter, final type) for the matchers Tessel A4 refuses.')
    lines += macro('RJ_TESSEL_A4_REFUSED_ANSWERS',
                   ['X(%s, %s)' % (g, finals[g]) for g in a4_unsupported])
    return '\n'.join(lines)


def substitution(data):
    lines = ['// Generated from data/ribbonjet/byte_substitution.json; do not edit.',
             '#pragma once', '', '#include <array>', '#include <cstdint>', '#include <optional>',
             '', 'namespace rj::isa::byte_substitution {', '',
             '// Entry b replaces the byte b; none while the values are not known.']
    table = data.get('standard') if isinstance(data, dict) else fail('substitution: not an object')
    if table is None:
        lines.append('inline constexpr std::optional<std::array<std::uint8_t, 256>> kStandard = std::nullopt;')
    else:
        if not isinstance(table, list) or len(table) != 256:
            fail('the standard substitution must have 256 entries')
        values = ', '.join('%d' % byte(v, 'substitution entry') for v in table)
        lines.append('inline constexpr std::optional<std::array<std::uint8_t, 256>> kStandard{'
                     'std::array<std::uint8_t, 256>{%s}};' % values)
    lines += ['', '}  // namespace rj::isa::byte_substitution', '']
    return '\n'.join(lines)


def main():
    if len(sys.argv) != 5:
        fail('usage: generate_command_tables.py VTL TESSEL SUBSTITUTION OUT')
    out = pathlib.Path(sys.argv[4])
    out.mkdir(parents=True, exist_ok=True)
    try:
        vtl_text = vtl(load(sys.argv[1]), out)
        tessel_text = tessel(load(sys.argv[2]), out)
    except (KeyError, TypeError) as e:
        fail('malformed table: %r' % (e,))
    write_if_changed(out / 'vtl_tables.h', vtl_text)
    write_if_changed(out / 'tessel_tables.h', tessel_text)
    write_if_changed(out / 'byte_substitution_table.h', substitution(load(sys.argv[3])))


if __name__ == '__main__':
    main()
