#pragma once
// The one bound on a text's length, for the editor's field, saving, reading and the text a
// spreadsheet cell gives, and the bound on all the texts of a template together.

#include <QList>
#include <QString>
#include <algorithm>

namespace qm::model {

class DrawAttributeItem;

// UTF-16 units of one text: a label's text box shows a few thousand characters at most, and
// longer texts only cost layout time and memory.
inline constexpr qsizetype kMaxTextLength = 65'536;

// UTF-16 units of all the texts of one template together (textLength): every text is laid out
// whenever the page is drawn, and this keeps the first page of any template drawn within 2 s
// on one core. No real label comes near it: four texts of the longest.
inline constexpr qsizetype kMaxTotalTextLength = 4 * kMaxTextLength;

// The text cut to `length` units where it is longer, never inside a surrogate pair.
inline QString cutToLength(const QString& text, qsizetype length) {
    if (text.size() <= length) return text;
    qsizetype keep = std::max<qsizetype>(length, 0);
    if (keep > 0 && text[keep].isLowSurrogate() && text[keep - 1].isHighSurrogate()) --keep;
    return text.left(keep);
}

// The text cut to kMaxTextLength where it is longer, never inside a surrogate pair.
inline QString withinTextLimit(const QString& text) {
    return cutToLength(text, kMaxTextLength);
}

// The texts of an element that are drawn or measured, each under kMaxTextLength: the content
// of a text, code, date or serial number, the formats of a date, the prefix, suffix and start
// (its width) of a serial number and of a code's, a shape's dash pattern. Names only looked
// up (fonts, spreadsheet columns, picture addresses) and the element's id are not drawn and
// do not count.
QList<const QString*> textsOf(const DrawAttributeItem& e);

// The UTF-16 units of textsOf together, as kMaxTotalTextLength counts them. The content of a
// date, a serial number or a serial code is the text its payload shows, written there by the
// editor: the two count once, as the longer, so a key typed into either adds one.
qsizetype textLength(const DrawAttributeItem& e);
qsizetype textLength(const QList<DrawAttributeItem>& elements);

}  // namespace qm::model
