// A language switch reaches every screen that is open, as the program runs: each screen is
// opened as a person opens it, the language is switched through the language holder (what
// the settings menu sends), and every text on show is read back: what the views draw (caught
// by a paint device that keeps the texts drawn on it), their tooltips and placeholder texts,
// and the actions of their menus. None may be a text of the catalogue in the old language
// that reads otherwise in the new one. Then back, and a fresh start in German.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTextItem>
#include <climits>
#include <functional>

#include "app/wiring/program_wiring.h"
#include "core/settings/file_paths.h"
#include "core/settings/language_service.h"
#include "core/settings/supported_language.h"
#include "core/state/language_bloc.h"
#include "core/state/main_tab_bloc.h"
#include "editor/model/draw_manager.h"
#include "editor/model/editor_tab.h"
#include "editor/panels/excel/excel_data_dialog.h"
#include "editor/view/edit_main_screen.h"
#include "editor/view/print_export_actions.h"
#include "l10n/app_localizations.h"
#include "l10n/translate_keys.h"
#include "pages/image/image_workbench_page.h"
#include "pages/main_tab/home_screen.h"
#include "pages/main_tab/main_tab_hooks.h"
#include "pages/root/my_app.h"
#include "spreadsheet/excel_state.h"
#include "support/accessible_controls.h"
#include "support/await_task.h"
#include "support/drawn_looks.h"
#include "support/person_keys.h"
#include "support/user_db_test_support.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/context_bloc_ext.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/holder_scope.h"
#include "widgets/menus/app_context_menu.h"
#include "widgets/smart_dialog_utils.h"
#include "widgets/widget_test_support.h"

namespace qm::test {
namespace {

using core::SupportedLanguage;
using editor::CanvasStateShareDrawManager;

// Keeps every text drawn on it.
class TextEngine : public QPaintEngine {
public:
    explicit TextEngine(QStringList& texts) : QPaintEngine(AllFeatures), texts_(texts) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Only the texts count.
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts_ << item.text(); }
    Type type() const override { return QPaintEngine::User; }

private:
    QStringList& texts_;
};

class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(QSize size) : size_(size), engine_(texts) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList texts;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                return size_.width() * 254 / 960;
            case PdmHeightMM:
                return size_.height() * 254 / 960;
            case PdmNumColors:
                return INT_MAX;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    QSize size_;
    mutable TextEngine engine_;
};

// A text a person sees and where.
struct Seen {
    QString text;
    QString where;
};

QString nameOf(const QObject* o) {
    QString name = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty()) name += QLatin1Char(' ') + o->objectName();
    return name;
}

// Everything on show: the texts drawn by each window, and the tooltips, placeholder texts,
// tab titles and menu actions of the views on show.
QList<Seen> seenTexts() {
    QList<Seen> seen;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        TextDevice device(window->size());
        window->render(&device);
        for (const QString& t : device.texts)
            seen.append({t, QStringLiteral("drawn in ") + nameOf(window)});
    }
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible()) continue;
        const QString where = nameOf(w);
        seen.append({w->toolTip(), where + QStringLiteral(" tooltip")});
        for (const char* p : {"placeholderText", "text"}) {
            // Only hints of fields, and texts of every view that holds one.
            if (qstrcmp(p, "text") == 0 &&
                (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                 qobject_cast<QPlainTextEdit*>(w)))
                continue;
            const QVariant v = w->property(p);
            if (v.typeId() == QMetaType::QString) seen.append({v.toString(), where + " " + p});
        }
        if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                seen.append({tabs->tabText(i), where + QStringLiteral(" tab")});
        for (QAction* a : w->actions()) {
            seen.append({a->text(), where + QStringLiteral(" action")});
            seen.append({a->toolTip(), where + QStringLiteral(" action tooltip")});
        }
    }
    return seen;
}

