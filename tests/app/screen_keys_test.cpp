// The program's screens from the keyboard, at a person's pace: Tab order both ways, the focus
// look of every stop, the keys after every dialog, and every screen whole in the smallest
// window and in Arabic.

#include <QAccessible>

#include "core/state/language_bloc.h"
#include "pages/image/pdf_history.h"
#include "program_test_support.h"
#include "support/accessible_controls.h"
#include "support/drawn_looks.h"
#include "widgets/forms/form_choices.h"
#include "widgets/helpers/left_to_right_runs.h"
#include "widgets/holder_scope.h"

namespace qm::test {
namespace {

// The home screen from the keyboard alone: Tab reaches the sign-in tip, "New", every entry of
// the side bar, the shortcuts, the search field and the label cards, each drawn otherwise
// while it has the focus; Enter on the card reopens the saved label.
TEST_F(ProgramTest, TheHomeScreenIsWalkedByKeyboard) {
    ASSERT_TRUE(saveNewLabelAsItCloses(QStringLiteral("Fresh")));
    auto* home = app->findChild<pages::HomeScreen*>();
    ASSERT_NE(home, nullptr);
    QAbstractItemView* grid = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        grid = home->findChild<QAbstractItemView*>(QStringLiteral("patternGrid"));
        return grid && grid->isVisible() && grid->model()->rowCount() == 1;
    }));
    QApplication::setActiveWindow(app.get());
    settle();
    const QImage resting = home->grab().toImage();
    QStringList reached;
    for (int i = 0; i < 40 && QApplication::focusWidget() != grid; ++i) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : app.get(), Qt::Key_Tab);
        settle();
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr) << i;
        if (!home->isAncestorOf(at)) continue;
        reached << at->objectName();
        EXPECT_NE(home->grab().toImage(), resting)
            << "no focus shown on " << reached.back().toStdString();
    }
    ASSERT_EQ(QApplication::focusWidget(), grid)
        << reached.join(QStringLiteral(", ")).toStdString();
    for (const char* name :
         {"loginTip", "createLabelButton", "shortcutsEntry", "patternSearchField"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(reached.count(QStringLiteral("homeEntry")), 7);
    const auto before = tabs().state().tabs.size();
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return tabs().state().tabs.size() == before + 1; }));
    auto reopened = core::asLabelTab(tabs().state().tabs.back());
    ASSERT_TRUE(reopened);
    EXPECT_NE(editorOf(reopened), nullptr);
}

