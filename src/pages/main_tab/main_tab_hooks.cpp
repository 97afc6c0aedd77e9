#include "pages/main_tab/main_tab_hooks.h"

#include <QPointer>
#include <QVBoxLayout>

#include "widgets/context_bloc_ext.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/shortcuts/intent_actions.h"

namespace qm::pages {

MainTabHooks& MainTabHooks::current() {
    static MainTabHooks hooks;
    return hooks;
}

namespace {

void showEmptyAccountDialog(QWidget* context) {
    auto shown = widgets::PDialog::showAccountDialog(
        [](QWidget* dialog, QWidget*, QWidget* innerPage) {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("emptyAccountPage"));
            // Its bar's close button is the way out: a click outside does not close it.
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new widgets::PDialogAccountBar(dialog, innerPage));
            layout->addStretch();
            return page;
        },
        nullptr, context);
    Q_UNUSED(shown);
}

}  // namespace

QCoro::Task<LabelCloseOutcome> closeLabelTab(QWidget* context, core::AppTabLabelRef tab,
                                             bool refreshList) {
    if (!tab || !context) co_return LabelCloseOutcome::kept;
    QPointer<QWidget> caller(context);
    widgets::ContextBlocExt::mainTabBloc(context).add(core::MainTabTabTapped{tab});
    LabelCloseOutcome outcome = LabelCloseOutcome::closed;
    if (const auto& flow = MainTabHooks::current().labelCloseFlow) {
        auto running = flow(context, tab);
        outcome = co_await std::move(running);
    } else {
        widgets::maybeInvoke(context, widgets::CloseFileIntent(tab));
    }
    if (refreshList && caller) refreshTemplateLists(false);
    co_return outcome;
}

QCoro::Task<bool> checkVersion(QWidget* context, bool manual) {
    if (const auto& check = MainTabHooks::current().checkVersion) {
        auto running = check(context, manual);
        co_return co_await std::move(running);
    }
    co_return true;
}

void showLoginDialog(QWidget* context) {
    if (const auto& show = MainTabHooks::current().showLoginDialog) return show(context);
    showEmptyAccountDialog(context);
}

void showAccountInfoDialog(QWidget* context) {
    if (const auto& show = MainTabHooks::current().showAccountInfoDialog) return show(context);
    showEmptyAccountDialog(context);
}

void refreshTemplateLists(bool toFirstPage) {
    if (const auto& refresh = MainTabHooks::current().refreshTemplateLists) refresh(toFirstPage);
}

}  // namespace qm::pages
