#include "widgets/p_dialog.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "widgets/app_button.h"
#include "widgets/app_navigator.h"
#include "widgets/navigator.h"

namespace qm::widgets {

namespace AppDialogTheme {
DialogShadow mediumDialogBoxShadow() {
    return {.alpha = 0.12, .offset = QPointF(8, 8), .blur = 18};
}
DialogShadow largeDialogBoxShadow() {
    return {.alpha = 0.2, .offset = QPointF(10, 10), .blur = 25};
}
DialogShadow shadowForWidth(double dialogWidth) {
    return dialogWidth >= 650 ? largeDialogBoxShadow() : mediumDialogBoxShadow();
}
}  // namespace AppDialogTheme

namespace {

// Dialogs live on the outermost navigator, whatever page stack the caller sits in.
Navigator* rootNavigatorOf(QWidget* context) {
    Navigator* found = nullptr;
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* n = qobject_cast<Navigator*>(w)) found = n;
    }
    return found ? found : AppNavigator::globalNavigatorKey().currentState();
}

}  // namespace

DialogRoute::DialogRoute(const CustomDialogOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("dialogPanel"));
    panel_->setStyleSheet(
        QStringLiteral("#dialogPanel { background: #FFFFFF; border-radius: 12px; }"));
    panel_->setFixedSize(qRound(options.dialogWidth), qRound(options.dialogHeight));
    const DialogShadow shadow = AppDialogTheme::shadowForWidth(options.dialogWidth);
    auto* effect = new QGraphicsDropShadowEffect(panel_);
    QColor shadowColor = QColor::fromRgba(0xFF1A1A1A);
    shadowColor.setAlphaF(float(shadow.alpha));
    effect->setColor(shadowColor);
    effect->setOffset(shadow.offset);
    effect->setBlurRadius(shadow.blur);
    panel_->setGraphicsEffect(effect);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new Navigator(panel_);
    layout->addWidget(pages_);
}

void DialogRoute::build(const DialogContentBuilder& builder) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("dialogPage"));
    pages_->setHome(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (options_.title) {
        column->addWidget(new PDialogAppBar(this, page, options_.title, options_.showCloseButton));
    }
    auto* divider = new QFrame(page);
    divider->setObjectName(QStringLiteral("dialogDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #CACCCB; border: none;"));
    column->addWidget(divider);
    QWidget* content = builder ? builder(this, page) : nullptr;
    if (!content) content = new QWidget;
    column->addWidget(content, 1);
}

void DialogRoute::close(QWidget* dialogContext, const QVariant& value) {
    QWidget* w = dialogContext;
    while (w && !qobject_cast<DialogRoute*>(w)) w = w->parentWidget();
    if (!w) return;
    if (Navigator* navigator = Navigator::of(w->parentWidget())) navigator->removeRoute(w, value);
}

void DialogRoute::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // No colour given: the usual dimming barrier.
    const QColor barrier = options_.barrierColor.value_or(QColor(0, 0, 0, 0x8A));
    if (barrier.alpha() > 0) p.fillRect(rect(), barrier);
}

void DialogRoute::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!panel_->geometry().contains(event->position().toPoint()) && options_.barrierDismissible)
        close(this);
}

