// The workbench pages offscreen: drops and the drop guard, the busy layer, the zoom label,
// the size fields, PDF files opened through the page (pdftoppm and qpdf as peers) and FNSKU
// sheets cut into labels.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/settings/app_setting_storage_service.h"
#include "core/settings/storage_service.h"
#include "core/state/unit_bloc.h"
#include "editor/panels/picture_info_side.h"
#include "foundation/async/pending.h"
#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "pages/image/image_workbench_page.h"
#include "pages/image/tutorial_section.h"
#include "print_job/ip_image_item.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "ribbonjet/dithers/pdf/pdf_fixtures.h"
#include "support/await_task.h"
#include "support/outside_tool.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/p_ink_well.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/drop_target_guard.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_choices.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/helpers/elided_label.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/helpers/small_views.h"
#include "widgets/holder_scope.h"
#include "widgets/navigator.h"
#include "widgets/style/ui_tokens.h"

namespace qm::pages {
namespace {

using rj::models::RjFileImage;
namespace fx = rj::dithers::test_support;

// The comma operator calls widgetApp() while the statics of this file are initialised and drops
// its result. Qt needs an application object before the first widget is built, and the tests build
// widgets right away. The constant itself is never read.
const bool kAppForWorkbenchPageTest = (qm::test::widgetApp(), true);

// Polls the condition and lets the event loop run for up to 5 ms between two looks. The condition
// is tested first, so one that already holds returns without handling any event. A timeout is not
// reported: the caller has to check afterwards whether the condition came true.
void spinWorkbench(const std::function<bool()>& until, qint64 ms = qm::test::kWaitGuard.count()) {
    QElapsedTimer t;
    t.start();
    while (!until() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The visible widget of that name over the navigator (a dialog's field or button).
template <class T>
T* workbenchChild(QWidget* root, const char* name) {
    // The search is repeated on every pass, because a dialog may be built only once pending events
    // have run. Where several visible widgets share the name, the last one found wins. Hidden
    // ones, such as those of a dialog just closed, are passed over, and after 5 seconds without a
    // match the result is null.
    T* found = nullptr;
    spinWorkbench(
        [&] {
            for (T* w : root->findChildren<T*>(QString::fromLatin1(name)))
                if (w->isVisible()) found = w;
            return found != nullptr;
        },
        5000);
    return found;
}

// Sends press and release straight to the widget. The handlers have run when this returns, and the
// window does not decide which widget lies under the pointer, so one that is partly covered gets
// the tap too. The point is (2, 2) in the widget's own coordinates.
void tapWorkbenchWidget(QWidget* w) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The last two arguments before the modifiers are the button that changed and the buttons
    // still held. On a release none is held any more, hence NoButton here and LeftButton in the
    // press.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// Runs a page task to its end.
void runWorkbenchTask(QCoro::Task<void> task) {
    // Turns the end of a task into a flag that the polling loop can watch. If the task throws, the
    // line that sets the flag is not reached, so the wait runs out and the assertion fails. That
    // assertion leaves only this helper, and the calling test goes on.
    bool done = false;
    // The lambda captures nothing on purpose: the closure is a temporary that dies with this
    // statement, while its coroutine may stay suspended much longer. The task and the flag go in
    // as parameters, which the coroutine keeps in its own frame.
    auto wrapper = [](QCoro::Task<void> t, bool& d) -> QCoro::Task<void> {
        co_await std::move(t);
        d = true;
    }(std::move(task), done);
    // A QCoro task starts running as soon as it is called, so a task that never suspends is
    // already done here and the loop ends at its first look.
    spinWorkbench([&] { return done; });
    ASSERT_TRUE(done);
}

// Dithers at once: the result is the picture itself.
ImageState::Ditherer instant() {
    // There is no co_await in the body, so the result is ready without a turn of the event loop.
    // The settings are passed on into the result, which lets a test read later with which settings
    // an item was last dithered.
    return [](RjFileImage image, DitherSettings s) -> QCoro::Task<ImageDitherResult> {
        co_return ImageDitherResult{s, image, {}, image};
    };
}

// Base of the tests here. A new fixture object is made for each test, and with it a new directory,
// settings file and navigator. The workbench state, the drop guard, the password provider and the
// size source are static and outlive a test, so SetUp() puts them into a known condition and
// TearDown() gives the size source back.
class WorkbenchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The settings file lies in the test's own temporary directory, so nothing stored by
        // another test or by the user is read, and what is written goes away with the directory.
        core::StorageService::instance().open(dir.filePath("settings.json"));
        // The guard is static. An entry left by a test that stopped before its release would make
        // the pages refuse drops in the tests after it.
        widgets::DropTargetGuard::reset();
        for (auto t : {ImageFromType::picture, ImageFromType::pdf}) {
            // Pages of one kind work on the same shared state, so items of an earlier test would
            // still be there. The ditherer is set again as well, because some tests put in their
            // own and leave it in the state.
            ImageWorkbenchPage::sharedState(t).close();
            ImageWorkbenchPage::sharedState(t).setDitherer(instant());
        }
        // With an empty provider the page asks for a password in its dialog, which one of the PDF
        // tests answers by hand. A provider set by another test would answer instead and no dialog
        // would come up.
        ImageWorkbenchPage::passwordProvider() = {};
        // The real source is kept for TearDown(), because the lambda put in its place holds a
        // pointer to this fixture and must not be called once the fixture is gone.
        realSizes = ImageWorkbenchPage::canvasSizeSource();
        ImageWorkbenchPage::canvasSizeSource() = [this](core::CanvasInfoEnterType type) {
            return userSizes(type);
        };
        // Toasts show over the navigator.
        navigator = std::make_unique<widgets::Navigator>();
        navigator->resize(1200, 800);
        navigator->setHome(new QLabel(QStringLiteral("home")));
        navigator->show();
        // Pages and toasts reach the navigator through this global key and not through a parent,
        // so dialogs of a page that is itself a separate window still open over this navigator.
        // The tests therefore look for dialog widgets below the navigator, not below the page.
        widgets::AppNavigator::globalNavigatorKey().attach(navigator.get());
    }
    // The order matters at the end: the global key is detached while the navigator still exists,
    // so that it does not point to a destroyed one, not even during the destruction.
    void TearDown() override {
        ImageWorkbenchPage::canvasSizeSource() = realSizes;
        widgets::AppNavigator::globalNavigatorKey().detach();
        navigator.reset();
    }
    // QImage::save() chooses the format by the ending of the name, so "b.jpg" gives a JPEG and
    // "d.webp" needs the WebP plug-in. The fill has the grey value 128, which the thumbnail test
    // tells apart from white paper.
    QString picture(const QString& name, QSize size) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkGray);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // Neither the ending nor the contents are those of a picture or a PDF, so the file is refused
    // whichever of the two is looked at.
    QString textFile() {
        const QString path = dir.filePath("notes.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        return path;
    }
    // Without a current toast the text is empty, so a comparison with an expected message fails
    // instead of reading through a null pointer.
    QString toastText() {
        auto* t = widgets::AppToast::current();
        return t ? t->text() : QString();
    }
    // The user's label sizes as the size store would give them.
    QCoro::Task<std::vector<core::CanvasInfoData>> userSizes(core::CanvasInfoEnterType type) {
        // Each reading is logged with the kind asked for. The length of the log therefore tells
        // how often the page read the list, and its entries tell for which workbench.
        sizeKinds << type;
        // A copy: the task's return would otherwise take the member's contents.
        std::vector<core::CanvasInfoData> copy = sizes;
        co_return copy;
    }
    static core::CanvasInfoData size(double w, double h,
                                     model::CanvasShape shape = model::CanvasShape::rectangle) {
        core::CanvasInfoData d;
        d.width = w;
        d.height = h;
        d.shapeType = shape;
        return d;
    }

    // Built before SetUp() and removed with the fixture, so files written by a test need no
    // clean-up. Paths into it are invalid once the test has ended.
    QTemporaryDir dir;
    std::unique_ptr<widgets::Navigator> navigator;
    // What userSizes() hands out. A test fills it before it shows the page, since the page reads
    // the list on being shown and not in its constructor.
    std::vector<core::CanvasInfoData> sizes;
    QList<core::CanvasInfoEnterType> sizeKinds;
    // The source found by SetUp(), put back by TearDown().
    ImageWorkbenchPage::CanvasSizeSource realSizes;
};

// Mixes good and bad files in one drop: the text file between the two pictures must neither stop
// the rest nor leave a gap, so the items are a.png and b.jpg in that order. A drop with nothing
// usable then keeps the items and shows a toast.
TEST_F(WorkbenchPageTest, DroppedPicturesBecomeItemsAndOtherFilesAreRefused) {
    ImageWorkbenchPage page(ImageFromType::picture);
    page.resize(1200, 800);
    runWorkbenchTask(
        page.dropFiles({picture("a.png", {40, 20}), textFile(), picture("b.jpg", {30, 60})}));
    ASSERT_EQ(page.state().items().size(), 2);
    EXPECT_EQ(page.state().items().at(0).image.width, 40);
    EXPECT_EQ(page.state().items().at(1).image.height, 60);
    EXPECT_TRUE(page.state().items().at(1).currentResult.has_value());
    // The source names the file of the picture shown.
    auto* source = page.findChild<widgets::ElidedLabel*>("importSource");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->fullText(), QStringLiteral("a.png"));
    // No events are handled between this call and the check below, so the source label has to
    // follow the current index directly, not by a queued update.
    page.state().setCurrentIndex(1);
    EXPECT_EQ(source->fullText(), QStringLiteral("b.jpg"));

    runWorkbenchTask(page.dropFiles({textFile()}));
    EXPECT_EQ(page.state().items().size(), 2);
    EXPECT_EQ(toastText(),
              l10n::translate(QStringLiteral("Please import a supported image format.")));

    // WebP and TIFF come through the image-format plug-ins.
    runWorkbenchTask(page.dropFiles({picture("d.webp", {16, 12}), picture("e.tiff", {12, 16})}));
    ASSERT_EQ(page.state().items().size(), 4);
    EXPECT_EQ(page.state().items().at(2).image.width, 16);
    EXPECT_EQ(page.state().items().at(3).image.height, 16);

    // A PDF page takes PDF files only.
    ImageWorkbenchPage pdf(ImageFromType::pdf);
    // The same kind of file that the picture page takes is refused here: which endings count
    // depends on the kind of the page.
    runWorkbenchTask(pdf.dropFiles({picture("c.png", {10, 10})}));
    EXPECT_TRUE(pdf.state().isEmpty());
}

// The thumbnail list wears the program's light rounded frame, not the style's dark one.
TEST_F(WorkbenchPageTest, TheThumbnailListHasTheLightFrame) {
    ImageWorkbenchPage page(ImageFromType::picture);
    page.resize(1200, 800);
    page.show();
    runWorkbenchTask(page.dropFiles({picture("a.png", {40, 20}), picture("b.png", {20, 40})}));
    auto* thumbs = page.findChild<QListWidget*>(QStringLiteral("thumbnails"));
    ASSERT_NE(thumbs, nullptr);
    // Waits for the count as well as for visibility, since a picture grabbed too early would show
    // a list that is not laid out yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbs->isVisible() && thumbs->count() == 2; }));
    const QImage shot = thumbs->grab().toImage();
    const QColor border(widgets::Ui::kBorder);
    // The middle of each of the four sides is probed, because the corners are rounded and show the
    // background. Width minus 1 and height minus 1 are the last pixels inside the image.
    for (const QPoint at : {QPoint(0, shot.height() / 2), QPoint(shot.width() / 2, 0),
                            QPoint(shot.width() - 1, shot.height() / 2),
                            QPoint(shot.width() / 2, shot.height() - 1)}) {
        const QColor seen = shot.pixelColor(at);
        // The differences of the three channels are added up, and 12 in total is still accepted: 4
        // off in red, green and blue each would just pass, a dark frame would not.
        EXPECT_LE(std::abs(seen.red() - border.red()) + std::abs(seen.green() - border.green()) +
                      std::abs(seen.blue() - border.blue()),
                  12)
            << at.x() << "," << at.y() << " " << seen.name().toStdString();
    }
    // Rounded: the very corner is the page behind, not the frame.
    EXPECT_NE(shot.pixelColor(0, 0), shot.pixelColor(0, shot.height() / 2));
}

// Follows the banner through its whole life: shown while the setting is on, opening the dialog
// from its button, then closed and still hidden in a page built later.
TEST_F(WorkbenchPageTest, TheTutorialOpensInItsDialogAndCloseHidesItForGood) {
    // Turned on explicitly so that the banner is there to begin with, whatever the default of the
    // setting is.
    core::AppSettingStorageService::setPdfTutorialEnabledSetting(true);
    // The web page itself belongs to the account screens; here it only tells what it was given.
    QStringList built;
    auto& content = widgets::AppNavigator::contents().agreementWebview;
    const auto realContent = content;
    // The builder is a static hook and this lambda refers to the local list by reference, so the
    // real one has to be back before the test ends. One call adds two strings, address first and
    // title second, hence the size of 2 checked below for a single opening.
    content = [&](QWidget*, QWidget*, const QString& address, const QString& title) -> QWidget* {
        built << address << title;
        return new QLabel(title);
    };
    ImageWorkbenchPage page(ImageFromType::pdf);
    page.resize(1200, 800);
    page.show();
    auto* banner = page.findChild<TutorialSectionWidget*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());