// The window keeps its smallest size also where no window manager holds it, and every screen
// fits that size, in English, German (the longest texts), Chinese and Arabic (right to left):
// home, the workbenches, a label in the editor, the save question, the settings and the about
// dialog.
TEST_F(ProgramTest, EveryScreenFitsTheSmallestWindow) {
    // The smallest the program allows on the smallest usual display.
    const QSize least = core::kWindowMinSize(QSizeF(1280, 720)).toSize();
    for (const auto language :
         {core::SupportedLanguage::english, core::SupportedLanguage::german,
          core::SupportedLanguage::chinese, core::SupportedLanguage::arabic}) {
        const QString where = core::locale(language).toString();
        SCOPED_TRACE(where.toStdString());
        core::LanguageService::instance().setLanguage(language);
        restartApp();
        EXPECT_EQ(app->layoutDirection(),
                  language == core::SupportedLanguage::arabic ? Qt::RightToLeft : Qt::LeftToRight);
        app->setMinimumSize(least);
        // Made smaller by the platform, it grows back to its least size.
        app->windowHandle()->resize(780, 480);
        settle();
        EXPECT_EQ(app->size(), least);
        const auto shot = [&](QWidget* w, const QString& name) {
            if (const QByteArray dir = qgetenv("QM_SCREENSHOT_DIR"); !dir.isEmpty())
                w->grab().save(QStringLiteral("%1/least_%2_%3.png")
                                   .arg(QString::fromLocal8Bit(dir), name, where));
        };
        auto* home = app->findChild<pages::HomeScreen*>();
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(misfits(home, app.get()), QStringList()) << "home";
        shot(app.get(), QStringLiteral("home"));
        for (const auto& [entry, name] :
             {std::pair{pages::HomeEntry::pdf, "pdfWorkbench"},
              std::pair{pages::HomeEntry::picture, "pictureWorkbench"}}) {
            home->select(entry);
            settle();
            auto* page = app->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(page, nullptr) << name;
            ASSERT_TRUE(page->isVisible()) << name;
            EXPECT_EQ(misfits(page, app.get()), QStringList()) << name;
            shot(app.get(), QString::fromLatin1(name));
        }
        home->select(pages::HomeEntry::localLabel);
        settle();

        for (const char* dialog : {"settings", "about"}) {
            auto opening = QString::fromLatin1(dialog) == QStringLiteral("settings")
                               ? widgets::AppNavigator::showAppSettingsDialog(app->navigator())
                               : widgets::AppNavigator::showAboutUsDialog(app->navigator());
            settle();
            widgets::DialogRoute* route = topDialog();
            ASSERT_NE(route, nullptr) << dialog;
            auto* panel = route->findChild<QWidget*>(QStringLiteral("dialogPanel"));
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(
                app->rect().contains(QRect(panel->mapTo(app.get(), QPoint()), panel->size())))
                << dialog;
            EXPECT_EQ(misfits(panel, app.get()), QStringList()) << dialog;
            shot(app.get(), QString::fromLatin1(dialog));
            widgets::DialogRoute::close(route);
            settle();
        }

        auto tab = openChangedNewLabel(QStringLiteral("Small"));
        ASSERT_TRUE(tab);
        auto* editorScreen = editorOf(tab);
        ASSERT_NE(editorScreen, nullptr);
        auto* bar = editorScreen->findChild<QWidget*>(QStringLiteral("editTopBar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(misfits(bar, app.get()), QStringList()) << "editor top bar";
        shot(app.get(), QStringLiteral("editor"));
        auto closing = pages::closeLabelTab(app->navigator(), tab, true);
        settle();
        widgets::DialogRoute* question = topDialog();
        ASSERT_NE(question, nullptr);
        auto* panel = question->findChild<QWidget*>(QStringLiteral("dialogPanel"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(misfits(panel, app.get()), QStringList()) << "save question";
        // The keyboard answers it: Tab goes round the question's own buttons, never to the
        // label behind it, and Space presses the one with the ring.
        QApplication::setActiveWindow(app.get());
        const QString doNotSave =
            QStringLiteral("saveChoice_%1").arg(int(editor::SaveSheetChoice::doNotSave));
        for (int i = 0;
             i < 6 && !(app->focusWidget() && app->focusWidget()->objectName() == doNotSave); ++i) {
            QWidget* from = app->focusWidget();
            QTest::keyClick(from ? from : question, Qt::Key_Tab);
            ASSERT_NE(app->focusWidget(), nullptr);
            EXPECT_TRUE(question->isAncestorOf(app->focusWidget()))
                << app->focusWidget()->objectName().toStdString();
        }
        ASSERT_EQ(app->focusWidget()->objectName(), doNotSave);
        shot(app.get(), QStringLiteral("saveQuestion"));
        QTest::keyClick(app->focusWidget(), Qt::Key_Space);
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_FALSE(isOpen(tab));
    }
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::english);
}

// Every dialog the navigator opens, in Arabic at 1x on the smallest window: nothing in it is
// cut or outside it, and Tab goes round its own stops only, each drawn otherwise while it has
// the focus. One program start for all of them.
TEST_F(ProgramTest, EveryDialogWholeAndTabbedInArabic) {
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::arabic);
    restartApp();
    ASSERT_EQ(app->layoutDirection(), Qt::RightToLeft);
    app->setMinimumSize(core::kWindowMinSize(QSizeF(1280, 720)).toSize());
    app->resize(app->minimumSize());
    settle();
    QByteArray png;
    {
        QImage picture(160, 90, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    core::CanvasInfoData size;
    size.name = QStringLiteral("Tea");
    size.width = 50;
    size.height = 30;
    using Opener = std::function<QCoro::Task<void>(QWidget*)>;
    using widgets::AppNavigator;
    const std::pair<const char*, Opener> dialogs[] = {
        {"settings", [](QWidget* c) { return AppNavigator::showAppSettingsDialog(c); }},
        {"about", [](QWidget* c) { return AppNavigator::showAboutUsDialog(c); }},
        {"shortcuts", [](QWidget* c) { return AppNavigator::showShortcutsInfoDialog(c); }},
        {"newLabel", [](QWidget* c) { return AppNavigator::showCreateCanvasDialog(c); }},
        {"labelSettings",
         [size](QWidget* c) -> QCoro::Task<void> {
             co_await AppNavigator::showEditCanvasInfoDialog(c, size);
         }},
        {"commonSizes",
         [](QWidget* c) -> QCoro::Task<void> {
             co_await AppNavigator::showCommonUseSizeDialog(c, core::CanvasInfoEnterType::def);
         }},
        {"printerActions", [](QWidget* c) { return AppNavigator::showPrinterActionsDialog(c); }},
        {"printerSettings", [](QWidget* c) { return AppNavigator::showPrinterSettingDialog(c); }},
        {"imageEditor",
         [png](QWidget* c) -> QCoro::Task<void> {
             co_await AppNavigator::showImageEditorDialog(c, png);
         }},
        // Save As's name, as the editor asks it.
        {"saveAsName",
         [](QWidget* c) -> QCoro::Task<void> {
             widgets::InputDialogOptions options;
             options.initContent = QStringLiteral("Tea 250 g");
             options.hintText = l10n::translate(QStringLiteral("Please Input Template Name"));
             co_await widgets::PDialog::showInputDialog(
                 c, l10n::translate(QStringLiteral("Rename")), options);
         }},
        // Closing a changed label asks first.
        {"saveQuestion",
         [this](QWidget* c) -> QCoro::Task<void> {
             auto tab = openChangedNewLabel(QStringLiteral("Tea"));
             if (tab) co_await pages::closeLabelTab(c, tab, true);
         }},
    };
    QApplication::setActiveWindow(app.get());
    for (const auto& [name, open] : dialogs) {
        SCOPED_TRACE(name);
        auto opening = open(app->navigator());
        settle();
        QTest::qWait(100);  // loaders give up on the offline cloud and show their card
        settle();
        widgets::DialogRoute* route = topDialog();
        ASSERT_NE(route, nullptr);
        QWidget* panel = route->panel();
        EXPECT_TRUE(app->rect().contains(QRect(panel->mapTo(app.get(), QPoint()), panel->size())));
        EXPECT_EQ(misfits(panel, app.get()).join('\n').toStdString(), "");
        if (const QByteArray dir = qgetenv("QM_SCREENSHOT_DIR"); !dir.isEmpty())
            app->grab().save(QStringLiteral("%1/dialog_%2_ar.png")
                                 .arg(QString::fromLocal8Bit(dir), QString::fromLatin1(name)));
        // Tab round the dialog: every stop inside it and drawn otherwise than with no focus.
        route->setFocus(Qt::OtherFocusReason);
        settle();
        const QImage resting = panel->grab().toImage();
        QList<QWidget*> stops;
        for (int i = 0; i < 40; ++i) {
            QWidget* from = app->focusWidget();
            QTest::keyClick(from ? from : route, Qt::Key_Tab);
            settle();
            QWidget* at = app->focusWidget();
            ASSERT_NE(at, nullptr) << i;
            const std::string where =
                std::string(at->metaObject()->className()) + " " + at->objectName().toStdString();
            ASSERT_TRUE(route->isAncestorOf(at)) << where;
            if (stops.contains(at)) break;
            stops << at;
            EXPECT_NE(panel->grab().toImage(), resting) << "no focus shown on " << where;
        }
        EXPECT_FALSE(stops.isEmpty());
        widgets::DialogRoute::close(route);
        settle();
        EXPECT_EQ(topDialog(), nullptr);
    }
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::english);
}

// The editor's keys after every way an element is added or edited, as a keyboard user meets
// them: each palette key, the image editor's Done and Cancel, Label Settings closed by Enter
// and by Escape. After each, Select All, a nudge, undo, redo and save act at once.
TEST_F(ProgramTest, TheEditorsKeysWorkAfterEveryAddOrDialog) {
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("leaf.png"));
    {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(picture));
    }
    widgets::ImagePickerHandler::setOpenDialog(
        [picture](bool, const QString&) { return QStringList{picture}; });
    const auto tab = openChangedLabel(QStringLiteral("Keys"));
    ASSERT_TRUE(tab);
    const QString id = tab->tabID();
    auto& dm = CanvasStateShareDrawManager::getOrAdd(id);
    // Saved once, so that each Ctrl+S below writes without asking a name.
    auto* saveUtils = CanvasSaveUtils::find(id);
    ASSERT_NE(saveUtils, nullptr);
    pressKey(Qt::Key_S, Qt::ControlModifier);
    const auto saved = [&] { return saveUtils->isNoChange() && !saveUtils->isSaving(); };
    ASSERT_TRUE(pumpUntil(saved));

    struct Way {
        const char* name;
        std::function<void()> act;
    };
    const auto tapIn = [this](const char* name) {
        auto* route = topDialog();
        ASSERT_NE(route, nullptr) << name;
        auto* button = route->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        tap(button);
        settle();
    };
    const std::vector<Way> ways = {
        {"text typed, then Escape",
         [&] {
             pressKey(Qt::Key_T);
             ASSERT_NE(QApplication::focusWidget(), nullptr);
             EXPECT_EQ(QApplication::focusWidget()->objectName(), "contentField");
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hi"));
             pressKey(Qt::Key_Escape);
         }},
        {"two-dimensional code", [&] { pressKey(Qt::Key_Q); }},
        {"barcode", [&] { pressKey(Qt::Key_O); }},
        {"date", [&] { pressKey(Qt::Key_D); }},
        {"serial number", [&] { pressKey(Qt::Key_S); }},
        {"shape panel closed by Escape",
         [&] {
             pressKey(Qt::Key_U);
             pressKey(Qt::Key_Escape);
         }},
        {"material panel closed by Escape",
         [&] {
             pressKey(Qt::Key_M);
             pressKey(Qt::Key_Escape);
         }},
        {"border panel closed by Escape",
         [&] {
             pressKey(Qt::Key_B);
             pressKey(Qt::Key_Escape);
         }},
        {"picture, image editor Done",
         [&] {
             const qsizetype count = dm.canvasState().showDrawList().size();
             pressKey(Qt::Key_P);
             ASSERT_TRUE(pumpUntil([&] { return topDialog() != nullptr; }));
             tapIn("doneButton");
             // The picture is put once it is dithered.
             ASSERT_TRUE(pumpUntil([&] {
                 return topDialog() == nullptr && !widgets::ZNSmartDialogUtils::isLoading() &&
                        dm.canvasState().showDrawList().size() > count;
             }));
         }},
        {"picture, image editor Cancel",
         [&] {
             pressKey(Qt::Key_P);
             ASSERT_TRUE(pumpUntil([&] { return topDialog() != nullptr; }));
             tapIn("dialogCloseButton");
             ASSERT_TRUE(pumpUntil([&] { return topDialog() == nullptr; }));
         }},
        {"width typed in the top bar, then Enter",
         [&] {
             auto* screen = editorOf(tab);
             ASSERT_NE(screen, nullptr);
             QWidget* width = screen->topBar()->field(QStringLiteral("Width"))->field()->editor();
             width->setFocus(Qt::TabFocusReason);
             settle();
             QTest::keyClick(width, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(width, QStringLiteral("12"));
             pressKey(Qt::Key_Return);
         }},
        {"Label Settings closed by Enter",
         [&] {
             pressKey(Qt::Key_K, Qt::ControlModifier);
             ASSERT_TRUE(pumpUntil([&] { return topDialog() != nullptr; }));
             pressKey(Qt::Key_Return);
             ASSERT_TRUE(pumpUntil([&] { return topDialog() == nullptr; }));
         }},
        {"Label Settings closed by Escape",
         [&] {
             pressKey(Qt::Key_K, Qt::ControlModifier);
             ASSERT_TRUE(pumpUntil([&] { return topDialog() != nullptr; }));
             pressKey(Qt::Key_Escape);
             ASSERT_TRUE(pumpUntil([&] { return topDialog() == nullptr; }));
         }},
    };
    const auto origins = [&] {
        QList<QPointF> out;
        for (const auto& e : dm.canvasState().drawList())
            if (e.isShow && !model::isMultipleBox(e)) out << e.origin;
        return out;
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The label's rectangle chosen, as a click on it does; a new element takes its place.
        for (const auto& e : dm.canvasState().drawList())
            if (e.isShow && e.editType == model::EditType::shape) dm.checkItemOrOutSide(e);
        if (auto* listener = app->findChild<pages::EditMainShortcutsListener*>())
            listener->setFocus(Qt::MouseFocusReason);
        settle();
        way.act();
        settle();
        ASSERT_TRUE(dm.hasSelected()) << focusName();
        const QList<QPointF> before = origins();
        pressKey(Qt::Key_Right);
        const QList<QPointF> moved = origins();
        ASSERT_NE(moved, before) << focusName();
        pressKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(origins(), before) << focusName();
        pressKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(origins(), moved) << focusName();
        ASSERT_FALSE(saveUtils->isNoChange());
        pressKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(pumpUntil(saved))
            << focusName() << (topDialog() ? " under a dialog" : "")
            << (widgets::ZNSmartDialogUtils::isLoading() ? " loading" : "");
        dm.resetState();
        settle();
    }
    widgets::ImagePickerHandler::setOpenDialog({});
}

// Every dialog and pop-up a person reaches from an editor tab, opened by mouse as a person
// does and closed by Escape and by its close control, in English and in Arabic: afterwards the
// editor's own keys act at once, with no click on the label first. Ctrl+P opens the print
// preview and Ctrl+Shift+S asks for the new name; each of those is closed by Escape too.
TEST_F(ProgramTest, TheKeysComeBackAfterEveryDialogAndPopUp) {
    const auto click = [this](QWidget* w, QPoint at = {}) {
        ASSERT_NE(w, nullptr);
        QTest::qWait(kPersonKeyMs);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        settle();
    };
    const auto barButton = [this](const char* title) -> QWidget* {
        auto* bar = app->findChild<QWidget*>(QStringLiteral("barButton_%1").arg(title));
        return bar ? bar->findChild<QToolButton*>() : nullptr;
    };
    // An entry of the menu that shows, by its title.
    const auto menuEntry = [this](const char* source) -> QWidget* {
        auto* menu = app->findChild<widgets::MenuPanel*>(QStringLiteral("menuPanel"));
        if (!menu || !menu->isVisible()) return nullptr;
        for (int i = 0; i < menu->entryCount(); ++i) {
            auto* title = menu->entryWidget(i)->findChild<QLabel*>("menuEntryTitle");
            if (title && title->text() == l10n::translate(QString::fromUtf8(source)))
                return menu->entryWidget(i);
        }
        return nullptr;
    };
    // A closed menu is hidden at once and deleted later.
    const auto menuShows = [this] {
        auto* menu = app->findChild<widgets::MenuPanel*>(QStringLiteral("menuPanel"));
        return menu && menu->isVisible();
    };
    const auto settingsMenu = [&] { click(app->findChild<QWidget*>("settingsButton")); };
    const auto fileMenu = [&] {
        auto* file = app->findChild<QWidget*>(QStringLiteral("fileMenu"));
        ASSERT_NE(file, nullptr);
        click(file->findChild<QToolButton*>());
    };
    struct Opening {
        const char* name;
        std::function<void()> open;
        bool popUp = false;  // a menu: closed by Escape or by its own button again
    };
    const std::vector<Opening> openings = {
        {"App Settings",
         [&] {
             settingsMenu();
             click(menuEntry("App Settings"));
         }},
        {"About Us",
         [&] {
             settingsMenu();
             click(menuEntry("About Us"));
         }},
        {"Shortcuts", [&] { click(barButton("Shortcuts")); }},
        {"Label Settings", [&] { click(barButton("Label Settings")); }},
        {"New Label (File > Create)",
         [&] {
             fileMenu();
             click(menuEntry("Create"));
         }},
        {"print preview", [&] { click(barButton("Print")); }},
        {"settings menu", settingsMenu, true},
        {"File menu", fileMenu, true},
    };
    const auto closeTop = [&](bool byEscape) {
        if (byEscape) {
            keyLikeAPerson(app.get(), Qt::Key_Escape);
        } else {
            ASSERT_NE(topDialog(), nullptr);
            click(topDialog()->findChild<QWidget*>(QStringLiteral("dialogCloseButton")));
        }
        ASSERT_TRUE(pumpUntil([&] { return topDialog() == nullptr; }));
    };
    // The shortcut opens its dialog, titled so; Escape closes it again.
    const auto shortcutActs = [&](Qt::Key key, Qt::KeyboardModifiers mods, const char* title) {
        SCOPED_TRACE(title);
        keyLikeAPerson(app.get(), key, mods);
        settle();
        // The key acted: its dialog shows, or is being prepared.
        ASSERT_TRUE(topDialog() || widgets::ZNSmartDialogUtils::isLoading()) << focusName();
        ASSERT_TRUE(
            pumpUntil([&] { return topDialog() && !widgets::ZNSmartDialogUtils::isLoading(); }));
        auto* shown = topDialog()->findChild<QLabel*>(QStringLiteral("dialogTitle"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), l10n::translate(QString::fromUtf8(title)));
        closeTop(true);
    };

    for (const auto language :
         {core::SupportedLanguage::english, core::SupportedLanguage::arabic}) {
        SCOPED_TRACE(core::languageTag(language).toStdString());
        core::LanguageService::instance().setLanguage(language);
        restartApp();
        QApplication::setActiveWindow(app.get());
        const auto tab = openChangedLabel(QStringLiteral("Keys"));
        ASSERT_TRUE(tab);
        // Saved once, so that Save As asks only the new name.
        auto* saveUtils = CanvasSaveUtils::find(tab->tabID());
        ASSERT_NE(saveUtils, nullptr);
        keyLikeAPerson(app.get(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(pumpUntil([&] { return saveUtils->isNoChange() && !saveUtils->isSaving(); }));
        for (const Opening& o : openings) {
            for (const bool byEscape : {true, false}) {
                SCOPED_TRACE(std::string(o.name) + (byEscape ? ", Escape" : ", closed by click"));
                o.open();
                if (o.popUp) {
                    ASSERT_TRUE(menuShows());
                    if (byEscape) {
                        keyLikeAPerson(app.get(), Qt::Key_Escape);
                    } else {
                        o.open();  // the menu's own button closes it again
                    }
                    ASSERT_TRUE(pumpUntil([&] { return !menuShows(); }));
                } else {
                    ASSERT_TRUE(pumpUntil([&] { return topDialog() != nullptr; }));
                    closeTop(byEscape);
                }
                shortcutActs(Qt::Key_P, Qt::ControlModifier, "Print Preview");
                shortcutActs(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "Rename");
            }
        }
    }
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::english);
}
// Every control of the shape panel a click reaches is a Tab stop, in reading order (right to
// left in Arabic), and Shift+Tab walks the window's whole ring from the corner radius as the
// mirror image of Tab, keys at a person's pace.
TEST_F(ProgramTest, TheShapePanelIsTabbedInReadingOrderBothWays) {
    const QStringList controls = {"dashStyle0",         "dashStyle1",        "dashStyle2",
                                  "dashStyle3",         "dashStyle4",        "equalRatioSwitch",
                                  "lineThicknessField", "roundedCornerField"};
    // The panel's control a stop belongs to, or empty outside them.
    const auto controlOf = [&](QWidget* w) {
        for (; w; w = w->parentWidget())
            if (controls.contains(w->objectName())) return w->objectName();
        return QString();
    };
    const auto walk = [this](QWidget* from, Qt::KeyboardModifiers mods) {
        QList<QWidget*> ring;
        from->setFocus(Qt::TabFocusReason);
        settle();
        for (int i = 0; i < 120; ++i) {
            keyLikeAPerson(app.get(), Qt::Key_Tab, mods);
            settle();
            QWidget* at = QApplication::focusWidget();
            if (!at) break;
            ring << at;
            if (at == from) break;
        }
        return ring;
    };
    for (const auto language :
         {core::SupportedLanguage::english, core::SupportedLanguage::arabic}) {
        SCOPED_TRACE(core::languageTag(language).toStdString());
        core::LanguageService::instance().setLanguage(language);
        restartApp();
        QApplication::setActiveWindow(app.get());
        const auto tab = openChangedLabel(QStringLiteral("Stops"));
        ASSERT_TRUE(tab);
        CanvasStateShareDrawManager::getOrAdd(tab->tabID())
            .putDrawShape(model::ShapeType::roundedRectangle);
        settle();
        auto* panel = app->findChild<QWidget*>(QStringLiteral("shapeInfoSide"));
        ASSERT_NE(panel, nullptr);
        QWidget* corner = nullptr;
        for (auto* w : panel->findChild<QWidget*>("roundedCornerField")->findChildren<QWidget*>())
            if (!corner && w->isVisible() && w->focusPolicy() & Qt::TabFocus) corner = w;
        ASSERT_NE(corner, nullptr);

        const QList<QWidget*> forward = walk(corner, Qt::NoModifier);
        const QList<QWidget*> backward = walk(corner, Qt::ShiftModifier);
        const auto names = [](const QList<QWidget*>& ring) {
            QStringList out;
            for (QWidget* w : ring)
                out << QString::fromLatin1(w->metaObject()->className()) + ' ' +
                           (w->objectName().isEmpty() && w->parentWidget()
                                ? w->parentWidget()->objectName()
                                : w->objectName());
            return out.join(QStringLiteral(", ")).toStdString();
        };
        ASSERT_FALSE(forward.isEmpty());
        ASSERT_EQ(forward.back(), corner) << names(forward);
        ASSERT_EQ(backward.back(), corner) << names(backward);
        // Shift+Tab meets the same stops as Tab, the other way round.
        QList<QWidget*> mirrored(backward.rbegin() + 1, backward.rend());
        mirrored << corner;
        EXPECT_EQ(mirrored, forward)
            << "Tab: " << names(forward) << "\nShift+Tab: " << names(backward);

        // The panel's controls, each once and in the order they are read.
        QStringList reached;
        QList<QWidget*> stops;
        for (QWidget* w : forward) {
            const QString c = controlOf(w);
            if (c.isEmpty() || (!reached.isEmpty() && reached.back() == c)) continue;
            reached << c;
            stops << w;
        }
        // The ring starts after the corner radius: its own stop comes last.
        EXPECT_EQ(reached, controls) << names(forward);
        const bool rtl = app->layoutDirection() == Qt::RightToLeft;
        for (int i = 1; i < stops.size(); ++i) {
            const QPoint a = stops[i - 1]->mapTo(panel, stops[i - 1]->rect().center());
            const QPoint b = stops[i]->mapTo(panel, stops[i]->rect().center());
            if (std::abs(a.y() - b.y()) <= 4) {
                EXPECT_TRUE(rtl ? b.x() < a.x() : b.x() > a.x())
                    << reached[i - 1].toStdString() << " then " << reached[i].toStdString();
            } else {
                EXPECT_GT(b.y(), a.y())
                    << reached[i - 1].toStdString() << " then " << reached[i].toStdString();
            }
        }
        // A line style and the switch act on Space, as a click does.
        auto& dm = CanvasStateShareDrawManager::getOrAdd(tab->tabID());
        QWidget* dash = panel->findChild<QWidget*>(QStringLiteral("dashStyle2"));
        dash->setFocus(Qt::TabFocusReason);
        keyLikeAPerson(app.get(), Qt::Key_Space);
        settle();
        ASSERT_TRUE(dm.hasSelected());
        EXPECT_EQ(dm.selectedList().first().shapeItem->dashValues,
                  QStringLiteral("0.5,0.5,0.5,0.5"));
        panel = app->findChild<QWidget*>(QStringLiteral("shapeInfoSide"));
        const model::ScaleMode mode = dm.selectedList().first().scaleMode;
        auto* ratio = panel->findChild<QWidget*>(QStringLiteral("equalRatioSwitch"))
                          ->findChild<widgets::AdaptiveSwitch*>();
        ASSERT_NE(ratio, nullptr);
        ratio->setFocus(Qt::TabFocusReason);
        keyLikeAPerson(app.get(), Qt::Key_Space);
        settle();
        EXPECT_NE(dm.selectedList().first().scaleMode, mode);
    }
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::english);
}

// The text panel's alignment bar: the focused alignment is drawn otherwise than the selected
// one, neither in its fill nor in its outline, and the selected one shows its focus too.
TEST_F(ProgramTest, FocusAndSelectionLookDifferentOnTheAlignmentBar) {
    const auto tab = openChangedLabel(QStringLiteral("Align"));
    ASSERT_TRUE(tab);
    CanvasStateShareDrawManager::getOrAdd(tab->tabID()).putDrawText();
    settle();
    QToolButton* selected = nullptr;
    QToolButton* other = nullptr;
    for (const char* name : {"alignLeft", "alignCenter", "alignRight"}) {
        auto* b = app->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        (b->isChecked() ? selected : other) = b;
    }
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(other, nullptr);
    const auto look = [this](QToolButton* b, bool focused) {
        if (focused) {
            b->setFocus(Qt::TabFocusReason);
        } else if (b->hasFocus()) {
            b->clearFocus();
        }
        settle();
        return b->grab().toImage();
    };
    // The colour most of the button is filled with.
    const auto fill = [](const QImage& image) {
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
        QRgb most = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it.value() > counts.value(most)) most = it.key();
        return most;
    };
    const QImage otherResting = look(other, false);
    const QImage otherFocused = look(other, true);
    const QImage selectedResting = look(selected, false);
    const QImage selectedFocused = look(selected, true);
    EXPECT_NE(otherFocused, otherResting);
    EXPECT_NE(selectedFocused, selectedResting);
    EXPECT_NE(fill(otherFocused), fill(selectedResting));
    const int mid = otherFocused.height() / 2;
    EXPECT_NE(otherFocused.pixel(0, mid), selectedResting.pixel(0, mid)) << "the same outline";
    EXPECT_NE(selectedFocused.pixel(0, mid), selectedResting.pixel(0, mid));
}

// The text panel's B, U, I and R toggles: a focused toggle is outlined otherwise than a
// switched-on one, as on the alignment bar, and a switched-on toggle shows its focus too.
// Bold is switched on with the keys, as a person does it.
TEST_F(ProgramTest, FocusAndSelectionLookDifferentOnTheStyleToggles) {
    const auto tab = openChangedLabel(QStringLiteral("Styles"));
    ASSERT_TRUE(tab);
    CanvasStateShareDrawManager::getOrAdd(tab->tabID()).putDrawText();
    settle();
    const auto toggle = [this](const char* name) {
        QWidget* found = nullptr;
        for (auto* w : app->findChildren<widgets::FormSelectButton*>(QString::fromLatin1(name)))
            if (w->isVisible()) found = w;
        return found;
    };
    const auto look = [this](QWidget* b, bool focused) {
        if (focused)
            b->setFocus(Qt::TabFocusReason);
        else if (b->hasFocus())
            b->clearFocus();
        settle();
        return b->grab().toImage();
    };
    // The outline, half way down the left edge.
    const auto edge = [](const QImage& image) { return image.pixel(0, image.height() / 2); };
    QHash<QString, QImage> offFocused;
    for (const char* name : {"boldButton", "underlineButton", "italicButton", "reverseButton"}) {
        QWidget* b = toggle(name);
        ASSERT_NE(b, nullptr) << name;
        const QImage resting = look(b, false);
        const QImage focused = look(b, true);
        EXPECT_NE(focused, resting) << name;
        offFocused.insert(QString::fromLatin1(name), focused);
    }
    // Space on the focused B switches bold on; the panel shows it on.
    QWidget* bold = toggle("boldButton");
    bold->setFocus(Qt::TabFocusReason);
    settle();
    pressKey(Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] {
        QWidget* b = toggle("boldButton");
        return b && static_cast<widgets::FormSelectButton*>(b)->look() ==
                        widgets::SelectButtonLook::active;
    })) << focusName();
    bold = toggle("boldButton");
    const QImage onResting = look(bold, false);
    const QImage onFocused = look(bold, true);
    EXPECT_NE(onFocused, onResting);
    EXPECT_NE(edge(onFocused), edge(onResting));
    for (auto it = offFocused.begin(); it != offFocused.end(); ++it)
        EXPECT_NE(edge(it.value()), edge(onResting))
            << it.key().toStdString() << ": focused looks switched on";
}

