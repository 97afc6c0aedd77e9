#pragma once
// Reading and writing template files and removing template folders. Reads and writes give
// none on failure and log it; folder creation and removal failures reach the caller.

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace qm::model {

class FileStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace FileStorage {

std::optional<QByteArray> znReadAsBytes(const QString& path);

// Creates the folder with its parents when missing; FileStorageError when that fails.
QString znEnsurePath(const QString& folder);

// Writes folder/fileName through a temporary file and a rename. fileName comes from outside
// data and must be one safe path segment (UnsafePathError otherwise).
std::optional<QString> znWriteToFileFromPath(const QByteArray& bytes, const QString& fileName,
                                             const QString& folderPath);

// Removes base/name with everything in it; name must be one safe segment naming a folder
// directly under base. False when there is no such folder; FileStorageError when the
// removal fails.
bool znDeleteDirectory(const QString& base, const QString& name);

}  // namespace FileStorage
}  // namespace qm::model