    page.findChild<QPushButton*>("viewTutorialButton")->click();
    QApplication::processEvents();
    auto* dialog = qobject_cast<widgets::DialogRoute*>(navigator->topRoute());
    ASSERT_NE(dialog, nullptr);
    // A tap beside the dialog must not close it.
    EXPECT_FALSE(dialog->options().barrierDismissible);
    ASSERT_EQ(built.size(), 2);
    // The address is taken apart instead of being compared as a whole: scheme, path and the
    // fragment behind the "#" are checked and the host is left open.
    const QUrl address(built[0]);
    EXPECT_EQ(address.scheme(), QStringLiteral("https"));
    EXPECT_EQ(address.path(), QStringLiteral("/pdfTutorial/"));
    EXPECT_EQ(address.fragment(), QStringLiteral("/"));
    EXPECT_EQ(built[1], l10n::translate(QStringLiteral("Platform selection")));
    // The dialog is closed before the hook is put back, so the page below is free again for the
    // click on the banner's own close button.
    widgets::DialogRoute::close(dialog);
    content = realContent;

    page.findChild<QPushButton*>("tutorialCloseButton")->click();
    EXPECT_FALSE(banner->isVisible());
    // The stored flag reads true once the banner has been closed, so it runs opposite to the
    // setting, whose true means shown. The page built next hides its banner because of it.
    EXPECT_EQ(core::Storage::getBool(QStringLiteral("PdfTutorial")), true);
    ImageWorkbenchPage later(ImageFromType::pdf);
    later.show();
    EXPECT_FALSE(later.findChild<TutorialSectionWidget*>()->isVisible());
    core::AppSettingStorageService::setPdfTutorialEnabledSetting(true);
}

// The banner keeps both buttons whole and its question uncut at any width the window allows,
// in a long language too: the buttons go below the question where it would be squeezed.
TEST_F(WorkbenchPageTest, TheTutorialBannerWrapsInsteadOfCuttingItsTexts) {
    core::AppSettingStorageService::setPdfTutorialEnabledSetting(true);
    struct Case {
        const char* locale;
        int width;
        bool stacked;
    };
    // The two widths of 1400 leave room for one row, 640 and 620 do not, and Chinese still fits
    // one row at 900. The expected arrangement is fixed per case, so a wrong switch in either
    // direction is noticed.
    const Case cases[] = {{"en", 1400, false},
                          {"de", 1400, false},
                          {"en", 640, true},
                          {"de", 620, true},
                          {"zh", 900, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.width));
        // The language is set before the page is built, so its texts and the widths that follow
        // from them are those of this case from the start.
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromLatin1(c.locale)));
        ImageWorkbenchPage page(ImageFromType::pdf);
        page.resize(c.width, 700);
        page.show();
        QApplication::processEvents();
        auto* banner = page.findChild<TutorialSectionWidget*>();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->isStacked(), c.stacked);
        for (const char* name : {"tutorialCloseButton", "viewTutorialButton"}) {
            auto* b = page.findChild<QPushButton*>(name);
            // The size hint of a button is the room its text needs, so a width below it would mean
            // a cut title. The rectangle below is in page coordinates and also catches a button
            // that is wide enough but pushed over the edge.
            EXPECT_GE(b->width(), b->sizeHint().width()) << name;
            const QRect inPage(b->mapTo(&page, QPoint(0, 0)), b->size());
            EXPECT_TRUE(page.rect().contains(inPage)) << name;
        }
        auto* question = page.findChild<QLabel*>("tutorialQuestion");
        ASSERT_NE(question, nullptr);
        // For a label that wraps, the height needed depends on the width it got. A height below
        // heightForWidth() would hide the last line of the question.
        EXPECT_GE(question->height(), question->heightForWidth(question->width()));
        EXPECT_GE(question->width(), TutorialSectionWidget::kMinQuestionWidth);
        // Pictures are written only when QM_SCREENSHOT_DIR is set; a normal run leaves nothing
        // behind. The local name hides the fixture's directory inside this statement.
        if (const QByteArray dir = qgetenv("QM_SCREENSHOT_DIR"); !dir.isEmpty())
            banner->grab().save(QStringLiteral("%1/tutorial_banner_%2_%3.png")
                                    .arg(QString::fromLocal8Bit(dir), QLatin1String(c.locale))
                                    .arg(c.width));
    }
    // The language is a setting of the whole process. Left as it is, the tests after this one
    // would run in the last language of the loop.
    l10n::setCurrentLocalizations(std::nullopt);
}

TEST_F(WorkbenchPageTest, TheDropGuardOfAnOpenDialogRefusesDrops) {
    ImageWorkbenchPage page(ImageFromType::picture);
    const QString file = picture("a.png", {40, 20});
    // push() returns the function that takes the entry away again. The same file is dropped before
    // and after that call, so the guard is the only thing that differs between the two outcomes.
    auto release = widgets::DropTargetGuard::push(widgets::DropTargetGuard::kFontManageDialog);
    runWorkbenchTask(page.dropFiles({file}));
    // The refused drop still ends its task normally; it just adds nothing.
    EXPECT_TRUE(page.state().isEmpty());
    release();
    runWorkbenchTask(page.dropFiles({file}));
    EXPECT_EQ(page.state().items().size(), 1);
}

TEST_F(WorkbenchPageTest, TheBusyLayerShowsUntilTheCurrentItemIsDithered) {
    ImageWorkbenchPage page(ImageFromType::picture);
    page.resize(1000, 700);
    page.show();
    // The ditherer stays in the shared state after this test, so what it uses is held through
    // shared pointers copied into the lambda, not by reference to locals that would be gone.
    auto held = std::make_shared<qm::Pending<ImageDitherResult>>();
    auto calls = std::make_shared<int>(0);
    page.state().setDitherer(
        [held, calls](RjFileImage, DitherSettings) -> QCoro::Task<ImageDitherResult> {
            ++*calls;
            co_return co_await *held;
        });
    // The task is kept and not awaited. It stops inside the held ditherer, and the test can look
    // at the page in the middle of the work. Waiting for it here would block, because the result
    // is completed only further down.
    auto dropping = page.dropFiles({picture("a.png", {40, 20})});
    spinWorkbench([&] { return *calls == 1; });
    EXPECT_TRUE(page.isBusyShown());
    // An empty result is enough: the busy layer depends on the dithering having ended, not on a
    // picture having come out of it.
    held->complete(ImageDitherResult{page.state().settings(), {}, {}, {}});
    spinWorkbench([&] { return !page.isBusyShown(); });
    EXPECT_FALSE(page.isBusyShown());
    EXPECT_EQ(page.state().items().size(), 1);
    // The drop is run to its end before the page leaves the scope, so no suspended task goes on
    // with a destroyed page.
    runWorkbenchTask(std::move(dropping));
}

// The text is a rounded percentage of a limited scale. 1.1 times 100 is slightly more than 110 in
// binary and still has to read "110%", and 5.0 lies above the range and shows its upper end,
// "180%".
TEST_F(WorkbenchPageTest, ZoomLabelRounds) {
    ImageWorkbenchPage page(ImageFromType::picture);
    const std::vector<std::pair<double, QString>> zoom{
        {1.8, "180%"}, {0.2, "20%"}, {1.1, "110%"}, {0.7, "70%"}, {5.0, "180%"}};
    for (const auto& [scale, text] : zoom) {
        page.state().setShowScale(scale);
        EXPECT_EQ(page.zoomText(), text) << scale;
    }
}

// Types into a size field with the keyboard, key by key, reading the paper width after every
// key, then ends the edit by leaving the field.
QList<double> typeSize(ImageWorkbenchPage& page, widgets::FormNumberField* f, const QString& text) {
    // Focus and selection come first: the selected text is replaced by the first key, so the old
    // number does not mix with the new one. Leaving the field at the end is what finishes the edit
    // and brings the clamped value. The window has to be active for this, which is why the callers
    // wait for it.
    QLineEdit* line = f->field()->lineEdit();
    line->setFocus();
    line->selectAll();
    QList<double> seen;
    for (QChar c : text) {
        QTest::keyClick(line, c.toLatin1());
        // The width is read even when the height is typed; the returned list is of use for the
        // width field alone, and other callers ignore it.
        seen << page.state().paperSize().width();
    }
    line->clearFocus();
    return seen;
}

// Takes the first number field below the named row, or null when there is no such row, which is
// what a renamed row would lead to.
widgets::FormNumberField* sizeField(QWidget& page, const char* name) {
    auto* row = page.findChild<QWidget*>(QString::fromUtf8(name));
    return row ? row->findChild<widgets::FormNumberField*>() : nullptr;
}

// Reads the title next to the field. It carries the unit and, for a round label, another word than
// for a rectangle, so the tests can see both from here.
QString sizeTitle(QWidget& page, const char* name) {
    return page.findChild<widgets::FormItemContainer*>(QString::fromUtf8(name))
        ->titleLabel()
        ->text();
}

// Types sizes key by key to separate two rules: a value within the limits is applied at once, one
// outside them leaves the paper alone until the edit ends and is then clamped. The second half
// checks how one paper reads in both units and four languages.
TEST_F(WorkbenchPageTest, SizeFieldsClampConvertAndApplyWhileTyping) {
    // The page sits under the window's holders and speaks the application's unit.
    QWidget host;
    // The unit comes from a holder on a widget above the page. The page is therefore put inside
    // this host and not shown as a window of its own.
    widgets::HolderScope::of(&host).provide<core::UnitBloc>(
        [](QObject* parent) { return new core::UnitBloc(parent); });
    auto* units = widgets::HolderScope::find<core::UnitBloc>(&host);
    ASSERT_NE(units, nullptr);
    // Changing the unit takes effect through the event loop, so the helper waits for the new value
    // and then handles the remaining events, by which the fields and titles have been rewritten
    // when it returns.
    const auto setUnit = [&](int u) {
        const auto want = u == 1 ? core::SupportedUnit::inch : core::SupportedUnit::mm;
        units->add(core::UnitChanged{want});
        ASSERT_TRUE(QTest::qWaitFor([&] { return units->unit() == want; }));
        QCoreApplication::processEvents();
    };
    auto* layout = new QVBoxLayout(&host);
    // The layout makes the host the parent of the page, so the page is deleted with the host and
    // needs no delete of its own.
    auto* page_ = new ImageWorkbenchPage(ImageFromType::picture);
    layout->addWidget(page_);
    auto& page = *page_;
    runWorkbenchTask(page.dropFiles({picture("a.png", {40, 20})}));
    host.resize(1400, 900);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The fields are visible only while custom sizes are on, and a hidden field could not take the
    // focus for typing.
    page.state().setIsCustom(true);
    auto* width = sizeField(page, "widthField");
    ASSERT_TRUE(width);
    // No unit chooser of its own.
    EXPECT_EQ(page.findChild<QComboBox*>("unitField"), nullptr);
    ASSERT_TRUE(width->isVisible());

    struct Case {
        int unit;  // 0 mm, 1 in
        QString typed;
        QList<double> whileTyping;  // the paper width after each key
        double mm;                  // once the edit ends
        QString shown;              // the field once the edit ends
    };
    // The first case types 5, which is too small to be applied, so the width before any typing is
    // what must still be there after that key.
    const double start = page.state().paperSize().width();
    // The cases build on each other, as each begins with the paper the previous one left. For "60"
    // the key 6 is below the smallest size, so the width stays at the 300 mm from before, and then
    // 60 is taken. In inches, 20 is 508 mm and too large: the paper keeps 50.8 mm until the edit
    // ends and then gets 11.81 inch, just under 300 mm.
    const std::vector<Case> cases{
        {0, "5", {start}, 10, "10"},
        // 4 is below the smallest size and 400 above the largest: only 40 is taken at once.
        {0, "400", {10, 40, 40}, 300, "300"},
        {0, "60", {300, 60}, 60, "60"},
        {1, "2", {2 * 25.4}, 50.8, "2"},
        {1, "20", {50.8, 50.8}, 11.81 * 25.4, "11.81"},
        {1, "0.1", {11.81 * 25.4, 11.81 * 25.4, 11.81 * 25.4}, 0.4 * 25.4, "0.4"},
    };
    for (const auto& c : cases) {
        setUnit(c.unit);
        // The returned list has one width per key. Its length is checked before the loop, since
        // the loop indexes both lists with the same counter.
        const QList<double> seen = typeSize(page, width, c.typed);
        ASSERT_EQ(seen.size(), c.whileTyping.size()) << c.typed.toStdString();
        for (qsizetype i = 0; i < seen.size(); ++i)
            EXPECT_NEAR(seen[i], c.whileTyping[i], 1e-9) << c.typed.toStdString() << " key " << i;
        EXPECT_NEAR(page.state().paperSize().width(), c.mm, 1e-9) << c.typed.toStdString();
        EXPECT_EQ(width->text(), c.shown) << c.typed.toStdString();
    }

    // The same paper in the other unit, at that unit's precision, with the unit in the titles;
    // the size list writes it with the same decimals and the same unit name.
    page.state().resizePaper(62, 29);
    // In every language the inch has its one name, untranslated as unit names are, and in
    // right-to-left text the list still reads "62*29mm", not "29mm*62".
    for (const char* locale : {"en", "de", "zh", "ar"}) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromLatin1(locale)));
        const QString inch = QStringLiteral("inch");
        // Two decimals for inches: 62 mm are 2.4409 inch and show as 2.44, 29 mm are 1.1417 and
        // show as 1.14. In millimetres the same paper shows without decimals.
        const std::vector<std::tuple<int, QString, QString, QString, QString>> shown{
            {0, "62", "29", " (mm)", "62*29mm"},
            {1, "2.44", "1.14", " (" + inch + ")", "2.44*1.14" + inch}};
        for (const auto& [u, w, h, suffix, listed] : shown) {
            // Going to the other unit first makes the second call a real change. Without it a unit
            // already in force would change nothing, and the texts would not be written anew in
            // the language just set.
            setUnit(1 - u);
            setUnit(u);
            EXPECT_EQ(page.findChild<QComboBox*>("sizeList")->itemText(0),
                      widgets::SizeUnitExt::drawnLeftToRight(listed))
                << locale;
            EXPECT_EQ(width->text(), w);
            EXPECT_EQ(sizeField(page, "heightField")->text(), h);
            EXPECT_EQ(sizeTitle(page, "widthField"),
                      l10n::translate(QStringLiteral("Width")) + suffix)
                << locale;
            EXPECT_EQ(sizeTitle(page, "heightField"),
                      l10n::translate(QStringLiteral("Height")) + suffix)
                << locale;
        }
    }
    l10n::setCurrentLocalizations(std::nullopt);
    setUnit(0);
}

