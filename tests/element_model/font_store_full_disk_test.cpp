// The font store's two writers on a full disk, for files under and over the 16 KB that
// QSaveFile keeps in its buffer: each reports the failure and the old font stays whole.

#include <gtest/gtest.h>

#include <QFile>

#include "element_model/fonts/file_storage.h"
#include "element_model/fonts/font_files.h"
#include "support/await_task.h"
#include "support/full_disk.h"
#include "support/gui_app.h"

using namespace qm::model;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(FontStoreFullDiskTest, BothWritersKeepTheOldFontAndReportTheFailure) {
    qm::test::guiApp();
    qm::test::FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString folder = disk.path();
    const QString name = QStringLiteral("Font.ttf");
    const QByteArray old(2000, 'o');
    ASSERT_TRUE(FileStorage::znWriteToFileFromPath(old, name, folder));
    disk.fill();
    for (const qsizetype size : {qsizetype(3000), qsizetype(40000)}) {
        SCOPED_TRACE(size);
        const QByteArray bytes(size, 'n');
        EXPECT_FALSE(FileStorage::znWriteToFileFromPath(bytes, name, folder));
        EXPECT_EQ(readAll(disk.path(name)), old);
        const auto written =
            qm::test::awaitTask(StringSubPath::znWriteAsByteToDirectoryPath(name, folder, bytes));
        ASSERT_TRUE(written.value);
        EXPECT_FALSE(written.value->has_value());
        EXPECT_EQ(readAll(disk.path(name)), old);
        EXPECT_EQ(disk.files(), QStringList{name});
    }
}

}  // namespace