// The texts of `from` that read otherwise in `to`, whole or with their placeholders filled.
class OldTexts {
public:
    OldTexts(SupportedLanguage from, SupportedLanguage to) {
        const l10n::AppLocalizations a = core::appLocalizations(from);
        const l10n::AppLocalizations b = core::appLocalizations(to);
        QSet<QString> inNew;
        for (int i = 0; i < l10n::kTextCount; ++i) inNew.insert(b.get(l10n::TextId(i)));
        for (int i = 0; i < l10n::kTextCount; ++i) {
            const QString old = a.get(l10n::TextId(i));
            if (inNew.contains(old)) continue;
            if (!old.contains(QStringLiteral("%s"))) {
                whole_.insert(old);
                continue;
            }
            QString pattern = QRegularExpression::escape(old);
            pattern.replace(QStringLiteral("%s"), QStringLiteral(".*"));
            // A pattern of placeholders and signs alone says nothing.
            if (QString(old).remove(QStringLiteral("%s")).contains(QRegularExpression("\\w{2}")))
                patterns_.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
        }
    }
    // The text is in the old language: itself, filled in, or followed by a unit or a colon.
    bool contains(const QString& text) const {
        const QString t = text.trimmed();
        if (t.isEmpty()) return false;
        if (whole_.contains(t)) return true;
        for (const auto& p : patterns_)
            if (p.match(t).hasMatch()) return true;
        for (const QString& tail : {QStringLiteral(" ("), QStringLiteral("("), QStringLiteral(":"),
                                    QStringLiteral("：")}) {
            const qsizetype at = t.indexOf(tail);
            if (at > 0 && whole_.contains(t.left(at).trimmed())) return true;
        }
        return false;
    }

private:
    QSet<QString> whole_;
    QList<QRegularExpression> patterns_;
};

// The texts on show still in `from`, one a line; empty when none. The user's own words are
// theirs, whatever they read like.
std::string leftovers(SupportedLanguage from, SupportedLanguage to, const QStringList& own = {}) {
    const OldTexts old(from, to);
    QStringList left;
    for (const Seen& s : seenTexts())
        if (old.contains(s.text) && !own.contains(s.text.trimmed()))
            left << QStringLiteral("\"%1\" (%2)").arg(s.text, s.where);
    left.removeDuplicates();
    return left.join(QLatin1Char('\n')).toStdString();
}

// How many texts on show are the catalogue's in the language: the reading sees the screen.
int catalogueTextsSeen(SupportedLanguage language) {
    const l10n::AppLocalizations texts = core::appLocalizations(language);
    QSet<QString> all;
    for (int i = 0; i < l10n::kTextCount; ++i) all.insert(texts.get(l10n::TextId(i)));
    QSet<QString> seen;
    for (const Seen& s : seenTexts())
        if (all.contains(s.text.trimmed())) seen.insert(s.text.trimmed());
    return int(seen.size());
}

struct Screen;

class LanguageSwitchTest : public UserDbTest {
protected:
    void SetUp() override {
        widgetApp();
        UserDbTest::SetUp();
        initServices();
        core::FilePaths::init();
        core::CacheFilePaths::init();
        core::LanguageService::instance().setLanguage(SupportedLanguage::english);
        // The workbenches keep their state for the process; each test starts with none.
        for (auto type : {pages::ImageFromType::picture, pages::ImageFromType::pdf})
            pages::ImageWorkbenchPage::sharedState(type).close();
        start();
    }
    void TearDown() override {
        running.clear();
        app.reset();
        settle();
        core::LanguageService::instance().setLanguage(SupportedLanguage::english);
        core::FilePaths::reset();
        core::CacheFilePaths::reset();
        UserDbTest::TearDown();
    }
    void start() {
        app = std::make_unique<pages::MyApp>();
        QElapsedTimer since;
        since.start();
        app::installProgram(*app, since);
        auto& main = pages::MainTabHooks::current();
        main.checkVersion = [](QWidget*, bool) -> QCoro::Task<bool> { co_return true; };
        main.showLoginDialog = [](QWidget*) {};
        app->resize(1400, 900);
        app->mount();
        app->show();
        QApplication::setActiveWindow(app.get());
        settle();
    }
    void settle() {
        drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
    }
    // As the settings menu does.
    void switchTo(SupportedLanguage language) {
        auto& bloc = widgets::HolderScope::read<core::LanguageBloc>(app->navigator());
        bloc.add(core::LanguageEventChange{language});
        ASSERT_TRUE(pumpUntil([&] { return bloc.state().language == language; }));
        settle();
    }
    bool onShow(const char* name) {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return true;
        return false;
    }
    void closeTopDialog() {
        if (auto* route = qobject_cast<widgets::DialogRoute*>(app->navigator()->topRoute()))
            widgets::DialogRoute::close(route);
        settle();
    }
    core::MainTabBloc& tabs() { return widgets::ContextBlocExt::mainTabBloc(app->navigator()); }
    pages::HomeScreen* home() { return app->findChild<pages::HomeScreen*>(); }

