#pragma once
// Data written left to right (a path, a file's name, an address) inside the texts of a
// right-to-left language: laid out with the screen's direction, "/srv/labels/in" would draw as
// "srv/labels/in/". An isolate keeps it one left-to-right run with every sign where it was
// written, and leaves the text around it as it was. Only what is shown is wrapped; the data
// kept is never changed.

#include <QString>

namespace qm::widgets {

// Opens a left-to-right isolate (it ends at a pop or at the end of the text), and the pop.
inline constexpr char16_t kLeftToRightIsolate = u'\u2066';
inline constexpr char16_t kPopDirectionalIsolate = u'\u2069';

// `text` as one left-to-right run; empty stays empty.
QString leftToRightRun(const QString& text);

}  // namespace qm::widgets
