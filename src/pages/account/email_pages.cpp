/*
 * Builds the sign-in page and the shared page for registration and password reset, and runs their
 * requests. The fields copy what is typed into members; submit() checks those and hands copies to
 * a coroutine, which awaits the service and then signs in or shows a toast. A page can close
 * during the wait, so the coroutines reach it afterwards only through a QPointer. Secrets are
 * wiped twice: the coroutine's copies once the answer is in, the page's own in its destructor. A
 * successful send starts a countdown that blocks further sends until it ends.
 */
#include "pages/account/email_pages.h"

#include <QApplication>
#include <QVBoxLayout>

#include "l10n/translate_keys.h"
#include "pages/account/account_forms.h"
#include "pages/account/account_support.h"
#include "services/api_service_callback_util.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/navigator.h"

namespace qm::pages {

namespace {

QString emailPagesTranslated(const QString& s) {
    return l10n::translate(s);
}

const widgets::AssetGenImage kQrEntry{QStringLiteral("assets/accounts/login_qr_entry.png")};

// A page pushed later gets its bar when first shown: its back button needs the page stack
// the page is on.
QVBoxLayout* emailPagesPageColumn(QWidget* page, QWidget* dialogContext, bool withBar = true) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (withBar) {
        outer->addWidget(new widgets::PDialogAccountBar(dialogContext, page));
    } else {
        // Holds the bar's place as item 0 of the layout until EmailCodePage::showEvent() swaps the
        // real bar in.
        outer->addSpacing(50);
    }
    auto* body = new QVBoxLayout;
    body->setContentsMargins(50, 10, 50, 30);
    body->setSpacing(16);
    outer->addLayout(body, 1);
    return body;
}

QWidget* emailPagesWideButton(widgets::AppButton* button) {
    button->setMinimumHeight(44);
    return button;
}

}  // namespace

