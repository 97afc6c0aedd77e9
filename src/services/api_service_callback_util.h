#pragma once
// The error toast of a failed cloud call.

#include <QString>
#include <exception>
#include <functional>

namespace qm::services {

class ApiServiceCallbackUtil {
public:
    // A NetworkException's details, else its message; "Data Error" (translated) otherwise.
    static QString errorText(const std::exception_ptr& error);
    static void showErrorToast(const std::exception_ptr& error);
    // The interface's error toast; installed by the screens.
    static void setToastHandler(std::function<void(const QString&)> handler);
};

}  // namespace qm::services
