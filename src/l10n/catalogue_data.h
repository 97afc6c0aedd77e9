#pragma once
// Access to the generated tables. Everything here is constant data.

#include <QStringView>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "l10n_generated/text_id.h"

namespace qm::l10n {

// One entry of the key map: a source text and the getter it reads.
struct KeyMapEntry {
    QStringView key;
    TextId id;
};

namespace data {

// The text of a getter in a locale (an index of LocaleId); a text the locale has not
// written yet is the one of the locale it falls back to.
QStringView text(int locale, TextId id);
// The key map's entries in map order, a repeated key included.
std::span<const KeyMapEntry> keyMapEntries();
// The getter's name as the data files spell it ("delete", not "delete_").
std::string_view getterName(TextId id);
// The getter whose text this is, when `at` points at the start of that text in the
// catalogue's own storage and `size` is its length; a copy or a part of a text names none.
std::optional<TextId> ownerOf(const char16_t* at, std::size_t size);
// How many distinct texts all locales hold together; a text is stored once per getter.
int distinctTextCount();

}  // namespace data
}  // namespace qm::l10n
