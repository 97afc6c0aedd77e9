#pragma once
// Byte buffers the SDK hands over as files (a page for a network printer, a dump to look at)
// go into the program's temporary-files cache. The program owns that folder and its writer
// and installs the writer at start-up; the SDK only asks for a file.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>

namespace rj::models::FileSaveToCacheExt {

// Writes the bytes to a new file named by a random UUID and the extension (one dot, also
// when the extension brings its own) and gives the file's path.
using CacheFileWriter = std::function<QCoro::Task<QString>(QByteArray bytes, QString extension)>;

void installCacheFileWriter(CacheFileWriter writer);
bool hasCacheFileWriter();

// Fails with the writer's error, or std::logic_error when no writer was installed.
QCoro::Task<QString> saveToCacheFile(QByteArray bytes, QString extension);

}  // namespace rj::models::FileSaveToCacheExt
