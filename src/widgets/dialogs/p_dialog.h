#pragma once
// The shell of every modal dialog: a white panel with rounded corners and a shadow, an
// optional title bar, a thin divider and a page stack of its own, drawn over the main
// navigator. The content is built with two contexts: the dialog context (closing it closes
// the dialog, its value becomes the result) and the page context (pages pushed with it stay
// inside the panel). The ready-made dialogs are built on the shell; their buttons never close
// the dialog by themselves: their callbacks close it with the result.

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/style/ui_tokens.h"

class QLabel;

namespace qm::widgets {

class Navigator;
class AppButton;

using DialogContentBuilder = std::function<QWidget*(QWidget* dialogContext, QWidget* pageContext)>;
using DialogCallback = std::function<void(QWidget* dialogContext, QWidget* pageContext)>;

// How far the dialogs' content stands from the panel's start edge; the title stands over it.
inline constexpr int kDialogContentInset = 24;

struct CustomDialogOptions {
    std::optional<QString> title;  // none: no title bar
    bool showCloseButton = true;
    bool barrierDismissible = true;
    std::optional<QColor> barrierColor = QColor(Qt::transparent);  // none: a dimming barrier
    double dialogWidth = 816;
    double dialogHeight = 540;
    // Escape closes a dialog that shows its close button or that a click beside it closes;
    // this lets a dialog without either (the account shell, with its own close control)
    // still close on Escape.
    bool escapeCloses = false;
    // The title's inset from the start edge: that of the content below it, so the two line up.
    int titleInset = kDialogContentInset;
};

namespace AppDialogTheme {
Ui::ShadowPair smallDialogBoxShadow();
Ui::ShadowPair mediumDialogBoxShadow();
Ui::ShadowPair largeDialogBoxShadow();
// Large from 650 wide on, else medium.
Ui::ShadowPair shadowForWidth(double dialogWidth);
}  // namespace AppDialogTheme

// The dialog route: the barrier over the navigator and the centred panel.
class DialogRoute : public QWidget {
    Q_OBJECT
public:
    DialogRoute(const CustomDialogOptions& options, QWidget* parent = nullptr);

    QFrame* panel() const { return panel_; }
    Navigator* pageNavigator() const { return pages_; }
    const CustomDialogOptions& options() const { return options_; }
    Ui::ShadowPair shadows() const { return shadows_; }
    // Closes the dialog of a dialog context with the value (invalid: none).
    static void close(QWidget* dialogContext, const QVariant& value = {});