void focusFirstField(QWidget* page, widgets::AppTextField* field, bool& done) {
    if (done) return;
    // Set before the queued call runs, so showing the page again queues nothing, even if that call
    // then finds no reason to move the focus.
    done = true;
    // Queued: the dialog route takes the focus itself once its content is in place.
    QPointer<QWidget> guard(page);
    // The page or the field can be deleted before the queued call runs, so both are held weakly
    // and tested there.
    QPointer<widgets::AppTextField> target(field);
    QMetaObject::invokeMethod(
        page,
        [guard, target] {
            if (!guard || !target || !guard->isVisible()) return;
            QWidget* focused = QApplication::focusWidget();
            // The user has already picked a widget on this page; moving the focus would send the
            // typing elsewhere.
            if (focused && guard->isAncestorOf(focused)) return;
            target->editor()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void wipe(QString& secret) {
    // clear() alone would let the buffer go with its characters still in it, so they are
    // overwritten first.
    secret.fill(QChar(u'\0'));
    secret.clear();
}

// ---- LoginWithEmailPage

LoginWithEmailPage::LoginWithEmailPage(QWidget* dialogContext, std::function<void()> switchToQr,
                                       QWidget* parent)
    : QWidget(parent), dialog_(dialogContext) {
    setObjectName(QStringLiteral("loginWithEmailPage"));
    auto* body = emailPagesPageColumn(this, dialogContext);
    body->addWidget(makeAccountTitle(QStringLiteral("Login"),
                                     QStringLiteral("Login to your account for convenient "
                                                    "labeling printing")));
    email_ = makeEmailField([this](const QString& t) { emailText_ = t; });
    password_ = makePasswordField([this](const QString& t) { passwordText_ = t; });
    body->addWidget(email_);
    body->addWidget(password_);
    auto* forget = makeForgetPasswordButton([this] {
        (void)widgets::ContextNavigatorExt::pushTo(this, new ForgetPasswordPage(dialog_));
    });
    body->addWidget(forget, 0, Qt::AlignLeading);
    body->addStretch();
    body->addWidget(makeRegisterNowButton([this] {
        (void)widgets::ContextNavigatorExt::pushTo(this, new RegisterWithEmailPage(dialog_));
    }));
    login_ = widgets::AppButton::primary([this] { submit(); },
                                         emailPagesTranslated(QStringLiteral("Login")));
    login_->setObjectName(QStringLiteral("loginButton"));
    body->addWidget(emailPagesWideButton(login_));
    consent_ = new UserAgreementButton([this](bool agreed) { agreed_ = agreed; });
    body->addWidget(consent_);
    // Without a switch function corner_ stays null, and switchCorner() returns that.
    if (switchToQr) {
        // Over the page's top start corner, above the bar.
        corner_ = new LoginSwitchButton(kQrEntry, std::move(switchToQr), this);
        corner_->raise();
    }
}

void LoginWithEmailPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusFirstField(this, email_, focused_);
}

LoginWithEmailPage::~LoginWithEmailPage() {
    wipe(passwordText_);
    // The destructor's body runs before the child widgets are deleted, so the field still exists
    // and can be emptied as well.
    if (password_) password_->setText({});
}

void LoginWithEmailPage::submit() {
    // Sign-in has no verification code, hence nullopt in its place. Spaces around the e-mail are
    // trimmed for the request, while the password goes out exactly as typed.
    if (!checkInputAndToast({emailText_, std::nullopt, passwordText_, agreed_})) return;
    (void)runLogin(emailText_.trimmed(), passwordText_);
}

// The arguments are taken by value because the coroutine goes on after submit() has returned, and
// perhaps after the page is gone.
QCoro::Task<void> LoginWithEmailPage::runLogin(QString email, QString password) {
    QPointer<LoginWithEmailPage> self(this);
    AccountSupport::Loading loading;
    std::optional<core::ApiResponse<services::LoginResponseModel>> answer;
    std::exception_ptr failure;
    try {
        // The password is passed without a move, so this copy is still here to be wiped after the
        // answer.
        auto request = AccountSupport::accountService().login(std::move(email), password);
        answer = co_await std::move(request);
    } catch (...) {
        // Kept for later instead of handled here, so that the wipe below runs after success and
        // failure alike.
        failure = std::current_exception();
    }
    // Only this coroutine's copy is wiped; the page keeps its text, and the user can press "Login"
    // again after a failure.
    wipe(password);
    if (failure) {
        AccountSupport::loginFailureToast(failure);
        co_return;
    }
    // A success without data counts as a failure too and falls through to the error toast.
    if (answer->success && answer->data) {
        // A page closed meanwhile signs nobody in.
        if (self) AccountSupport::signIn(self, *answer->data, false);
        co_return;
    }
    AccountSupport::errorToastFor(answer->msg);
}

// ---- EmailCodePage

EmailCodePage::EmailCodePage(Kind kind, QWidget* dialogContext, QWidget* parent)
    : QWidget(parent), kind_(kind), dialog_(dialogContext) {
    const bool registration = kind == Kind::registration;
    setObjectName(registration ? QStringLiteral("registerWithEmailPage")
                               : QStringLiteral("forgetPasswordPage"));
    auto* body = emailPagesPageColumn(this, dialogContext, false);
    body->addWidget(makeAccountTitle(registration ? QStringLiteral("Register")
                                                  : QStringLiteral("Forget Password")));
    email_ = makeEmailField([this](const QString& t) { emailText_ = t; });
    code_ = new SendCodeField([this] { sendCode(); }, [this](const QString& t) { codeText_ = t; });
    password_ = makePasswordField([this](const QString& t) { passwordText_ = t; });
    body->addWidget(email_);
    body->addWidget(code_);
    body->addWidget(password_);
    body->addStretch();
    submit_ = widgets::AppButton::primary(
        [this] { submit(); },
        emailPagesTranslated(registration ? QStringLiteral("Register Now")
                                          : QStringLiteral("Change Password")));
    submit_->setObjectName(QStringLiteral("submitButton"));
    body->addWidget(emailPagesWideButton(submit_));
    consent_ = new UserAgreementButton([this](bool agreed) { agreed_ = agreed; });
    body->addWidget(consent_);
}

void EmailCodePage::showEvent(QShowEvent* event) {
    // True on the first show only. The cast relies on the column layout made in the constructor,
    // whose first item is still the spacer.
    if (!bar_) {
        auto* outer = static_cast<QVBoxLayout*>(layout());
        // takeAt() passes the ownership of the item to the caller, so it has to be deleted here.
        delete outer->takeAt(0);  // the bar's place
        bar_ = new widgets::PDialogAccountBar(dialog_, this);
        outer->insertWidget(0, bar_);
    }
    QWidget::showEvent(event);
    focusFirstField(this, email_, focused_);
}

EmailCodePage::~EmailCodePage() {
    // The timer's callback uses this page, so it must not fire any more once the page goes.
    countdown_.cancel();
    wipe(passwordText_);
    wipe(codeText_);
    if (password_) password_->setText({});
}

void EmailCodePage::refreshSendButton() {
    code_->setCountdown(!countdown_.isActive(), secondsLeft_);
}

// Starts at 60 and shows that at once. Tick 1 makes it 59, tick 60 makes it 0, and tick 61 finds
// it below 1 and cancels the timer, after which the send button is refreshed as idle.
void EmailCodePage::startCountdown() {
    // A timer left from an earlier send would count the same number down a second time.
    countdown_.cancel();
    secondsLeft_ = 60;
    countdown_ = Timer::periodic(1000, [this] {
        if (secondsLeft_ < 1) {
            countdown_.cancel();
        } else {
            --secondsLeft_;
        }
        refreshSendButton();
    });
    refreshSendButton();
}

void EmailCodePage::sendCode() {
    // While the countdown runs a send is dropped without a message.
    if (countdown_.isActive()) return;
    if (const auto failed = checkEmailOnly(emailText_)) {
        widgets::AppToast::warning(emailPagesTranslated(*failed));
        return;
    }
    (void)runSend(emailText_.trimmed());
}

QCoro::Task<void> EmailCodePage::runSend(QString email) {
    QPointer<EmailCodePage> self(this);
    const auto type = kind_ == Kind::registration ? services::EmailCodeType::emailReregister
                                                  : services::EmailCodeType::forgetPassword;
    AccountSupport::Loading loading;
    std::optional<core::ApiResponse<core::NoData>> answer;
    std::exception_ptr failure;
    try {
        auto request = AccountSupport::accountService().sendVerifyCode(std::move(email), type);
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        services::ApiServiceCallbackUtil::showErrorToast(failure);
        co_return;
    }
    if (!answer->success) {
        AccountSupport::errorToastFor(answer->msg);
        co_return;
    }
    // Started only after a successful send, so that a failed one can be repeated at once. The
    // success toast below appears even if the page has closed.
    if (self) self->startCountdown();
    AccountSupport::successToastFor(answer->msg);
}

void EmailCodePage::submit() {
    if (!checkInputAndToast({emailText_, codeText_, passwordText_, agreed_})) return;
    (void)runSubmit(emailText_.trimmed(), codeText_, passwordText_);
}

QCoro::Task<void> EmailCodePage::runSubmit(QString email, QString code, QString password) {
    QPointer<EmailCodePage> self(this);
    const bool registration = kind_ == Kind::registration;
    AccountSupport::Loading loading;
    std::optional<core::ApiResponse<services::LoginResponseModel>> answer;
    std::exception_ptr failure;
    try {
        auto service = AccountSupport::accountService();
        // Both calls give the same kind of answer, with token and user, so a password reset signs
        // the user in just as registration does. Code and password are not moved, as they are
        // wiped below.
        auto request = registration ? service.registerAccount(code, std::move(email), password)
                                    : service.updatePassword(code, std::move(email), password);
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    wipe(password);
    wipe(code);
    if (failure) {
        services::ApiServiceCallbackUtil::showErrorToast(failure);
        co_return;
    }
    // Tested before the data, so a refusal shows the service's own message and only a success
    // without data ends in "Data Error".
    if (!answer->success) {
        AccountSupport::errorToastFor(answer->msg);
        co_return;
    }
    if (!answer->data) {
        // Nobody can be signed in without the answer's token and user.
        widgets::AppToast::error(emailPagesTranslated(QStringLiteral("Data Error")));
        co_return;
    }
    // The last argument tells signIn() whether the account has just been registered; the sign-in
    // page passes false.
    if (self) AccountSupport::signIn(self, *answer->data, registration);
}

}  // namespace qm::pages

#include "moc_email_pages.cpp"
