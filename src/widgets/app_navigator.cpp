/*
 * Opens the shared dialogs and label tabs on behalf of the screens. An opener pairs a set of
 * dialog options with a callable that looks up its page in the static contents() table when the
 * dialog asks for it, and hands both to PDialog; the task it returns ends with the dialog, with or
 * without a value. Agreement pages get their address from the server's path and the current
 * language. The table and the navigator key are shared by the whole program, so screens have to
 * install their contents before a dialog builds its page.
 */
#include "widgets/app_navigator.h"

#include <QLabel>

#include "config/server_config.h"
#include "core/settings/supported_language.h"
#include "core/state/language_bloc.h"
#include "l10n/translate_keys.h"
#include "widgets/holder_scope.h"

// The production web site; a setting of the deployment.
#ifndef QM_WEB_HOST
#define QM_WEB_HOST "https://www.quillmark.example"
#endif

namespace qm::widgets {

namespace {

QString tr(const char* source) {
    return l10n::translate(QString::fromUtf8(source));
}

// Screens not built yet show an empty page in their dialog.
QWidget* emptyPage() {
    // Made without a parent, so whoever receives the page has to take ownership of it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("emptyDialogContent"));
    return page;
}

// Calls an installed content with whatever arguments its signature takes. Both an unset function
// and one that returns null end in the empty page, so the result is never null.
template <class F, class... Args>
QWidget* build(const F& f, Args&&... args) {
    QWidget* w = f ? f(std::forward<Args>(args)...) : nullptr;
    return w ? w : emptyPage();
}

// Waits for the dialog and drops its result. Content and options are taken by value because they
// must live in the coroutine's frame, not in that of a caller that has already returned.
QCoro::Task<void> open(QWidget* context, AppNavigator::Content content,
                       CustomDialogOptions options) {
    QCoro::Task<QVariant> dialog =
        PDialog::showCustomDialog(context, std::move(content), std::move(options));
    co_await std::move(dialog);
}

CustomDialogOptions titled(const char* title, double w = 816, double h = 540) {
    return {.title = tr(title), .dialogWidth = w, .dialogHeight = h};
}

// A null context falls back to the main navigator's; where no LanguageBloc is found from there,
// the language is English.
core::SupportedLanguage languageOf(const QWidget* context) {
    const QWidget* from = context ? context : AppNavigator::globalNavigatorKey().currentContext();
    if (auto* bloc = HolderScope::find<core::LanguageBloc>(from)) return bloc->state().language;
    return core::SupportedLanguage::english;
}

// For example, the path "a/privacy" with the language tag "en" gives "a/privacy_en.html"; the path
// must come without an extension.
QString agreementUrl(const QString& path, const QWidget* context) {
    return path + QLatin1Char('_') + core::languageTag(languageOf(context)) +
           QStringLiteral(".html");
}

// A dialog showing one of the screens' contents, or an empty page while it is not installed.
QCoro::Task<void> openContent(QWidget* context,
                              AppNavigator::Content AppNavigator::Contents::*which,
                              CustomDialogOptions options) {
    // Only the pointer to the member is captured. The table is read when the dialog builds its
    // page, so a content installed or replaced after this call is still the one shown.
    return open(
        context,
        [which](QWidget* d, QWidget* p) { return build(AppNavigator::contents().*which, d, p); },
        std::move(options));
}

}  // namespace

NavigatorKey& AppNavigator::globalNavigatorKey() {
    static NavigatorKey key;
    return key;
}

AppNavigator::Contents& AppNavigator::contents() {
    static Contents c;
    return c;
}

void AppNavigator::setContents(Contents contents) {
    // Replaces the whole table: a content left unset in the argument is unset afterwards, even if
    // it was installed before. To install a single one, assign to its field through contents().
    AppNavigator::contents() = std::move(contents);
}

QCoro::Task<void> AppNavigator::showPrintPreviewDialog(QWidget* context, QVariantList items) {
    // The list is captured by value, since the page may be built after this function has returned.
    return open(
        context,
        [items](QWidget* d, QWidget* p) { return build(contents().printPreview, d, p, items); },
        titled("Print Preview"));
}

QCoro::Task<void> AppNavigator::showPrinterActionsDialog(QWidget* context) {
    return openContent(context, &Contents::printerActions, titled("Printer", 720, 520));
}

QCoro::Task<void> AppNavigator::showPrinterSettingDialog(QWidget* context) {
    return openContent(context, &Contents::printerSetting, titled("Settings", 720, 520));
}

QCoro::Task<void> AppNavigator::showAboutUsDialog(QWidget* context) {
    return openContent(context, &Contents::aboutUs, titled("About Us"));
}

QCoro::Task<void> AppNavigator::showAppSettingsDialog(QWidget* context) {
    return openContent(context, &Contents::appSettings, titled("Settings"));
}

QCoro::Task<void> AppNavigator::showShortcutsInfoDialog(QWidget* context) {
    return openContent(context, &Contents::shortcutsInfo, titled("Shortcuts"));
}

QCoro::Task<void> AppNavigator::showPrivacyPolicyDialog(QWidget* context) {
    // The options carry no title here; the content function passes it to the web page as an
    // argument instead.
    return open(context, &AppNavigator::privacyPolicyDialog,
                {.dialogWidth = 720, .dialogHeight = 520});
}

QCoro::Task<void> AppNavigator::showUserAgreementDialog(QWidget* context) {
    return open(context, &AppNavigator::userAgreementDialog,
                {.dialogWidth = 720, .dialogHeight = 520});
}

QString AppNavigator::privacyPolicyUrl(const QWidget* context) {
    return agreementUrl(config::ServerConfig::privacyPolicyPath(), context);
}

QString AppNavigator::userAgreementUrl(const QWidget* context) {
    return agreementUrl(config::ServerConfig::serviceAgreementPath(), context);
}

QWidget* AppNavigator::privacyPolicyDialog(QWidget* dialogContext, QWidget* pageContext) {
    // The language of the address is looked up from the dialog's own widget, not from the page
    // that opened it.
    return build(contents().agreementWebview, dialogContext, pageContext,
                 privacyPolicyUrl(dialogContext), tr("Privacy Policy"));
}

QWidget* AppNavigator::userAgreementDialog(QWidget* dialogContext, QWidget* pageContext) {
    return build(contents().agreementWebview, dialogContext, pageContext,
                 userAgreementUrl(dialogContext), tr("User Agreement"));
}

QWidget* AppNavigator::pdfTutorialDialog(QWidget* dialogContext, QWidget* pageContext) {
    // The host is joined to the path at compile time, so QM_WEB_HOST must be a string literal and
    // should not end in a slash. No language tag is added to this address.
    return build(contents().agreementWebview, dialogContext, pageContext,
                 QStringLiteral(QM_WEB_HOST "/pdfTutorial/#/"), tr("Platform selection"));
}

QCoro::Task<std::optional<model::CropImageResult>> AppNavigator::showImageEditorDialogToResult(
    QWidget* context, QByteArray imageBytes, ImageEditorOptions options) {
    // The adjustment sliders are the model's defaults: brightness, contrast, saturation.
    ImageCropViewConfig config{.crop = {.imageBytes = imageBytes,
                                        .fixedRatio = options.aspectRatio,
                                        .fixedCircleMask = options.fixedCircleMask,
                                        .isShowApplyAll = options.showApplyToAll},
                               .context = context};
    // A title given by the caller goes through translate() as well, so it should be source text,
    // not text already translated.
    CustomDialogOptions dialog{.title = options.title ? l10n::translate(*options.title)
                                                      : tr("Image Editor")};
    auto shown = PDialog::showCustomDialogFor<model::CropImageResult>(
        context,
        [config](QWidget* d, QWidget* p) { return build(contents().imageEditor, d, p, config); },
        dialog);
    co_return co_await std::move(shown);
}

// The short form of the opener above: it keeps only the bytes of the result and leaves the
// apply-to-all option off and the title at its default.
QCoro::Task<std::optional<QByteArray>> AppNavigator::showImageEditorDialog(
    QWidget* context, QByteArray imageBytes, bool fixedCircleMask,
    std::optional<double> aspectRatio) {
    auto shown = showImageEditorDialogToResult(
        context, imageBytes, {.fixedCircleMask = fixedCircleMask, .aspectRatio = aspectRatio});
    const std::optional<model::CropImageResult> result = co_await std::move(shown);
    // Closing the editor without a value gives none, so the caller can tell a cancelled edit from
    // a finished one.
    if (!result) co_return std::nullopt;
    co_return result->bytes;
}

QCoro::Task<QVariant> AppNavigator::showCommonUseSizeDialog(QWidget* context,
                                                            core::CanvasInfoEnterType type,
                                                            bool barrierDismissible) {
    return PDialog::showCustomDialog(
        context,
        [type](QWidget* d, QWidget* p) { return build(contents().commonUseSize, d, p, type); },
        [&] {
            // The page's own bar: its title and the close control.
            CustomDialogOptions options = titled("Common Size");
            // This lambda runs at once, so capturing by reference is enough here; the content
            // above may run later and therefore holds the type by value.
            options.barrierDismissible = barrierDismissible;
            return options;
        }());
}

QCoro::Task<std::optional<core::CanvasInfoData>> AppNavigator::showEditCanvasInfoDialog(
    QWidget* context, core::CanvasInfoData size) {
    // The form takes an optional size: one with a value is edited, while an empty one, as in
    // showCreateCanvasDialog, starts a new label.
    std::optional<core::CanvasInfoData> given = std::move(size);
    return PDialog::showCustomDialogFor<core::CanvasInfoData>(
        context,
        [given](QWidget* d, QWidget* p) { return build(contents().editCanvasInfo, d, p, given); },
        // Named as the menu and the shortcut list name it; as large as the new-label dialog,
        // so the whole form shows in the smallest window.
        titled("Label Settings", 920, 600));
}

QCoro::Task<void> AppNavigator::showCreateCanvasDialog(QWidget* context) {
    // The calling widget may be destroyed while the dialog is open. The QPointer then turns null,
    // so openLabelTab gets a null context instead of a dangling pointer.
    QPointer<QWidget> caller(context);
    CustomDialogOptions options = titled("New Label", 920, 600);
    options.barrierDismissible = false;
    auto shown = PDialog::showCustomDialogFor<core::CanvasInfoData>(
        context,
        [](QWidget* d, QWidget* p) {
            return build(contents().editCanvasInfo, d, p, std::optional<core::CanvasInfoData>());
        },
        options);
    const std::optional<core::CanvasInfoData> size = co_await std::move(shown);
    // Closed without a size: no tab is opened and nothing is uploaded.
    if (!size) co_return;
    // The tab opens first; the upload of a newly defined size runs on without being awaited
    // and its outcome does not matter here.
    if (contents().openLabelTab) contents().openLabelTab(caller, *size);
    // A size that already has a cloud id is not sent again.
    if (size->cloudId.isEmpty() && contents().addUserCanvas) {
        // The size is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with the lambda object at the end of this block, with
        // the upload possibly still suspended.
        auto upload = [](core::CanvasInfoData s) -> QCoro::Task<void> {
            // The call is inside the try along with the await, so an exception thrown before the
            // task even exists is swallowed too.
            try {
                QCoro::Task<void> sent = contents().addUserCanvas(std::move(s));
                co_await std::move(sent);
            } catch (...) {
            }
        }(*size);
        Q_UNUSED(upload);
    }
}

void AppNavigator::createAndChangeToLabelTabScreen(
    QWidget* context, editor::EnterEditType type, core::PatternData pattern,
    std::optional<model::PatternModel> patternModel) {
    // Without a context the search starts at the main navigator's widget. If no MainTabBloc is
    // found, the call does nothing and the caller is not told.
    const QWidget* from = context ? context : globalNavigatorKey().currentContext();
    auto* tabs = HolderScope::find<core::MainTabBloc>(from);
    if (!tabs) return;
    tabs->add(core::MainTabCreateLabelTab{std::make_shared<core::AppTabLabelData>(
        type, std::move(pattern), std::move(patternModel))});
}

QWidget* AppNavigator::createEditMainScreen(
    editor::EnterEditType type, const QString& tabID, const core::PatternData& pattern,
    const std::optional<model::PatternModel>& patternModel) {
    // This content takes no dialog or page widget; build() passes on the four arguments as they
    // are.
    return build(contents().editMainScreen, type, tabID, pattern, patternModel);
}

}  // namespace qm::widgets
