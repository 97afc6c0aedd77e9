#pragma once
// The small controls the sign-in pages share and the local check of their input. The check
// names the first failing rule by its untranslated text; nothing invalid reaches the cloud.

#include <QPainterPath>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/asset_gen_image.h"

class QHBoxLayout;
class QLabel;

namespace qm::widgets {
class AppTextField;
class AppButton;
class AppRadioButton;
class AppTextButton;
}  // namespace qm::widgets

namespace qm::pages {

// The texts of the input rules, in the order they are checked.
namespace AccountInputText {
inline const QString emailEmpty = QStringLiteral("Please input your email");
inline const QString emailInvalid = QStringLiteral("Email Invalid");
inline const QString codeEmpty = QStringLiteral("Please input your verify code");
inline const QString passwordEmpty = QStringLiteral("Please input your password");
inline const QString passwordInvalid = QStringLiteral("Password Invalid");
inline const QString consentMissing =
    QStringLiteral("Please read and agree to the Privacy Policy and User Agreement");
}  // namespace AccountInputText

struct AccountInput {
    QString email;
    std::optional<QString> code;  // the code pages only
    QString password;
    bool agreed = false;
};

// The first failing rule's text (untranslated), none when the input may be sent.
std::optional<QString> checkAccountInput(const AccountInput& input);
// Sending a code needs only the e-mail address.
std::optional<QString> checkEmailOnly(const QString& email);
// The same, shown as a warning toast; true when the input passed.
bool checkInputAndToast(const AccountInput& input);

// A one-line field with the e-mail placeholder and a clear button.
widgets::AppTextField* makeEmailField(std::function<void(const QString&)> onChanged);
// An obscured field with the password placeholder and a show/hide toggle; at most 20 + 1
// characters would be pointless, but the length rule is the check's, so none is set.
widgets::AppTextField* makePasswordField(std::function<void(const QString&)> onChanged);

// The verification-code field with its send button: "Send" while enabled, else the seconds
// left.
class SendCodeField : public QWidget {
    Q_OBJECT
public:
    SendCodeField(std::function<void()> onSend, std::function<void(const QString&)> onChanged,
                  QWidget* parent = nullptr);
    void setCountdown(bool enabled, int secondsLeft);
    widgets::AppTextField* field() const { return field_; }
    widgets::AppButton* sendButton() const { return send_; }

private:
    widgets::AppTextField* field_;
    widgets::AppButton* send_;
};

// The consent row: a tick box, the lead text and the two agreement links. A tap on the row
// outside the links flips the tick.
// The name of an agreement on its consent link: in title marks in Chinese, bare elsewhere.
QString agreementLinkText(const QString& title);

class UserAgreementButton : public QWidget {
    Q_OBJECT
public:
    UserAgreementButton(std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    bool agreed() const { return agreed_; }
    widgets::AppRadioButton* tickBox() const { return tick_; }
    widgets::AppTextButton* userAgreementLink() const { return userAgreement_; }
    widgets::AppTextButton* privacyPolicyLink() const { return privacy_; }
    // Whether the links sit on a line of their own (the row is too narrow for one line).
    bool wrapped() const { return wrapped_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void flip();
    void arrange();
    std::function<void(bool)> onChanged_;
    bool agreed_ = false;
    bool wrapped_ = false;
    QHBoxLayout* first_ = nullptr;
    QHBoxLayout* second_ = nullptr;
    QWidget* lead_ = nullptr;
    QWidget* links_ = nullptr;
    widgets::AppRadioButton* tick_;
    widgets::AppTextButton* userAgreement_;
    widgets::AppTextButton* privacy_;
};

// The page-switch corner: a 72 x 72 grey triangle in the top start corner with a picture.
class LoginSwitchButton : public QWidget {
    Q_OBJECT
public:
    LoginSwitchButton(widgets::AssetGenImage picture, std::function<void()> onTap,
                      QWidget* parent = nullptr);
    // The triangle in widget coordinates for the current text direction.
    QPainterPath triangle() const;
    // Where the picture is drawn: 8 from the top and the start, 44 square unless its visible
    // part would reach past the triangle's long side, then smaller so none of it is cut.
    QRectF pictureRect() const;
    QSize sizeHint() const override { return QSize(72, 72); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshClip();
    // Keeps the button in its parent's top start corner: top right when right to left.
    void place();
    widgets::AssetGenImage picture_;
    std::function<void()> onTap_;
    QRectF opaque_;  // the picture's visible part, in units of its own size (0..1)
    QPainterPath clip_;
    Qt::LayoutDirection clipDirection_ = Qt::LeftToRight;
};

QWidget* makeForgetPasswordButton(std::function<void()> onTap);
QWidget* makeRegisterNowButton(std::function<void()> onTap);

// Page titles: the big title and, optionally, the grey line under it, then a divider.
QWidget* makeAccountTitle(const QString& title, const QString& subtitle = {});

}  // namespace qm::pages
