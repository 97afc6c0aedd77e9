#pragma once
// Openers of the shared dialogs: each fixes the title, size and dismissal of one dialog and
// what it gives back. The contents belong to their own screens and are installed by them;
// a content not installed yet opens as an empty page.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/canvas_info_data.h"
#include "core/state/main_tab_bloc.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/image_crop_config.h"
#include "widgets/navigator.h"

namespace qm::widgets {

struct ImageEditorOptions {
    bool fixedCircleMask = false;
    std::optional<double> aspectRatio;
    bool showApplyToAll = false;
    std::optional<QString> title;  // none: "Image Editor"
};

class AppNavigator {
public:
    static NavigatorKey& globalNavigatorKey();

    using Content = std::function<QWidget*(QWidget* dialogContext, QWidget* pageContext)>;
    // What the dialogs show, supplied by the screens that own them.
    struct Contents {
        std::function<QWidget*(QWidget*, QWidget*, const QVariantList& items)> printPreview;
        Content printerActions;
        Content printerSetting;
        Content aboutUs;
        Content appSettings;
        Content shortcutsInfo;
        // (dialog, page, page address, title)
        std::function<QWidget*(QWidget*, QWidget*, const QString&, const QString&)>
            agreementWebview;
        // Closes its dialog with a model::CropImageResult, or without a value when cancelled.
        std::function<QWidget*(QWidget*, QWidget*, const ImageCropViewConfig&)> imageEditor;
        // Closes with the chosen common size, or without a value.
        std::function<QWidget*(QWidget*, QWidget*, core::CanvasInfoEnterType)> commonUseSize;
        // Closes with the edited or new CanvasInfoData, or without a value.
        std::function<QWidget*(QWidget*, QWidget*, const std::optional<core::CanvasInfoData>&)>
            editCanvasInfo;
        // Opens a new label tab for a size.
        std::function<void(QWidget* context, const core::CanvasInfoData& size)> openLabelTab;
        // Sends a size the user has just defined to the cloud.
        std::function<QCoro::Task<void>(core::CanvasInfoData size)> addUserCanvas;
        // The editor screen of a label tab.
        std::function<QWidget*(editor::EnterEditType type, const QString& tabID,
                               const core::PatternData& pattern,
                               const std::optional<model::PatternModel>& patternModel)>
            editMainScreen;
    };
    static Contents& contents();
    static void setContents(Contents contents);

    static QCoro::Task<void> showPrintPreviewDialog(QWidget* context, QVariantList items);
    static QCoro::Task<void> showPrinterActionsDialog(QWidget* context);
    static QCoro::Task<void> showPrinterSettingDialog(QWidget* context);
    static QCoro::Task<void> showAboutUsDialog(QWidget* context);
    static QCoro::Task<void> showAppSettingsDialog(QWidget* context);
    static QCoro::Task<void> showShortcutsInfoDialog(QWidget* context);
    static QCoro::Task<void> showPrivacyPolicyDialog(QWidget* context);
    static QCoro::Task<void> showUserAgreementDialog(QWidget* context);

    static QCoro::Task<std::optional<model::CropImageResult>> showImageEditorDialogToResult(
        QWidget* context, QByteArray imageBytes, ImageEditorOptions options = {});
    static QCoro::Task<std::optional<QByteArray>> showImageEditorDialog(
        QWidget* context, QByteArray imageBytes, bool fixedCircleMask = false,
        std::optional<double> aspectRatio = std::nullopt);

    static QCoro::Task<QVariant> showCommonUseSizeDialog(QWidget* context,
                                                         core::CanvasInfoEnterType type,
                                                         bool barrierDismissible = true);
    static QCoro::Task<std::optional<core::CanvasInfoData>> showEditCanvasInfoDialog(
        QWidget* context, core::CanvasInfoData size);
    static QCoro::Task<void> showCreateCanvasDialog(QWidget* context);

    // Opens a label tab for the template (or makes its open tab current); returns at once.
    // Without a context the main navigator's is used.
    static void createAndChangeToLabelTabScreen(QWidget* context, editor::EnterEditType type,
                                                core::PatternData pattern,
                                                std::optional<model::PatternModel> patternModel);
    // A new editor screen for the tab; an empty page while no editor is installed.
    static QWidget* createEditMainScreen(editor::EnterEditType type, const QString& tabID,
                                         const core::PatternData& pattern,
                                         const std::optional<model::PatternModel>& patternModel);

    // Agreement pages: "<path>_<language tag>.html" of the current server and language.
    static QString privacyPolicyUrl(const QWidget* context);
    static QString userAgreementUrl(const QWidget* context);
    static QWidget* privacyPolicyDialog(QWidget* dialogContext, QWidget* pageContext);
    static QWidget* userAgreementDialog(QWidget* dialogContext, QWidget* pageContext);
    static QWidget* pdfTutorialDialog(QWidget* dialogContext, QWidget* pageContext);
};

}  // namespace qm::widgets
