// The canvas size dialog and the common sizes page on an offscreen screen, against a
// temporary user database and a fake cloud.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include "core/http/network_service.h"
#include "core/settings/global_params.h"
#include "core/settings/supported_language.h"
#include "l10n/translate_keys.h"
#include "label_sizes/canvas_info_ext.h"
#include "label_sizes/label_size_store.h"
#include "pages/canvas_screen/canvas_screens.h"
#include "pages/canvas_screen/canvas_size_preview.h"
#include "pages/canvas_screen/common_use_size_page.h"
#include "pages/canvas_screen/edit_canvas_info_widget.h"
#include "support/await_task.h"
#include "support/fake_cloud.h"
#include "support/layout_misfits.h"
#include "support/user_db_test_support.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/app_theme.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_selectors.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/loaders/default_error_tip_widget.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/navigation/reverse_axis_scroll.h"
#include "widgets/navigator.h"

using namespace qm;
using namespace qm::pages;
using core::CanvasInfoData;
using model::CanvasShape;

namespace {

QCoro::Task<QString> ready(QString v) {
    co_return v;
}

class CanvasScreenTest : public test::UserDbTest {
protected:
    void SetUp() override {
        test::widgetApp();
        test::UserDbTest::SetUp();
        core::GlobalParams::setPlatform(
            {.deviceIdentifier = [] { return QStringLiteral("device-7"); },
             .appVersion = [] { return ready(QStringLiteral("1.0.0")); },
             .systemVersion = [] { return ready(QStringLiteral("6")); },
             .systemType = QStringLiteral("Linux")});
        test::run(core::GlobalParams::init());
        initServices();
        cloud_ = std::make_unique<test::FakeCloud>();
        // Offline unless a test says otherwise.
        cloud_->setDefault({.status = 200, .body = R"({"code":500,"msg":"offline"})"});
        net_ = std::make_unique<core::NetworkService>(QUrl(cloud_->baseUrl()));
        service_ = std::make_unique<services::CanvasInfoService>(*net_);
        sizes::LabelSizeCloud::setService(service_.get());
    }
    void TearDown() override {
        sizes::LabelSizeCloud::setService(nullptr);
        service_.reset();
        net_.reset();
        cloud_.reset();
        core::GlobalParams::reset();
        test::UserDbTest::TearDown();
    }
    void store(double w, double h, const char* name, CanvasShape s = CanvasShape::rectangle) {
        CanvasInfoData d;
        d.width = w;
        d.height = h;
        d.shapeType = s;
        d.name = QString::fromUtf8(name);
        test::run(sizes::CanvasInfoModelProvider::insertOrUpdateModel(
            sizes::CanvasInfoExt::useToDbModel(d)));
    }
    QString shell(const QString& script) {
        return test::sqlite3(userFile(core::kDefaultUserId), script);
    }
    // The program's style sheet while it lives, the one before after.
    struct ProgramLook {
        QString before = qApp->styleSheet();
        ProgramLook() { qApp->setStyleSheet(widgets::AppTheme::styleSheet()); }
        ~ProgramLook() { qApp->setStyleSheet(before); }
    };
    // The navigator's contents and key as before a test set them.
    static void forgetNavigator() {
        widgets::AppNavigator::contents() = {};
        widgets::AppNavigator::globalNavigatorKey().detach();
    }
    // The navigator shown at the size with a home page, as the program's, the label-size
    // screens installed; gives the home page.
    static QLabel* showNavigator(widgets::Navigator& navigator, QSize size) {
        navigator.resize(size);
        auto* home = new QLabel(QStringLiteral("home"));
        navigator.setHome(home);
        navigator.show();
        widgets::AppNavigator::globalNavigatorKey().attach(&navigator);
        installCanvasScreens();
        return home;
    }
    // Under QM_SHOTS_DIR the screens are saved for a person to look at.
    static void shot(QWidget& w, const char* name) {
        const QString dir = qEnvironmentVariable("QM_SHOTS_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QTest::qWait(100);  // children shown from the event loop
        w.grab().save(dir + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
    }

    std::unique_ptr<test::FakeCloud> cloud_;
    std::unique_ptr<core::NetworkService> net_;
    std::unique_ptr<services::CanvasInfoService> service_;
};

}  // namespace

TEST_F(CanvasScreenTest, NewLabelDialogStartsFromTheLastSizeAndCreatesOnlyWithAName) {
    store(62, 29, "shelf");
    widgets::Navigator navigator;
    QLabel* home = showNavigator(navigator, QSize(1200, 800));
    std::optional<CanvasInfoData> opened;
    widgets::AppNavigator::contents().openLabelTab = [&](QWidget*, const CanvasInfoData& size) {
        opened = size;
    };
    test::Running<int> shown([&]() -> QCoro::Task<int> {
        co_await widgets::AppNavigator::showCreateCanvasDialog(home);
        co_return 0;
    }());
    EditCanvasInfoWidget* dialog = nullptr;
    ASSERT_TRUE(test::pumpUntil(
        [&] { return (dialog = navigator.findChild<EditCanvasInfoWidget*>()) != nullptr; }));
    const QString dateName = dialog->state().nameText();
    // The row may load before a spy could be attached: wait for its result instead.
    ASSERT_TRUE(test::pumpUntil([&] { return !dialog->row().empty(); }));
    EXPECT_EQ(dialog->row().size(), 1u);
    EXPECT_EQ(dialog->state().edited().width, 62);
    EXPECT_EQ(dialog->state().nameText(), dateName);
    EXPECT_EQ(dialog->preview()->layout().geometry.width, 62);
    shot(navigator, "canvas_size_dialog");

    dialog->setNameText(QStringLiteral("  "));
    dialog->create();
    EXPECT_FALSE(opened);
    ASSERT_TRUE(widgets::AppToast::current());

    dialog->setNameText(QStringLiteral("Jars"));
    dialog->create();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.finished(); }));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->name, "Jars");
    EXPECT_EQ(opened->width, 62);
    // Stored in the background: the same row counts one more use and takes the new name.
    EXPECT_TRUE(test::pumpUntil([&] {
        return shell("SELECT name, use_num FROM canvas_info;") == "Jars|1";
    })) << shell("SELECT name, use_num FROM canvas_info;").toStdString();
    // The upload that follows ends before the cloud client goes with the test.
    EXPECT_TRUE(test::pumpUntil([&] {
        for (const auto& r : cloud_->requests)
            if (r.path.endsWith(QStringLiteral("/addUserCanvas"))) return true;
        return false;
    }));
    QTest::qWait(200);
    forgetNavigator();
}