void DialogRoute::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && options_.barrierDismissible) {
        close(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void DialogRoute::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QRect r(QPoint(0, 0), panel_->size());
    r.moveCenter(rect().center());
    panel_->move(r.topLeft());
}

PDialogAppBar::PDialogAppBar(QWidget* dialogContext, QWidget* pageContext,
                             std::optional<QString> title, bool showCloseButton,
                             std::function<void()> onClose, QWidget* leading, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(4);
    leading_ = leading ? leading : new AppDefaultBackButton(pageContext, this);
    row->addWidget(leading_);
    if (title) {
        title_ = new QLabel(*title, this);
        title_->setObjectName(QStringLiteral("dialogTitle"));
        title_->setStyleSheet(QStringLiteral("color: #000000; font-size: 16px;"));
        row->addWidget(title_);
    }
    row->addStretch(1);
    if (showCloseButton) {
        QPointer<QWidget> dialog(dialogContext);
        close_ = AppButton::darkIconButton(Assets::closeDialog, [dialog, onClose] {
            if (onClose) {
                onClose();
            } else if (dialog) {
                DialogRoute::close(dialog);
            }
        });
        close_->setObjectName(QStringLiteral("dialogCloseButton"));
        row->addWidget(close_);
    }
}

AppDefaultBackButton::AppDefaultBackButton(QWidget* context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> ctx(context);
    auto* button = AppButton::darkIconButton(
        Assets::dialogPop,
        [ctx] {
            if (Navigator* n = Navigator::of(ctx)) n->pop();
        },
        &Assets::dialogPopHover, &Assets::dialogPopHover, this);
    button->setObjectName(QStringLiteral("backButton"));
    layout->addWidget(button, 0, Qt::AlignCenter);
    // A page builds its bar before it is pushed: the navigator is found once it is.
    if (context) context->installEventFilter(this);
    attach();
}

bool AppDefaultBackButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == context_ && event->type() == QEvent::ParentChange) attach();
    return false;
}

void AppDefaultBackButton::attach() {
    Navigator* found = Navigator::of(context_);
    if (found != navigator_) {
        if (navigator_) disconnect(navigator_, nullptr, this, nullptr);
        navigator_ = found;
        if (navigator_) connect(navigator_, &Navigator::routesChanged, this, [this] { refresh(); });
    }
    refresh();
}

void AppDefaultBackButton::refresh() {
    setVisible(navigator_ && navigator_->canPop());
}

namespace PDialog {

QCoro::Task<QVariant> showCustomDialog(QWidget* context, DialogContentBuilder builder,
                                       CustomDialogOptions options) {
    Navigator* navigator = rootNavigatorOf(context);
    if (!navigator) {
        AppLogger::warning(QStringLiteral("dialog not opened: no window to open it in"));
        co_return QVariant();
    }
    auto* route = new DialogRoute(options);
    QCoro::Task<QVariant> result = navigator->pushOverlay(route);
    route->build(builder);
    co_return co_await std::move(result);
}

QCoro::Task<bool> showCancelConfirmDialog(QWidget* context, QString message,
                                          bool barrierDismissible, std::optional<QString> title) {
    CustomDialogOptions options{.title = title.value_or(l10n::translate(QStringLiteral("Tip"))),
                                .showCloseButton = true,
                                .barrierDismissible = barrierDismissible,
                                .barrierColor = std::nullopt,
                                .dialogWidth = 430,
                                .dialogHeight = 200};
    QCoro::Task<QVariant> shown = showCustomDialog(
        context,
        [message](QWidget* dialog, QWidget*) {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(20, 24, 20, 0);
            auto* text = new QLabel(message, content);
            text->setObjectName(QStringLiteral("dialogMessage"));
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            column->addWidget(text, 1);
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 18);
            row->setSpacing(14);
            auto* cancel = new QPushButton(l10n::translate(QStringLiteral("Cancel")), content);
            cancel->setObjectName(QStringLiteral("cancelButton"));
            cancel->setStyleSheet(
                QStringLiteral("QPushButton { background: #F5F5F5; color: #1A1A1A; border: none; "
                               "border-radius: 4px;"
                               " padding: 8px; }"));
            auto* confirm = new QPushButton(l10n::translate(QStringLiteral("Confirm")), content);
            confirm->setObjectName(QStringLiteral("confirmButton"));
            confirm->setStyleSheet(
                QStringLiteral("QPushButton { background: #00CC55; color: #FFFFFF; border: none; "
                               "border-radius: 4px;"
                               " padding: 8px; }"));
            QPointer<QWidget> d(dialog);
            QObject::connect(cancel, &QPushButton::clicked, content,
                             [d] { DialogRoute::close(d, false); });
            QObject::connect(confirm, &QPushButton::clicked, content,
                             [d] { DialogRoute::close(d, true); });
            row->addWidget(cancel, 1);
            row->addWidget(confirm, 1);
            column->addLayout(row);
            return content;
        },
        options);
    const QVariant result = co_await std::move(shown);
    co_return result.isValid() && result.toBool();
}

}  // namespace PDialog

}  // namespace qm::widgets
