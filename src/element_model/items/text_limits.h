#pragma once
// The one bound on a text's length, for the editor's field, saving, reading and the text a
// spreadsheet cell gives.

#include <QString>

namespace qm::model {

// UTF-16 units of one text: a label's text box shows a few thousand characters at most, and
// longer texts only cost layout time and memory.
inline constexpr qsizetype kMaxTextLength = 65'536;

// The text cut to kMaxTextLength where it is longer, never inside a surrogate pair.
inline QString withinTextLimit(const QString& text) {
    if (text.size() <= kMaxTextLength) return text;
    qsizetype keep = kMaxTextLength;
    if (text[keep].isLowSurrogate() && text[keep - 1].isHighSurrogate()) --keep;
    return text.left(keep);
}

}  // namespace qm::model