// At its 920 × 600 the dialog shows every section whole without scrolling, under the
// program's style sheet, offline (the row's error) and with sizes stored (the row of chips),
// as New Label and as Label Settings, in English, German, Chinese and Arabic (ctest runs it
// at twice the scale too); no empty chip row stands under the error.
TEST_F(CanvasScreenTest, NewLabelDialogFitsWithoutScrolling) {
    const ProgramLook look;
    CanvasInfoData open;
    open.name = QStringLiteral("Tea");
    open.width = 50;
    open.height = 30;
    struct Case {
        const char* language;
        bool stored;
        bool edit;
    };
    // Offline first: a size stored stays for the cases after.
    for (const Case c :
         {Case{"en", false, false}, Case{"de", false, true}, Case{"zh", false, false},
          Case{"en", true, false}, Case{"zh", true, true}, Case{"ar", true, true}}) {
        const bool stored = c.stored;
        SCOPED_TRACE(testing::Message() << c.language << (stored ? " stored sizes" : " offline")
                                        << (c.edit ? " label settings" : " new label"));
        l10n::setCurrentLocalizations(core::appLocalizations(
            core::SupportedLanguageExt::fromCode(QString::fromLatin1(c.language)).value()));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(c.language) == QLatin1String("ar")
                                                ? Qt::RightToLeft
                                                : Qt::LeftToRight);
        if (stored) store(62, 29, "shelf");
        widgets::Navigator navigator;
        QLabel* home = showNavigator(navigator, QSize(1060, 720));
        test::Running<int> shown([&]() -> QCoro::Task<int> {
            if (c.edit) {
                co_await widgets::AppNavigator::showEditCanvasInfoDialog(home, open);
            } else {
                co_await widgets::AppNavigator::showCreateCanvasDialog(home);
            }
            co_return 0;
        }());
        EditCanvasInfoWidget* dialog = nullptr;
        ASSERT_TRUE(test::pumpUntil(
            [&] { return (dialog = navigator.findChild<EditCanvasInfoWidget*>()) != nullptr; }));
        if (stored) {
            ASSERT_TRUE(test::pumpUntil([&] { return !dialog->row().empty(); }));
        } else {
            ASSERT_TRUE(test::pumpUntil([&] {
                auto* tip = dialog->findChild<widgets::DefaultErrorTipWidget*>();
                return tip && tip->isVisible();
            }));
        }
        QTest::qWait(100);
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("sizeSections"));
        ASSERT_NE(scroll, nullptr);
        // The dialog settles its layout over a few events (a busy machine takes longer): wait
        // for the content to fit rather than a fixed time; the checks below say what failed.
        test::pumpUntil([&] {
            return !scroll->verticalScrollBar()->isVisible() &&
                   scroll->widget()->minimumSizeHint().height() <= scroll->viewport()->height();
        });
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_LE(scroll->widget()->minimumSizeHint().height(), scroll->viewport()->height());
        EXPECT_EQ(test::misfits(dialog, &navigator).join('\n').toStdString(), "");
        // Every section whole inside the scroll's view: the background picker too.
        for (QWidget* field :
             {dialog->findChild<QWidget*>(QStringLiteral("firstField")),
              dialog->findChild<QWidget*>(QStringLiteral("secondField")),
              static_cast<QWidget*>(dialog->findChild<widgets::FormFileSelector*>())}) {
            ASSERT_NE(field, nullptr);
            const QRect at(field->mapTo(scroll->viewport(), QPoint()), field->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(at))
                << field->metaObject()->className() << " " << field->objectName().toStdString();
        }
        if (!stored) {
            // The size fields follow the error tip after one section gap, not an empty row.
            auto* tip = dialog->findChild<widgets::DefaultErrorTipWidget*>();
            auto* first = dialog->findChild<QWidget*>(QStringLiteral("firstField"));
            const int tipBottom = tip->mapTo(scroll->widget(), QPoint(0, tip->height())).y();
            const int fieldTop = first->mapTo(scroll->widget(), QPoint()).y();
            EXPECT_LT(fieldTop - tipBottom, 80);
        }
        // The dialog's title stands over the form's start edge.
        auto* route = qobject_cast<widgets::DialogRoute*>(navigator.topRoute());
        ASSERT_NE(route, nullptr);
        auto* title = route->findChild<QLabel*>(QStringLiteral("dialogTitle"));
        auto* name = dialog->findChild<QWidget*>(QStringLiteral("nameField"));
        ASSERT_TRUE(title && name);
        const auto edge = [&](QWidget* w) {
            const int left = w->mapTo(route->panel(), QPoint()).x();
            return dialog->isRightToLeft() ? left + w->width() : left;
        };
        EXPECT_EQ(edge(title), edge(name));
        shot(navigator, (std::string(c.edit ? "label_settings_" : "new_label_") +
                         (stored ? "stored_" : "offline_") + c.language)
                            .c_str());
        widgets::DialogRoute::close(dialog);
        QTest::qWait(50);
        forgetNavigator();
    }
    l10n::setCurrentLocalizations(std::nullopt);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// However many sizes are stored, each chip keeps its size, with its size text whole on one
