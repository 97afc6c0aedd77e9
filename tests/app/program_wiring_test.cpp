// The program's own installation (the one main() runs): every hook it needs is set, and a
// changed label asks before it closes on every close path.

#include "program_test_support.h"

namespace qm::test {
namespace {

// The members a program may leave unset, and why.
//  - DrawManagerHooks::edited: the edit event nobody in the program listens to.
//  - StartupHooks::databaseService: a test's replacement of the real database step.
#define EXPECT_SET(object, member) EXPECT_TRUE(bool((object).member)) << #object "." #member

TEST_F(ProgramTest, EveryHookTheProgramNeedsIsInstalled) {
    const auto& startup = installedStartup;
    EXPECT_SET(startup, windowManager);
    EXPECT_SET(startup, loadingAndToastStyle);
    EXPECT_SET(startup, networkListener);
    EXPECT_SET(startup, firstFrame);

    const auto& main = installedMainTab;
    EXPECT_SET(main, checkVersion);
    EXPECT_SET(main, showLoginDialog);
    EXPECT_SET(main, showAccountInfoDialog);
    EXPECT_SET(main, refreshTemplateLists);

    EXPECT_SET(editor::EditmainShortcutsDefines::hooks(), notifyRefresh);
    EXPECT_TRUE(bool(model::KeyboardVisibilityStateShare::focusRemover()))
        << "KeyboardVisibilityStateShare::focusRemover";
    EXPECT_TRUE(canvas::CanvasSnapshots::installed()) << "CanvasSnapshots";
    EXPECT_TRUE(pages::aboutFooterWrapperSet()) << "the debug panel's entry";
    const auto& print = editor::PrintExportActions::hooks();
    EXPECT_SET(print, excel);
    EXPECT_SET(print, prepare);
    EXPECT_SET(print, showPrintPreview);
    EXPECT_SET(print, saveFileName);
    EXPECT_SET(print, editCanvasInfo);
    EXPECT_SET(print, warningToast);
    EXPECT_SET(print, errorToast);
    EXPECT_SET(print, sharedTemplatesPrint);

    // A label tab as the program opens it: the per-tab hooks.
    const auto tab = openChangedLabel(QStringLiteral("Wired"));
    const QString id = tab->tabID();
    const auto& dm = CanvasStateShareDrawManager::getOrAdd(id).hooks;
    EXPECT_SET(dm, controlHeld);
    EXPECT_SET(dm, toast);
    EXPECT_SET(dm, cutCells);
    EXPECT_SET(dm, showSheet);
    EXPECT_SET(dm, measure);
    EXPECT_SET(dm, minTextWidth);
    EXPECT_SET(dm, measureBox);
    EXPECT_SET(dm, measureIn);
    EXPECT_SET(dm, syncSpreadsheetBindings);
    EXPECT_SET(dm, spreadsheetRecord);
    EXPECT_SET(dm, loadLocalFont);
    EXPECT_SET(dm, showLoading);
    EXPECT_SET(dm, closeLoading);
    EXPECT_SET(dm, editPicture);
    EXPECT_SET(dm, loadMaterial);
    EXPECT_SET(dm, recordLabelSize);
    EXPECT_SET(dm, pickPicture);
    EXPECT_SET(dm, materialAdded);
    EXPECT_SET(dm, uiContext);

    auto* screen = editorOf(tab);
    ASSERT_NE(screen, nullptr);
    const auto& setUp = screen->tabHooks();
    EXPECT_SET(setUp, prepareTemplateFonts);
    EXPECT_SET(setUp, checkFontDownloadedToLoaded);
    EXPECT_SET(setUp, resetInitState);
    EXPECT_SET(setUp, afterFrame);
    EXPECT_SET(setUp, restoreSpreadsheet);
    EXPECT_SET(editor::CanvasManager::getOrAdd(id), focusTextEntry);

    ASSERT_NE(CanvasSaveUtils::find(id), nullptr);
    const auto& save = CanvasSaveUtils::find(id)->ui;
    EXPECT_SET(save, warningToast);
    EXPECT_SET(save, successToast);
    EXPECT_SET(save, errorToast);
    EXPECT_SET(save, showLoading);
    EXPECT_SET(save, closeLoading);
    EXPECT_SET(save, askFirstSave);
    EXPECT_SET(save, showSaveSheet);
    EXPECT_SET(save, askName);
    EXPECT_SET(save, closeTab);
    EXPECT_SET(save, renderThumbnail);
    EXPECT_SET(save, tabRecordChanged);
    EXPECT_SET(save, applySpreadsheetRow);
    EXPECT_SET(save, releaseFocus);
}

// The editor's warnings as the program shows them: a refused move below the label's top bar,
// never over its buttons; a refused selection in the middle of the window.
TEST_F(ProgramTest, EditorWarningsLeaveTheTopBarUncovered) {
    const auto tab = openChangedLabel(QStringLiteral("Toasts"));
    auto* screen = editorOf(tab);
    ASSERT_NE(screen, nullptr);
    const QWidget* bar = screen->findChild<QWidget*>(QStringLiteral("editTopBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    const auto& hooks = CanvasStateShareDrawManager::getOrAdd(tab->tabID()).hooks;
    const auto globalRect = [](const QWidget* w) {
        return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    };

    hooks.toast(QStringLiteral("Locked and immovable"));
    auto* toast = widgets::AppToast::current();
    ASSERT_NE(toast, nullptr);
    EXPECT_GE(globalRect(toast).top(), globalRect(bar).bottom());

    hooks.toast(QStringLiteral("Lock elements cannot be selected"));
    toast = widgets::AppToast::current();
    ASSERT_NE(toast, nullptr);
    const QRect window = globalRect(app.get());
    EXPECT_NEAR(globalRect(toast).center().y(), window.center().y(), 2);
    widgets::ZNSmartDialogUtils::showToast(QString(), 0);
}

// Every way of closing one changed label asks; Save writes the template and closes, Do not
// save closes without writing, the close button of the question (Cancel) keeps the tab.
TEST_F(ProgramTest, EveryClosePathOfAChangedLabelAsks) {
    enum class Path { tabCloseButton, ctrlW, fileMenuClose, window };
    enum class Answer { save, doNotSave, cancel };
    const QString sheetSave =
        QStringLiteral("saveChoice_%1").arg(int(editor::SaveSheetChoice::save));
    const QString sheetDrop =
        QStringLiteral("saveChoice_%1").arg(int(editor::SaveSheetChoice::doNotSave));
    int saved = 0;
    for (Path path : {Path::tabCloseButton, Path::ctrlW, Path::fileMenuClose, Path::window}) {
        for (Answer answer : {Answer::cancel, Answer::doNotSave, Answer::save}) {
            const QString name = QStringLiteral("P%1A%2").arg(int(path)).arg(int(answer));
            SCOPED_TRACE(name.toStdString());
            const auto tab = openChangedLabel(name);
            switch (path) {
                case Path::tabCloseButton: {
                    auto closing = pages::closeLabelTab(app->navigator(), tab, true);
                    Q_UNUSED(closing);
                } break;
                case Path::ctrlW:
                    ASSERT_NE(closeShortcut(), nullptr);
                    emit closeShortcut()->activated();
                    break;
                case Path::fileMenuClose:
                    widgets::maybeInvoke(editorOf(tab), widgets::CloseFileIntent(tab));
                    break;
                case Path::window:
                    app->close();
                    settle();
                    ASSERT_TRUE(topDialogShows(QStringLiteral("Whether to exit Quillmark Pro?")));
                    clickInTopDialog(QStringLiteral("confirmButton"));
                    break;
            }
            settle();
            ASSERT_TRUE(
                topDialogShows(QStringLiteral("Do you want to save the current template?")));
            if (answer == Answer::cancel) {
                clickInTopDialog(QStringLiteral("dialogCloseButton"));
                EXPECT_TRUE(isOpen(tab));
                EXPECT_TRUE(app->isVisible());
                // Closed without saving for the next case.
                widgets::maybeInvoke(editorOf(tab), widgets::CloseFileIntent(tab, true));
                settle();
                continue;
            }
            clickInTopDialog(answer == Answer::save ? sheetSave : sheetDrop);
            EXPECT_TRUE(pumpUntil([&] { return !isOpen(tab); }))
                << (topDialog() ? topDialog()->objectName().toStdString() : "no dialog") << " "
                << (widgets::AppToast::current() ? "toast" : "no toast") << " saving="
                << (CanvasSaveUtils::find(tab->tabID()) &&
                    CanvasSaveUtils::find(tab->tabID())->isSaving());
            settle();
            EXPECT_EQ(registeredFor(tab->tabID()), QStringList());
            if (answer == Answer::save) ++saved;
            EXPECT_EQ(savedRows().split('\n', Qt::SkipEmptyParts).size(), saved);
            if (answer == Answer::save) {
                EXPECT_TRUE(savedRows().contains(name));
            }
            if (path == Path::window) {
                EXPECT_FALSE(app->isVisible());  // the last label closed: the program ends
                restartApp();
            }
        }
    }
}

// Escape on either save question keeps the label, as its close button does; its choices all
// look enabled (grey ones in the text colour, not the hint grey of a disabled button).
TEST_F(ProgramTest, EscapeOnTheSaveQuestionKeepsTheLabel) {
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "new label" : "saved template");
        const auto tab = fresh ? openChangedNewLabel() : openChangedLabel(QStringLiteral("Esc"));
        ASSERT_TRUE(tab);
        auto closing = pages::closeLabelTab(app->navigator(), tab, true);
        settle();
        ASSERT_TRUE(topDialogShows(QStringLiteral("Do you want to save the current template?")));
        for (auto* button : topDialog()->findChildren<widgets::AppButton*>()) {
            if (!button->objectName().startsWith(QStringLiteral("saveChoice_"))) continue;
            EXPECT_TRUE(button->config().enabled);
            EXPECT_NE(button->config().textColor, widgets::Ui::kTextSecondary)
                << button->objectName().toStdString();
        }
        QTest::keyClick(topDialog(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_TRUE(isOpen(tab));
        widgets::maybeInvoke(editorOf(tab), widgets::CloseFileIntent(tab, true));
        settle();
        EXPECT_FALSE(isOpen(tab));
    }
}

// Exit with two changed labels: Cancel of the exit question keeps both as they were; a
// dismissed save question stops the exit with its label open.
TEST_F(ProgramTest, CancellingTheExitKeepsEveryChangedLabel) {
    const auto a = openChangedLabel(QStringLiteral("A"));
    const auto b = openChangedLabel(QStringLiteral("B"));
    app->close();
    settle();
    ASSERT_TRUE(topDialogShows(QStringLiteral("Whether to exit Quillmark Pro?")));
    clickInTopDialog(QStringLiteral("cancelButton"));
    EXPECT_TRUE(isOpen(a));
    EXPECT_TRUE(isOpen(b));
    EXPECT_TRUE(app->isVisible());
    EXPECT_FALSE(CanvasSaveUtils::find(a->tabID())->isNoChange());
    EXPECT_FALSE(CanvasSaveUtils::find(b->tabID())->isNoChange());

    app->close();
    settle();
    clickInTopDialog(QStringLiteral("confirmButton"));
    ASSERT_TRUE(topDialogShows(QStringLiteral("Do you want to save the current template?")));
    clickInTopDialog(QStringLiteral("dialogCloseButton"));
    EXPECT_TRUE(isOpen(a));
    EXPECT_TRUE(isOpen(b));
    EXPECT_TRUE(app->isVisible());
    EXPECT_EQ(topDialog(), nullptr);
}

// A new label with something on it asks too; Cancel keeps it, Do not save lets it go.
TEST_F(ProgramTest, ANewLabelAsksAndCancelKeepsIt) {
    auto tab = openChangedNewLabel();
    ASSERT_TRUE(tab);
    auto closing = pages::closeLabelTab(app->navigator(), tab, true);
    settle();
    ASSERT_TRUE(topDialogShows(QStringLiteral("Do you want to save the current template?")));
    clickInTopDialog(
        QStringLiteral("saveChoice_%1").arg(int(editor::SaveSheetChoice::dismissed)));  // Cancel
    EXPECT_TRUE(isOpen(tab));
    auto again = pages::closeLabelTab(app->navigator(), tab, true);
    settle();
    clickInTopDialog(QStringLiteral("saveChoice_%1").arg(int(editor::SaveSheetChoice::doNotSave)));
    EXPECT_FALSE(isOpen(tab));
    EXPECT_EQ(savedRows(), QString());
}

// A new label saved as it closes is one of the user's own templates, so the local list
// shows it.
TEST_F(ProgramTest, ASavedNewLabelIsListedAmongTheLocalTemplates) {
    ASSERT_TRUE(saveNewLabelAsItCloses(QStringLiteral("Fresh")));
    EXPECT_EQ(sqlite3(core::DatabaseService::instance().database()->path(),
                      QStringLiteral("SELECT name, type FROM pattern;")),
              QStringLiteral("Fresh|0"));
    core::PatternDataDao dao(core::DatabaseService::instance().database());
    const auto listed = awaitTask(dao.queryPatternLocalLists());
    ASSERT_TRUE(listed.value);
    ASSERT_EQ(listed.value->size(), 1u);
    EXPECT_EQ(listed.value->front().name, QStringLiteral("Fresh"));
}

}  // namespace
}  // namespace qm::test
