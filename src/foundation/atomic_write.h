#pragma once
// Writes a whole file under a temporary name and renames it into place. Qt 6.4's QSaveFile
// keeps small writes in a buffer and still commits when their last flush failed on a full
// disk, leaving an empty or cut file under the real name; here every write goes straight to
// the file and any failure cancels the save, so the old file stays.

#include <QByteArray>
#include <QString>

namespace qm {

// False when the file could not be written whole; why goes to *error. The old file, if any,
// is then unchanged and no temporary file is left.
bool atomicWrite(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace qm