// Walks through the custom mode with the real controls and compares the state after each step with
// what the panel shows: title, height row and radio buttons.
TEST_F(WorkbenchPageTest, CustomSwitchShapeAndSizesFollowTheState) {
    sizes = {size(40, 30), size(50, 50, model::CanvasShape::circle)};
    ImageWorkbenchPage page(ImageFromType::picture);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // The sizes are read through a task after the page is shown. The first of them then becomes
    // the paper, so the starting size can be checked only after this wait.
    spinWorkbench([&] { return page.state().commonCanvasGeometries().size() == 2; });
    ASSERT_EQ(page.state().paperSize(), QSizeF(40, 30));
    runWorkbenchTask(page.dropFiles({picture("a.png", {40, 20})}));
    auto* list = page.findChild<QComboBox*>("sizeList");
    auto* customSizes = page.findChild<QWidget*>("customSizes");
    auto* custom = page.findChild<widgets::AdaptiveSwitch*>("customSwitch");
    ASSERT_TRUE(list && customSizes && custom);
    EXPECT_EQ(custom->height(), 24);
    // The radios come in the order in which they were added, rectangle first; the steps below use
    // these indexes for their clicks.
    const auto radios = page.findChild<QWidget*>("shapeRadio")->findChildren<widgets::FormRadio*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios[0]->label()->text(), l10n::translate(QStringLiteral("Rectangle")));
    EXPECT_EQ(radios[1]->label()->text(), l10n::translate(QStringLiteral("Circle")));

    // Off: the list only. On: the shape and the fields, the paper untouched.
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(customSizes->isVisible());
    QTest::mouseClick(custom, Qt::LeftButton);
    EXPECT_TRUE(page.state().isCustom());
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(customSizes->isVisible());
    // Turning the custom mode on changes what is shown, not the size.
    EXPECT_EQ(page.state().paperSize(), QSizeF(40, 30));

    auto* height = page.findChild<QWidget*>("heightField");
    // One action with the state expected after it. The steps run in order and each starts from the
    // result of the one before.
    struct Step {
        std::function<void()> act;
        QSizeF paper;
        model::CanvasShape shape;
        QString widthTitle;
    };
    const QString mm = QStringLiteral(" (mm)");
    const auto rectangle = model::CanvasShape::rectangle;
    const auto circle = model::CanvasShape::circle;
    // The paper goes 40 x 30, 62 x 30, 62 x 29, then 62 x 62 as a circle, 60 x 60 by the diameter,
    // and back to 62 x 29. The last step shows that the rectangle is remembered separately: it
    // returns with its own height and not with the 60 of the circle.
    const std::vector<Step> steps{
        {[&] { typeSize(page, sizeField(page, "widthField"), "62"); },
         {62, 30},
         rectangle,
         l10n::translate(QStringLiteral("Width")) + mm},
        {[&] { typeSize(page, sizeField(page, "heightField"), "29"); },
         {62, 29},
         rectangle,
         l10n::translate(QStringLiteral("Width")) + mm},
        // A circle takes the width as its side; the diameter field sets both.
        {[&] { QTest::mouseClick(radios[1], Qt::LeftButton); },
         {62, 62},
         circle,
         l10n::translate(QStringLiteral("Diameter")) + mm},
        {[&] { typeSize(page, sizeField(page, "widthField"), "60"); },
         {60, 60},
         circle,
         l10n::translate(QStringLiteral("Diameter")) + mm},
        // Back to a rectangle: the size in force before the circle.
        {[&] { QTest::mouseClick(radios[0], Qt::LeftButton); },
         {62, 29},
         rectangle,
         l10n::translate(QStringLiteral("Width")) + mm},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].act();
        EXPECT_EQ(page.state().paperSize(), steps[i].paper) << "step " << i;
        EXPECT_EQ(page.state().paperShapeType(), steps[i].shape) << "step " << i;
        EXPECT_EQ(sizeTitle(page, "widthField"), steps[i].widthTitle) << "step " << i;
        // A circle has one measure, so the height row goes away and the width field serves as the
        // diameter.
        EXPECT_EQ(height->isVisible(), steps[i].shape == rectangle) << "step " << i;
        EXPECT_EQ(radios[0]->selected(), steps[i].shape == rectangle) << "step " << i;
    }

    // Off keeps the typed size, which the list shows first and selected.
    QTest::mouseClick(custom, Qt::LeftButton);
    EXPECT_FALSE(page.state().isCustom());
    EXPECT_EQ(page.state().paperSize(), QSizeF(62, 29));
    EXPECT_TRUE(list->isVisible());
    // 62 x 29 is not among the user's two sizes, so the list has one entry more than the state:
    // three, with the added one in front.
    ASSERT_EQ(list->count(), page.state().commonCanvasGeometries().size() + 1);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->itemText(0), widgets::SizeUnitExt::drawnLeftToRight(QStringLiteral("62*29mm")));
}

// The user's list is checked from reading to choosing: when it is read, how it is shown, how an
// unknown paper is put into it and what happens when it cannot be read.
TEST_F(WorkbenchPageTest, LabelSizesComeFromTheUsersList) {
    sizes = {size(40, 30), size(50, 50, model::CanvasShape::circle), size(100, 150)};
    ImageWorkbenchPage page(ImageFromType::picture);
    EXPECT_TRUE(sizeKinds.isEmpty()) << "asked before the page is shown";
    page.show();
    spinWorkbench([&] { return page.state().commonCanvasGeometries().size() == 3; });
    // Exactly one reading, and for the kind of this page.
    EXPECT_EQ(sizeKinds, QList{core::CanvasInfoEnterType::pic});
    // The first size of the list becomes the paper.
    EXPECT_EQ(page.state().paperSize(), QSizeF(40, 30));
    auto* list = page.findChild<QComboBox*>("sizeList");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentIndex(), 0);
    // A round label is listed by its diameter alone, "50mm" and not "50*50mm".
    EXPECT_EQ(list->itemText(1), widgets::SizeUnitExt::drawnLeftToRight(QStringLiteral("50mm")));

    // A paper not in the list is shown first and selected.
    page.state().applyPaperSize(QSizeF(62, 29));
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->itemText(0), widgets::SizeUnitExt::drawnLeftToRight(QStringLiteral("62*29mm")));
    // activated() is what a choice by the user sends; setting the index in code would not send it.
    // With the extra paper at 0, index 2 is the second of the user's sizes, the circle. Once that
    // is chosen the extra entry goes away, so the same size is then at index 1.
    emit list->activated(2);
    EXPECT_EQ(page.state().paperSize(), QSizeF(50, 50));
    EXPECT_EQ(page.state().paperShapeType(), model::CanvasShape::circle);
    EXPECT_EQ(list->currentIndex(), 1);

    // A size chosen in the common sizes dialog that the list lacks goes first.
    page.applyCanvasGeometries({size(40, 30)}, size(57, 32));
    EXPECT_EQ(page.state().paperSize(), QSizeF(57, 32));
    // One size in the given list and the chosen one in front of it make two.
    ASSERT_EQ(page.state().commonCanvasGeometries().size(), 2);
    EXPECT_EQ(page.state().commonCanvasGeometries().at(0).width, 57);

    // The PDF page asks for its own kind; a failing store keeps the default size.
    ImageWorkbenchPage::canvasSizeSource() =
        [](core::CanvasInfoEnterType) -> QCoro::Task<std::vector<core::CanvasInfoData>> {
        // The co_return behind the throw is never reached but makes the lambda a coroutine. The
        // error therefore comes out where the page awaits the task, as with a store that fails
        // while reading, and not from the call itself.
        throw std::runtime_error("offline");
        co_return {};
    };
    // Set on the shared state before the page exists. The page built next works on this state, so
    // the size is still there after the failed reading.
    ImageWorkbenchPage::sharedState(ImageFromType::pdf).applyPaperSize(QSizeF(100, 150));
    ImageWorkbenchPage pdf(ImageFromType::pdf);
    pdf.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(pdf.state().paperSize(), QSizeF(100, 150));
}

// Adds sample documents to the base fixture. The expected sizes and the protected files come from
// pdftoppm and qpdf, so these tests do not compare the program with itself.
class PdfPageTest : public WorkbenchPageTest {
protected:
    QString samplePdf(const QString& name) {
        const QString path = dir.filePath(name);
        // The same drawing goes on every page, a black box and a line of text, so that no page is
        // blank and the pages differ by their size alone.
        auto draw = [](QPainter& p) {
            p.fillRect(fx::mm(20, 20, 80, 40), Qt::black);
            p.drawText(fx::mm(20, 70, 100, 10), QStringLiteral("Workbench page"));
        };
        // Three sizes on both sides of the pixel limit. At 300 dots per inch an A4 page is about
        // 2480 x 3508, the 4 x 6 inch page 1200 x 1800 and the 200 x 100 mm page about 2362 x
        // 1181.
        EXPECT_TRUE(
            fx::writePdf(path, {{QPageSize(QPageSize::A4), draw},
                                {QPageSize(QSizeF(4, 6), QPageSize::Inch), draw},
                                {QPageSize(QSizeF(200, 100), QPageSize::Millimeter), draw}}));
        return path;
    }
    // qpdf takes the password for opening first, then the owner's, then the key length in bits;
    // "--" ends the encryption options. The plain file stays, the locked copy gets a fixed name,
    // which the dialog test expects to read.
    QString encrypt(const QString& plain) {
        const QString out = dir.filePath("locked.pdf");
        EXPECT_EQ(qm::test::executeTool(QStringLiteral("qpdf"),
                                        {QStringLiteral("--encrypt"), QStringLiteral("open-sesame"),
                                         QStringLiteral("owner-pw"), QStringLiteral("256"),
                                         QStringLiteral("--"), plain, out}),
                  0);
        return out;
    }
};

TEST_F(PdfPageTest, PagesHavePdftoppmSizes) {
    ImageWorkbenchPage page(ImageFromType::pdf);
    const QString pdf = samplePdf("sample.pdf");
    runWorkbenchTask(page.openPdf(pdf));
    ASSERT_EQ(page.state().items().size(), 3);
    const QStringList capped{QStringLiteral("-r"), QStringLiteral("300"),
                             QStringLiteral("-scale-to"), QStringLiteral("2000")};
    const QStringList full{QStringLiteral("-r"), QStringLiteral("300")};
    // The first and third page have a side above 2000 pixels at 300 dots per inch and are reduced
    // to that limit. The middle one has 1800 and stays as it is: "-scale-to" would enlarge it to
    // 2000, so it is left out of that call.
    const QStringList peers[] = {capped, full, capped};
    for (int i = 0; i < 3; ++i) {
        const cv::Mat theirs = fx::pdftoppmPage(pdf, i + 1, peers[i], QDir(dir.path()));
        ASSERT_FALSE(theirs.empty());
        const RjFileImage& ours = page.state().items().at(i).image;
        // pdftoppm rounds the shorter side its own way: one pixel apart at most.
        EXPECT_NEAR(ours.width, theirs.cols, 1) << i;
        EXPECT_NEAR(ours.height, theirs.rows, 1) << i;
        EXPECT_EQ(page.state().items().at(i).sourceFile, pdf);
    }
}

// Answers the password question from a list, so all the ways through it run without a dialog. A
// wrong answer leads to another question, no answer ends the opening without items.
TEST_F(PdfPageTest, ProtectedFileCancelWrongAndRightPassword) {
    const QString locked = encrypt(samplePdf("sample.pdf"));
    ImageWorkbenchPage page(ImageFromType::pdf);
    struct Case {
        QStringList answers;  // empty string: cancel
        int items;
        int asked;
    };
    // In the third case attempt 0 gets the wrong password and attempt 1 the right one: two
    // questions and the three pages of the sample. In the second case the cancel comes at attempt
    // 1: two questions and no item.
    const std::vector<Case> cases{{{""}, 0, 1},
                                  {{"wrong", ""}, 0, 2},
                                  {{"wrong", "open-sesame"}, 3, 2},
                                  {{"open-sesame"}, 3, 1}};
    for (const auto& c : cases) {
        // The state is shared between the rounds; without this the three pages of one case would
        // be counted in the next.
        page.state().close();
        auto asked = std::make_shared<QList<int>>();
        // The provider is static and outlives the round, so it owns what it needs: the list
        // through a shared pointer and the case as a copy.
        ImageWorkbenchPage::passwordProvider() =
            [asked, c](int attempt) -> QCoro::Task<std::optional<QString>> {
            asked->append(attempt);
            // value() gives an empty string past the end of the list, and an empty string is a
            // cancel. One question too many therefore ends the opening and shows up in the count,
            // instead of reading beyond the list.
            const QString a = c.answers.value(attempt);
            if (a.isEmpty()) co_return std::nullopt;
            co_return a;
        };
        runWorkbenchTask(page.openPdf(locked));
        EXPECT_EQ(page.state().items().size(), c.items) << c.answers.join(',').toStdString();
        EXPECT_EQ(asked->size(), c.asked);
        // The attempts are counted from 0 and without a gap.
        for (int k = 0; k < asked->size(); ++k) EXPECT_EQ(asked->at(k), k);
        // The busy layer is gone on every way out, cancelled or opened.
        EXPECT_FALSE(page.isBusyShown());
    }
    // The typed password is kept nowhere on disk.
    QFile settings(dir.filePath("settings.json"));
    // A settings file that cannot be opened here leaves nothing to search, so the check is
    // skipped.
    if (settings.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(settings.readAll().contains("open-sesame"));
    }
}