    // A new 50 x 30 mm label in its editor tab.
    QString openNewLabel(const QString& name = {}) {
        core::CanvasInfoData size;
        if (!name.isEmpty()) size.name = name;
        size.width = 50;
        size.height = 30;
        widgets::AppNavigator::contents().openLabelTab(app->navigator(), size);
        settle();
        auto tab = core::asLabelTab(tabs().state().tabs.back());
        EXPECT_TRUE(tab);
        return tab ? tab->tabID() : QString();
    }
    CanvasStateShareDrawManager& drawing(const QString& tab) {
        return CanvasStateShareDrawManager::getOrAdd(tab);
    }
    void showHomeEntry(pages::HomeEntry entry) {
        tabs().add(core::MainTabTabTapped{tabs().state().tabs.front()});
        settle();
        home()->select(entry);
        settle();
    }
    QString samplePdf() {
        const QString path = homePath() + QStringLiteral("/two pages.pdf");
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QSizeF(100, 60), QPageSize::Millimeter));
        QPainter p(&pdf);
        p.fillRect(QRect(100, 100, 800, 400), Qt::black);
        pdf.newPage();
        p.fillRect(QRect(300, 100, 800, 400), Qt::black);
        p.end();
        return path;
    }
    // The screens, each opened as a person opens it, on top of the ones before.
    static QList<Screen> screens();
    // Screens whose controls a screen reader reads, beyond those: opened after them.
    static QList<Screen> moreScreens();

    std::unique_ptr<pages::MyApp> app;
    std::vector<QCoro::Task<void>> running;  // dialogs left open
    QString tab;                             // the label in the editor
};

struct Screen {
    const char* name;
    std::function<void(LanguageSwitchTest&)> open;
    const char* shows;  // a view on show once it is open
};