// The label's focus ring shows whole: on all four edges of the canvas the rulers leave, in both
// directions.
TEST_F(ProgramTest, TheCanvasFocusRingShowsOnEveryEdge) {
    for (const auto language :
         {core::SupportedLanguage::english, core::SupportedLanguage::arabic}) {
        SCOPED_TRACE(core::languageTag(language).toStdString());
        core::LanguageService::instance().setLanguage(language);
        restartApp();
        QApplication::setActiveWindow(app.get());
        ASSERT_TRUE(openChangedLabel(QStringLiteral("Ring")));
        auto* canvas = app->findChild<QWidget*>(QStringLiteral("canvasGestureWidget"));
        ASSERT_NE(canvas, nullptr);
        const QRect area(canvas->mapTo(app.get(), QPoint()), canvas->size());
        canvas->setFocus(Qt::TabFocusReason);
        settle();
        const QImage focused = app->grab(area).toImage();
        canvas->clearFocus();
        settle();
        const QImage resting = app->grab(area).toImage();
        ASSERT_EQ(focused.size(), resting.size());
        const int ruler = 20;
        const int w = focused.width(), h = focused.height();
        // Whether the ring changed a pixel within 3 pixels of the edge, along its middle third.
        const auto shows = [&](bool vertical, int from, int to, int along0, int along1) {
            for (int a = along0; a < along1; ++a)
                for (int d = from; d < to; ++d) {
                    const QPoint p = vertical ? QPoint(d, a) : QPoint(a, d);
                    if (focused.pixel(p) != resting.pixel(p)) return true;
                }
            return false;
        };
        EXPECT_TRUE(shows(true, ruler, ruler + 3, h / 3, 2 * h / 3)) << "left";
        EXPECT_TRUE(shows(false, ruler, ruler + 3, w / 3, 2 * w / 3)) << "top";
        EXPECT_TRUE(shows(true, w - 3, w, h / 3, 2 * h / 3)) << "right";
        EXPECT_TRUE(shows(false, h - 3, h, w / 3, 2 * w / 3)) << "bottom";
    }
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::english);
}