// SetUp() has left the password provider empty, so the page asks in its dialog, and the test
// answers there with keys and taps. The same failure text is then expected from a file that is
// damaged and not locked.
TEST_F(PdfPageTest, ThePasswordIsAskedInTheSharedDialogAndAFailureNamesTheFile) {
    const QString locked = encrypt(samplePdf("sample.pdf"));
    ImageWorkbenchPage page(ImageFromType::pdf);
    const QString failed =
        l10n::translateWithArgs(QStringLiteral("Failed to open %s, please try re-importing"),
                                {QStringLiteral("locked.pdf")});
    struct Case {
        QStringList typed;  // the last one is cancelled instead when it is empty
        int items;
    };
    const Case cases[] = {{{""}, 0}, {{"wrong", ""}, 0}, {{"wrong", "open-sesame"}, 3}};
    for (const auto& c : cases) {
        page.state().close();
        // A weak pointer, as the toast of the round before may go away meanwhile; it then becomes
        // null instead of pointing to freed memory. The comparison at the end of the round tells a
        // new toast from one still showing, whose text would be the same.
        const QPointer<widgets::AppToastContent> before = widgets::AppToast::current();
        bool done = false;
        // The opening runs beside the test and waits for an answer. Running it to its end here
        // would wait for a dialog that nobody answers.
        auto opening = [](QCoro::Task<void> t, bool& d) -> QCoro::Task<void> {
            co_await std::move(t);
            d = true;
        }(page.openPdf(locked), done);
        for (int k = 0; k < c.typed.size(); ++k) {
            auto* field = workbenchChild<widgets::AppTextField>(navigator.get(), "inputField");
            ASSERT_NE(field, nullptr) << k;
            EXPECT_EQ(workbenchChild<QLabel>(navigator.get(), "dialogTitle")->text(),
                      l10n::translate(QStringLiteral("The current PDF is encrypted.")));
            EXPECT_EQ(workbenchChild<QLabel>(navigator.get(), "dialogMessage")->text(),
                      QStringLiteral("locked.pdf"));
            // The red line only after a wrong password.
            QLabel* error = nullptr;
            // Searched directly and not with workbenchChild(), because on the first question there
            // is no such line and that helper would wait its full 5 seconds for it.
            for (auto* l : navigator->findChildren<QLabel*>(QStringLiteral("passwordError")))
                if (l->isVisible()) error = l;
            EXPECT_EQ(error != nullptr, k > 0) << k;
            if (error) {
                EXPECT_EQ(error->text(),
                          l10n::translate(QStringLiteral("Wrong password, please re-enter")));
            }
            // An empty entry taps Cancel, any other is typed and confirmed. After a wrong password
            // the loop goes round and finds the next dialog.
            if (c.typed[k].isEmpty()) {
                tapWorkbenchWidget(workbenchChild<QWidget>(navigator.get(), "cancelButton"));
            } else {
                QTest::keyClicks(field->lineEdit(), c.typed[k]);
                tapWorkbenchWidget(workbenchChild<QWidget>(navigator.get(), "confirmButton"));
            }
            // The next question comes once this dialog is gone.
            spinWorkbench([&] { return done || !field->isVisible(); }, 5000);
        }
        spinWorkbench([&] { return done; });
        ASSERT_TRUE(done);
        EXPECT_EQ(page.state().items().size(), c.items);
        // Giving up the password counts as a failed opening here, and the toast appears for a
        // cancel at the first question as well as for one after a wrong password.
        if (!c.items) {
            // A toast of its own, naming the file.
            EXPECT_NE(widgets::AppToast::current(), before.data());
            EXPECT_EQ(toastText(), failed) << c.typed.join(',').toStdString();
        }
        EXPECT_FALSE(page.isBusyShown());
    }

    // A file the engine cannot read is named the same way.
    const QString broken = dir.filePath("broken.pdf");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts like a PDF, so it gets past a look at its first bytes, but it holds no
    // objects that could be read.
    f.write("%PDF-1.7\nnot really a document\n");
    f.close();
    runWorkbenchTask(page.openPdf(broken));
    EXPECT_EQ(toastText(),
              l10n::translateWithArgs(QStringLiteral("Failed to open %s, please try re-importing"),
                                      {QStringLiteral("broken.pdf")}));
}

// Starts opening two files, taps Cancel during the first one and checks that the whole run ends:
// no items, no toast and no busy layer. A normal opening afterwards shows that the page can still
// be used.
TEST_F(PdfPageTest, CancelEndsAnOpeningThatHangsAndTheFilesAfterIt) {
    // The engine never returns from this page tree; only the cancel ends the opening early.
    const QString hanging = dir.filePath("hanging.pdf");
    {
        // The inner scope destroys the file object, which writes out and closes the file before
        // the page opens it by its path.
        QFile f(hanging);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The second object is a page tree whose list of children names that same object, so a
        // walk down the tree comes back to where it began.
        f.write(fx::pdfOf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /K#69ds [2 0 R] /Count 1 >>"}));
    }
    const QString good = samplePdf("sample.pdf");
    ImageWorkbenchPage page(ImageFromType::pdf);
    page.resize(1200, 800);
    page.show();
    ImageState& s = page.state();
    s.close();
    // The history is one shared object like the state. Files selected by an earlier test would
    // otherwise still be in it when the new ones are added.
    PdfHistory::shared().removeSelectedFiles();
    const QPointer<widgets::AppToastContent> before = widgets::AppToast::current();
    bool done = false;
    // Not awaited, since the tap has to come while the first file is being opened.
    auto opening = [](QCoro::Task<void> t, bool& d) -> QCoro::Task<void> {
        co_await std::move(t);
        d = true;
    }(page.addPdfFilesByPaths({hanging, good}), done);
    QWidget* cancel = nullptr;
    // The wait also ends when the opening is done. An opening that finishes without showing the
    // button then fails at the check below right away and does not use up the whole waiting time.
    spinWorkbench([&] {
        auto* c = page.findChild<QWidget*>(QStringLiteral("cancelPdfOpening"));
        if (c && c->isVisible()) cancel = c;
        return done || cancel;
    });
    ASSERT_NE(cancel, nullptr) << "a Cancel on the busy layer while the file opens";
    EXPECT_TRUE(page.isBusyShown());
    tapWorkbenchWidget(cancel);
    spinWorkbench([&] { return done; });
    ASSERT_TRUE(done);
    // A cancel is no failure: no toast; the file after the cancelled one is not opened.
    EXPECT_EQ(widgets::AppToast::current(), before.data());
    EXPECT_EQ(s.items().size(), 0);
    EXPECT_FALSE(page.isBusyShown());
    // Three signs of the end are checked separately: the busy layer, the page's own flag and the
    // button, which exists but is hidden.
    EXPECT_FALSE(page.isPdfOpeningCancellable());
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("cancelPdfOpening"))->isVisible());
    // The next opening gets an engine at once and all its pages.
    runWorkbenchTask(page.openPdf(good));
    EXPECT_EQ(s.items().size(), 3);
    s.close();
}

// A 21-up sheet: 3 columns of 7 labels, each with a frame and bars.
void drawSheet(QPainter& p) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 7; ++r) {
            // The numbers follow from A4. Three labels of 63.5 mm with gaps of 2.5 take 195.5 of
            // 210 mm, which leaves a margin of 7.25 and a step of 66. Seven of 38.1 mm take 266.7
            // of 297, which leaves 15.15. The frame is inset by 3 mm at the sides and 4 mm above
            // and below: 57.5 x 30.1.
            const QRectF cell(7.25 + c * 66.0 + 3, 15.15 + r * 38.1 + 4, 57.5, 30.1);
            p.fillRect(fx::mm(cell.x(), cell.y(), cell.width(), 0.5), Qt::black);
            p.fillRect(fx::mm(cell.x(), cell.bottom() - 0.5, cell.width(), 0.5), Qt::black);
            p.fillRect(fx::mm(cell.x(), cell.y(), 0.5, cell.height()), Qt::black);
            p.fillRect(fx::mm(cell.right() - 0.5, cell.y(), 0.5, cell.height()), Qt::black);
            // Thirty bars, one every 1.5 mm, with widths going 0.4, 0.7 and 1.0 mm in turn. The
            // last one starts 48.5 mm from the frame's left edge and ends at 49.5, so the bars
            // stay inside the frame of 57.5 mm.
            for (int i = 0; i < 30; ++i)
                p.fillRect(
                    fx::mm(cell.x() + 5 + i * 1.5, cell.y() + 3, 0.4 + (i * 7 % 3) * 0.3, 14),
                    Qt::black);
        }
}

// The name of the file gives the sheet type, so the drop cuts the page without asking. Turning the
// type off then has to bring back the whole page, dithered with the settings of now and not with
// those from before the cut.
TEST_F(PdfPageTest, ADropped21UpSheetIsCutAndOffRestoresIt) {
    const QString sheet = dir.filePath("21-up labels 63.5 x 38.1 mm on A4.pdf");
    ASSERT_TRUE(fx::writePdf(sheet, {{QPageSize(QPageSize::A4), drawSheet}}));
    ImageWorkbenchPage page(ImageFromType::pdf);
    runWorkbenchTask(page.dropFiles({sheet}));
    ASSERT_EQ(page.state().items().size(), 21);
    // The ratio expected is that of the drawn frame, 57.5 to 30.1 or about 1.91. The full label
    // would give 63.5 to 38.1, about 1.67, which is outside the tolerance of 0.15: the pieces are
    // trimmed to what is printed on them.
    for (const auto& item : page.state().items()) {
        EXPECT_EQ(item.fnskuType, rj::dithers::FnskuType::fnsku_21_up_labels_63_5_x_38_1_mm_on_A4);
        // A label is about 63.5 x 38.1 mm of a page 210 mm wide.
        EXPECT_NEAR(double(item.image.width) / item.image.height, 57.5 / 30.1, 0.15);
    }
    // A setting changed while cut reaches the page brought back: it is dithered again.
    const bool ai = page.state().isAiCrop();
    // The value before is remembered and the opposite expected, so the check does not depend on
    // the default of the setting.
    page.state().toggleAiCrop();
    spinWorkbench([&] { return !page.state().isLoading(); });
    ASSERT_NE(page.state().isAiCrop(), ai);
    runWorkbenchTask(page.applyFnskuType(std::nullopt));
    ASSERT_EQ(page.state().items().size(), 1);
    EXPECT_FALSE(page.state().items().at(0).fnskuType.has_value());
    EXPECT_FALSE(page.findChild<widgets::AdaptiveSwitch*>("fnskuSwitch")->value());
    // The restored page is dithered anew after the type has been taken away; its result may come
    // later than the end of the task above.
    spinWorkbench([&] { return page.state().items().at(0).currentResult.has_value(); });
    const auto& restored = page.state().items().at(0);
    ASSERT_TRUE(restored.currentResult && restored.lastValidResult);
    EXPECT_EQ(restored.currentResult->settings.isAi, !ai);
    // Both results are checked, as either of them could still hold the picture made before the
    // setting was changed.
    EXPECT_EQ(restored.lastValidResult->settings.isAi, !ai);
}

// The counterpart to a file name that tells the type: here the page stays whole until a type is
// chosen in the dialog. Dismissing it, choosing a type and switching off again are tried in turn
// on the same page.
TEST_F(PdfPageTest, TheSwitchAsksForTheSheetTypeAndOffRestoresThePage) {
    const QString sheet = dir.filePath("sheet.pdf");  // a name that tells nothing
    ASSERT_TRUE(fx::writePdf(sheet, {{QPageSize(QPageSize::A4), drawSheet}}));
    ImageWorkbenchPage page(ImageFromType::pdf);
    runWorkbenchTask(page.openPdf(sheet));
    ASSERT_EQ(page.state().items().size(), 1);
    auto* sw = page.findChild<widgets::AdaptiveSwitch*>("fnskuSwitch");
    ASSERT_NE(sw, nullptr);
    EXPECT_FALSE(sw->value());

    // Dismissed: the switch stays off, the page whole.
    tapWorkbenchWidget(sw);
    EXPECT_EQ(workbenchChild<QLabel>(navigator.get(), "dialogTitle")->text(),
              l10n::translate(QStringLiteral("选择FNSKU类型")));
    const auto& types = rj::dithers::FnskuTypeExt::values();
    for (std::size_t i = 0; i < types.size(); ++i) {
        // The buttons are numbered by the position of the type in the list. The byte array holding
        // the name is a temporary, but it lives until the whole statement has ended and so for the
        // full duration of the search.
        auto* b = workbenchChild<QPushButton>(navigator.get(),
                                              QStringLiteral("fnskuType%1").arg(i).toLatin1());
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->text(), rj::dithers::FnskuTypeExt::displayName(types[i]));
    }
    EXPECT_EQ(workbenchChild<QPushButton>(navigator.get(), "fnskuType11")->text(),
              QStringLiteral("3 1 3 x 4 inches on US Letter"));
    tapWorkbenchWidget(workbenchChild<QWidget>(navigator.get(), "dialogCloseButton"));
    spinWorkbench(
        [&] {
            // The dialog counts as gone when none of the buttons with this name is visible; hidden
            // ones waiting for deletion do not matter. Only then can the next tap open a new
            // dialog without the old one being found.
            const auto buttons = navigator->findChildren<QPushButton*>("fnskuType0");
            return std::none_of(buttons.begin(), buttons.end(),
                                [](QWidget* w) { return w->isVisible(); });
        },
        2000);
    EXPECT_FALSE(sw->value());
    EXPECT_EQ(page.state().items().size(), 1);

    // Chosen: the page is cut and the switch shows on.
    tapWorkbenchWidget(sw);
    workbenchChild<QPushButton>(navigator.get(), "fnskuType0")->click();
    // The number of items alone is not enough to wait for: the pieces are there before they are
    // dithered, and the switch is read after that.
    spinWorkbench([&] { return page.state().items().size() == 21 && !page.state().isLoading(); });
    ASSERT_EQ(page.state().items().size(), 21);
    EXPECT_TRUE(sw->value());

    // Off: the whole page again.
    tapWorkbenchWidget(sw);
    spinWorkbench([&] { return page.state().items().size() == 1; });
    EXPECT_EQ(page.state().items().size(), 1);
    EXPECT_FALSE(sw->value());
}