// line: the row scrolls sideways instead of squeezing them, in the smallest window.
TEST_F(CanvasScreenTest, NewLabelChipsKeepTheirSizeWithManySavedSizes) {
    const ProgramLook look;
    int stored = 0;
    struct Case {
        int count;
        const char* language;
    };
    for (const Case& c :
         {Case{1, "en"}, Case{3, "de"}, Case{12, "en"}, Case{12, "zh"}, Case{12, "ar"}}) {
        const int count = c.count;
        SCOPED_TRACE(std::to_string(count) + c.language);
        l10n::setCurrentLocalizations(core::appLocalizations(
            core::SupportedLanguageExt::fromCode(QString::fromLatin1(c.language)).value()));
        const bool rtl = QString::fromLatin1(c.language) == QLatin1String("ar");
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        for (; stored < count; ++stored)
            store(100.5 + stored, 150.5 + stored, "size",
                  stored % 4 == 3 ? CanvasShape::circle : CanvasShape::rectangle);
        widgets::Navigator navigator;
        QLabel* home = showNavigator(navigator, QSize(1280, 720 - 33));
        test::Running<int> shown([&]() -> QCoro::Task<int> {
            co_await widgets::AppNavigator::showCreateCanvasDialog(home);
            co_return 0;
        }());
        EditCanvasInfoWidget* dialog = nullptr;
        ASSERT_TRUE(test::pumpUntil(
            [&] { return (dialog = navigator.findChild<EditCanvasInfoWidget*>()) != nullptr; }));
        ASSERT_TRUE(test::pumpUntil([&] { return dialog->row().size() == size_t(count); }));
        QList<QFrame*> chips;
        test::pumpUntil([&] {
            chips.clear();
            for (auto* c : dialog->findChildren<QFrame*>(QStringLiteral("sizeChip")))
                if (c->isVisible()) chips << c;
            return chips.size() == count;
        });
        ASSERT_EQ(chips.size(), count);
        QTest::qWait(50);
        std::sort(chips.begin(), chips.end(), [](QFrame* a, QFrame* b) { return a->x() < b->x(); });
        for (int i = 0; i < chips.size(); ++i) {
            QFrame* chip = chips[i];
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << i;
            EXPECT_GE(chip->height(), chip->sizeHint().height()) << i;
            if (i > 0) {
                // Left to right on the screen in either reading direction.
                EXPECT_GE(chip->x() - chips[i - 1]->geometry().right() - 1, 8) << i;
            }
            for (auto* text : chip->findChildren<QLabel*>()) {
                EXPECT_GE(text->contentsRect().width(),
                          text->fontMetrics().horizontalAdvance(text->text()))
                    << text->text().toStdString();
                EXPECT_LT(text->height(), 2 * text->fontMetrics().lineSpacing());
            }
        }
        // Nothing of the dialog squeezed, cut or outside it.
        EXPECT_EQ(test::misfits(dialog, &navigator).join('\n').toStdString(), "");
        auto* scroll = dialog->findChild<widgets::ReverseAxisScroll*>();
        ASSERT_NE(scroll, nullptr);
        const bool overflows = chips.last()->geometry().right() >= scroll->viewport()->width() ||
                               chips.last()->x() < 0 ||
                               scroll->widget()->width() > scroll->viewport()->width();
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum() > 0, overflows);
        EXPECT_EQ(overflows, count == 12);
        if (count == 12)
            shot(navigator, (std::string("new_label_many_sizes_") + c.language).c_str());
        widgets::DialogRoute::close(dialog);
        QTest::qWait(50);
        forgetNavigator();
    }
    l10n::setCurrentLocalizations(std::nullopt);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The keyboard alone makes a new label, in English, German, Chinese and Arabic: the dialog