QList<Screen> LanguageSwitchTest::screens() {
    return {
        {"home", [](LanguageSwitchTest&) {}, "homeScreen"},
        {"editor with the text panel",
         [](LanguageSwitchTest& t) {
             t.tab = t.openNewLabel();
             t.drawing(t.tab).putDrawText();
         },
         "textInfoSide"},
        {"barcode panel",
         [](LanguageSwitchTest& t) { t.drawing(t.tab).putDrawBarCode(model::EditType::oneCode); },
         "oneCodeInfoSide"},
        {"QR code panel",
         [](LanguageSwitchTest& t) { t.drawing(t.tab).putDrawBarCode(model::EditType::twoCode); },
         "qrcodeInfoSide"},
        {"date panel", [](LanguageSwitchTest& t) { t.drawing(t.tab).putDrawDate(); },
         "dateInfoSide"},
        {"serial number panel",
         [](LanguageSwitchTest& t) { t.drawing(t.tab).putDrawSerialNumber(); },
         "serialNumberInfoSide"},
        {"shape panel",
         [](LanguageSwitchTest& t) { t.drawing(t.tab).putDrawShape(model::ShapeType::rectangle); },
         "shapeInfoSide"},
        {"line panel",
         [](LanguageSwitchTest& t) { t.drawing(t.tab).putDrawShape(model::ShapeType::line); },
         "shapeInfoSide"},
        {"picture panel",
         [](LanguageSwitchTest& t) {
             // The file dialog is the outside: it gives a picture; the program's own editor
             // takes it and is confirmed as a person does.
             t.drawing(t.tab).hooks.pickPicture = []() -> QCoro::Task<std::optional<QByteArray>> {
                 QImage picture(QSize(60, 40), QImage::Format_RGB32);
                 picture.fill(Qt::darkGray);
                 QByteArray png;
                 QBuffer buffer(&png);
                 buffer.open(QIODevice::WriteOnly);
                 picture.save(&buffer, "PNG");
                 co_return png;
             };
             auto adding = t.drawing(t.tab).bottomBarAction(model::EditType::picture);
             QWidget* done = nullptr;
             ASSERT_TRUE(pumpUntil([&] {
                 done = nullptr;
                 for (QWidget* w : QApplication::allWidgets())
                     if (w->objectName() == QLatin1String("doneButton") && w->isVisible()) done = w;
                 return done != nullptr;
             }));
             tap(done);
             ASSERT_TRUE(runToEnd(std::move(adding)));
         },
         "pictureInfoSide"},
        {"label settings (nothing selected)",
         [](LanguageSwitchTest& t) { t.drawing(t.tab).unCheckList(); }, "canvasInfoSide"},
        {"the editor's File menu",
         [](LanguageSwitchTest& t) {
             auto* menu = t.app->findChild<widgets::AppContextMenu*>(QStringLiteral("fileMenu"));
             ASSERT_NE(menu, nullptr);
             menu->controller().show();
         },
         "menuPanel"},
        {"print preview",
         [](LanguageSwitchTest& t) {
             t.app->findChild<widgets::AppContextMenu*>(QStringLiteral("fileMenu"))
                 ->controller()
                 .hide();
             t.drawing(t.tab).putDrawText();
             auto* editorScreen = t.app->findChild<editor::EditMainScreen*>();
             ASSERT_NE(editorScreen, nullptr);
             t.running.push_back(editor::PrintExportActions::toPrint(editorScreen));
         },
         "printPreviewDialog"},
        {"printer list",
         [](LanguageSwitchTest& t) {
             t.closeTopDialog();
             t.running.push_back(
                 widgets::AppNavigator::showPrinterActionsDialog(t.app->navigator()));
         },
         "printerActionsDialog"},
        {"settings",
         [](LanguageSwitchTest& t) {
             t.closeTopDialog();
             t.running.push_back(widgets::AppNavigator::showAppSettingsDialog(t.app->navigator()));
         },
         "appSettingsDialog"},
        {"PDF workbench with a PDF, custom size",
         [](LanguageSwitchTest& t) {
             t.closeTopDialog();
             t.settle();
             t.showHomeEntry(pages::HomeEntry::pdf);
             auto* page =
                 t.app->findChild<pages::ImageWorkbenchPage*>(QStringLiteral("pdfWorkbench"));
             ASSERT_NE(page, nullptr);
             ASSERT_TRUE(runToEnd(page->dropFiles({t.samplePdf()})));
             t.settle();
             auto* custom = page->findChild<QWidget*>(QStringLiteral("customSwitch"));
             ASSERT_NE(custom, nullptr);
             tap(custom);
         },
         "customSizes"},
        {"picture workbench",
         [](LanguageSwitchTest& t) { t.showHomeEntry(pages::HomeEntry::picture); },
         "pictureWorkbench"},
        {"PDF workbench again",
         [](LanguageSwitchTest& t) { t.showHomeEntry(pages::HomeEntry::pdf); }, "pdfWorkbench"},
        {"template library",
         [](LanguageSwitchTest& t) { t.showHomeEntry(pages::HomeEntry::sharedLabel); },
         "sharedPatternScreen"},
        {"the main window's settings menu",
         [](LanguageSwitchTest& t) {
             auto* settings = t.app->findChild<QWidget*>(QStringLiteral("settingsButton"));
             ASSERT_NE(settings, nullptr);
             tap(settings);
         },
         "menuPanel"},
        {"my labels", [](LanguageSwitchTest& t) { t.showHomeEntry(pages::HomeEntry::localLabel); },
         "patternSearchField"},
    };
}

QList<Screen> LanguageSwitchTest::moreScreens() {
    const auto tapOnShow = [](const char* name) {
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) found = w;
        ASSERT_NE(found, nullptr) << name;
        tap(found);
    };
    return {
        {"New Label", [&](LanguageSwitchTest&) { tapOnShow("createLabelButton"); },
         "editCanvasInfoWidget"},
        {"the spreadsheet dialog",
         [](LanguageSwitchTest& t) {
             t.closeTopDialog();
             t.running.push_back(panels::ExcelDataDialog::show(t.app->navigator(), t.tab));
         },
         "excelDataDialog"},
        {"the picture editor",
         [](LanguageSwitchTest& t) {
             t.closeTopDialog();
             t.running.push_back(t.drawing(t.tab).bottomBarAction(model::EditType::picture));
         },
         "doneButton"},
    };
}

// The controls on show a screen reader cannot tell of, one a line.
std::string unspokenOnShow() {
    QStringList faults;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) faults << unspokenControls(window);
    faults.removeDuplicates();
    return faults.join(QLatin1Char('\n')).toStdString();
}