// A card of the home screen, Arabic against English: the "···" of its menu moves to the left
// end with the name at the right, where English has the name at the left and the dots at the
// right; a click on the dots still opens the card's menu.
TEST_F(ProgramTest, TheHomeCardIsMirroredInArabic) {
    std::map<core::SupportedLanguage, int> dotsFromTheEnd;
    for (const auto language :
         {core::SupportedLanguage::english, core::SupportedLanguage::arabic}) {
        SCOPED_TRACE(core::languageTag(language).toStdString());
        core::LanguageService::instance().setLanguage(language);
        restartApp();
        ASSERT_TRUE(saveNewLabelAsItCloses(QStringLiteral("Card")));
        tabs().add(core::MainTabTabTapped{tabs().state().tabs.front()});
        settle();
        QAbstractItemView* grid = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            grid = app->findChild<QAbstractItemView*>(QStringLiteral("patternGrid"));
            return grid && grid->isVisible() && grid->model()->rowCount() >= 1;
        }));
        settle();
        const QRect cell = grid->visualRect(grid->model()->index(0, 0));
        const auto g = library::PatternCardGeometry::of(cell, true);
        const QImage image = grid->viewport()->grab().toImage();
        // The columns under the thumbnail that hold ink, as runs apart by more than 10 pixels.
        const QRgb ground = image.pixel(g.card.left() + 1, g.card.bottom());
        std::vector<std::pair<int, int>> runs;
        for (int x = g.card.left(); x <= g.card.right(); ++x) {
            bool inked = false;
            for (int y = g.thumbnail.bottom() + 4; y <= g.card.bottom() && !inked; ++y)
                inked = image.pixel(x, y) != ground;
            if (!inked) continue;
            if (!runs.empty() && x - runs.back().second <= 10) {
                runs.back().second = x;
            } else {
                runs.emplace_back(x, x);
            }
        }
        ASSERT_GE(runs.size(), 2u);
        // The dots are the narrow run at one end, the name and size the wide one at the other.
        const bool rtl = app->layoutDirection() == Qt::RightToLeft;
        const auto dots = rtl ? runs.front() : runs.back();
        const auto text = rtl ? runs.back() : runs.front();
        EXPECT_LE(dots.second - dots.first, 16);
        if (rtl) {
            EXPECT_LE(dots.first - g.card.left(), library::PatternCardGeometry::kMenuButton);
            EXPECT_GE(text.second, g.card.right() - 4);
        } else {
            EXPECT_LE(g.card.right() - dots.second, library::PatternCardGeometry::kMenuButton);
            EXPECT_LE(text.first, g.card.left() + 4);
        }
        dotsFromTheEnd[language] = rtl ? dots.first - g.card.left() : g.card.right() - dots.second;
        // A click on the dots opens the card's menu.
        const QPoint onDots((dots.first + dots.second) / 2, g.thumbnail.bottom() + 8 + 20);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onDots);
        EXPECT_TRUE(pumpUntil([&] {
            return app->findChild<widgets::MenuPanel*>(QStringLiteral("menuPanel")) != nullptr;
        }));
        keyLikeAPerson(app.get(), Qt::Key_Escape);
        settle();
    }
    // The dots stand as far from the left end in Arabic as from the right end in English.
    ASSERT_EQ(dotsFromTheEnd.size(), 2u);
    EXPECT_NEAR(dotsFromTheEnd[core::SupportedLanguage::arabic],
                dotsFromTheEnd[core::SupportedLanguage::english], 2);
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::english);
}

