#include "widgets/loaders/default_error_tip_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/translate_keys.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/smart_dialog_utils.h"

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
// The message wraps as a toast does: one line when it fits, else the narrowest width that
// keeps as few lines, so the lines come out even and no word stands alone on the first.
class ErrorMessage : public QLabel {
public:
    ErrorMessage(const QString& text, const DefaultErrorTipWidget* tip, QWidget* parent)
        : QLabel(text, parent), tip_(tip) {}
    QSize sizeHint() const override {
        ensurePolished();
        const QMargins m = contentsMargins();
        const int oneLine = fontMetrics().horizontalAdvance(text()) + 2 + m.left() + m.right();
        const int width =
            ZNSmartDialogUtils::toastWidth(oneLine, std::min(tip_->messageRoom(), maximumWidth()),
                                           [this](int w) { return heightForWidth(w); });
        return QSize(width, heightForWidth(width));
    }

private:
    const DefaultErrorTipWidget* tip_;
};
}  // namespace

int DefaultErrorTipWidget::messageRoom() const {
    const QWidget* host = parentWidget() ? parentWidget() : this;
    int room = host->contentsRect().width();
    if (const auto* row = card_ ? card_->layout() : nullptr) {
        const QMargins m = row->contentsMargins();
        room -= m.left() + m.right() + 2 * std::max(0, row->spacing()) + icon_->sizeHint().width() +
                retry_->sizeHint().width();
    }
    return std::clamp(room, 1, ZNSmartDialogUtils::kToastWidest);
}

void DefaultErrorTipWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The message's width follows the room its holder gives.
    QObject* host = parentWidget() ? static_cast<QObject*>(parentWidget()) : this;
    if (host_ == host) return;
    if (host_) host_->removeEventFilter(this);
    host_ = host;
    host_->installEventFilter(this);
    text_->updateGeometry();
}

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
    icon_ = icon;
    auto* text = new ErrorMessage(message(error), this, card);
    text_ = text;
    text->setObjectName(QStringLiteral("errorMessage"));
    text->setWordWrap(true);
    // Qt's plain label wraps some Arabic lines wider than itself, cutting their end under
    // "Try Again"; the text document it uses for selectable text wraps them within it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    // A link the keyboard reaches too.
    retry_ =
        new AppTextButton(retryText.value_or(translate(QStringLiteral("Try Again"))),
                          std::move(retry), AppTextButtonType::green, QMargins(4, 2, 4, 2), card);
    retry_->setObjectName(QStringLiteral("retryButton"));
    row->addWidget(retry_, 0, Qt::AlignTop);
    card_ = card;
    card->installEventFilter(this);
    if (showEmptyWidget) {
        col->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
        // Shown only where it fits whole under the card (see resizeEvent): it cannot shrink,
        // and squeezed in it would be drawn under the card.
        empty_ = new EmptyWidget(std::nullopt, {}, this);
        empty_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        col->addWidget(empty_, 1);
    } else {
        col->addStretch();
        col->addWidget(card, 0, Qt::AlignCenter);
        col->addStretch();
    }
}

QWidget* DefaultErrorTipWidget::emptyView() const {
    return empty_;
}

void DefaultErrorTipWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!empty_) return;
    const int cardHeight = std::max(card_->height(), card_->sizeHint().height());
    const int room = height() - cardHeight - std::max(0, layout()->spacing());
    empty_->setVisible(room >= empty_->wholeHeight(width()));
}

bool DefaultErrorTipWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize && text_) text_->updateGeometry();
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
