// Openers of the shared dialogs, the key of the main navigator, holder look-up and the room
// below a view for attached pop-ups.
#include <gtest/gtest.h>

#include <QLabel>

#include "core/settings/language_service.h"
#include "core/state/language_bloc.h"
#include "core/state/unit_bloc.h"
#include "support/await_task.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/context_ext.h"
#include "widgets/holder_scope.h"

using namespace qm::widgets;
using qm::core::CanvasInfoData;
using qm::test::Running;

namespace {
// Evaluated before main() runs the tests, so the widgets they create find the application already
// there.
const bool kAppForNavigatorExtTest = (qm::test::widgetApp(), true);

// Turns a task without a value into one that gives true, so that Running<bool> can hold it. The
// task is taken by value, so the coroutine's frame owns it while it waits, and an exception from
// it passes through co_await to whoever holds the outer task.
QCoro::Task<bool> done(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}

// Gives a test a shown navigator of 1200 by 800, already attached to the global key, and undoes
// the global changes at the end. The destructor's body runs before the members are destroyed, so
// the key is detached while the navigator still exists.
struct Root {
    Navigator navigator;
    QWidget* home = new QWidget;
    Root() {
        navigator.resize(1200, 800);
        navigator.setHome(home);
        navigator.show();
        AppNavigator::globalNavigatorKey().attach(&navigator);
    }
    ~Root() {
        AppNavigator::globalNavigatorKey().detach();
        // The content builders are shared by the whole process, and tests store lambdas in them
        // that refer to their own locals. Clearing them keeps a later test from calling into
        // locals that are gone.
        AppNavigator::setContents({});
    }
    // Gives null when the top route is a plain page, so a test asserts it before going through it.
    DialogRoute* top() const { return qobject_cast<DialogRoute*>(navigator.topRoute()); }
    // Needs a dialog on top. A dialog without a title label gives an empty string, which is what
    // the privacy and agreement cases expect.
    QString title() const {
        auto* t = top()->findChild<QLabel*>(QStringLiteral("dialogTitle"));
        return t ? t->text() : QString();
    }
};
}  // namespace

// Each opener is run against a fresh root, with no content builders set, and the dialog on top is
// compared with the row: its title, the size of its panel and whether a click outside may close
// it.
TEST(AppNavigator, OpenersFixTitleAndSize) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(QWidget*)> open;
        QString title;
        QSize size;
        bool dismissible;
    };
    const std::vector<Case> cases = {
        {"print preview",
         [](QWidget* c) { return AppNavigator::showPrintPreviewDialog(c, {}); },
         "Print Preview",
         {816, 540},
         true},
        {"printer", &AppNavigator::showPrinterActionsDialog, "Printer", {720, 520}, true},
        {"printer settings", &AppNavigator::showPrinterSettingDialog, "Settings", {720, 520}, true},
        {"about", &AppNavigator::showAboutUsDialog, "About Us", {816, 540}, true},
        {"app settings", &AppNavigator::showAppSettingsDialog, "Settings", {816, 540}, true},
        {"shortcuts", &AppNavigator::showShortcutsInfoDialog, "Shortcuts", {816, 540}, true},
        {"privacy", &AppNavigator::showPrivacyPolicyDialog, QString(), {720, 520}, true},
        {"agreement", &AppNavigator::showUserAgreementDialog, QString(), {720, 520}, true},
        {"new label", &AppNavigator::showCreateCanvasDialog, "New Label", {920, 600}, false},
        // Named as the File menu and the shortcut list name it, the whole form on show.
        {"label settings",
         [](QWidget* c) -> QCoro::Task<void> {
             // This opener gives a value, which the table has no use for. Awaiting it inside a
             // small coroutine drops the value and fits it to the common signature; the lambda
             // captures nothing, so its frame does not depend on the lambda object.
             co_await AppNavigator::showEditCanvasInfoDialog(c, qm::core::CanvasInfoData{});
         },
         "Label Settings",
         {920, 600},
         true},
        {"common sizes",
         [](QWidget* c) -> QCoro::Task<void> {
             co_await AppNavigator::showCommonUseSizeDialog(c, qm::core::CanvasInfoEnterType::edit);
         },
         "Common Size",
         {816, 540},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Root root;
        // The opener runs up to its first wait while the task is being made, so the dialog is
        // already on top in the next line without running the event loop.
        Running<bool> opened(done(c.open(root.home)));
        ASSERT_NE(root.top(), nullptr);
        EXPECT_EQ(root.title(), c.title);
        EXPECT_EQ(root.top()->panel()->size(), c.size);
        EXPECT_EQ(root.top()->options().barrierDismissible, c.dismissible);
        // Not built yet: an empty page.
        EXPECT_NE(root.top()->findChild<QWidget*>(QStringLiteral("emptyDialogContent")), nullptr);
        // Closing the route resumes the waiting opener within this call, which is why finished()
        // can be checked directly after it.
        DialogRoute::close(root.top());
        EXPECT_TRUE(opened.finished());
    }
}