// opens on Name; Tab goes Name, Width, Height, the two shapes, "Try Again" and "More", the
// background and Create, each stop drawn plainly otherwise while it has the focus (the chosen
// shape too); Escape closes the dialog with nothing made; Enter in a field creates. Nothing
// of the dialog is cut or outside it.
TEST_F(CanvasScreenTest, NewLabelDialogByKeyboardInFourLanguages) {
    const ProgramLook look;
    for (const char* code : {"en", "de", "zh", "ar"}) {
        SCOPED_TRACE(code);
        l10n::setCurrentLocalizations(core::appLocalizations(
            core::SupportedLanguageExt::fromCode(QString::fromLatin1(code)).value()));
        const bool rtl = QString::fromLatin1(code) == QLatin1String("ar");
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        widgets::Navigator navigator;
        QLabel* home = showNavigator(navigator, QSize(1280, 720));
        QApplication::setActiveWindow(&navigator);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
        std::optional<CanvasInfoData> opened;
        widgets::AppNavigator::contents().openLabelTab = [&](QWidget*, const CanvasInfoData& size) {
            opened = size;
        };
        const auto open = [&](EditCanvasInfoWidget*& dialog) {
            dialog = nullptr;
            test::pumpUntil([&] {
                for (auto* d : navigator.findChildren<EditCanvasInfoWidget*>())
                    if (d->isVisible()) dialog = d;
                return dialog != nullptr;
            });
            // The row loaded, or its error shown.
            test::pumpUntil([&] {
                auto* tip = dialog ? dialog->findChild<widgets::DefaultErrorTipWidget*>() : nullptr;
                return (tip && tip->isVisible()) || (dialog && !dialog->row().empty());
            });
            QTest::qWait(50);
        };

        test::Running<int> first([&]() -> QCoro::Task<int> {
            co_await widgets::AppNavigator::showCreateCanvasDialog(home);
            co_return 0;
        }());
        EditCanvasInfoWidget* dialog = nullptr;
        open(dialog);
        ASSERT_NE(dialog, nullptr);
        // Nothing cut or outside the dialog while the row shows its error.
        if (dialog->row().empty()) {
            EXPECT_EQ(test::misfits(dialog, &navigator).join('\n').toStdString(), "");
        }
        const auto editorOf = [&](const char* name) -> QWidget* {
            if (auto* f = dialog->findChild<widgets::FormNumberField*>(QString::fromLatin1(name)))
                return f->field()->editor();
            return nullptr;
        };
        QWidget* nameEdit = dialog->findChild<widgets::FormTextField*>(QStringLiteral("nameField"))
                                ->field()
                                ->editor();
        QWidget* selector = dialog->findChild<widgets::FormFileSelector*>();
        // As the sections stand on the screen: Name, Shape, Common Size, Width and Height.
        QList<QWidget*> expected{nameEdit,
                                 dialog->findChild<QWidget*>(QStringLiteral("rectangleRadio")),
                                 dialog->findChild<QWidget*>(QStringLiteral("circleRadio"))};
        // Offline with nothing stored, the row's "Try Again"; once a size is stored (the first
        // language's Enter below), its chip.
        if (dialog->row().empty()) {
            expected << dialog->findChild<QWidget*>(QStringLiteral("retryButton"));
        }
        // A size field left makes the chips anew: each chip stop is found by its place.
        QList<QVariant> chipAt(expected.size());
        if (!dialog->row().empty()) {
            for (auto* chip : dialog->findChildren<QFrame*>(QStringLiteral("sizeChip"))) {
                if (!chip->isVisible()) continue;
                expected << chip;
                chipAt << chip->property("chipIndex");
            }
        }
        QWidget* more = dialog->findChild<QWidget*>(QStringLiteral("moreSizes"));
        expected << more << editorOf("firstField") << editorOf("secondField") << selector
                 << dialog->findChild<QWidget*>(QStringLiteral("createButton"));
        const QList<QWidget*> fields{nameEdit, editorOf("firstField"), editorOf("secondField")};
        chipAt.resize(expected.size());
        for (QWidget* w : expected) ASSERT_NE(w, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), nameEdit);
        nameEdit->setFocus(Qt::TabFocusReason);
        // Pixels that differ between two pictures of a widget.
        const auto changed = [](const QImage& a, const QImage& b) {
            int n = 0;
            for (int y = 0; y < std::min(a.height(), b.height()); ++y)
                for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y)) ++n;
            return n;
        };
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // Drawn without the focus, then with it, plainly: more than an edge's shading.
            if (chipAt[i].isValid()) {
                for (auto* chip : dialog->findChildren<QFrame*>(QStringLiteral("sizeChip")))
                    if (chip->isVisible() && chip->property("chipIndex") == chipAt[i])
                        expected[i] = chip;
            }
            QWidget* stop = expected[i];
            const QImage resting = stop->grab().toImage();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), stop)
                << i << " "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->objectName().toStdString()
                        : std::string("none"));
            if (!fields.contains(stop)) {
                EXPECT_GE(changed(stop->grab().toImage(), resting), 20)
                    << i << " " << stop->objectName().toStdString();
            }
        }
        // Back again; the fields left on the way make the chips anew.
        for (qsizetype i = expected.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            if (chipAt[i].isValid()) {
                for (auto* chip : dialog->findChildren<QFrame*>(QStringLiteral("sizeChip")))
                    if (chip->isVisible() && chip->property("chipIndex") == chipAt[i])
                        expected[i] = chip;
            }
            EXPECT_EQ(QApplication::focusWidget(), expected[i]) << i;
        }
        // "More" opens the size library; Escape closes it and the keyboard is back on "More",
        // its ring drawn.
        more->setFocus(Qt::TabFocusReason);
        const QImage moreFocused = more->grab().toImage();
        const auto library = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (auto* page : top->findChildren<CommonUseSizePage*>())
                    if (page->isVisible()) return page;
            return static_cast<CommonUseSizePage*>(nullptr);
        };
        QTest::keyClick(more, Qt::Key_Space, Qt::NoModifier, 20);
        ASSERT_TRUE(test::pumpUntil([&] { return library() != nullptr; }));
        QTest::qWait(50);
        // Escape where the keyboard is in the library (its first stop, or its window).
        QWidget* inLibrary = QApplication::focusWidget();
        QTest::keyClick(inLibrary ? inLibrary : library()->window(), Qt::Key_Escape);
        ASSERT_TRUE(test::pumpUntil([&] { return library() == nullptr; }));
        ASSERT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == more; }))
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("none"));
        EXPECT_EQ(changed(more->grab().toImage(), moreFocused), 0);
        // Space on the circle (made anew as the library closed) chooses it and keeps the focus
        // there.
        QWidget* circle = nullptr;
        test::pumpUntil([&] {
            for (auto* radio : dialog->findChildren<QWidget*>(QStringLiteral("circleRadio")))
                if (radio->isVisible()) circle = radio;
            return circle != nullptr;
        });
        ASSERT_NE(circle, nullptr);
        circle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(circle, Qt::Key_Space);
        EXPECT_EQ(dialog->state().edited().shapeType, CanvasShape::circle);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("circleRadio"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(test::pumpUntil([&] { return first.finished(); }));
        EXPECT_FALSE(opened);

        test::Running<int> second([&]() -> QCoro::Task<int> {
            co_await widgets::AppNavigator::showCreateCanvasDialog(home);
            co_return 0;
        }());
        open(dialog);
        ASSERT_NE(dialog, nullptr);
        dialog->setNameText(QStringLiteral("Tea"));
        QWidget* width = editorOf("firstField");
        width->setFocus(Qt::TabFocusReason);
        QTest::keyClick(width, Qt::Key_Return);
        EXPECT_TRUE(test::pumpUntil([&] { return second.finished(); }));
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->name, QStringLiteral("Tea"));
        QTest::qWait(200);  // the stored size's upload ends before the cloud goes
        forgetNavigator();
    }
    l10n::setCurrentLocalizations(
        core::appLocalizations(core::SupportedLanguageExt::fromCode(QStringLiteral("en")).value()));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Editing the open label's size: its name in the Name field, and Confirm, not Create.
