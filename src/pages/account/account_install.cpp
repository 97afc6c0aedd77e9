/*
 * Connects the account pages to the rest of the program by storing callbacks in shared places: the
 * main tab's hooks, the navigator's contents and the cloud-call error handler. Nothing opens here;
 * each callback builds its dialog, page or toast when it is called.
 */
#include "pages/account/account_page_util.h"
#include "pages/account/agreement_webview.h"
#include "pages/main_tab/main_tab_hooks.h"
#include "services/api_service_callback_util.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/app_toast.h"

namespace qm::pages {

void installAccountScreens() {
    auto& hooks = MainTabHooks::current();
    // The task is dropped, so the hook's caller isn't told when the dialog closes.
    hooks.showLoginDialog = [](QWidget* context) {
        (void)AccountPageUtil::showLoginDialog(context);
    };
    hooks.showAccountInfoDialog = [](QWidget* context) {
        (void)AccountPageUtil::showAccountInfoDialog(context);
    };
    widgets::AppNavigator::contents().agreementWebview =
        [](QWidget* dialog, QWidget* page, const QString& address, const QString& title) {
            return new AgreementWebview(dialog, page, address, title);
        };
    // The failed calls of the account pages show their toast in the window.
    services::ApiServiceCallbackUtil::setToastHandler(
        [](const QString& text) { widgets::AppToast::error(text); });
}

}  // namespace qm::pages
