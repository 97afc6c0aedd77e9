#pragma once
// The e-mail pages of the login dialog: sign-in, registration and password reset. Each keeps
// its own texts, consent and countdown, which start afresh every time the page is made; the
// password and code texts are wiped when the page goes.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "foundation/async/clock.h"
#include "services/account_models.h"

namespace qm::widgets {
class AppTextField;
class AppButton;
class PDialogAccountBar;
}  // namespace qm::widgets

namespace qm::pages {

class SendCodeField;
class UserAgreementButton;
class LoginSwitchButton;

class LoginWithEmailPage : public QWidget {
    Q_OBJECT
public:
    // switchToQr: replaces this page by the QR-code page; none hides the corner.
    LoginWithEmailPage(QWidget* dialogContext, std::function<void()> switchToQr = {},
                       QWidget* parent = nullptr);
    ~LoginWithEmailPage() override;

    widgets::AppTextField* emailField() const { return email_; }
    widgets::AppTextField* passwordField() const { return password_; }
    UserAgreementButton* consent() const { return consent_; }
    widgets::AppButton* loginButton() const { return login_; }
    LoginSwitchButton* switchCorner() const { return corner_; }
    // Runs "Login" (also the button's action).
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> runLogin(QString email, QString password);

    QPointer<QWidget> dialog_;
    QString emailText_, passwordText_;
    bool agreed_ = false;
    widgets::AppTextField* email_;
    widgets::AppTextField* password_;
    UserAgreementButton* consent_;
    widgets::AppButton* login_;
    LoginSwitchButton* corner_ = nullptr;
    bool focused_ = false;
};

// Registration and password reset: e-mail, verification code with its countdown, password.
class EmailCodePage : public QWidget {
    Q_OBJECT
public:
    enum class Kind { registration, passwordReset };
    EmailCodePage(Kind kind, QWidget* dialogContext, QWidget* parent = nullptr);
    ~EmailCodePage() override;

    Kind kind() const { return kind_; }
    widgets::AppTextField* emailField() const { return email_; }
    SendCodeField* codeField() const { return code_; }
    widgets::AppTextField* passwordField() const { return password_; }
    UserAgreementButton* consent() const { return consent_; }
    widgets::AppButton* submitButton() const { return submit_; }
    int secondsLeft() const { return secondsLeft_; }
    bool countdownRunning() const { return countdown_.isActive(); }

    void sendCode();
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startCountdown();
    void refreshSendButton();
    QCoro::Task<void> runSend(QString email);
    QCoro::Task<void> runSubmit(QString email, QString code, QString password);

    Kind kind_;
    QPointer<QWidget> dialog_;
    QString emailText_, codeText_, passwordText_;
    bool agreed_ = false;
    int secondsLeft_ = 0;
    Timer countdown_;
    widgets::AppTextField* email_;
    SendCodeField* code_;
    widgets::AppTextField* password_;
    UserAgreementButton* consent_;
    widgets::AppButton* submit_;
    widgets::PDialogAccountBar* bar_ = nullptr;
    bool focused_ = false;
};

class RegisterWithEmailPage : public EmailCodePage {
    Q_OBJECT
public:
    explicit RegisterWithEmailPage(QWidget* dialogContext, QWidget* parent = nullptr)
        : EmailCodePage(Kind::registration, dialogContext, parent) {}
};

class ForgetPasswordPage : public EmailCodePage {
    Q_OBJECT
public:
    explicit ForgetPasswordPage(QWidget* dialogContext, QWidget* parent = nullptr)
        : EmailCodePage(Kind::passwordReset, dialogContext, parent) {}
};

// Puts the keyboard in the e-mail field when a page is first shown, so that typing at once
// is not lost; a field the user already chose keeps the focus.
void focusFirstField(QWidget* page, widgets::AppTextField* field, bool& done);

// Overwrites a secret's characters before it is released.
void wipe(QString& secret);

}  // namespace qm::pages