TEST(AppNavigator, ContentsReceiveTheirArguments) {
    Root root;
    QString url, title;
    // The builder notes what the opener hands over. It captures the two strings by reference, so
    // each later opening overwrites them.
    AppNavigator::contents().agreementWebview = [&](QWidget*, QWidget*, const QString& u,
                                                    const QString& t) {
        url = u;
        title = t;
        return new QWidget;
    };
    Running<bool> opened(done(AppNavigator::showPrivacyPolicyDialog(root.home)));
    // No language holder has been provided yet, so the page address ends in the en-US variant.
    EXPECT_TRUE(url.endsWith(QStringLiteral("PrivacyPolicy_en-US.html"))) << url.toStdString();
    EXPECT_EQ(title, QStringLiteral("Privacy Policy"));
    DialogRoute::close(root.top());

    // The language comes from the language holder above the context.
    qm::core::LanguageService::instance().setLanguage(qm::core::SupportedLanguage::german);
    // The holder is provided on the navigator while the dialog is opened from home, which lies
    // below it, so the look-up has to climb the parents to reach it.
    HolderScope::of(&root.navigator).provide<qm::core::LanguageBloc>([](QObject* p) {
        return new qm::core::LanguageBloc(qm::core::LanguageService::instance(), p);
    });
    Running<bool> again(done(AppNavigator::showUserAgreementDialog(root.home)));
    EXPECT_TRUE(url.endsWith(QStringLiteral("License_de-DE.html"))) << url.toStdString();
    EXPECT_EQ(title, QStringLiteral("User Agreement"));
    // The language service is one instance for the whole process; without the reset, later tests
    // would start in German.
    qm::core::LanguageService::instance().reset();
}