// Opens several files in one go. A type is set only if the names allow it, and the order of the
// files decides. All of them have the same contents, so any difference comes from the name alone.
TEST_F(PdfPageTest, TheFilesOpenedTogetherMustAgreeOnTheSheet) {
    const auto type = rj::dithers::FnskuType::fnsku_21_up_labels_63_5_x_38_1_mm_on_A4;
    const QString a = dir.filePath("21-up labels 63.5 x 38.1 mm on A4 (a).pdf");
    const QString b = dir.filePath("21-up labels 63.5 x 38.1 mm on A4 (b).pdf");
    const QString plain = dir.filePath("plain.pdf");
    for (const QString& f : {a, b, plain})
        ASSERT_TRUE(fx::writePdf(f, {{QPageSize(QPageSize::A4), drawSheet}}));
    struct Case {
        QStringList files;  // in the order they are opened
        bool cut;
    };
    // With the unnamed file first and the named one second, both are cut: 2 x 21 labels, of which
    // 30 fit. With the order reversed the same two files stay two whole pages.
    const Case cases[] = {{{a, b}, true},       // both name the sheet
                          {{plain, a}, true},   // a first file without a name may lead
                          {{a, plain}, false},  // but none may follow
                          {{plain}, false}};
    for (const auto& c : cases) {
        ImageWorkbenchPage page(ImageFromType::pdf);
        ImageState& s = page.state();
        // State and history are both emptied for each case, so that files of the case before have
        // no say in the type.
        s.close();
        PdfHistory::shared().removeSelectedFiles();
        runWorkbenchTask(page.addPdfFilesByPaths(c.files));
        spinWorkbench([&] { return !s.isLoading(); });
        if (c.cut) {
            // 42 labels, kept to the workbench's 30.
            ASSERT_EQ(s.items().size(), s.config().maxCount);
            for (const auto& item : s.items()) EXPECT_EQ(item.fnskuType, type);
        } else {
            // Each file has one page, so uncut there are as many items as files.
            ASSERT_EQ(s.items().size(), c.files.size());
            for (const auto& item : s.items()) EXPECT_FALSE(item.fnskuType.has_value());
        }
        EXPECT_EQ(page.findChild<widgets::AdaptiveSwitch*>("fnskuSwitch")->value(), c.cut);
        s.close();
    }
}

// Compares the visible groups of the side panel as a whole after each change: empty, cut, whole
// again and closed. A group that fails to come back is noticed as well as one that fails to go.
TEST_F(PdfPageTest, TheSidePanelShowsItsGroupsByItemsAndSheetType) {
    const QString sheet = dir.filePath("21-up labels 63.5 x 38.1 mm on A4.pdf");
    ASSERT_TRUE(fx::writePdf(sheet, {{QPageSize(QPageSize::A4), drawSheet}}));
    ImageWorkbenchPage page(ImageFromType::pdf);
    page.resize(1200, 800);
    page.show();
    auto* selector = page.findChild<QWidget*>("importSelector");
    auto* source = page.findChild<widgets::ElidedLabel*>("importSource");
    auto* fit = page.findChild<QWidget*>("fitTabs");
    auto* print = page.findChild<QWidget*>("printButton");
    auto* crop = page.findChild<QWidget*>("cropItem");
    ASSERT_TRUE(selector && source && fit && print && crop);
    // The tabs for the fit are taken as the sign for the whole parameter group.
    struct Shown {
        bool selector, params, print, crop;
        QString source;
    };
    auto shown = [&] {
        return Shown{selector->isVisible(), fit->isVisible(), print->isVisible(), crop->isVisible(),
                     source->fullText()};
    };
    // Each field is compared on its own and not the struct as a whole, so that a failure tells
    // which group was wrong and at which moment.
    auto expect = [&](const Shown& want, const char* when) {
        const Shown got = shown();
        EXPECT_EQ(got.selector, want.selector) << when;
        EXPECT_EQ(got.params, want.params) << when;
        EXPECT_EQ(got.print, want.print) << when;
        EXPECT_EQ(got.crop, want.crop) << when;
        EXPECT_EQ(got.source, want.source) << when;
    };
    const QString none = l10n::translate(QStringLiteral("请选择PDF文件"));
    // Empty: only where the files come from.
    expect({true, false, false, false, none}, "empty");
    // Cut into labels: no more files from the panel, no crop; the source names the shown
    // page's file.
    runWorkbenchTask(page.dropFiles({sheet}));
    ASSERT_EQ(page.state().items().size(), 21);
    expect({false, true, true, false, QStringLiteral("21-up labels 63.5 x 38.1 mm on A4.pdf")},
           "cut");
    runWorkbenchTask(page.applyFnskuType(std::nullopt));
    expect({true, true, true, true, QStringLiteral("21-up labels 63.5 x 38.1 mm on A4.pdf")},
           "whole");
    page.state().close();
    // Closing works on the state; the panel follows it, so the test waits until the parameters are
    // gone before it compares the rest.
    spinWorkbench([&] { return !fit->isVisible(); }, 2000);
    expect({true, false, false, false, none}, "closed");
}

// Every text of the side panel is whole in the long languages: the source box names the file
// or asks for one without an ellipsis, the program's buttons keep their full titles, and Print
// is the program's green button.
TEST_F(PdfPageTest, TheSidePanelKeepsItsTextsWholeInEveryLanguage) {
    const QString file = samplePdf(QStringLiteral("pages.pdf"));
    for (const char* locale : {"en", "de", "fr", "ru", "es"}) {
        SCOPED_TRACE(locale);
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromLatin1(locale)));
        // The state is emptied before the page is built, because the first check wants the prompt
        // for a file and not the name of a file left from the last language.
        ImageWorkbenchPage::sharedState(ImageFromType::pdf).close();
        ImageWorkbenchPage page(ImageFromType::pdf);
        page.resize(1060, 680);
        page.show();
        QCoreApplication::processEvents();
        auto* side = page.findChild<QWidget*>("workbenchSide");
        auto* source = page.findChild<widgets::ElidedLabel*>("importSource");
        ASSERT_TRUE(side && source);
        EXPECT_EQ(source->fullText(), l10n::translate(QStringLiteral("请选择PDF文件")));
        EXPECT_FALSE(source->isElided());
        runWorkbenchTask(page.dropFiles({file}));
        ASSERT_FALSE(page.state().isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(source->fullText(), QStringLiteral("pages.pdf"));
        // The panel's area in its own coordinates, starting at 0, 0. The buttons are mapped into
        // the same coordinates below, since they may lie in widgets nested inside the panel.
        const QRect panel(QPoint(0, 0), side->size());
        for (const char* name : {"effect0", "effect1", "effect2", "restoreButton", "printButton"}) {
            auto* b = page.findChild<widgets::AppButton*>(name);
            ASSERT_NE(b, nullptr) << name;
            ASSERT_TRUE(b->isVisible()) << name;
            // Wide enough for its title and inside the panel: either check alone would miss the
            // case in which a button keeps its width but sticks out.
            EXPECT_GE(b->width(), b->sizeHint().width()) << name;
            EXPECT_TRUE(panel.contains(QRect(b->mapTo(side, QPoint(0, 0)), b->size()))) << name;
        }
        auto* print = page.findChild<widgets::AppButton*>("printButton");
        EXPECT_EQ(print->baseFill(), widgets::Ui::color(widgets::Ui::kAccent));
        for (auto* box : side->findChildren<QCheckBox*>())
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
        if (const QByteArray dir = qgetenv("QM_SCREENSHOT_DIR"); !dir.isEmpty())
            page.grab().save(QStringLiteral("%1/pdf_workbench_%2.png")
                                 .arg(QString::fromLocal8Bit(dir), QLatin1String(locale)));
        page.state().close();
    }
    l10n::setCurrentLocalizations(std::nullopt);
}

// The white box of a floating menu, in the canvas's coordinates.
QRect whiteBox(QWidget* container, QWidget* canvas) {
    // The container is larger than what one sees, by the width of the shadow on all four sides.
    // With a margin of 10, say, a container of 200 x 100 has its white box at 10, 10 with 180 x
    // 80. Distances measured on the container itself would be off by that margin.
    const int m = widgets::MenuContainer::shadowMargin();
    return QRect(container->mapTo(canvas, QPoint(m, m)), container->size() - QSize(2 * m, 2 * m));
}

