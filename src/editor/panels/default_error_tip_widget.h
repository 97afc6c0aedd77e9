#pragma once
// The card that says a load failed and offers to try again.

#include <QWidget>
#include <functional>
#include <optional>
#include <variant>

#include "core/http/api_response.h"
#include "core/http/network_exception.h"

namespace qm::panels {

class DefaultErrorTipWidget : public QWidget {
    Q_OBJECT
public:
    // What failed: a cloud answer, a network failure or any other text.
    using Error = std::variant<core::ApiResponse<core::NoData>, core::NetworkException, QString>;
    DefaultErrorTipWidget(Error error, std::function<void()> retry,
                          std::optional<QString> retryText = {}, bool showEmptyWidget = true,
                          QWidget* parent = nullptr);
    static QString message(const Error& error);
    QWidget* retryButton() const { return retry_; }

private:
    QWidget* retry_ = nullptr;
};

}  // namespace qm::panels