// Tab round the whole window from the last stop of the shape panel, of the text panel and from
// the home screen's card, keys at a person's pace: every stop draws its focus, none is a layer
// that only holds the keys or the strip that holds the tabs, and the label itself is a stop
// where the arrows move the selection.
TEST_F(ProgramTest, EveryTabStopShowsItsFocusAndActs) {
    ASSERT_TRUE(saveNewLabelAsItCloses(QStringLiteral("Card")));
    const auto tab = openChangedLabel(QStringLiteral("Stops"));
    ASSERT_TRUE(tab);
    auto& dm = CanvasStateShareDrawManager::getOrAdd(tab->tabID());
    QApplication::setActiveWindow(app.get());
    const auto stopIn = [this](const char* name) -> QWidget* {
        auto* w = app->findChild<QWidget*>(QString::fromLatin1(name));
        if (!w || w->focusPolicy() & Qt::TabFocus) return w;
        for (auto* child : w->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus && child->isVisible()) return child;
        return nullptr;
    };
    struct Start {
        const char* where;
        std::function<QWidget*()> reach;
    };
    const Start starts[] = {
        {"shape panel's corner radius",
         [&] {
             dm.putDrawShape(model::ShapeType::roundedRectangle);
             settle();
             return stopIn("roundedCornerField");
         }},
        {"text panel's reverse toggle",
         [&] {
             dm.putDrawText();
             settle();
             return stopIn("reverseButton");
         }},
        {"home screen's card",
         [&] {
             tabs().add(core::MainTabTabTapped{tabs().state().tabs.front()});
             settle();
             auto* grid = app->findChild<QAbstractItemView*>(QStringLiteral("patternGrid"));
             pumpUntil([&] { return grid && grid->isVisible() && grid->model()->rowCount(); });
             return grid;
         }},
    };
    for (const auto& [where, reach] : starts) {
        SCOPED_TRACE(where);
        QWidget* first = reach();
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        settle();
        QStringList names;
        bool canvasReached = false;
        const QList<QWidget*> ring = tabRound(
            app.get(), 80, [this] { settle(); },
            [&](QWidget* at) {
                const QString name = QString::fromLatin1(at->metaObject()->className()) + ' ' +
                                     (at->objectName().isEmpty() && at->parentWidget()
                                          ? at->parentWidget()->objectName()
                                          : at->objectName());
                names << name;
                EXPECT_FALSE(qobject_cast<pages::MainTabShortcutsListener*>(at) ||
                             qobject_cast<pages::EditMainShortcutsListener*>(at))
                    << "a layer that only holds the keys: " << name.toStdString();
                EXPECT_NE(at->objectName().toStdString(), "labelStrip");
                // The stop looks otherwise with the focus than without it.
                const bool shown = showsFocus(app.get(), at);
                settle();
                EXPECT_TRUE(shown) << "no focus shown on " << name.toStdString();
                if (at->objectName() != QStringLiteral("canvasGestureWidget") || !dm.hasSelected())
                    return;
                canvasReached = true;
                const double x = dm.selectedList().first().origin.x();
                keyLikeAPerson(app.get(), Qt::Key_Right);
                settle();
                EXPECT_GT(dm.selectedList().first().origin.x(), x) << "Right on the label";
                EXPECT_EQ(QApplication::focusWidget(), at);
            });
        ASSERT_FALSE(ring.contains(nullptr)) << names.join(", ").toStdString();
        EXPECT_TRUE(ring.contains(first)) << names.join(", ").toStdString();
        if (QString::fromLatin1(where) != QStringLiteral("home screen's card")) {
            EXPECT_TRUE(canvasReached) << names.join(", ").toStdString();
        }
    }
}