// The tool menu floats over the canvas's lower left in the shared menu panels: white-border
// removal with its badge in one, crop and the two rotations in the other; each entry follows
// the state, the rotations by their tint. Close sits in its own panel at the lower right.
TEST_F(PdfPageTest, TheToolMenuFloatsOverTheCanvasAndFollowsTheState) {
    ImageWorkbenchPage page(ImageFromType::pdf);
    page.resize(1200, 800);
    page.show();
    runWorkbenchTask(page.dropFiles({samplePdf(QStringLiteral("pages.pdf"))}));
    ASSERT_FALSE(page.state().isEmpty());
    spinWorkbench([&] { return !page.state().isLoading(); });
    QCoreApplication::processEvents();
    auto* canvas = page.findChild<QLabel*>("canvas");
    auto* menu = page.findChild<QWidget*>("toolMenu");
    auto* ai = page.findChild<widgets::MenuItem*>("aiCropItem");
    auto* crop = page.findChild<widgets::MenuItem*>("cropItem");
    auto* left = page.findChild<widgets::MenuItem*>("rotateLeftItem");
    auto* right = page.findChild<widgets::MenuItem*>("rotateRightItem");
    auto* close = page.findChild<QWidget*>("closeMenu");
    ASSERT_TRUE(canvas && menu && ai && crop && left && right && close);
    // The panels come in the order in which they were added: the first holds the removal of the
    // white border, the second the crop and the rotations.
    const auto panels = menu->findChildren<widgets::MenuContainer*>();
    ASSERT_EQ(panels.size(), 2);
    EXPECT_TRUE(panels[0]->isAncestorOf(ai));
    for (QWidget* w :
         {static_cast<QWidget*>(crop), static_cast<QWidget*>(left), static_cast<QWidget*>(right)})
        EXPECT_TRUE(panels[1]->isAncestorOf(w));
    // 20 from the canvas's left and bottom edges; close 20 from its right and bottom; 12 apart.
    EXPECT_EQ(whiteBox(panels[0], canvas).left(), 20);
    // The last row of a QRect is top plus height minus 1, hence the minus 1 in these sums. In a
    // canvas 600 high a box whose last row is 579 leaves rows 580 to 599 free, and 600 - 1 - 579
    // gives the 20.
    EXPECT_EQ(canvas->height() - 1 - whiteBox(panels[1], canvas).bottom(), 20);
    EXPECT_EQ(whiteBox(panels[1], canvas).top() - whiteBox(panels[0], canvas).bottom() - 1, 12);
    EXPECT_EQ(canvas->width() - 1 -
                  whiteBox(qobject_cast<widgets::MenuContainer*>(close), canvas).right(),
              20);
    EXPECT_EQ(canvas->height() - 1 -
                  whiteBox(qobject_cast<widgets::MenuContainer*>(close), canvas).bottom(),
              20);
    // The zoom control stands left of Close in the same row, in the shared panel as well.
    auto* zoomIn = page.findChild<QWidget*>("zoomIn");
    ASSERT_NE(zoomIn, nullptr);
    // The button lies in an inner widget and that one in the panel, so it takes two steps up. The
    // cast gives null when the nesting is another, and the assertion says so.
    auto* zoomPanel = qobject_cast<widgets::MenuContainer*>(zoomIn->parentWidget()->parentWidget());
    ASSERT_NE(zoomPanel, nullptr);
    const QRect zoomBox = whiteBox(zoomPanel, canvas);
    const QRect closeBox = whiteBox(qobject_cast<widgets::MenuContainer*>(close), canvas);
    EXPECT_LT(zoomBox.right(), closeBox.left());
    EXPECT_EQ(zoomBox.center().y(), closeBox.center().y());
    EXPECT_TRUE(zoomIn->isVisible());
    // The entries stand on the panel's white, not on the canvas's grey.
    const QImage shown = panels[1]->grab().toImage();
    // The grabbed image counts device pixels, while mapTo() counts logical ones. On a screen with
    // a ratio of 2 the point 5, 5 lies at 10, 10 in the image.
    const QPoint inCrop = crop->mapTo(panels[1], QPoint(2, 2)) * shown.devicePixelRatio();
    EXPECT_EQ(shown.pixelColor(inCrop), QColor(Qt::white));
    // Separators under crop and rotate left only.
    EXPECT_NE(crop->divider(), nullptr);
    EXPECT_NE(left->divider(), nullptr);
    EXPECT_EQ(right->divider(), nullptr);
    EXPECT_EQ(ai->divider(), nullptr);
    // The badge overlaps the entry's top right corner, 5 above and 7 beyond it.
    auto* badge = panels[0]->findChild<QLabel*>("aiBadge");
    ASSERT_NE(badge, nullptr);
    const QPoint corner = ai->mapTo(panels[0], QPoint(ai->width(), 0));
    // topRight() is the last column inside the badge, so 1 is added to get the edge itself. The
    // corner of the entry is already an edge, because it is taken at the full width.
    EXPECT_EQ(badge->geometry().topRight() + QPoint(1, 0), corner + QPoint(7, -5));

    // Right to left the canvas mirrors: the tools 20 from its right edge, Close 20 from its
    // left with the zoom control right of it, the badge over the entry's top left corner.
    page.setLayoutDirection(Qt::RightToLeft);
    // The new direction moves the widgets through the layout, which runs with the pending events;
    // positions read before that would still be the old ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->width() - 1 - whiteBox(panels[0], canvas).right(), 20);
    EXPECT_EQ(canvas->height() - 1 - whiteBox(panels[1], canvas).bottom(), 20);
    EXPECT_EQ(whiteBox(close, canvas).left(), 20);
    EXPECT_GT(whiteBox(zoomPanel, canvas).left(), whiteBox(close, canvas).right());
    EXPECT_EQ(whiteBox(zoomPanel, canvas).center().y(), whiteBox(close, canvas).center().y());
    const QPoint mirroredCorner = ai->mapTo(panels[0], QPoint(0, 0));
    // Mirrored, the badge lies 7 beyond the left edge. No correction by 1 is needed on this side,
    // as left() is the edge itself.
    EXPECT_EQ(badge->geometry().topLeft(), mirroredCorner + QPoint(-7, -5));
    page.setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();

    const QColor accent = widgets::Ui::color(widgets::Ui::kAccent);
    const QColor ink = widgets::Ui::color(widgets::Ui::kText);
    // Taps the button inside the entry, then waits for the dithering the change sets off and for
    // the menu to follow the state, so the checks behind a tap see the final look.
    const auto tap = [&](widgets::MenuItem* item) {
        tapWorkbenchWidget(item->button());
        spinWorkbench([&] { return !page.state().isLoading(); });
        QCoreApplication::processEvents();
    };
    // The value at the start is read and not assumed; the checks just ask for the opposite after
    // the tap and for an entry that agrees with the state.
    const bool wasAi = page.state().isAiCrop();
    EXPECT_EQ(ai->selected(), wasAi);
    tap(ai);
    EXPECT_NE(page.state().isAiCrop(), wasAi);
    EXPECT_EQ(ai->selected(), page.state().isAiCrop());
    // The new state is confirmed with a toast.
    const QString said = l10n::translate(page.state().isAiCrop() ? QStringLiteral("Ai去白边")
                                                                 : QStringLiteral("Turn off Ai"));
    EXPECT_EQ(toastText(), said);

    struct Case {
        widgets::MenuItem* tapped;
        std::optional<model::RotateOptions> after;
        bool leftOn, rightOn;
    };
    // A fresh start turns left, the stored default.
    ASSERT_EQ(page.state().rotateOptions(), model::RotateOptions::counterClockwise90);
    EXPECT_TRUE(left->selected());
    EXPECT_EQ(left->iconColor(), accent);
    // Each tap starts from the rotation the one before left. The left one is on at first and its
    // tap clears it, a second tap sets it again, a tap on the right replaces it, and another on
    // the right clears that. Both are never on together.
    const Case cases[] = {
        {left, std::nullopt, false, false},  // the one in force: cleared
        {left, model::RotateOptions::counterClockwise90, true, false},
        {right, model::RotateOptions::clockwise90, false, true},  // one rotation at a time
        {right, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        tap(c.tapped);
        EXPECT_EQ(page.state().rotateOptions(), c.after);
        EXPECT_EQ(left->selected(), c.leftOn);
        EXPECT_EQ(right->selected(), c.rightOn);
        EXPECT_EQ(left->iconColor(), c.leftOn ? accent : ink);
        EXPECT_EQ(right->iconColor(), c.rightOn ? accent : ink);
    }
    page.state().close();
}

// The picture workbench's tool menu is one panel holding crop alone, without a separator.
TEST_F(WorkbenchPageTest, ThePictureToolMenuHoldsTheCropAlone) {
    ImageWorkbenchPage page(ImageFromType::picture);
    page.resize(1200, 800);
    page.show();
    runWorkbenchTask(page.dropFiles({picture("a.png", {40, 20})}));
    QCoreApplication::processEvents();
    auto* menu = page.findChild<QWidget*>("toolMenu");
    ASSERT_NE(menu, nullptr);
    // Counts the panels and the entries below the menu, so an entry added for the PDF page alone
    // would be noticed when it turns up here too.
    EXPECT_EQ(menu->findChildren<widgets::MenuContainer*>().size(), 1);
    const auto items = menu->findChildren<widgets::MenuItem*>();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("cropItem"));
    EXPECT_TRUE(items[0]->isVisible());
    EXPECT_EQ(items[0]->divider(), nullptr);
    EXPECT_EQ(page.findChild<widgets::MenuItem*>("rotateLeftItem"), nullptr);
    page.state().close();
}

// Undoing the cut goes by the labels still present and not by what was once opened. The test
// removes labels and adds a page between cutting and undoing, and compares which files come back.
TEST_F(PdfPageTest, UndoingASplitFollowsPagesAddedAndLabelsDeleted) {
    const auto type = rj::dithers::FnskuType::fnsku_21_up_labels_63_5_x_38_1_mm_on_A4;
    const QString sheet = dir.filePath("21-up labels 63.5 x 38.1 mm on A4.pdf");
    const QString more = dir.filePath("more.pdf");  // a sheet whose name tells nothing
    for (const QString& f : {sheet, more})
        ASSERT_TRUE(fx::writePdf(f, {{QPageSize(QPageSize::A4), drawSheet}}));
    ImageWorkbenchPage page(ImageFromType::pdf);
    ImageState& s = page.state();
    // Marks the chosen items first and removes them in one go. The loop only toggles selections,
    // so the positions handed to the condition do not shift while it runs.
    auto removeWhere = [&](const std::function<bool(int)>& pick) {
        for (int i = 0; i < s.items().size(); ++i)
            if (pick(i)) s.toggleImageSelection(s.itemAt(i));
        s.removeSelectedItems();
    };
    auto sources = [&] {
        QStringList files;
        for (const auto& item : s.items()) files << QFileInfo(item.sourceFile).fileName();
        return files;
    };

    runWorkbenchTask(page.dropFiles({sheet}));
    ASSERT_EQ(s.items().size(), 21);
    // The id shows whether the very same item is still there; a label cut a second time from its
    // page would look alike but need not be the same item.
    const QString kept = s.items().at(0).id;
    removeWhere([](int i) { return i > 0; });
    ASSERT_EQ(s.items().size(), 1);

    // A page opened while the type is set is cut; the label already cut stays as it was.
    runWorkbenchTask(page.openPdf(more));
    // The label left over plus the 21 of the new page. The name of the new file gives no type, so
    // it is cut because of the type already set.
    ASSERT_EQ(s.items().size(), 22);
    EXPECT_EQ(s.items().at(0).id, kept);
    for (const auto& item : s.items()) EXPECT_EQ(item.fnskuType, type);

    // Off: one whole page per file that still has a label, in their order.
    runWorkbenchTask(page.applyFnskuType(std::nullopt));
    ASSERT_EQ(sources(), (QStringList{"21-up labels 63.5 x 38.1 mm on A4.pdf", "more.pdf"}));
    for (const auto& item : s.items()) {
        EXPECT_FALSE(item.fnskuType.has_value());
        // The proportion of A4, 210 to 297 or about 0.707. A label is wider than high, so a piece
        // that was left cut could not pass.
        EXPECT_NEAR(double(item.image.width) / item.image.height, 210.0 / 297, 0.01);
    }

    // On again: both pages cut (42 labels, kept to the workbench's 30). Deleting every label
    // of the first page leaves only the second for the undo.
    runWorkbenchTask(page.applyFnskuType(type));
    ASSERT_EQ(s.items().size(), s.config().maxCount);
    removeWhere([&](int i) { return s.itemAt(i).sourceFile == sheet; });
    // The 30 kept labels are the 21 of the first page and the first 9 of the second, so without
    // the first page 9 are left.
    ASSERT_EQ(s.items().size(), 9);
    runWorkbenchTask(page.applyFnskuType(std::nullopt));
    EXPECT_EQ(sources(), QStringList{"more.pdf"});
}

// Fills the workbench to 28 of its 30 places and drops five files, for both kinds of page and both
// answers. Confirming takes the first two, cancelling takes none.
TEST_F(PdfPageTest, MoreFilesThanPlacesAskFirst) {
    struct Case {
        ImageFromType type;
        bool confirm;
        int items;  // after the drop of five files onto 28 items
    };
    const Case cases[] = {{ImageFromType::picture, true, 30},
                          {ImageFromType::picture, false, 28},
                          {ImageFromType::pdf, true, 30},
                          {ImageFromType::pdf, false, 28}};
    QStringList pictures, pdfs;
    for (int i = 0; i < 5; ++i) {
        // The widths differ, 20 for the first picture, 21 for the second and so on, so the picture
        // items can be told apart afterwards by their size.
        pictures << picture(QStringLiteral("p%1.png").arg(i), {20 + i, 20});
        const QString pdf = dir.filePath(QStringLiteral("f%1.pdf").arg(i));
        ASSERT_TRUE(fx::writePdf(
            pdf, {{QPageSize(QSizeF(40 + i, 30), QPageSize::Millimeter), [](QPainter&) {}}}));
        pdfs << pdf;
    }
    for (const auto& c : cases) {
        const bool isPdf = c.type == ImageFromType::pdf;
        ImageWorkbenchPage page(c.type);
        ImageState& s = page.state();
        s.close();
        // The 28 fillers are made in memory and given to the state directly. That needs no files
        // and keeps the question about too many files out of the preparation.
        std::vector<RjFileImage> filler;
        for (int i = 0; i < 28; ++i) {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(Qt::gray);
            QByteArray bytes;
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            filler.push_back({bytes, 8, 8, rj::models::RjFileImageType::png});
        }
        runWorkbenchTask(s.addImages(filler));
        // hasCount() gives the places still free: 30 less 28.
        ASSERT_EQ(s.hasCount(), 2);

        bool done = false;
        // The drop waits for the answer to the question, so it runs beside the test until a button
        // has been tapped.
        auto dropping = [](QCoro::Task<void> t, bool& d) -> QCoro::Task<void> {
            co_await std::move(t);
            d = true;
        }(page.dropFiles(isPdf ? pdfs : pictures), done);
        // The question names the workbench's limit for pictures, the free places for PDF.
        QWidget* button = nullptr;
        QLabel* message = nullptr;
        spinWorkbench([&] {
            for (auto* w : navigator->findChildren<QWidget*>(
                     QString::fromLatin1(c.confirm ? "confirmButton" : "cancelButton")))
                if (w->isVisible()) button = w;
            return button != nullptr;
        });
        ASSERT_NE(button, nullptr);
        for (auto* l : navigator->findChildren<QLabel*>(QStringLiteral("dialogMessage")))
            if (l->isVisible()) message = l;
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(
            message->text(),
            isPdf ? l10n::translateWithArgs(QStringLiteral("You can also import up to %s PDF "
                                                           "files, and any excess will not "
                                                           "be added!"),
                                            {2})
                  : l10n::translateWithArgs(
                        QStringLiteral("每次最多可导入%s张图片，超出部分将不会被添加哦？"), {30}));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2),
                          button->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2),
                            button->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(button, &press);
        QCoreApplication::sendEvent(button, &release);
        // The task's end is not enough to go by, because the items added may still be dithered
        // after it.
        spinWorkbench([&] { return done && !s.isLoading(); });
        ASSERT_TRUE(done);
        ASSERT_EQ(s.items().size(), c.items) << int(c.type) << c.confirm;
        // Five were dropped and two places were free, so the last two items must be the first two
        // files of the drop. Pictures are recognised by their width, PDF pages by the path of
        // their file.
        if (c.items == 30) {
            // The first files of the drop, in their order.
            if (isPdf) {
                EXPECT_EQ(s.items().at(28).sourceFile, QFileInfo(pdfs.at(0)).absoluteFilePath());
                EXPECT_EQ(s.items().at(29).sourceFile, QFileInfo(pdfs.at(1)).absoluteFilePath());
            } else {
                EXPECT_EQ(s.items().at(28).image.width, 20);
                EXPECT_EQ(s.items().at(29).image.width, 21);
            }
        }
        s.close();
    }
}