TEST_F(CanvasScreenTest, EditModeConfirmsTheLabelsSize) {
    CanvasInfoData size;
    size.width = 50;
    size.height = 30;
    size.name = QStringLiteral("Tea tin");
    EditCanvasInfoWidget edit(size, {}, nullptr);
    auto* button = edit.findChild<widgets::AppButton*>(QStringLiteral("createButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->config().text, QStringLiteral("Confirm"));
    EXPECT_EQ(edit.state().nameText(), QStringLiteral("Tea tin"));
    EditCanvasInfoWidget create(std::nullopt, {}, nullptr);
    EXPECT_EQ(create.findChild<widgets::AppButton*>(QStringLiteral("createButton"))->config().text,
              QStringLiteral("Create"));
    QTest::qWait(50);
}

TEST_F(CanvasScreenTest, CommonSizesOfflineListMineAndFailRectangles) {
    store(62, 29, "shelf");
    store(100, 150, "box 100");
    CommonUseSizePage page(nullptr, core::CanvasInfoEnterType::edit);
    page.resize(900, 560);
    QSignalSpy listed(&page, &CommonUseSizePage::listLoaded);
    page.show();
    ASSERT_TRUE(test::pumpUntil([&] { return listed.count() > 0; }));
    ASSERT_EQ(page.categories().size(), 3u);
    EXPECT_EQ(page.categories()[0].typeName, "Mine");
    EXPECT_EQ(page.shown().size(), 2u);
    EXPECT_EQ(page.findChildren<ConvasInfoCard*>().size(), 2);
    shot(page, "common_sizes_mine");
    // Between the side list and the cards a plain line of one colour, top to bottom: no
    // grip of dots standing alone.
    auto* split = page.findChild<QSplitter*>(QStringLiteral("sizeSplit"));
    ASSERT_NE(split, nullptr);
    const QImage handle = split->handle(1)->grab().toImage();
    ASSERT_FALSE(handle.isNull());
    // A grip's dots change colour down the handle again and again; the line keeps one.
    int changes = 0;
    for (int x = 0; x < handle.width(); ++x)
        for (int y = 1; y < handle.height(); ++y)
            changes += handle.pixel(x, y) != handle.pixel(x, y - 1);
    EXPECT_LE(changes, 2 * handle.width());

    int before = listed.count();
    page.commitSearch(QStringLiteral("100"));
    ASSERT_TRUE(test::pumpUntil([&] { return listed.count() > before; }));
    ASSERT_EQ(page.shown().size(), 1u);
    EXPECT_EQ(page.shown()[0].name, "box 100");

    before = listed.count();
    page.selectCategory(1);
    ASSERT_TRUE(test::pumpUntil([&] { return listed.count() > before; }));
    EXPECT_TRUE(page.shown().empty());
    auto* status = page.findChild<QLabel*>(QStringLiteral("gridStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), "offline");  // the cloud's own reason
    EXPECT_EQ(page.searchText(), "100");
}

TEST_F(CanvasScreenTest, CloudCategoriesShowCardsWithoutMenus) {
    cloud_->answerJson("GET", QStringLiteral("/printer/canvasInfo/getAllType"),
                       R"({"code":200,"data":[{"typeName":"Round","typeValue":1}]})");
    cloud_->answerJson("GET", QStringLiteral("/printer/canvasInfo/list"),
                       R"({"code":200,"data":[{"width":40,"height":40,"shapeType":1,"name":"r40"},)"
                       R"({"width":50,"height":50,"shapeType":1,"name":"r50"}]})");
    CommonUseSizePage page(nullptr, core::CanvasInfoEnterType::edit);
    page.resize(900, 560);
    QSignalSpy listed(&page, &CommonUseSizePage::listLoaded);
    page.show();
    ASSERT_TRUE(test::pumpUntil([&] { return listed.count() > 0; }));
    ASSERT_EQ(page.categories().size(), 1u);
    EXPECT_EQ(page.shown().size(), 2u);
    EXPECT_TRUE(page.findChildren<QWidget*>(QStringLiteral("cardMore")).isEmpty());
    EXPECT_EQ(cloud_->requests.back().queryValue("shapeType"), "1");
}

// Right to left a saved size's card is mirrored: its name and size stand at the right end, the
// "···" of its menu at the left, whatever the direction of the name's own text (digits here).
TEST_F(CanvasScreenTest, CommonSizeCardsAreMirroredRightToLeft) {
    store(100, 150, "20261217");
    ProgramLook look;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rtl = direction == Qt::RightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        CommonUseSizePage page(nullptr, core::CanvasInfoEnterType::edit);
        page.setLayoutDirection(direction);
        page.resize(900, 560);
        QSignalSpy listed(&page, &CommonUseSizePage::listLoaded);
        page.show();
        ASSERT_TRUE(test::pumpUntil([&] { return listed.count() > 0; }));
        const auto cards = page.findChildren<ConvasInfoCard*>();
        ASSERT_EQ(cards.size(), 1);
        ConvasInfoCard* card = cards.front();
        QTest::qWait(50);  // laid out from the event loop
        auto* name = card->findChild<QLabel*>(QStringLiteral("cardName"));
        auto* more = card->findChild<QWidget*>(QStringLiteral("cardMore"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(more, nullptr);
        QLabel* size = nullptr;
        for (auto* l : card->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("150"))) size = l;
        ASSERT_NE(size, nullptr);
        // Where a label's text is drawn, in the card's coordinates.
        const auto ink = [card](QLabel* label) {
            const QImage image = label->grab().toImage();
            const QRgb ground = image.pixel(0, 0);
            int left = image.width(), right = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != ground) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            const int at = label->mapTo(card, QPoint()).x();
            return std::pair(at + left, at + right);
        };
        const QRect dots(more->mapTo(card, QPoint()), more->size());
        for (QLabel* text : {name, size}) {
            const auto [left, right] = ink(text);
            ASSERT_LE(left, right) << text->text().toStdString();
            if (rtl) {
                EXPECT_GE(right, card->width() - 8 - 4) << text->text().toStdString();
                EXPECT_GT(left, dots.right()) << text->text().toStdString();
            } else {
                EXPECT_LE(left, 8 + 4) << text->text().toStdString();
                EXPECT_LT(right, dots.left()) << text->text().toStdString();
            }
        }
        EXPECT_TRUE(rtl ? dots.left() < card->width() / 4 : dots.right() > card->width() * 3 / 4)
            << dots.left() << ".." << dots.right() << " of " << card->width();
    }
}

// The guide lines are even dashes spread over each line's whole length: a line reads the same
// from either end, a half dash at both.
TEST(CanvasSizePreviewGuides, GuidesAreEvenDashesFromEndToEnd) {
    test::widgetApp();
    CanvasSizePreview preview(
        {.geometry = model::CanvasGeometry::rectangle(QSizeF(60, 40)), .showSizeGuides = true});
    preview.resize(301, 257);
    const QImage shot = preview.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const auto layout = preview.layout();
    const QSizeF whole = layout.previewCanvasWithBorderSize();
    const double left = (preview.width() - whole.width()) / 2;
    const double y = (preview.height() - whole.height()) / 2 + layout.guide();
    const int background = qGray(shot.pixel(1, 1));
    // Ink in the rows the thin line touches.
    const auto ink = [&](int x) {
        int most = 0;
        for (int r = int(std::floor(y - 1)); r <= int(std::ceil(y)); ++r)
            most = std::max(most, std::abs(qGray(shot.pixel(x, r)) - background));
        return most > 3;
    };
    const int from = int(std::ceil(left));
    const int to = int(std::floor(left + whole.width())) - 1;
    // The band outside the label on each side, read from its own end.
    const int band = int(layout.guide()) - 2;
    int differ = 0;
    int inked = 0;
    for (int i = 0; i < band; ++i) {
        differ += ink(from + i) != ink(to - i);
        inked += ink(from + i);
    }
    EXPECT_TRUE(ink(from)) << "no half dash at the start";
    EXPECT_GT(inked, band / 4);
    EXPECT_LT(inked, band * 3 / 4);
    EXPECT_LE(differ, 2) << "the line does not read the same from both ends";
}

// The height guide's two lines stand right of the band's dashed line and fit its width, long
// values in a smaller type, rather than running over the line.
TEST(CanvasSizePreviewGuides, HeightTextStaysRightOfTheDashedLine) {
    test::widgetApp();
    for (const double height : {40.0, 150.0, 999.5}) {
        SCOPED_TRACE(height);
        CanvasSizePreview preview({.geometry = model::CanvasGeometry::rectangle(QSizeF(60, height)),
                                   .showSizeGuides = true});
        preview.resize(300, 300);
        const auto layout = preview.layout();
        const auto guide = preview.heightGuideText(layout);
        const QSizeF whole = layout.previewCanvasWithBorderSize();
        const double dashed = whole.width() - layout.guide();
        EXPECT_GT(guide.box.left(), dashed);
        EXPECT_LE(guide.box.right(), whole.width());
        const QFontMetricsF fm(guide.font);
        for (const QString& line : layout.heightText(core::SupportedUnit::mm).split('\n'))
            EXPECT_LE(fm.horizontalAdvance(line), guide.box.width()) << line.toStdString();
        EXPECT_GE(guide.box.top(), layout.guide());
        EXPECT_LE(guide.box.bottom(), whole.height() - layout.guide());
    }
}