TEST(AppNavigator, ImageEditorGivesBytesOnlyWhenConfirmed) {
    Root root;
    ImageCropViewConfig seen;
    // The builder copies the configuration it receives, so the values can still be compared after
    // the opener has gone on.
    AppNavigator::contents().imageEditor = [&](QWidget*, QWidget*, const ImageCropViewConfig& c) {
        seen = c;
        return new QWidget;
    };
    Running<std::optional<QByteArray>> cancelled(
        AppNavigator::showImageEditorDialog(root.home, "png"));
    EXPECT_EQ(root.title(), QStringLiteral("Image Editor"));
    EXPECT_EQ(seen.crop.imageBytes, QByteArray("png"));
    EXPECT_EQ(seen.context, root.home);
    EXPECT_FALSE(seen.crop.isShowApplyAll);
    EXPECT_FALSE(seen.crop.fixedRatio.has_value());
    using qm::model::FilterNumericRange;
    ASSERT_EQ(seen.crop.ranges.size(), 3u);
    EXPECT_EQ(seen.crop.ranges[0],
              FilterNumericRange::make(qm::ImageAdjustmentMode::brightness, 2, 0.05, 2, 1));
    EXPECT_EQ(seen.crop.ranges[1],
              FilterNumericRange::make(qm::ImageAdjustmentMode::contrast, 4, 0.1, 1, 1));
    EXPECT_EQ(seen.crop.ranges[2],
              FilterNumericRange::make(qm::ImageAdjustmentMode::saturation, 2, 0.05, 2, 1));
    DialogRoute::close(root.top());
    ASSERT_TRUE(cancelled.finished());
    // There are two layers here: the task's own result, which must be there, and the optional
    // bytes inside it, which are empty when the editor is closed without a result.
    EXPECT_FALSE(cancelled.result().value->has_value());

    Running<std::optional<QByteArray>> confirmed(
        AppNavigator::showImageEditorDialog(root.home, "png", true, 1.5));
    EXPECT_TRUE(seen.crop.fixedCircleMask);
    EXPECT_EQ(seen.crop.fixedRatio, 1.5);
    // A route carries its result as a QVariant. The opener takes the CropImageResult out of it and
    // passes on only the bytes, so "edited" comes back as a plain QByteArray.
    DialogRoute::close(root.top(),
                       QVariant::fromValue(qm::model::CropImageResult{.bytes = "edited"}));
    ASSERT_TRUE(confirmed.finished());
    EXPECT_EQ(confirmed.result().value->value_or(QByteArray()), QByteArray("edited"));
}

