#pragma once
// The shell of every modal dialog: a white panel with rounded corners and a shadow, an
// optional title bar, a thin divider and a page stack of its own, drawn over the main
// navigator. The content is built with two contexts: the dialog context (closing it closes
// the dialog, its value becomes the result) and the page context (pages pushed with it stay
// inside the panel).

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace qm::widgets {

class Navigator;

using DialogContentBuilder = std::function<QWidget*(QWidget* dialogContext, QWidget* pageContext)>;

struct CustomDialogOptions {
    std::optional<QString> title;  // none: no title bar
    bool showCloseButton = true;
    bool barrierDismissible = true;
    std::optional<QColor> barrierColor = QColor(Qt::transparent);  // none: a dimming barrier
    double dialogWidth = 816;
    double dialogHeight = 540;
};

// The drop shadow of a dialog panel.
struct DialogShadow {
    double alpha;
    QPointF offset;
    double blur;
    bool operator==(const DialogShadow&) const = default;
};
namespace AppDialogTheme {
// The first of the two shadows of each list; the panel draws one.
DialogShadow mediumDialogBoxShadow();
DialogShadow largeDialogBoxShadow();
// Large from 650 wide on, else medium.
DialogShadow shadowForWidth(double dialogWidth);
}  // namespace AppDialogTheme

// The dialog route: the barrier over the navigator and the centred panel.
class DialogRoute : public QWidget {
    Q_OBJECT
public:
    DialogRoute(const CustomDialogOptions& options, QWidget* parent = nullptr);

    QFrame* panel() const { return panel_; }
    Navigator* pageNavigator() const { return pages_; }
    const CustomDialogOptions& options() const { return options_; }
    // Closes the dialog of a dialog context with the value (invalid: none).
    static void close(QWidget* dialogContext, const QVariant& value = {});

    void build(const DialogContentBuilder& builder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CustomDialogOptions options_;
    QFrame* panel_;
    Navigator* pages_;
};

// Title bar of the dialog shell, 48 high.
class PDialogAppBar : public QWidget {
    Q_OBJECT
public:
    PDialogAppBar(QWidget* dialogContext, QWidget* pageContext, std::optional<QString> title,
                  bool showCloseButton, std::function<void()> onClose = {},
                  QWidget* leading = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QWidget* closeButton() const { return close_; }
    QWidget* leading() const { return leading_; }

private:
    QLabel* title_ = nullptr;
    QWidget* close_ = nullptr;
    QWidget* leading_ = nullptr;
};

// The back button of dialog pages: shown only while the context's navigator can go back;
// pops it without a result.
class AppDefaultBackButton : public QWidget {
    Q_OBJECT
public:
    explicit AppDefaultBackButton(QWidget* context, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void refresh();
    QPointer<QWidget> context_;
    QPointer<Navigator> navigator_;
};

namespace PDialog {
// Opens the shell over the main navigator; completes with the value the dialog is closed
// with, none for the barrier and the close button.
QCoro::Task<QVariant> showCustomDialog(QWidget* context, DialogContentBuilder builder,
                                       CustomDialogOptions options = {});

// A message with Cancel and Confirm, 430 wide over a dimming barrier: true for Confirm, false
// for Cancel and every other way of closing.
QCoro::Task<bool> showCancelConfirmDialog(QWidget* context, QString message,
                                          bool barrierDismissible = true,
                                          std::optional<QString> title = std::nullopt);

template <class T>
QCoro::Task<std::optional<T>> showCustomDialogFor(QWidget* context, DialogContentBuilder builder,
                                                  CustomDialogOptions options = {}) {
    QCoro::Task<QVariant> shown = showCustomDialog(context, std::move(builder), std::move(options));
    const QVariant value = co_await std::move(shown);
    if (!value.isValid() || !value.canConvert<T>()) co_return std::nullopt;
    co_return value.value<T>();
}
}  // namespace PDialog

}  // namespace qm::widgets
