#!/usr/bin/env python3
"""Turns data/l10n (the key map and one text file per locale) into C++.

usage: generate_catalogue.py <data folder> <output folder>

Writes text_id.h (one enumerator per getter, in key-map order), getters.inc (one inline
getter per text, included inside AppLocalizations) and catalogue_data.cpp (a pool of
distinct texts, one index table per locale and the key map, all without pointers). A text a
locale has not written yet takes the text of the locale it falls back to (zh_TW: zh, then en;
others: en), so every locale answers every getter.
"""
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "cmake"))
from generated_file import write_if_changed  # noqa: E402

# Order of LocaleId in locale_id.h; must stay in step with it.
LOCALES = ['ar', 'cs', 'da', 'de', 'el', 'en', 'es', 'fr', 'he', 'hu', 'id', 'it', 'ja', 'ko',
           'ms', 'nl', 'pl', 'pt', 'ru', 'sv', 'th', 'vi', 'zh', 'zh_TW']
FALLBACK = {'zh_TW': 'zh'}
NO_OWNER = 0xffff
CPP_KEYWORDS = {'delete', 'template', 'register', 'default', 'new', 'class', 'private', 'public',
                'this', 'operator', 'union', 'export', 'int', 'char', 'auto', 'case', 'do',
                'for', 'if', 'else', 'while', 'switch', 'return', 'const', 'static', 'try',
                'catch', 'throw', 'true', 'false', 'and', 'or', 'not', 'xor', 'bool', 'break',
                'continue', 'enum', 'explicit', 'friend', 'goto', 'inline', 'long', 'mutable',
                'namespace', 'short', 'signed', 'sizeof', 'struct', 'typedef', 'typename',
                'unsigned', 'using', 'virtual', 'void', 'volatile', 'float', 'double',
                'extern', 'concept', 'requires', 'module', 'import'}


def fail(msg):
    sys.exit('generate_catalogue: ' + msg)


def cpp_name(getter):
    return getter + '_' if getter in CPP_KEYWORDS else getter


def cpp_literal(text):
    out = []
    for ch in text:
        c = ord(ch)
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n')
        elif 0x20 <= c < 0x7f:
            out.append(ch)
        elif c <= 0xffff:
            out.append('\\u%04x' % c)
        else:
            out.append('\\U%08x' % c)
    return 'u"' + ''.join(out) + '"'


def offsets(lengths):
    """Where each of a run of pieces laid end to end starts, and the end of the last."""
    out = [0]
    for n in lengths:
        out.append(out[-1] + n)
    return out


def number_rows(values, per_row, indent='    '):
    """The values as lines of an initialiser, per_row on each."""
    return [indent + ', '.join(str(x) for x in values[i:i + per_row]) + ',\n'
            for i in range(0, len(values), per_row)]


def load(path):
    try:
        return json.loads(path.read_text(encoding='utf-8'))
    except (OSError, ValueError) as e:
        fail(f'{path}: {e}')