// The home list of labels saved since the program started flows in the columns its width
// holds, at the default window sizes and after a resize: card i in row i / columns.
TEST_F(ProgramTest, HomeCardsFlowInTheColumnsTheWidthHolds) {
    for (const char* name : {"One", "Two", "Three"})
        ASSERT_TRUE(saveNewLabelAsItCloses(QString::fromLatin1(name)));
    auto* home = app->findChild<pages::HomeScreen*>();
    ASSERT_NE(home, nullptr);
    for (const QSizeF display : {QSizeF(1280, 720), QSizeF(1920, 1080), QSizeF(1366, 768)}) {
        const QSize size = core::kWindowCalcDefaultSize(display).toSize().expandedTo(
            core::kWindowMinSize(display).toSize());
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        app->resize(size);
        settle();
        library::PatternGridView* grid = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            for (auto* g : home->findChildren<library::PatternGridView*>())
                if (g->isVisible() && g->model()->rowCount() == 3) grid = g;
            return grid != nullptr;
        }));
        settle();
        const int columns = library::PatternGrid::forWidth(grid->width()).columns;
        EXPECT_EQ(grid->grid().columns, columns);
        const QRect first = grid->visualRect(grid->model()->index(0, 0));
        for (int i = 0; i < 3; ++i) {
            const QRect at = grid->visualRect(grid->model()->index(i, 0));
            EXPECT_EQ(at.top() - first.top(), (i / columns) * grid->gridSize().height()) << i;
            EXPECT_EQ(at.left() - first.left(), (i % columns) * grid->gridSize().width()) << i;
        }
    }
}