// The names of the controls on show that are texts of `from` reading otherwise in `to`.
std::string namesLeftOver(SupportedLanguage from, SupportedLanguage to) {
    const OldTexts old(from, to);
    QStringList left;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (const AccessibleControl& c : accessibleControls(window))
            if (old.contains(c.name()))
                left << QStringLiteral("\"%1\" (%2)").arg(c.name(), c.where);
    }
    left.removeDuplicates();
    return left.join(QLatin1Char('\n')).toStdString();
}

// The name a screen reader reads for the control on show of that object name, or the first
// control inside the view of that name.
QString nameOnShow(const char* objectName) {
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible() || w->objectName() != QLatin1String(objectName)) continue;
        const QList<AccessibleControl> controls = accessibleControls(w);
        if (!controls.isEmpty()) return controls.front().name();
    }
    return QStringLiteral("(not on show)");
}

// Every control a person reaches on every screen has a role that says what it is and a name in
// words, in English and after a switch to German, where the names are German.
TEST_F(LanguageSwitchTest, EveryControlOnEveryScreenIsSaidInWords) {
    // Controls whose words stand apart from them, or that show a sign, and the text each is
    // said by.
    const QList<std::pair<const char*, const char*>> saidAs{
        {"barButton_Save", "Save"},
        {"barButton_Print", "Print"},
        {"zoomInButton", "Zoom in"},
        {"excelDialogClose", "Close"},
        {"printWideReminderSwitch", "Print overwidth reminder"},
    };
    for (const Screen& screen : screens() + moreScreens()) {
        SCOPED_TRACE(screen.name);
        screen.open(*this);
        settle();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(onShow(screen.shows));
        EXPECT_EQ(unspokenOnShow(), "") << "English";
        switchTo(SupportedLanguage::german);
        EXPECT_EQ(unspokenOnShow(), "") << "German";
        EXPECT_EQ(namesLeftOver(SupportedLanguage::english, SupportedLanguage::german), "");
        const auto de = core::appLocalizations(SupportedLanguage::german);
        for (const auto& [control, text] : saidAs)
            if (onShow(control)) {
                EXPECT_EQ(nameOnShow(control), l10n::translate(de, QString::fromUtf8(text)))
                    << control;
            }
        switchTo(SupportedLanguage::english);
        EXPECT_EQ(namesLeftOver(SupportedLanguage::german, SupportedLanguage::english), "");
    }
}

TEST_F(LanguageSwitchTest, EveryOpenScreenFollowsTheSwitchBothWays) {
    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.name);
        screen.open(*this);
        settle();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(onShow(screen.shows));
        switchTo(SupportedLanguage::german);
        EXPECT_EQ(leftovers(SupportedLanguage::english, SupportedLanguage::german), "")
            << "to German";
        EXPECT_GE(catalogueTextsSeen(SupportedLanguage::german), 10);
        switchTo(SupportedLanguage::english);
        EXPECT_EQ(leftovers(SupportedLanguage::german, SupportedLanguage::english), "")
            << "back to English";
    }
}

TEST_F(LanguageSwitchTest, AFreshStartInGermanShowsEveryScreenInGerman) {
    app.reset();
    settle();
    core::LanguageService::instance().setLanguage(SupportedLanguage::german);
    start();
    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.name);
        screen.open(*this);
        settle();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(onShow(screen.shows));
        EXPECT_EQ(leftovers(SupportedLanguage::english, SupportedLanguage::german), "");
        EXPECT_GE(catalogueTextsSeen(SupportedLanguage::german), 10);
    }
}

// A label named with a word of the catalogue keeps its name in its tab: the name is the user's.
TEST_F(LanguageSwitchTest, TheUsersOwnWordsStay) {
    openNewLabel(QStringLiteral("Print"));
    switchTo(SupportedLanguage::german);
    QStringList titles;
    for (auto* title : app->findChildren<QLabel*>(QStringLiteral("labelTabTitle")))
        titles << title->text();
    EXPECT_EQ(titles, QStringList{QStringLiteral("Print")});
    ASSERT_NE(core::appLocalizations(SupportedLanguage::german).printStr(),
              QStringLiteral("Print"));
}