def main():
    data, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    key_map = load(data / 'key_map.json')
    getters = []
    for i, entry in enumerate(key_map, 1):
        if (not isinstance(entry, list) or len(entry) != 2
                or not all(isinstance(x, str) for x in entry)):
            fail(f'key_map.json entry {i}: expected ["source text", "getter"]')
        if entry[1] in getters:
            fail(f'key_map.json entry {i}: getter {entry[1]} is bound twice')
        getters.append(entry[1])
    index = {g: i for i, g in enumerate(getters)}

    own = {}
    for loc in LOCALES:
        texts = load(data / f'{loc}.json')
        if not isinstance(texts, dict):
            fail(f'{loc}.json: expected an object of getter to text')
        for g, t in texts.items():
            if g not in index:
                fail(f'{loc}.json: unknown getter {g}')
            if not isinstance(t, str) or t == '':
                fail(f'{loc}.json: {g} must be a non-empty text')
        own[loc] = texts
    missing = [g for g in getters if g not in own['en']]
    if missing:
        fail('en.json lacks ' + ', '.join(missing))

    def resolve(loc, g):
        while g not in own[loc]:
            loc = FALLBACK.get(loc, 'en')
        return own[loc][g]

    # A text is stored once per getter: equal texts of two getters are two entries, so a
    # shown string that still points into the pool names its getter exactly.
    pool, owners, pool_index = [], [], {}

    def intern(text, owner):
        if (owner, text) not in pool_index:
            pool_index[(owner, text)] = len(pool)
            pool.append(text)
            owners.append(owner)
        return pool_index[(owner, text)]

    tables = {loc: [intern(resolve(loc, g), index[g]) for g in getters] for loc in LOCALES}
    # Keys are only compared, never shown: they reuse any entry of the same text.
    key_of = {}
    for i, t in enumerate(pool):
        key_of.setdefault(t, i)
    keys = []
    for k, _ in key_map:
        if k not in key_of:
            key_of[k] = intern(k, NO_OWNER)
        keys.append(key_of[k])
    if len(pool) > 0xffff:
        fail('too many distinct texts')

    out.mkdir(parents=True, exist_ok=True)
    banner = '// Generated by src/l10n/generate_catalogue.py from data/l10n. Do not edit.\n'

    h = [banner, '#pragma once\n\n#include <cstdint>\n\nnamespace qm::l10n {\n\n',
         '// One text getter of the catalogue, in key-map order.\n',
         'enum class TextId : std::uint16_t {\n']
    h += [f'    {cpp_name(g)},\n' for g in getters]
    h.append('};\n\n')
    h.append(f'inline constexpr int kTextCount = {len(getters)};\n')
    h.append(f'inline constexpr int kKeyMapEntryCount = {len(key_map)};\n\n')
    h.append('}  // namespace qm::l10n\n')
    write_if_changed(out / 'text_id.h', ''.join(h))

    inc = [banner]
    inc += [f'QString {cpp_name(g)}() const {{ return get(TextId::{cpp_name(g)}); }}\n'
            for g in getters]
    write_if_changed(out / 'getters.inc', ''.join(inc))

    # No pointers in the tables: every text is an offset into one array of UTF-16 code units,
    # so the tables stay read-only data the loader neither relocates nor copies at start.
    starts = offsets(len(t.encode('utf-16-le')) // 2 for t in pool)
    name_starts = offsets(len(g) for g in getters)
    c = [banner, '#include "l10n/catalogue_data.h"\n\n#include <algorithm>\n#include <cstdint>\n'
         '#include <iterator>\n#include <vector>\n\n',
         'namespace qm::l10n::data {\n\n', 'namespace {\n\n',
         f'constexpr char16_t kChars[{starts[-1] + 1}] =\n']
    c += [f'    {cpp_literal(t)}\n' for t in pool]
    c.append('    ;\n\n')
    c.append(f'constexpr std::uint32_t kStarts[{len(starts)}] = {{\n')
    c += number_rows(starts, 12)
    c.append('};\n\n')
    c.append(f'constexpr std::uint16_t kOwners[{len(owners)}] = {{\n')
    c += number_rows(owners, 16)
    c.append('};\n\n')
    c.append(f'constexpr std::uint16_t kTables[{len(LOCALES)}][{len(getters)}] = {{\n')
    for loc in LOCALES:
        c.append(f'    {{  // {loc}\n')
        c += number_rows(tables[loc], 16, '        ')
        c.append('    },\n')
    c.append('};\n\n')
    c.append(f'constexpr std::uint16_t kKeys[{len(key_map)}][2] = {{\n')
    c += [f'    {{{k}, std::uint16_t(TextId::{cpp_name(g)})}},\n' for k, (_, g) in zip(keys, key_map)]
    c.append('};\n\n')
    c.append(f'constexpr char kNameChars[{name_starts[-1] + 1}] =\n')
    c += [f'    "{g}"\n' for g in getters]
    c.append('    ;\n\n')
    c.append(f'constexpr std::uint32_t kNameStarts[{len(name_starts)}] = {{\n')
    c += number_rows(name_starts, 12)
    c.append('};\n\n')
    c.append('QStringView pooled(int index)\n{\n'
             '    return QStringView(kChars + kStarts[index],\n'
             '                       qsizetype(kStarts[index + 1] - kStarts[index]));\n}\n\n')
    c.append('}  // namespace\n\n')
    c.append('QStringView text(int locale, TextId id)\n{\n'
             '    return pooled(kTables[locale][static_cast<int>(id)]);\n}\n\n')
    c.append('std::optional<TextId> ownerOf(const char16_t* at, std::size_t size)\n{\n'
             '    // Compared as addresses: only a pointer into the pool can name an entry.\n'
             '    const auto first = reinterpret_cast<std::uintptr_t>(kChars);\n'
             '    const auto where = reinterpret_cast<std::uintptr_t>(at);\n'
             '    if (where < first || where >= first + sizeof(kChars)) return std::nullopt;\n'
             '    const auto offset = std::uint32_t((where - first) / sizeof(char16_t));\n'
             '    const auto* it = std::lower_bound(std::begin(kStarts), std::end(kStarts) - 1, offset);\n'
             '    if (it == std::end(kStarts) - 1 || *it != offset) return std::nullopt;\n'
             '    const auto entry = std::size_t(it - std::begin(kStarts));\n'
             '    if (kStarts[entry + 1] - kStarts[entry] != size) return std::nullopt;\n'
             f'    if (kOwners[entry] == {NO_OWNER}) return std::nullopt;\n'
             '    return TextId(kOwners[entry]);\n}\n\n')
    c.append('std::span<const KeyMapEntry> keyMapEntries()\n{\n'
             '    static const std::vector<KeyMapEntry> entries = [] {\n'
             '        std::vector<KeyMapEntry> all;\n'
             '        all.reserve(std::size(kKeys));\n'
             '        for (const auto& [key, id] : kKeys) all.push_back({pooled(key), TextId(id)});\n'
             '        return all;\n'
             '    }();\n'
             '    return entries;\n}\n\n')
    c.append('std::string_view getterName(TextId id)\n{\n'
             '    const int i = static_cast<int>(id);\n'
             '    return std::string_view(kNameChars + kNameStarts[i], kNameStarts[i + 1] - kNameStarts[i]);\n}\n\n')
    c.append(f'int distinctTextCount()\n{{\n    return {len(pool)};\n}}\n\n')
    c.append('}  // namespace qm::l10n::data\n')
    write_if_changed(out / 'catalogue_data.cpp', ''.join(c))


if __name__ == '__main__':
    main()
