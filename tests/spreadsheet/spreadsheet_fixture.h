/*
 * Process-wide spreadsheet services are pointed at the fixture's own members before a test and
 * detached again after it. SetUp installs store callbacks that capture the fixture, so binding
 * reads and writes land in store_, and TearDown replaces them before the fixture is destroyed. A
 * test writes its files, builds elements with the static makers, passes them to canvas(), which
 * also notes the tab for clean-up, then loads a workbook and reads the outcome back by tab and
 * element id.
 */
#pragma once
// What the spreadsheet tests share: a GUI application for text layout, an in-memory settings
// store for the snapshots, a temporary cache folder, csv files and a canvas with elements.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "element_model/canvas/canvas_state.h"
#include "spreadsheet/excel_binding_storage.h"
#include "spreadsheet/excel_file_cache.h"
#include "spreadsheet/excel_remote_files.h"
#include "spreadsheet/excel_state.h"
#include "spreadsheet/readers/excel_parser.h"
#include "support/await_task.h"
#include "support/gui_app.h"

namespace qm::test {

class SpreadsheetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        guiApp();
        // A failed assertion leaves SetUp here; gtest then skips the test body but still calls
        // TearDown.
        ASSERT_TRUE(dir_.isValid());
        store_.clear();
        spreadsheet::ExcelBindingStorage::setStore({
            .get = [this](const QString& k) -> std::optional<QString> {
                // value() gives an empty string for a missing key too, so the check keeps "never
                // stored" apart from "stored as empty".
                if (!store_.contains(k)) return std::nullopt;
                return store_.value(k);
            },
            .set =
                [this](const QString& k, const QString& v) {
                    store_.insert(k, v);
                    return true;
                },
            .remove = [this](const QString& k) { return store_.remove(k) > 0; },
            .keys = [this] { return QStringList(store_.keys()); },
        });
        spreadsheet::ExcelFileCache::instance().setFolder(dir_.filePath("excel_cache"));
        spreadsheet::ExcelRemoteFiles::instance().resetForTests();
        sheets::ExcelParseFacade::clearCache();
    }
    // States are deleted while the callbacks still lead to store_, and the callbacks go before the
    // map they capture does.
    void TearDown() override {
        for (const QString& tab : spreadsheet::ExcelState::tabIds())
            spreadsheet::ExcelState::deleteState(tab);
        // Covers the tabs passed to canvas(); a state a test takes from CanvasState directly is
        // not in this list.
        for (const QString& tab : tabs_) model::CanvasState::deleteState(tab);
        spreadsheet::ExcelBindingStorage::setStore({});
        spreadsheet::ExcelFileCache::instance().setFolder({});
        spreadsheet::ExcelRemoteFiles::setService(nullptr);
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, since ASSERT's bare return does not compile in a function
        // with a result. The file is flushed and closed when f goes out of scope, so the caller
        // can read it at once.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static model::DrawAttributeItem textElement(const QString& id, const QString& content,
                                                double width = 40) {
        model::DrawAttributeItem e;
        e.id = id;
        e.editType = model::EditType::text;
        e.size = QSizeF(width, 5);
        e.textItem = model::KELTextItem{};
        e.textItem->content = content;
        return e;
    }
    // The encoded data sits in the text item, as for plain text, so contentOf() reads codes as
    // well.
    static model::DrawAttributeItem codeElement(const QString& id, model::EditType kind,
                                                const QString& data) {
        model::DrawAttributeItem e;
        e.id = id;
        e.editType = kind;
        e.size = QSizeF(20, 20);
        e.textItem = model::KELTextItem{};
        e.textItem->content = data;
        e.codeItem = model::KELCodeItem{};
        return e;
    }
    model::CanvasState& canvas(const QString& tab, const model::DrawList& items) {
        tabs_.append(tab);
        auto& c = model::CanvasState::state(tab);
        c.initDrawList(items);
        return c;
    }
    // Returns a copy of the first match; ask again after a change to see it.
    static std::optional<model::DrawAttributeItem> element(const QString& tab, const QString& id) {
        for (const auto& e : model::CanvasState::state(tab).drawList())
            if (e.id == id) return e;
        return std::nullopt;
    }
    static QString contentOf(const QString& tab, const QString& id) {
        const auto e = element(tab, id);
        return e && e->textItem ? e->textItem->content : QStringLiteral("<none>");
    }

    // Loads and waits; fails the test on an error.
    static void load(spreadsheet::ExcelState& s, const QString& path) {
        // The arguments go in as parameters, which the coroutine frame copies, so nothing hangs on
        // the lambda object. It returns a bool because awaitTask keeps the value in an optional,
        // which cannot hold void.
        const auto r = awaitTask([](spreadsheet::ExcelState* st, QString p) -> QCoro::Task<bool> {
            auto loading = st->loadFile(p);
            co_await std::move(loading);
            co_return true;
        }(&s, path));
        // A timeout leaves neither value nor error, hence the separate check. A failure here
        // returns from load() only; the test body goes on.
        ASSERT_TRUE(r.finished);
        ASSERT_FALSE(r.error) << "load failed";
    }

    QTemporaryDir dir_;
    QMap<QString, QString> store_;
    QStringList tabs_;
};

}  // namespace qm::test