TEST_F(PdfPageTest, ABlankPageKeepsTheItemsAndWarns) {
    const QString blank = dir.filePath("blank.pdf");
    ASSERT_TRUE(fx::writePdf(blank, {{QPageSize(QPageSize::A4), [](QPainter&) {}}}));
    ImageWorkbenchPage page(ImageFromType::pdf);
    runWorkbenchTask(page.openPdf(blank));
    ASSERT_EQ(page.state().items().size(), 1);
    // A page on which no label is found must not lose its item. The unchanged id shows that it was
    // left alone, not taken out and put in again.
    const QString id = page.state().items().at(0).id;
    runWorkbenchTask(
        page.applyFnskuType(rj::dithers::FnskuType::fnsku_21_up_labels_63_5_x_38_1_mm_on_A4));
    ASSERT_EQ(page.state().items().size(), 1);
    EXPECT_EQ(page.state().items().at(0).id, id);
    // The type was not accepted, so the switch must not claim that the page is cut.
    EXPECT_FALSE(page.findChild<widgets::AdaptiveSwitch*>("fnskuSwitch")->value());
    EXPECT_EQ(toastText(), l10n::translate(QStringLiteral("No label of this sheet was found on the "
                                                          "pages.")));
}

TEST_F(WorkbenchPageTest, TheLayoutTabsShowAndSetTheFit) {
    // Each choice with its selected and idle picture, both among the program's pictures.
    const auto tabs = imageBoxFitTabs();
    const ImageBoxFit order[] = {ImageBoxFit::fill, ImageBoxFit::containCenter,
                                 ImageBoxFit::containTopLeft};
    ASSERT_EQ(tabs.size(), 3u);
    // The position of a tab and its value are checked together, since the clicks below go by
    // position and the state is compared by value. The two icons must differ as pictures, not just
    // in their paths.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(ImageBoxFit(tabs[i].value.toInt()), order[i]);
        EXPECT_FALSE(tabs[i].selectedIcon.pixmap().isNull())
            << tabs[i].selectedIcon.path.toStdString();
        EXPECT_FALSE(tabs[i].icon.pixmap().isNull()) << tabs[i].icon.path.toStdString();
        EXPECT_NE(tabs[i].selectedIcon.pixmap().toImage(), tabs[i].icon.pixmap().toImage());
    }
    EXPECT_EQ(tabs[2].selectedIcon.path, QStringLiteral("assets/pdf_picture/fit_top_left_s.png"));

    ImageWorkbenchPage page(ImageFromType::picture);
    page.resize(1200, 800);
    page.show();
    runWorkbenchTask(page.dropFiles({picture("a.png", {40, 20})}));
    auto* selector = page.findChild<widgets::FormTabsSelector*>("fitTabs");
    ASSERT_NE(selector, nullptr);
    // In this order each click goes to another tab than the one before, so no check can pass
    // merely because the wanted fit was already set by the previous round.
    for (int i : {2, 0, 1}) {
        // The tabs are areas inside one widget and not widgets of their own. The click therefore
        // goes to the selector, at the middle of the tab's rectangle.
        const QPointF at = selector->tabRect(i).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, selector->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, selector->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(selector, &press);
        QCoreApplication::sendEvent(selector, &release);
        EXPECT_EQ(page.state().imageBoxFit(), order[i]) << i;
        EXPECT_EQ(selector->selectedIndex(), i);
    }
    // A fit set elsewhere shows on the tabs.
    page.state().setImageBoxFit(ImageBoxFit::containTopLeft);
    spinWorkbench([&] { return selector->selectedIndex() == 2; }, 2000);
    EXPECT_EQ(selector->selectedIndex(), 2);
}

// Each layout tab names its own choice in the tip under the pointer, in the user's language.
TEST_F(WorkbenchPageTest, EachLayoutTabHasItsOwnTranslatedTip) {
    const char* english[] = {"Fill", "Center", "Top Left"};
    for (const char* locale : {"en", "de", "zh", "ar"}) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromLatin1(locale)));
        ImageWorkbenchPage page(ImageFromType::pdf);
        page.resize(1200, 800);
        page.show();
        runWorkbenchTask(page.dropFiles({picture("a.png", {40, 20})}));
        auto* selector = page.findChild<widgets::FormTabsSelector*>("fitTabs");
        ASSERT_NE(selector, nullptr) << locale;
        QStringList tips;
        for (int i = 0; i < selector->tabCount(); ++i) {
            const QPoint at = selector->tabRect(i).center();
            // The event that Qt sends after the pointer has rested is sent here directly, at the
            // middle of the tab. This saves the waiting time, and the tip can be read right away.
            QHelpEvent help(QEvent::ToolTip, at, selector->mapToGlobal(at));
            QCoreApplication::sendEvent(selector, &help);
            tips << QToolTip::text();
            EXPECT_EQ(tips.last(), l10n::translate(QString::fromLatin1(english[i])))
                << locale << " " << i;
            // Comparing with translate() alone would also succeed if that gave the English text
            // back, so in the other languages the tip must differ from it.
            if (QString::fromLatin1(locale) != QStringLiteral("en")) {
                EXPECT_NE(tips.last(), QString::fromLatin1(english[i])) << locale << " " << i;
            }
        }
        QToolTip::hideText();
        EXPECT_EQ(tips.size(), 3) << locale;
        // A set keeps equal texts once, so a size of 3 means that no two tabs share a tip.
        EXPECT_EQ(QSet<QString>(tips.begin(), tips.end()).size(), 3) << locale;
    }
    l10n::setCurrentLocalizations(std::nullopt);
}

// Checks the measures that go to the printer: first through the page for the default fit, then for
// the three fits directly with a picture four times as wide as high.
TEST_F(WorkbenchPageTest, PrintItemsCarryTheLabelAndThePlacement) {
    ImageWorkbenchPage page(ImageFromType::picture);
    page.state().applyPaperSize(QSizeF(60, 40));
    runWorkbenchTask(page.dropFiles({picture("a.png", {100, 100}), picture("b.png", {200, 50})}));
    const QVariantList items = page.printItems();
    ASSERT_EQ(items.size(), 2);
    // The list holds variants with a pointer to the base type. The cast gives null for another
    // kind of item, and the assertion stops before it is used.
    auto first = std::dynamic_pointer_cast<print::IpImageItem>(
        items.at(0).value<std::shared_ptr<print::IpBaseItem>>());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->geometry().width, 60);
    EXPECT_EQ(first->dpi(), 8);
    // A square picture centred on a 60 x 40 label: 40 x 40 mm, 10 mm in.
    EXPECT_EQ(first->printParams().printSizeOnPaperInMM, QSizeF(40, 40));
    EXPECT_EQ(first->printParams().printOffsetOnPaperInMM, QPointF(10, 0));
    // A picture of 200 x 50 on a 60 x 40 label: the smaller of 60/200 and 40/50 is 0.3, so it
    // becomes 60 x 15. Top left puts it at 0, 0, and centred the 25 mm left over are halved, which
    // gives 12.5 above. Fill ignores the proportions and takes the whole label.
    const struct {
        ImageBoxFit fit;
        QSizeF size;
        QPointF offset;
    } fits[] = {{ImageBoxFit::fill, {60, 40}, {0, 0}},
                {ImageBoxFit::containTopLeft, {60, 15}, {0, 0}},
                {ImageBoxFit::containCenter, {60, 15}, {0, 12.5}}};
    for (const auto& f : fits) {
        const auto p = print::IpImageItem::placement(QSizeF(200, 50), QSizeF(60, 40), f.fit);
        EXPECT_EQ(p.printSizeOnPaperInMM, f.size);
        EXPECT_EQ(p.printOffsetOnPaperInMM, f.offset);
    }
}

// The zoom buttons step by 0.2 within 20 % and 180 %, and reset gives 100 %, even after steps
// that do not add up exactly in binary.
TEST_F(WorkbenchPageTest, ZoomStepsByAFifthAndResets) {
    ImageWorkbenchPage page(ImageFromType::picture);
    runWorkbenchTask(page.dropFiles({picture("a.png", {40, 20})}));
    auto* in = page.findChild<QWidget*>("zoomIn");
    auto* out = page.findChild<QWidget*>("zoomOut");
    auto* reset = page.findChild<QWidget*>("zoomReset");
    ASSERT_TRUE(in && out && reset);
    // The steps follow on from each other. From 100 one step gives 120, two more 160 and one more
    // 180, where three further clicks change nothing. After the reset three steps down give 40 and
    // one more 20, the lower end.
    const struct {
        QWidget* button;
        int times;
        const char* shown;
    } steps[] = {{in, 1, "120%"},    {in, 2, "160%"},   {in, 1, "180%"}, {in, 3, "180%"},
                 {reset, 1, "100%"}, {out, 3, "40%"},   {out, 1, "20%"}, {out, 2, "20%"},
                 {in, 1, "40%"},     {reset, 1, "100%"}};
    for (const auto& st : steps) {
        for (int i = 0; i < st.times; ++i) QTest::mouseClick(st.button, Qt::LeftButton);
        EXPECT_EQ(page.zoomText(), QString::fromLatin1(st.shown)) << st.shown;
    }
    // The text is rounded and would hide a small remainder, so the scale itself is compared as
    // well: the reset sets it to 1 and does not step back to it.
    EXPECT_DOUBLE_EQ(page.state().showScale(), 1.0);
}

// The effect's parameters as sliders, each titled "Threshold": none for the original picture;
// a drag changes nothing until it is released.
TEST_F(WorkbenchPageTest, ThresholdSlidersFollowTheEffectAndApplyOnRelease) {
    ImageWorkbenchPage page(ImageFromType::picture);
    page.resize(1200, 800);
    page.show();
    // Counts the dithering runs, by which the test sees whether a drag has set one off. The
    // counter is shared with the lambda, because the state keeps the ditherer after the test.
    auto dithers = std::make_shared<int>(0);
    page.state().setDitherer(
        [dithers](RjFileImage image, DitherSettings s) -> QCoro::Task<ImageDitherResult> {
            ++*dithers;
            co_return ImageDitherResult{s, image, {}, image};
        });
    runWorkbenchTask(page.dropFiles({picture("a.png", {40, 20})}));
    auto rows = [&] {
        QList<widgets::FormItemContainer*> shown;
        // Rows of another effect may still exist but be hidden, so only those visible within the
        // page count.
        for (auto* r : page.findChildren<widgets::FormItemContainer*>("thresholdRow"))
            if (r->isVisibleTo(&page)) shown << r;
        return shown;
    };
    // Clicks the button of an effect, then waits for the dithering and for the rows to be rebuilt.
    // Rows and sliders fetched before such a call should not be used after it.
    auto effect = [&](int id) {
        auto* b = page.findChild<widgets::AppButton*>(QStringLiteral("effect%1").arg(id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->config().text, l10n::translate(QString::fromUtf8(id == 0   ? "Original Image"
                                                                      : id == 1 ? "B/W"
                                                                                : "Dither Image")));
        QTest::mouseClick(b, Qt::LeftButton);
        spinWorkbench([&] { return !page.state().isLoading(); }, 5000);
        QCoreApplication::processEvents();
    };
    effect(0);
    EXPECT_EQ(page.state().ditherAlg().key(),
              QLatin1String(rj::dithers::AdaptiveIntegralDither::kKey));
    EXPECT_TRUE(rows().isEmpty());

    effect(1);
    ASSERT_EQ(page.state().ditherAlg().key(), QLatin1String(rj::dithers::StandardDither::kKey));
    // A copy of the parameters before the drag. Later checks compare with it to see that the value
    // first stays and then changes.
    const auto params = page.state().ditherAlg().getAlgParams();
    ASSERT_EQ(rows().size(), int(params.size()));
    for (auto* r : rows()) EXPECT_EQ(r->titleLabel()->text(), l10n::translate("Threshold"));
    auto* slider = rows().front()->findChild<panels::FilterParamsSlider*>();
    ASSERT_TRUE(slider);
    EXPECT_DOUBLE_EQ(slider->value(), params.front().currentValue);

    // Dragged: nothing applied yet; released: the new value, and every item dithered again.
    const int before = *dithers;
    QSlider* bar = slider->slider();
    // Reproduces a drag in its parts: pressed, moved to a quarter of the range, released. A
    // position set without the press would count as a finished change and could not show that the
    // value waits for the release.
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->minimum() + (bar->maximum() - bar->minimum()) / 4);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(page.state().ditherAlg().getAlgParams().front().currentValue,
                     params.front().currentValue);
    EXPECT_EQ(*dithers, before);
    bar->setSliderDown(false);
    spinWorkbench([&] { return *dithers > before && !page.state().isLoading(); }, 5000);
    const double applied = page.state().ditherAlg().getAlgParams().front().currentValue;
    EXPECT_NE(applied, params.front().currentValue);
    EXPECT_DOUBLE_EQ(applied, slider->value());
    EXPECT_GT(*dithers, before);
    // The item's settings carry the new value.
    EXPECT_DOUBLE_EQ(
        page.state().items().front().settings.ditherAlg->getAlgParams().front().currentValue,
        applied);

    // The dither effect has sliders of its own, all titled alike.
    effect(2);
    const auto dither = page.state().ditherAlg().getAlgParams();
    EXPECT_EQ(rows().size(), int(dither.size()));
    for (auto* r : rows()) EXPECT_EQ(r->titleLabel()->text(), l10n::translate("Threshold"));
    // Back on B/W, its value is the one set before.
    effect(1);
    ASSERT_FALSE(rows().isEmpty());
    EXPECT_DOUBLE_EQ(rows().front()->findChild<panels::FilterParamsSlider*>()->value(), applied);
}