// The spreadsheet dialog from the keyboard, keys at a person's pace: Tab goes round the dialog's
// own controls, each draws its ring while it has the focus and is said as a control that acts
// (none is a frame that only holds others), and Return on the × closes the dialog.
TEST_F(LanguageSwitchTest, EveryStopOfTheSpreadsheetDialogShowsItsRingAndActs) {
    tab = openNewLabel();
    running.push_back(panels::ExcelDataDialog::show(app->navigator(), tab));
    settle();
    QWidget* dialog = nullptr;
    for (auto* w : app->findChildren<QWidget*>(QStringLiteral("excelDataDialog")))
        if (w->isVisible()) dialog = w;
    ASSERT_NE(dialog, nullptr);
    auto* close = dialog->findChild<QWidget*>(QStringLiteral("excelDialogClose"));
    ASSERT_NE(close, nullptr);
    // The list is fetched as the dialog shows, under a progress that holds the keys meanwhile.
    ASSERT_TRUE(pumpUntil([] { return !widgets::ZNSmartDialogUtils::isLoading(); }));
    settle();
    QApplication::setActiveWindow(app.get());
    close->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), close);
    QStringList names;
    const QList<QWidget*> ring = tabRound(
        app.get(), 30, [this] { settle(); },
        [&](QWidget* at) {
            const QString name = describedPlace(at);
            names << name;
            EXPECT_TRUE(dialog->isAncestorOf(at)) << name.toStdString();
            // The stop looks otherwise with the focus than without it.
            const bool shown = showsFocus(app.get(), at);
            settle();
            EXPECT_TRUE(shown) << "no focus shown on " << name.toStdString();
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(at);
            ASSERT_NE(face, nullptr) << name.toStdString();
            EXPECT_FALSE(saysNothing(face->role())) << name.toStdString();
            // Something to do beside taking the focus: press, toggle, open.
            QStringList acts =
                face->actionInterface() ? face->actionInterface()->actionNames() : QStringList();
            acts.removeAll(QAccessibleActionInterface::setFocusAction());
            EXPECT_FALSE(acts.isEmpty()) << "nothing to do on " << name.toStdString();
        });
    ASSERT_FALSE(ring.contains(nullptr)) << names.join(", ").toStdString();
    // Round the dialog and back to where Tab began.
    EXPECT_TRUE(ring.contains(close)) << names.join(", ").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), ring.front()) << names.join(", ").toStdString();
    for (const char* stop : {"excelDropZone", "refreshButton"})
        EXPECT_TRUE(std::any_of(ring.begin(), ring.end(),
                                [&](QWidget* w) { return w->objectName() == QLatin1String(stop); }))
            << stop << " in " << names.join(", ").toStdString();
    // Shift+Tab back to the ×, and Return closes the dialog.
    keyLikeAPerson(app.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), close);
    keyLikeAPerson(app.get(), Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return !onShow("excelDataDialog"); }));
}

// How often each of the words shows, in every place a person sees them.
QMap<QString, int> timesShown(const QStringList& words) {
    QMap<QString, int> times;
    for (const QString& w : words) times[w] = 0;
    for (const Seen& s : seenTexts())
        for (const QString& w : words)
            if (s.text.trimmed() == w) ++times[w];
    return times;
}

std::string described(const QMap<QString, int>& times) {
    QStringList parts;
    for (auto it = times.begin(); it != times.end(); ++it)
        parts << it.key() + QStringLiteral(": ") + QString::number(it.value());
    return parts.join(QStringLiteral(", ")).toStdString();
}

