#pragma once
// What every account page needs: the client it talks to, the loading overlay and the toasts
// of a cloud answer, and handing a sign-in to the user holder.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

#include "services/account_service.h"

namespace qm::core {
class NetworkService;
}

namespace qm::pages::AccountSupport {

// The account calls go through this client (the shared one unless a test set another).
services::AccountService accountService();
void setNetworkService(core::NetworkService* net);

// The cloud's message, or "Unknown error" (translated) when it sent none.
QString messageOrUnknown(const std::optional<QString>& msg);
void errorToastFor(const std::optional<QString>& msg);
// A success shows the cloud's message, and nothing when it sent none.
void successToastFor(const std::optional<QString>& msg);
// The e-mail page's way: a network failure's message, anything else "Server Error".
void loginFailureToast(const std::exception_ptr& error);

// Hands the answer to the user holder above the context; false when there is none.
bool signIn(QWidget* context, const services::LoginResponseModel& answer, bool registered);

// The loading overlay for the life of the guard.
class Loading {
public:
    Loading();
    ~Loading();
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
};

}  // namespace qm::pages::AccountSupport