// The PDF history's added time reads whole at the default window sizes, in the languages of
// the longest and of right-to-left texts, while the name and folder share what is left.
TEST_F(ProgramTest, ThePdfHistoryShowsTheWholeTime) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("A rather long name of a document.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    pages::PdfHistory::shared().addEntries({*pages::PdfFile::fromPath(path)});
    for (const auto language :
         {core::SupportedLanguage::english, core::SupportedLanguage::german,
          core::SupportedLanguage::chinese, core::SupportedLanguage::arabic}) {
        SCOPED_TRACE(core::code(language).toStdString());
        core::LanguageService::instance().setLanguage(language);
        restartApp();
        for (const QSizeF display : {QSizeF(1280, 720), QSizeF(1920, 1080)}) {
            app->resize(core::kWindowCalcDefaultSize(display).toSize().expandedTo(
                core::kWindowMinSize(display).toSize()));
            auto* home = app->findChild<pages::HomeScreen*>();
            ASSERT_NE(home, nullptr);
            home->select(pages::HomeEntry::pdf);
            settle();
            QLabel* time = nullptr;
            QLabel* title = nullptr;
            QWidget* name = nullptr;
            ASSERT_TRUE(pumpUntil([&] {
                for (auto* l : app->findChildren<QLabel*>(QStringLiteral("rowTime")))
                    if (l->isVisible()) time = l;
                for (auto* l : app->findChildren<QLabel*>(QStringLiteral("timeTitle")))
                    if (l->isVisible()) title = l;
                for (auto* l : app->findChildren<QLabel*>(QStringLiteral("rowName")))
                    if (l->isVisible()) name = l;
                return time && title && name;
            }));
            settle();
            EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance(time->text()))
                << time->text().toStdString() << " in " << time->width();
            EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()))
                << title->text().toStdString();
            // The column's title stands over its times.
            EXPECT_EQ(time->mapTo(app.get(), QPoint()).x(), title->mapTo(app.get(), QPoint()).x());
            EXPECT_GT(name->width(), 100);
        }
    }
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::english);
}