// The user's words that read like the catalogue's, in every place they show, stay as typed
// through a round of languages; the program's words around them change.
TEST_F(LanguageSwitchTest, TheUsersWordsStayInEveryPlaceTheyShow) {
    const auto en = core::appLocalizations(SupportedLanguage::english);
    const auto de = core::appLocalizations(SupportedLanguage::german);
    const auto zh = core::appLocalizations(SupportedLanguage::chinese);
    // Each word is a text of the catalogue in English, and reads otherwise in German.
    for (const QString& w : {en.printStr(), en.save(), en.date(), en.label()}) {
        ASSERT_NE(w, l10n::translate(de, w)) << w.toStdString();
        ASSERT_NE(w, l10n::translate(zh, w)) << w.toStdString();
    }

    // A label named "Print" with a text element reading "Save", typed as a person types.
    tab = openNewLabel(QStringLiteral("Print"));
    drawing(tab).putDrawText();
    settle();
    QWidget* content = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("contentField") && w->isVisible()) content = w;
    ASSERT_NE(content, nullptr);
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(content, QStringLiteral("Save"), Qt::NoModifier, 20);
    settle();
    // A spreadsheet "Date.csv" whose sheet, columns and cells read like the catalogue.
    ASSERT_TRUE(runToEnd(spreadsheet::ExcelState::state(tab).loadBytes(
        "Date,Label\nPrint,Save\n", QStringLiteral("Date.csv"))));
    running.push_back(panels::ExcelDataDialog::show(app->navigator(), tab));
    settle();
    ASSERT_TRUE(onShow("sheetChooser"));

    const QStringList words{QStringLiteral("Print"),    QStringLiteral("Save"),
                            QStringLiteral("Date"),     QStringLiteral("Label"),
                            QStringLiteral("Date.csv"), QStringLiteral("Print.pdf")};
    const QMap<QString, int> before = timesShown(words);
    switchTo(SupportedLanguage::german);
    const QMap<QString, int> inGerman = timesShown(words);
    EXPECT_EQ(leftovers(SupportedLanguage::english, SupportedLanguage::german, words), "");
    // In German only the user's words read so: the label's name, the element's text on the
    // canvas and in its box, the file's name, the sheet's, the columns' and their cells.
    EXPECT_GE(inGerman[QStringLiteral("Print")], 2) << described(inGerman);
    EXPECT_GE(inGerman[QStringLiteral("Save")], 2) << described(inGerman);
    EXPECT_GE(inGerman[QStringLiteral("Date")], 1) << described(inGerman);
    EXPECT_GE(inGerman[QStringLiteral("Label")], 1) << described(inGerman);
    EXPECT_GE(inGerman[QStringLiteral("Date.csv")], 1) << described(inGerman);
    auto* sheets = app->findChild<QComboBox*>(QStringLiteral("sheetChooser"));
    ASSERT_NE(sheets, nullptr);
    const QString sheet = sheets->currentText();
    switchTo(SupportedLanguage::chinese);
    EXPECT_EQ(timesShown(words), inGerman) << described(timesShown(words));
    EXPECT_EQ(sheets->currentText(), sheet);
    switchTo(SupportedLanguage::english);
    EXPECT_EQ(leftovers(SupportedLanguage::chinese, SupportedLanguage::english, words), "");
    EXPECT_EQ(timesShown(words), before) << described(timesShown(words));
    // The sheet is chosen by its name, not by what its entry reads.
    EXPECT_EQ(spreadsheet::ExcelState::state(tab).sheetName(), sheets->currentData().toString());
    closeTopDialog();

    // A PDF named "Print.pdf" and a picture "Save.png" in the workbenches: the source's name
    // and the history's row.
    const QString pdf = homePath() + QStringLiteral("/Print.pdf");
    QFile::remove(pdf);
    ASSERT_TRUE(QFile::rename(samplePdf(), pdf));
    showHomeEntry(pages::HomeEntry::pdf);
    auto* page = app->findChild<pages::ImageWorkbenchPage*>(QStringLiteral("pdfWorkbench"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(runToEnd(page->dropFiles({pdf})));
    settle();
    const QMap<QString, int> pdfBefore = timesShown(words);
    EXPECT_GE(pdfBefore[QStringLiteral("Print.pdf")], 1) << described(pdfBefore);
    for (SupportedLanguage language :
         {SupportedLanguage::german, SupportedLanguage::chinese, SupportedLanguage::english}) {
        switchTo(language);
        EXPECT_EQ(timesShown({QStringLiteral("Print.pdf")})[QStringLiteral("Print.pdf")],
                  pdfBefore[QStringLiteral("Print.pdf")]);
    }
    QImage picture(QSize(60, 40), QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    const QString png = homePath() + QStringLiteral("/Save.png");
    ASSERT_TRUE(picture.save(png));
    showHomeEntry(pages::HomeEntry::picture);
    auto* pictures = app->findChild<pages::ImageWorkbenchPage*>(QStringLiteral("pictureWorkbench"));
    ASSERT_NE(pictures, nullptr);
    ASSERT_TRUE(runToEnd(pictures->dropFiles({png})));
    settle();
    const int pngBefore = timesShown({QStringLiteral("Save.png")})[QStringLiteral("Save.png")];
    EXPECT_GE(pngBefore, 1);
    for (SupportedLanguage language :
         {SupportedLanguage::german, SupportedLanguage::chinese, SupportedLanguage::english}) {
        switchTo(language);
        EXPECT_EQ(timesShown({QStringLiteral("Save.png")})[QStringLiteral("Save.png")], pngBefore);
    }
}

// Counts the language changes a view is told of.
class LanguageChanges : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) ++count;
        return false;
    }
};