// Presses the visible dialog button of that name over the navigator.
bool pressDialogButton(QWidget* navigator, const char* name) {
    // Waits for the button to become visible and taps it. False means that no such button appeared
    // in time. Assert on the result, or a test goes on without having answered the dialog.
    QWidget* button = nullptr;
    spinWorkbench([&] {
        for (auto* w : navigator->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible()) button = w;
        return button != nullptr;
    });
    if (!button) return false;
    tapWorkbenchWidget(button);
    return true;
}

QLabel* dialogMessage(QWidget* navigator, const QString& text) {
    // Looks once and does not wait, so callers can poll it in both directions: until a question
    // appears and until it has gone. The question is known by its text, as the name of the label
    // is the same in all dialogs.
    for (auto* l : navigator->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == text) return l;
    return nullptr;
}

// Select all, the page counter, and Delete and Close that ask before anything goes.
// Each thumbnail is its item drawn as on the canvas: the label's paper of its size and shape,
// framed so that white edges stay visible, with the picture at its place for the fit; it
// follows a change of size, shape or fit.
TEST_F(WorkbenchPageTest, ThumbnailsShowEachItemOnItsLabel) {
    ImageWorkbenchPage page(ImageFromType::picture);
    page.resize(1200, 800);
    page.show();
    // Shape and fit belong to the shared state, so both are set here and not taken as given from
    // an earlier test.
    page.state().applyOnlyPaperShaperType(model::CanvasShape::rectangle);
    page.state().setImageBoxFit(ImageBoxFit::containCenter);
    runWorkbenchTask(
        page.dropFiles({picture("wide.png", {40, 20}), picture("tall.png", {20, 60})}));
    auto* thumbs = page.findChild<QListWidget*>("thumbnails");
    ASSERT_NE(thumbs, nullptr);
    ASSERT_EQ(thumbs->count(), 2);
    // Takes the icon in the size in which it was drawn. Another size would scale the picture, and
    // the pixel positions checked below would no longer fit.
    auto thumbnail = [&](int i) {
        const QIcon icon = thumbs->item(i)->icon();
        EXPECT_FALSE(icon.availableSizes().isEmpty());
        return icon.pixmap(icon.availableSizes().first()).toImage();
    };
    const QColor frame(0xC8, 0xC8, 0xC8);
    // The picture's grey is 128 and the frame's 200, so the frame is neither dark, which is below
    // 200, nor white, which is above 250. A probe that hits the frame by mistake fails in both
    // checks.
    auto isDark = [](QColor c) { return c.alpha() == 255 && qGray(c.rgb()) < 200; };
    auto isWhite = [](QColor c) { return c.alpha() == 255 && qGray(c.rgb()) > 250; };
    struct Case {
        const char* what;
        std::function<void()> change;
        QSize size;                   // the thumbnail: the label fitted into 94 x 94
        std::vector<QPoint> dark;     // on the picture
        std::vector<QPoint> white;    // on the paper beside it
        std::vector<QPoint> outside;  // off a round label
    };
    // 60 x 40 mm fitted into 94 x 94 gives 94 x 63, about 1.57 pixels per millimetre. The wide
    // picture then runs from row 8 to row 55, so row 31 is on it and rows 3 and 59 are on the
    // paper. On the round label, which is square in outline, it takes the upper half: row 40 is
    // dark, row 80 white.
    const Case cases[] = {
        // 60 x 40 mm: the wide picture 60 x 30 mm, 5 mm down; the tall one 13.3 x 40, centred.
        {"wide label",
         [&] { page.state().applyPaperSize(QSizeF(60, 40)); },
         {94, 63},
         {{47, 31}, {3, 31}},
         {{47, 3}, {47, 59}},
         {}},
        {"fill",
         [&] { page.state().setImageBoxFit(ImageBoxFit::fill); },
         {94, 63},
         {{47, 3}, {47, 31}, {3, 31}},
         {},
         {}},
        {"round",
         [&] {
             page.state().setImageBoxFit(ImageBoxFit::containTopLeft);
             page.state().applyOnlyPaperShaperType(model::CanvasShape::circle);
         },
         {94, 94},
         {{30, 40}},
         {{47, 80}},
         {{1, 1}, {92, 92}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // A change may dither the items again; the icon is read once that has ended and the list
        // has been redrawn.
        spinWorkbench([&] { return !page.state().isLoading(); }, 5000);
        QCoreApplication::processEvents();
        const QImage img = thumbnail(0);
        EXPECT_EQ(img.size(), c.size);
        for (const QPoint& at : c.dark)
            EXPECT_TRUE(isDark(img.pixelColor(at))) << at.x() << "," << at.y();
        for (const QPoint& at : c.white)
            EXPECT_TRUE(isWhite(img.pixelColor(at))) << at.x() << "," << at.y();
        for (const QPoint& at : c.outside)
            EXPECT_EQ(img.pixelColor(at).alpha(), 0) << at.x() << "," << at.y();
        // The frame of a round label does not run through the corners, where the thumbnail is
        // transparent. The four points on the edge are therefore checked for rectangles only.
        if (c.outside.empty()) {
            for (const QPoint& at : {QPoint(0, 0), QPoint(img.width() - 1, img.height() - 1),
                                     QPoint(img.width() / 2, 0), QPoint(0, img.height() / 2)})
                EXPECT_EQ(img.pixelColor(at), frame) << at.x() << "," << at.y();
        }
    }
    // The tall picture on the round label, top left: on its left, not its right.
    const QImage tall = thumbnail(1);
    // The tall picture is a third as wide as high, so on a thumbnail of 94 pixels it covers about
    // the first 31 columns. Column 20 is on it, column 70 on the paper. Row 47 is the widest of
    // the circle, so both points lie inside it.
    EXPECT_TRUE(isDark(tall.pixelColor(20, 47)));
    EXPECT_TRUE(isWhite(tall.pixelColor(70, 47)));
    page.state().applyOnlyPaperShaperType(model::CanvasShape::rectangle);
}

TEST_F(WorkbenchPageTest, SelectAllCounterAndDeleteAndCloseAskFirst) {
    ImageWorkbenchPage page(ImageFromType::picture);
    page.resize(1200, 800);
    page.show();
    runWorkbenchTask(page.dropFiles(
        {picture("a.png", {40, 20}), picture("b.png", {30, 20}), picture("c.png", {20, 20})}));
    ASSERT_EQ(page.state().items().size(), 3);
    auto* counter = page.findChild<QLabel*>("pageCounter");
    auto* selectAll = page.findChild<QToolButton*>("selectAll");
    auto* del = page.findChild<QPushButton*>("deleteSelected");
    ASSERT_TRUE(counter && selectAll && del);
    // Builds the expected text from a page number that counts from 1, while the index in the state
    // counts from 0: index 2 of three items is page 3 of 3.
    auto counted = [](int i, int n) {
        return l10n::translateWithArgs(QStringLiteral("Current %s/%s Page"), {i, n});
    };
    EXPECT_EQ(counter->text(), counted(1, 3));
    page.state().setCurrentIndex(2);
    EXPECT_EQ(counter->text(), counted(3, 3));
    EXPECT_EQ(selectAll->text(), l10n::translate("Select All"));
    EXPECT_FALSE(del->isVisible());
    // The icon before anything is selected, kept for comparison: the state of the button is told
    // by its picture and not by its text.
    const QImage idle = selectAll->icon().pixmap(16).toImage();

    selectAll->click();
    EXPECT_TRUE(page.state().isAllSelected());
    EXPECT_NE(selectAll->icon().pixmap(16).toImage(), idle);
    EXPECT_TRUE(del->isVisible());
    selectAll->click();
    EXPECT_EQ(page.state().selectedCount(), 0);
    EXPECT_FALSE(del->isVisible());

    // Delete asks; Cancel keeps the items.
    page.state().toggleImageSelection(page.state().items().at(2));
    const QString deleteQuestion = l10n::translate(QStringLiteral("确定要删除当前选中的内容吗？"));
    del->click();
    ASSERT_TRUE(pressDialogButton(navigator.get(), "cancelButton"));
    // The first question has to be gone before Delete is clicked again. Otherwise the search for
    // the second one would find the old dialog.
    spinWorkbench([&] { return dialogMessage(navigator.get(), deleteQuestion) == nullptr; }, 3000);
    EXPECT_EQ(page.state().items().size(), 3);
    EXPECT_EQ(page.state().selectedCount(), 1);
    del->click();
    spinWorkbench([&] { return dialogMessage(navigator.get(), deleteQuestion) != nullptr; }, 3000);
    EXPECT_NE(dialogMessage(navigator.get(), deleteQuestion), nullptr);
    ASSERT_TRUE(pressDialogButton(navigator.get(), "deleteButton"));
    spinWorkbench([&] { return page.state().items().size() == 2; }, 3000);
    ASSERT_EQ(page.state().items().size(), 2);
    // The current item was the one deleted, the last of the list: the first is current.
    EXPECT_EQ(page.state().currentIndex(), 0);
    EXPECT_EQ(counter->text(), counted(1, 2));

    // Close asks; Cancel keeps everything, Confirm empties the workbench but keeps the paper.
    page.state().applyPaperSize(QSizeF(62, 29));
    auto* close = page.findChild<QWidget*>("closeWorkbench");
    ASSERT_TRUE(close);
    // The click merely opens the question. The items are untouched until Confirm, which the first
    // round shows by cancelling.
    QTest::mouseClick(close, Qt::LeftButton);
    spinWorkbench([&] {
        return dialogMessage(navigator.get(),
                             l10n::translate(QStringLiteral("确定要关闭当前页面吗？"))) != nullptr;
    });
    ASSERT_TRUE(pressDialogButton(navigator.get(), "cancelButton"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page.state().items().size(), 2);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(pressDialogButton(navigator.get(), "confirmButton"));
    spinWorkbench([&] { return page.state().isEmpty(); }, 3000);
    EXPECT_TRUE(page.state().isEmpty());
    EXPECT_EQ(page.state().paperSize(), QSizeF(62, 29));
}

// "Print" records the label size among the user's sizes of this kind of page: the known
// record again (used now), or a new record of the present size; then the list is read again.
TEST_F(WorkbenchPageTest, PrintingRecordsTheLabelSize) {
    sizes = {size(40, 30), size(50, 50, model::CanvasShape::circle)};
    // The id marks the stored record. If it is still there in what is recorded, the known record
    // was used again and not a new one made for the same size.
    sizes[0].localId = QStringLiteral("known");
    std::vector<core::CanvasInfoData> recorded;
    auto realRecorder = ImageWorkbenchPage::canvasSizeRecorder();
    ImageWorkbenchPage::canvasSizeRecorder() =
        [&](core::CanvasInfoData d) -> QCoro::Task<std::optional<core::CanvasInfoData>> {
        recorded.push_back(d);
        co_return d;
    };
    // Puts the real recorder back when the scope is left, also when an assertion ends the test
    // early. It is declared after the list the lambda refers to and is thus destroyed before it,
    // so the static hook never holds a reference to a list that is gone.
    struct Restore {
        ImageWorkbenchPage::CanvasSizeRecorder r;
        ~Restore() { ImageWorkbenchPage::canvasSizeRecorder() = r; }
    } restore{realRecorder};
    for (const ImageFromType type : {ImageFromType::picture, ImageFromType::pdf}) {
        // Both logs are emptied, so the counts below apply to one kind of page.
        recorded.clear();
        sizeKinds.clear();
        ImageWorkbenchPage page(type);
        page.show();
        spinWorkbench([&] { return page.canvasSizes().size() == 2; });
        ASSERT_EQ(page.state().paperSize(), QSizeF(40, 30));
        const auto kind = type == ImageFromType::pdf ? core::CanvasInfoEnterType::pdf
                                                     : core::CanvasInfoEnterType::pic;
        runWorkbenchTask(page.recordLabelSize());
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].localId, QStringLiteral("known"));
        EXPECT_EQ(recorded[0].type, kind);
        EXPECT_EQ(sizeKinds.size(), 2);  // read at the start and after the record

        // A size not recorded yet: a new record named by the date, of the paper's size and shape.
        model::CanvasGeometry round = model::CanvasGeometry::rectangle(QSizeF(62, 62));
        round.shapeType = model::CanvasShape::circle;
        page.state().applyCanvasGeometry(round);
        runWorkbenchTask(page.recordLabelSize());
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_TRUE(recorded[1].localId.isEmpty() || recorded[1].localId != "known");
        EXPECT_EQ(recorded[1].width, 62);
        EXPECT_EQ(recorded[1].height, 62);
        EXPECT_EQ(recorded[1].shapeType, model::CanvasShape::circle);
        EXPECT_EQ(recorded[1].type, kind);
        EXPECT_EQ(recorded[1].name, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        // The paper stays; the list read again does not choose another size.
        EXPECT_EQ(page.state().paperSize(), QSizeF(62, 62));

        // A failing store is logged; the page goes on.
        ImageWorkbenchPage::canvasSizeRecorder() =
            [](core::CanvasInfoData) -> QCoro::Task<std::optional<core::CanvasInfoData>> {
            throw std::runtime_error("offline");
            co_return std::nullopt;
        };
        // An error leaving the task would keep the helper's flag from being set, so this call also
        // checks that the page deals with the failure itself.
        runWorkbenchTask(page.recordLabelSize());
        // The collecting recorder is set again for the second kind of page, which would otherwise
        // begin with the one that throws.
        ImageWorkbenchPage::canvasSizeRecorder() =
            [&](core::CanvasInfoData d) -> QCoro::Task<std::optional<core::CanvasInfoData>> {
            recorded.push_back(d);
            co_return d;
        };
    }
}

}  // namespace
}  // namespace qm::pages
