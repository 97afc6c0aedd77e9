// The shared file writer of the caches, their indexes and the printer template cache on a
// full disk, for files under and over the 16 KB that QSaveFile keeps in its buffer.

#include <gtest/gtest.h>

#include <QFile>
#include <stdexcept>

#include "core/settings/file_util.h"
#include "support/core_test_support.h"
#include "support/full_disk.h"

using namespace qm;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(FileUtilFullDiskTest, AFailedWriteThrowsAndKeepsTheOldFile) {
    test::coreApp();
    test::FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString path = disk.path(QStringLiteral("index.json"));
    const QByteArray old(3000, 'o');
    core::FileUtil::writeFileAtomically(path, old);
    disk.fill();
    for (const qsizetype size : {qsizetype(3000), qsizetype(40000)}) {
        SCOPED_TRACE(size);
        const QByteArray bytes(size, 'n');
        EXPECT_THROW(core::FileUtil::writeFileAtomically(path, bytes), std::runtime_error);
        EXPECT_THROW(test::run(core::FileUtil::writeFileOnWorker(path, bytes)), std::runtime_error);
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(disk.files(), QStringList{QStringLiteral("index.json")});
    }
}

}  // namespace