TEST_F(LanguageSwitchTest, EachViewHearsOfASwitchOnce) {
    tab = openNewLabel();
    drawing(tab).putDrawText();
    settle();
    // The deepest view on show, and the editor's palette.
    QWidget* deepest = nullptr;
    int depth = -1;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible()) continue;
        int d = 0;
        for (QWidget* p = w; p->parentWidget(); p = p->parentWidget()) ++d;
        if (d > depth) {
            depth = d;
            deepest = w;
        }
    }
    ASSERT_NE(deepest, nullptr);
    ASSERT_GE(depth, 8);
    LanguageChanges deep, all;
    deepest->installEventFilter(&deep);
    QList<QPointer<QWidget>> everyView;
    for (QWidget* w : QApplication::allWidgets()) everyView.append(w);
    QMap<QWidget*, int> heard;
    struct Each : QObject {
        QMap<QWidget*, int>* heard;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::LanguageChange) ++(*heard)[static_cast<QWidget*>(o)];
            return false;
        }
    } each;
    each.heard = &heard;
    for (const auto& w : everyView) w->installEventFilter(&each);
    for (SupportedLanguage language : {SupportedLanguage::german, SupportedLanguage::chinese}) {
        deep.count = 0;
        heard.clear();
        switchTo(language);
        EXPECT_EQ(deep.count, 1) << depth;
        QStringList twice;
        for (auto it = heard.begin(); it != heard.end(); ++it)
            if (it.value() != 1)
                twice << nameOf(it.key()) + QStringLiteral(" ") + QString::number(it.value());
        EXPECT_TRUE(twice.isEmpty()) << twice.join(QLatin1Char('\n')).toStdString();
    }
}

// The widths each text of the editor's top bar and of the text panel is drawn at.
QMap<QString, int> drawnWidths(QWidget* root) {
    QMap<QString, int> widths;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        QWidget* bar = nullptr;
        for (QWidget* p = label; p; p = p->parentWidget())
            if (p->objectName() == QLatin1String("editTopBar") ||
                p->objectName() == QLatin1String("textInfoSide"))
                bar = p;
        if (!bar) continue;
        const QString key = bar->objectName() + QLatin1Char('/') + label->text();
        widths[key] = label->width();
        // Whole: the label is as wide as its text on one line, or it wraps as it would.
        if (!label->wordWrap()) {
            EXPECT_GE(label->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(label->text()))
                << key.toStdString();
        }
    }
    return widths;
}

TEST_F(LanguageSwitchTest, AfterASwitchTheWordsHaveTheRoomOfAFreshStart) {
    for (SupportedLanguage language : {SupportedLanguage::german, SupportedLanguage::arabic}) {
        SCOPED_TRACE(core::appLocalizations(language).localeId() == l10n::LocaleId::de ? "de"
                                                                                       : "ar");
        app.reset();
        settle();
        core::LanguageService::instance().setLanguage(SupportedLanguage::english);
        start();
        tab = openNewLabel();
        drawing(tab).putDrawText();
        settle();
        switchTo(language);
        settle();
        const QMap<QString, int> switched = drawnWidths(app.get());

        app.reset();
        settle();
        core::LanguageService::instance().setLanguage(language);
        start();
        tab = openNewLabel();
        drawing(tab).putDrawText();
        settle();
        const QMap<QString, int> fresh = drawnWidths(app.get());
        EXPECT_GE(fresh.size(), 10);
        QStringList differ;
        QStringList keys = switched.keys() + fresh.keys();
        keys.removeDuplicates();
        for (const QString& key : keys)
            if (switched.value(key, -1) != fresh.value(key, -1))
                differ << QStringLiteral("%1: %2 after the switch, %3 after a start")
                              .arg(key)
                              .arg(switched.value(key, -1))
                              .arg(fresh.value(key, -1));
        EXPECT_TRUE(differ.isEmpty()) << differ.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
}  // namespace qm::test
