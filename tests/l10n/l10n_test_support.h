#pragma once
// Reads the catalogue's data files, the independent side of the catalogue tests.

#include <QFile>
#include <QString>
#include <ostream>
#include <stdexcept>

#include "foundation/json.h"
#include "l10n/locale_id.h"

namespace qm::l10n::test {

// The system's getters, in their fixed order, then the texts this program shows beside them
// (network printers, the preview, the canvas zoom, the picture and PDF workbench, the print
// job's ends and the printer states the system leaves unnamed, the printer list's network
// tab, the tooltips of icon buttons, the labels a failed job printed and a silent printer, the
// font formats, the settings reset at start, the template too large to open, the about
// page's legal notice, the canvas resize handle, the picture editor's two mirrors, the
// spreadsheet cells left out past a sheet's limits, and the labels sent unconfirmed and a job
// the printer ended or lost, the file dialog's picture filter and folder type, why a
// spreadsheet would not open, the text cut at its longest, a template's texts together at
// their longest, the limits the spreadsheet reader met and a csv quote never closed, a read
// stopped for not advancing and one waiting for its turn, a file that could not be read, a
// read that took far more processor time than its file's size allows, a path that names a
// folder, a pipe, a device or no regular file, a page held back as blank, and a file that is
// empty, a loop of symbolic links or out of reach), appended so no system getter moves.
inline constexpr int kSystemTextCount = 551;
inline constexpr int kProgramTextCount = 94;
inline constexpr int kAllTextCount = kSystemTextCount + kProgramTextCount;

inline Json readDataFile(const QString& name) {
    QFile f(QStringLiteral(QM_SOURCE_DIR "/data/l10n/") + name);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open " + name.toStdString());
    return Json::parse(f.readAll().toStdString());
}

inline Json readLocaleFile(LocaleId id) {
    return readDataFile(localeName(id) + ".json");
}

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace qm::l10n::test

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