    void build(const DialogContentBuilder& builder);
    // The account dialog's panel: the builder makes the whole first page.
    void buildBare(const std::function<QWidget*(QWidget* dialogContext, QWidget* page)>& builder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab and Shift+Tab go round the dialog's own fields and buttons, never behind it.
    bool focusNextPrevChild(bool next) override;

private:
    CustomDialogOptions options_;
    Ui::ShadowPair shadows_;
    QFrame* panel_;
    Navigator* pages_;
};

// Title bar of the dialog shell, 48 high: a leading view (or a back button while the page
// stack can go back), the title, and the close button.
class PDialogAppBar : public QWidget {
    Q_OBJECT
public:
    PDialogAppBar(QWidget* dialogContext, QWidget* pageContext, std::optional<QString> title,
                  bool showCloseButton, std::function<void()> onClose = {},
                  QWidget* leading = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    AppButton* closeButton() const { return close_; }
    QWidget* leading() const { return leading_; }

    // The title's inset from the start edge while nothing stands before it: by default the
    // dialogs' content inset, so the title stands over the content's edge.
    static constexpr int kTitleInset = kDialogContentInset;
    void setTitleInset(int inset);
    int titleInset() const { return titleInset_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeTitle();

    QLabel* title_ = nullptr;
    AppButton* close_ = nullptr;
    QWidget* leading_ = nullptr;
    int titleInset_ = kTitleInset;
};

// The transparent top bar of the account pages, 50 high: back while the page stack can go
// back, and always a close button that closes the whole account dialog.
class PDialogAccountBar : public QWidget {
    Q_OBJECT
public:
    PDialogAccountBar(QWidget* dialogContext, QWidget* pageContext, QWidget* parent = nullptr);
    AppButton* backButton() const { return back_; }
    AppButton* closeButton() const { return close_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppButton* back_ = nullptr;
    AppButton* close_ = nullptr;
};

// The back button of dialog pages: shown only while the context's navigator can go back;
// pops it without a result.
class AppDefaultBackButton : public QWidget {
    Q_OBJECT
public:
    explicit AppDefaultBackButton(QWidget* context, QWidget* parent = nullptr);
    AppButton* button() const { return button_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void refresh();
    QPointer<QWidget> context_;
    QPointer<Navigator> navigator_;
    AppButton* button_;
};

struct MessageWithConfirmOptions {
    bool barrierDismissible = true;
    std::optional<QString> cancelButtonTitle;   // none: "Cancel", translated
    std::optional<QString> confirmButtonTitle;  // none: "Confirm", translated
    double dialogHeight = 200;
    double dialogWidth = 408;
    QMargins messagePadding;
    DialogCallback onCancel;
    bool showCancelButton = true;
    bool showCloseButton = true;
    bool showConfirmButton = true;
    QWidget* widgetContentUnderMessage = nullptr;
};

struct InputDialogOptions {
    double dialogHeight = 200;
    QString dialogMessage;
    std::optional<QString> emptyTipText;  // none: "Please Input Template Name", translated
    QString hintText;
    std::optional<QString> initContent;
    bool isPassword = false;
    std::optional<int> maxLength;
    std::function<QWidget*()> subMessage;  // none: nothing under the message
};

using DialogButtonBuilder = std::function<QWidget*(QWidget* dialogContext, QWidget* pageContext)>;

namespace PDialog {
// Opens the shell over the main navigator; completes with the value the dialog is closed
// with, none for the barrier and the close button.
QCoro::Task<QVariant> showCustomDialog(QWidget* context, DialogContentBuilder builder,
                                       CustomDialogOptions options = {});

// A message over Cancel and Confirm; the callbacks close the dialog with their result.
QCoro::Task<QVariant> showMessageWithConfirmDialog(QWidget* context, QString message,
                                                   DialogCallback onConfirm,
                                                   std::optional<QString> title,
                                                   MessageWithConfirmOptions options = {});

// A message over a row of the caller's buttons, 200 high, with the close button. Escape
// closes it as the close button does when escapeCloses or barrierDismissible holds.
QCoro::Task<QVariant> showMessageWithButtonsDialog(
    QWidget* context, QString message, std::vector<DialogButtonBuilder> buttons,
    std::optional<QString> title, double dialogWidth, bool barrierDismissible,
    std::optional<QColor> barrierColor = std::nullopt,
    Qt::Alignment messageAlign = Qt::AlignHCenter, bool escapeCloses = false);

// A message with Cancel and Confirm, 430 wide over a dimming barrier: true for Confirm, false
// for Cancel and every other way of closing.
QCoro::Task<bool> showCancelConfirmDialog(QWidget* context, QString message,
                                          bool barrierDismissible = true,
                                          std::optional<QString> title = std::nullopt);

// Cancel and a red Delete: true for Delete, false otherwise.
QCoro::Task<bool> showDeleteConfirmDialog(QWidget* context,
                                          std::optional<QColor> barrierColor = std::nullopt,
                                          bool barrierDismissible = true,
                                          std::optional<QString> message = std::nullopt,
                                          std::optional<QString> title = std::nullopt);

// One line of text: the text as typed, or none when cancelled or closed. Confirm refuses a
// text that is blank once trimmed, with a warning toast, and keeps the dialog open.
QCoro::Task<std::optional<QString>> showInputDialog(QWidget* context, QString title,
                                                    InputDialogOptions options = {});

// "Do you want to save the current template?": true for Save, false for Cancel, none for the
// close button.
QCoro::Task<std::optional<bool>> showSavaTemplate(QWidget* context);

// The password of an encrypted PDF; the error text, when given, stands in red under the
// file's name.
QCoro::Task<std::optional<QString>> showPasswordDialog(QWidget* context,
                                                       std::optional<QString> errorText,
                                                       QString message);

// The larger account shell (920 x 600): the side pane beside an inner page stack whose first
// page the page builder makes; the wrapper may wrap the two-pane row.
using AccountPageBuilder =
    std::function<QWidget*(QWidget* dialogContext, QWidget* outerPage, QWidget* innerPage)>;
using AccountWrapper = std::function<QWidget*(QWidget* dialogContext, QWidget* row)>;
QCoro::Task<void> showAccountDialog(AccountPageBuilder pageBuilder, AccountWrapper wrapper,
                                    QWidget* context, std::function<QWidget*()> sidePane = nullptr);

// The login-expired notice: closes every open dialog and page first; while one is being
// prepared or shown, further calls do nothing. Returns at once.
void showTokenExpiredDialog(QWidget* context);
bool tokenExpiredNoticePending();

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