// Every control a person reaches with Tab tells assistive technology its name, in the language
// shown, after a switch too: the PDF page and its history (the file's own name for a row's
// tick), the "Tip" question's buttons and the sign-in page with its links.
TEST_F(ProgramTest, EveryControlTellsItsNameInTheCurrentLanguage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarterly figures.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    pages::PdfHistory::shared().addEntries({*pages::PdfFile::fromPath(path)});
    const auto nameOf = [](QWidget* w) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        return face ? face->text(QAccessible::Name) : QString();
    };
    // The controls of a view a screen reader cannot tell of.
    const auto nameless = [](QWidget* view) {
        return unspokenControls(view).join(QLatin1Char('\n')).toStdString();
    };
    const auto visibleChild = [this](const char* name) {
        QWidget* found = nullptr;
        for (auto* w : app->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible()) found = w;
        return found;
    };
    auto& bloc = widgets::HolderScope::read<core::LanguageBloc>(app->navigator());
    for (const auto language : {core::SupportedLanguage::english, core::SupportedLanguage::german,
                                core::SupportedLanguage::arabic}) {
        SCOPED_TRACE(core::code(language).toStdString());
        bloc.add(core::LanguageEventChange{language});
        ASSERT_TRUE(pumpUntil([&] { return bloc.state().language == language; }));
        settle();
        auto* home = app->findChild<pages::HomeScreen*>();
        ASSERT_NE(home, nullptr);
        home->select(pages::HomeEntry::pdf);
        settle();
        QWidget* print = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (print = visibleChild("historyPrintButton")); }));
        EXPECT_EQ(nameOf(print), l10n::translate(QStringLiteral("Print")));
        ASSERT_NE(visibleChild("selectAllBox"), nullptr);
        EXPECT_EQ(nameOf(visibleChild("selectAllBox")),
                  l10n::translate(QStringLiteral("Select All")));
        // Each row's tick is said as the row's file.
        QStringList ticks;
        for (auto* row : app->findChildren<QWidget*>()) {
            if (!row->isVisible() || !row->objectName().startsWith(QStringLiteral("pdfRow")))
                continue;
            auto* tick = row->findChild<QWidget*>(QStringLiteral("rowCheck"));
            auto* file = row->findChild<QLabel*>(QStringLiteral("rowName"));
            ASSERT_TRUE(tick && file);
            EXPECT_EQ(QChar(widgets::kLeftToRightIsolate) + nameOf(tick) +
                          QChar(widgets::kPopDirectionalIsolate),
                      file->text());
            ticks << nameOf(tick);
        }
        EXPECT_TRUE(ticks.contains(QStringLiteral("Quarterly figures.pdf")))
            << ticks.join(u'|').toStdString();
        auto* page = visibleChild("pdfWorkbench");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(nameless(page), "");
        // The drop zone's button, on the page without history.
        for (auto* pick : app->findChildren<QWidget*>(QStringLiteral("pickButton"))) {
            if (page->isAncestorOf(pick)) {
                EXPECT_EQ(nameOf(pick), l10n::translate(QStringLiteral("请选择PDF文件")));
            }
        }
        home->select(pages::HomeEntry::localLabel);
        settle();

        // The "Tip" question.
        Running asking(
            widgets::PDialog::showCancelConfirmDialog(app->navigator(), QStringLiteral("Sure?")));
        settle();
        ASSERT_NE(topDialog(), nullptr);
        QStringList buttons;
        for (auto* b : topDialog()->findChildren<widgets::AppButton*>())
            if (b->isVisible()) buttons << nameOf(b);
        EXPECT_TRUE(buttons.contains(l10n::translate(QStringLiteral("Confirm"))))
            << buttons.join(u'|').toStdString();
        EXPECT_TRUE(buttons.contains(l10n::translate(QStringLiteral("Cancel"))))
            << buttons.join(u'|').toStdString();
        EXPECT_EQ(nameless(topDialog()), "");
        QApplication::setActiveWindow(app.get());
        settle();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : app.get(),
                        Qt::Key_Escape);
        asking.wait();

        // The sign-in page and its links.
        installedMainTab.showLoginDialog(app.get());
        ASSERT_TRUE(pumpUntil([&] { return topDialog() != nullptr; }));
        settle();
        EXPECT_EQ(nameless(topDialog()), "");
        for (const char* link : {"registerNowLink", "forgetPasswordButton"})
            if (QWidget* w = visibleChild(link)) {
                EXPECT_FALSE(nameOf(w).isEmpty()) << link;
                EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->role(), QAccessible::Link)
                    << link;
            }
        widgets::DialogRoute::close(topDialog());
        settle();
    }
    bloc.add(core::LanguageEventChange{core::SupportedLanguage::english});
    settle();
}

}  // namespace
}  // namespace qm::test
