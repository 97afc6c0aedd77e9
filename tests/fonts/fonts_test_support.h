#pragma once
// The crafted fonts of the font tests (written once per run by make_test_fonts.py with
// Debian's fontTools), the system fonts the peers name, and a store in a fresh folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ostream>

#include "fonts/font_file_store.h"
#include "support/gui_app.h"
#include "support/outside_tool.h"

// Readable failure messages for texts (found by argument lookup, QString lives in the global
// namespace).
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qm::test {

// The folder of crafted fonts; empty when fontTools is not there to write them.
inline QString craftedFonts() {
    static QTemporaryDir dir;
    static const bool made = [] {
        const int rc = executeTool(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(QM_SOURCE_DIR "/tests/fonts/make_test_fonts.py"), dir.path()}, 120000);
        return rc == 0;
    }();
    return made ? dir.path() : QString();
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline QByteArray crafted(const QString& name) {
    const QString dir = craftedFonts();
    if (dir.isEmpty()) return {};
    return readAll(dir + QLatin1Char('/') + name);
}

// The system fonts the name tests read, with the package that brings each.
struct SystemFont {
    const char* path;
    const char* package;
};
inline const SystemFont kSystemFonts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "fonts-wqy-zenhei"},
    {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "fonts-wqy-microhei"},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "fonts-noto-cjk"},
};

// A fonts folder of its own per test, and the per-run memory cleared around it.
class FontStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        guiApp();
        fonts::FontFileInspector::clearSessionCache();
        ASSERT_TRUE(home_.isValid());
        base_ = home_.path() + QStringLiteral("/appdata");
        store_ = std::make_unique<fonts::FontFileStore>(base_);
    }
    void TearDown() override { fonts::FontFileInspector::clearSessionCache(); }

    QString fontsDir() const { return base_ + QStringLiteral("/fonts"); }
    void put(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(fontsDir());
        QFile f(fontsDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Every file under the temporary home, relative to it: nothing may land elsewhere.
    QStringList filesInHome() const {
        QStringList out;
        QDir root(home_.path());
        QDirIterator it(home_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << root.relativeFilePath(it.next());
        out.sort();
        return out;
    }

    QTemporaryDir home_;
    QString base_;
    std::unique_ptr<fonts::FontFileStore> store_;
};

}  // namespace qm::test
