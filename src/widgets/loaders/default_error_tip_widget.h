#pragma once
// The card that says a load failed and offers to try again, over the empty-state view or
// alone. The refreshable loader shows it for a failed load and over stale data.

#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

#include "core/http/api_response.h"
#include "core/http/network_exception.h"

namespace qm::widgets {

class EmptyWidget;

class DefaultErrorTipWidget : public QWidget {
    Q_OBJECT
public:
    // What failed: a cloud answer, a network failure or any other text.
    using Error = std::variant<core::ApiResponse<core::NoData>, core::NetworkException, QString>;
    DefaultErrorTipWidget(Error error, std::function<void()> retry,
                          std::optional<QString> retryText = {}, bool showEmptyWidget = true,
                          QWidget* parent = nullptr);
    // The answer's message, else "Unknown error" (never translated); the failure's details,
    // else its message; any other text as it is. A "Server Not Found" in any letter case is
    // shown translated.
    static QString message(const Error& error);
    // A failure as the card reads it: a network failure as itself, another by its text.
    static Error errorOf(const std::exception_ptr& failure);
    QWidget* retryButton() const { return retry_; }
    QWidget* emptyView() const;

    // The widest the message may be: the room beside the sign and the retry text in what holds
    // the card, never wider than a toast.
    int messageRoom() const;

protected:
    // The card follows its width: a message wrapped to more lines makes it taller.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The empty-state view under the card shows only while it fits whole.
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* retry_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* icon_ = nullptr;
    QWidget* text_ = nullptr;
    QObject* host_ = nullptr;
    EmptyWidget* empty_ = nullptr;
};

}  // namespace qm::widgets