// The value with which the dialog closes decides what follows: none opens no tab, the size with
// cloudId "77" opens a tab only, and the one marked as new opens a tab and is then uploaded.
TEST(AppNavigator, NewLabelOpensATabAndUploadsOnlyNewSizes) {
    struct Case {
        const char* name;
        std::optional<QString> cloudId;  // none: closed without a size
        int tabs;
        int uploads;
    };
    const Case cases[] = {
        {"closed", std::nullopt, 0, 0},
        {"known size", QStringLiteral("77"), 1, 0},
        {"new size", QString(), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Root root;
        int tabs = 0, uploads = 0;
        bool tabBeforeUpload = false;
        AppNavigator::contents().openLabelTab = [&](QWidget*, const CanvasInfoData&) { ++tabs; };
        // The co_return after the throw is never reached, but it makes this lambda a coroutine.
        // The exception is thus stored in the returned task and appears when that is awaited; in a
        // plain function it would leave the call itself.
        AppNavigator::contents().addUserCanvas = [&](CanvasInfoData) -> QCoro::Task<void> {
            // Records whether the tab was already open when the upload began, because the final
            // counts alone would not show the order.
            tabBeforeUpload = tabs == 1;
            ++uploads;
            throw std::runtime_error("offline");  // its failure does not matter
            co_return;
        };
        Running<bool> opened(done(AppNavigator::showCreateCanvasDialog(root.home)));
        if (c.cloudId) {
            CanvasInfoData size;
            size.cloudId = *c.cloudId;
            DialogRoute::close(root.top(), QVariant::fromValue(size));
        } else {
            DialogRoute::close(root.top());
        }
        ASSERT_TRUE(opened.finished());
        // The upload has thrown "offline" by now; the opener must still end normally, with the tab
        // left open.
        EXPECT_FALSE(opened.result().error);
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(uploads, c.uploads);
        if (c.uploads) {
            EXPECT_TRUE(tabBeforeUpload);
        }
    }
}

TEST(NavigatorKey, EmptyUntilAttached) {
    EXPECT_EQ(AppNavigator::globalNavigatorKey().currentContext(), nullptr);
    {
        // The inner scope limits the root's life: its constructor attaches the key and its
        // destructor detaches it, which the check after the scope relies on.
        Root root;
        EXPECT_EQ(AppNavigator::globalNavigatorKey().currentState(), &root.navigator);
    }
    EXPECT_EQ(AppNavigator::globalNavigatorKey().currentContext(), nullptr);
}

TEST(HolderScope, MadeOnFirstLookUpAndFoundFromBelow) {
    QWidget root;
    auto* child = new QWidget(&root);
    int made = 0;
    // provide() only stores the factory. It runs at the first look-up and its object is kept, so
    // the second look-up gives the same address and the count stays at 1.
    HolderScope::of(&root).provide<qm::core::UnitBloc>([&](QObject* p) {
        ++made;
        return new qm::core::UnitBloc(p);
    });
    EXPECT_FALSE(HolderScope::of(&root).isCreated<qm::core::UnitBloc>());
    auto* first = HolderScope::find<qm::core::UnitBloc>(child);
    auto* again = &HolderScope::read<qm::core::UnitBloc>(child);
    EXPECT_EQ(first, again);
    EXPECT_EQ(made, 1);
    // The two look-ups differ when no ancestor has the type: find() gives null, while read(),
    // which returns a reference, throws std::logic_error.
    EXPECT_EQ(HolderScope::find<qm::core::LanguageBloc>(child), nullptr);
    EXPECT_THROW(HolderScope::read<qm::core::LanguageBloc>(child), std::logic_error);
}

TEST(ContextExt, SafeAttachHeight) {
    using ContextExt::safeAttachHeight;
    // The arguments are the room, the maximum and the minimum; the second number of the result is
    // the height. A room of 300 lies between 200 and 500 and is used as it is, 150 is raised to
    // 200, and 800 is cut to 500. The first number is -50 except when the minimum had to be
    // forced, where it is -60.
    EXPECT_EQ(safeAttachHeight(300, 500, 200), std::make_pair(-50.0, 300.0));
    EXPECT_EQ(safeAttachHeight(150, 500, 200), std::make_pair(-60.0, 200.0));
    EXPECT_EQ(safeAttachHeight(800, 500, 200), std::make_pair(-50.0, 500.0));
    // An unknown room is treated like ample room: the maximum is taken.
    EXPECT_EQ(safeAttachHeight(std::nullopt, 500, 200), std::make_pair(-50.0, 500.0));
}

TEST(ContextExt, RoomBelowAViewInTheMainNavigator) {
    using ContextExt::heightToGlobalBottom;
    // The room is the window's height less the view's top and height: 800 - 100 - 40 = 660.
    EXPECT_EQ(heightToGlobalBottom(QSizeF(1200, 800), QPointF(10, 100), QSizeF(50, 40)), 660.0);
    // A position of exactly (0, 0) counts as not measured, as do an empty window and an empty
    // view, and gives no value instead of 800 - 40.
    EXPECT_EQ(heightToGlobalBottom(QSizeF(1200, 800), QPointF(0, 0), QSizeF(50, 40)), std::nullopt);
    EXPECT_EQ(heightToGlobalBottom(QSizeF(0, 0), QPointF(10, 100), QSizeF(50, 40)), std::nullopt);
    EXPECT_EQ(heightToGlobalBottom(QSizeF(1200, 800), QPointF(10, 100), QSizeF(0, 40)),
              std::nullopt);

    // Before the root view is mounted there is no navigator: nothing measured.
    QWidget loose;
    // The widget has a real size, so the missing navigator is what makes the result empty. This
    // has to come before Root below, whose constructor attaches the key.
    loose.resize(50, 40);
    EXPECT_EQ(ContextExt::heightToGlobalBottom(&loose), std::nullopt);

    Root root;
    auto* button = new QWidget(root.home);
    button->setGeometry(100, 300, 80, 30);
    // The button's top is at 300 and it is 30 high, so 800 - 300 - 30 = 470 remain. That is
    // between 200 and 500, so the next call returns it unchanged.
    EXPECT_EQ(ContextExt::heightToGlobalBottom(button), 470.0);
    EXPECT_EQ(ContextExt::getSafeAttachHeight(button, 500, 200), std::make_pair(-50.0, 470.0));
    // At the very origin nothing is measured: the maximum is used.
    button->move(0, 0);
    EXPECT_EQ(ContextExt::getSafeAttachHeight(button, 500, 200), std::make_pair(-50.0, 500.0));
}
