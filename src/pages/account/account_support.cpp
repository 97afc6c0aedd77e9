/*
 * Gives the account pages their service client, their toasts and the hand-over of a sign-in to the
 * user holder. The one piece of state is the chosen network client, read anew for each service
 * made.
 */
#include "pages/account/account_support.h"

#include "core/http/network_exception.h"
#include "core/http/network_service.h"
#include "l10n/translate_keys.h"
#include "widgets/context_bloc_ext.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::pages::AccountSupport {

namespace {
// Null stands for the shared client.
core::NetworkService*& chosenNet() {
    static core::NetworkService* net = nullptr;
    return net;
}
}  // namespace

services::AccountService accountService() {
    return services::AccountService(chosenNet() ? *chosenNet() : core::NetworkService::instance());
}

// Only the pointer is kept, so the client must outlive its use here; null goes back to the shared
// one.
void setNetworkService(core::NetworkService* net) {
    chosenNet() = net;
}

QString messageOrUnknown(const std::optional<QString>& msg) {
    if (msg && !msg->isEmpty()) return *msg;
    return l10n::translate(QStringLiteral("Unknown error"));
}

void errorToastFor(const std::optional<QString>& msg) {
    widgets::AppToast::error(messageOrUnknown(msg));
}

void successToastFor(const std::optional<QString>& msg) {
    if (msg && !msg->isEmpty()) widgets::AppToast::success(*msg);
}

void loginFailureToast(const std::exception_ptr& error) {
    try {
        // Rethrown to sort the failure by type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const core::NetworkException& e) {
        widgets::AppToast::error(e.message());
    } catch (...) {
        widgets::AppToast::error(l10n::translate(QStringLiteral("Server Error")));
    }
}

// True means the sign-in was handed over, not that it succeeded; the login dialog learns the
// outcome from the holder's state.
bool signIn(QWidget* context, const services::LoginResponseModel& answer, bool registered) {
    auto* bloc = widgets::HolderScope::find<core::UserBloc>(context);
    if (!bloc) return false;
    bloc->add(core::UserLogin{answer.user, answer.token, registered});
    return true;
}

Loading::Loading() {
    widgets::ZNSmartDialogUtils::showLoading();
}

Loading::~Loading() {
    widgets::ZNSmartDialogUtils::dismissLoading();
}

}  // namespace qm::pages::AccountSupport
