#include "widgets/loaders/default_error_tip_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "l10n/translate_keys.h"
#include "widgets/loaders/loader_views.h"

namespace qm::widgets {

using l10n::translate;

QString DefaultErrorTipWidget::message(const Error& error) {
    QString text;
    if (const auto* r = std::get_if<core::ApiResponse<core::NoData>>(&error))
        text = r->msg.value_or(QStringLiteral("Unknown error"));
    else if (const auto* n = std::get_if<core::NetworkException>(&error))
        text = n->details().value_or(n->message());
    else
        text = std::get<QString>(error);
    if (text.toLower() == QStringLiteral("server not found"))
        return translate(QStringLiteral("Server Not Found"));
    return text;
}

DefaultErrorTipWidget::Error DefaultErrorTipWidget::errorOf(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const core::NetworkException& e) {
        return e;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return core::ApiResponse<core::NoData>{};
}

namespace {
class RetryText : public QLabel {
public:
    RetryText(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("color: #00CC55;"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};
}  // namespace

DefaultErrorTipWidget::DefaultErrorTipWidget(Error error, std::function<void()> retry,
                                             std::optional<QString> retryText, bool showEmptyWidget,
                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("defaultErrorTip"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("errorCard"));
    card->setStyleSheet(QStringLiteral("#errorCard { background: white; border-radius: 8px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(QStringLiteral("⚠"), card);
    icon->setStyleSheet(QStringLiteral("color: #FF4D4F;"));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(message(error), card);
    text->setObjectName(QStringLiteral("errorMessage"));
    text->setWordWrap(true);
    // Qt's plain label wraps some Arabic lines wider than itself, cutting their end under
    // "Try Again"; the text document it uses for selectable text wraps them within it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    retry_ = new RetryText(retryText.value_or(translate(QStringLiteral("Try Again"))),
                           std::move(retry), card);
    retry_->setObjectName(QStringLiteral("retryButton"));
    row->addWidget(retry_, 0, Qt::AlignTop);
    card_ = card;
    card->installEventFilter(this);
    if (showEmptyWidget) {
        col->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
        col->addWidget(new EmptyWidget(std::nullopt, {}, this), 1);
    } else {
        col->addStretch();
        col->addWidget(card, 0, Qt::AlignCenter);
        col->addStretch();
    }
}

bool DefaultErrorTipWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_ && event->type() == QEvent::Resize && card_->layout()) {
        // Layouts size an aligned card by its preferred size, which holds the message on fewer
        // lines than a narrow card needs.
        const int h = card_->layout()->totalHeightForWidth(card_->width());
        if (h > 0 && h != card_->minimumHeight()) card_->setMinimumHeight(h);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::widgets

#include "moc_default_error_tip_widget.cpp"
