#pragma once
// The two account dialogs: the login dialog, which hosts the sign-in pages and closes once a
// sign-in completed, and the account information dialog (avatar, nickname, e-mail, sign-out,
// account deletion).

#include <qcoro/qcorotask.h>

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/records/user_model.h"
#include "widgets/loaders/default_error_tip_widget.h"

class QLabel;
class QStackedLayout;

namespace qm::widgets {
class AppButton;
class AppTextButton;
class Navigator;
}  // namespace qm::widgets

namespace qm::pages {

class AccountPageUtil {
public:
    // Complete when the dialog has closed.
    static QCoro::Task<void> showLoginDialog(QWidget* context);
    static QCoro::Task<void> showAccountInfoDialog(QWidget* context);
};

// The login dialog's side picture, 420 wide.
class AccountSideWidget : public QWidget {
    Q_OBJECT
public:
    explicit AccountSideWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage side_;  // as stored while shown at its own height
};

// The 34 x 34 grey circle with the default avatar picture.
class DefaultAccountAvatar : public QWidget {
    Q_OBJECT
public:
    explicit DefaultAccountAvatar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The login dialog's first page: e-mail or QR-code sign-in, one replacing the other.
class LoginSwitchHost : public QWidget {
    Q_OBJECT
public:
    LoginSwitchHost(QWidget* dialogContext, QWidget* parent = nullptr);
    QWidget* current() const { return current_; }
    void showEmail();
    void showQr();

private:
    void replace(QWidget* page);
    QPointer<QWidget> dialog_;
    widgets::Navigator* pages_ = nullptr;
    QWidget* current_ = nullptr;
};

// The account information dialog's content.
class AccountInfoPage : public QWidget {
    Q_OBJECT
public:
    AccountInfoPage(QWidget* dialogContext, QWidget* parent = nullptr);

    const std::optional<core::UserModel>& record() const { return record_; }
    // Fetches the record afresh (also "Try Again").
    void fetch();
    void editNickname();
    void editAvatar();
    void logout();
    void deleteAccount();
    QLabel* nicknameLabel() const { return nickname_; }
    QLabel* emailLabel() const { return email_; }
    bool showsError() const { return showsError_; }

private:
    QCoro::Task<void> runFetch(int generation);
    QCoro::Task<void> runUpdate(std::optional<QString> nickName, std::optional<QByteArray> avatar);
    QCoro::Task<void> runNickname();
    QCoro::Task<void> runAvatar();
    QCoro::Task<void> runLogout();
    QCoro::Task<void> runDelete();
    void showRecord(const core::UserModel& user);
    // The error card for what failed, with "Try Again" fetching again.
    void showError(widgets::DefaultErrorTipWidget::Error error);
    void showLoading();
    void loadAvatar(const QString& url);

    QPointer<QWidget> dialog_;
    std::optional<core::UserModel> record_;
    int generation_ = 0;
    bool showsError_ = false;
    QStackedLayout* views_;
    QWidget* spinner_;
    QWidget* error_;
    QPointer<QWidget> errorTip_;
    QWidget* layout_;
    QLabel* avatar_;
    DefaultAccountAvatar* defaultAvatar_;
    QLabel* nickname_;
    QLabel* email_;
};

// Installs the account dialogs behind the main window's hooks and the agreement page behind
// the navigator's agreement dialogs.
void installAccountScreens();

}  // namespace qm::pages
