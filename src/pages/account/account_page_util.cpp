/*
 * Builds the login and account information dialogs and runs the cloud calls behind them. The login
 * dialog swaps an e-mail and a QR-code page and closes when the user holder reports a sign-in. The
 * information page switches between spinner, error card and record; its buttons start coroutines
 * that call the account service, then show the returned record and pass it to the user holder.
 * Coroutines can outlive the page, so widgets are held by QPointer across waits, and one
 * generation counter, shared by fetches and avatar downloads, drops overtaken answers.
 */
#include "pages/account/account_page_util.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/http/network_service.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "pages/account/account_support.h"
#include "pages/account/email_pages.h"
#include "pages/account/login_with_qr_page.h"
#include "services/api_service_callback_util.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/context_bloc_ext.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/network_cache_image.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/image_picker_util.h"
#include "widgets/navigator.h"

namespace qm::pages {

namespace {

QString accountPageUtilTranslated(const QString& s) {
    return l10n::translate(s);
}

const widgets::AssetGenImage kSide{QStringLiteral("assets/accounts/side_bg.png")};
const widgets::AssetGenImage kDefaultAvatar{QStringLiteral("assets/accounts/default_avatar.png")};

constexpr int kAvatarEdge = 40;

// Scales the picture until its shorter side fills the edge, then centres it under a circular clip.
// With an edge of 40, a 200 x 100 picture becomes 80 x 40 and is drawn from x = -20, so its middle
// 40 columns show.
QPixmap accountPageUtilCircled(const QImage& picture, int edge) {
    QPixmap out(edge, edge);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, edge, edge));
    p.setClipPath(circle);
    const QImage filled =
        picture.scaled(edge, edge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QPoint((edge - filled.width()) / 2, (edge - filled.height()) / 2), filled);
    return out;
}

// Until the picture editor is installed: the largest centred square, as PNG.
QByteArray accountPageUtilCentredSquare(const QByteArray& bytes) {
    QImage image;
    // Unreadable bytes give an empty result, which runAvatar() takes as nothing to upload.
    if (!image.loadFromData(bytes)) return {};
    const int edge = std::min(image.width(), image.height());
    // A 300 x 200 picture has an edge of 200, so the copy starts at x = 50, y = 0 and drops 50
    // columns on either side.
    const QImage square =
        image.copy((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
    return png;
}

QFrame* accountPageUtilDivider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    return line;
}

QLabel* accountPageUtilGreyLabel(const widgets::UiText& text) {
    auto* label = widgets::newLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #999999; font-size: 14px;"));
    // Captions narrower than 100 still take that width, so the values beside them start at the
    // same x in each row.
    label->setMinimumWidth(100);
    return label;
}

QLabel* accountPageUtilPlainLabel() {
    auto* label = new QLabel;
    // Nicknames and addresses come from the cloud; plain text shows any markup characters in them
    // literally instead of letting the label interpret them.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #222222; font-size: 14px;"));
    return label;
}

}  // namespace

// ---- pictures

AccountSideWidget::AccountSideWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accountSideWidget"));
    setFixedWidth(420);
}

void AccountSideWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Kept as stored, a palette picture of a quarter megabyte, where the dialog shows it at its
    // own height; scaled once for any other height.
    if (side_.isNull() || side_.height() != height()) {
        // A failed read leaves side_ as it was, so this paint shows only the white ground and the
        // next one tries again.
        const QImage side = kSide.readUncached();
        if (side.isNull()) return;
        side_ = side.height() == height() ? side
                                          : side.scaledToHeight(height(), Qt::SmoothTransformation);
    }
    // The picture is centred, so surplus width is cut evenly: one 440 wide would start at x = -10
    // in the 420 wide widget.
    p.drawImage((width() - side_.width()) / 2, 0, side_);
}

DefaultAccountAvatar::DefaultAccountAvatar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("defaultAccountAvatar"));
    setFixedSize(34, 34);
}

void DefaultAccountAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 1 wide and centred on the outline, so the half-pixel inset keeps the whole ring
    // inside the widget: the circle spans 0.5 to 33.5.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0xE6, 0xE6, 0xE6), 1));
    p.setBrush(QColor(0xF5, 0xF5, 0xF5));
    p.drawEllipse(circle);
    const QPixmap picture = kDefaultAvatar.pixmap();
    if (picture.isNull()) return;
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    // The inset of 5 leaves a 24 x 24 picture in the 34 x 34 widget; the clip cuts whatever would
    // pass the circle.
    p.drawPixmap(rect().adjusted(5, 5, -5, -5), picture);
}

// ---- login dialog

LoginSwitchHost::LoginSwitchHost(QWidget* dialogContext, QWidget* parent)
    : QWidget(parent), dialog_(dialogContext) {
    setObjectName(QStringLiteral("loginSwitchHost"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new widgets::Navigator(this);
    pages_->setObjectName(QStringLiteral("loginPages"));
    layout->addWidget(pages_);
    // Comes last because replace() puts the page into pages_, which must exist by then.
    showEmail();
}

// Makes the page the current one. The first page becomes the navigator's home, as there is nothing
// to fade from; later ones replace the page before them, so the navigator holds one sign-in page
// rather than a growing stack.
void LoginSwitchHost::replace(QWidget* page) {
    QWidget* old = current_;
    current_ = page;
    if (!old) {
        pages_->setHome(page);
        return;
    }
    // A QR-code page is told to leave before the fade starts, while it still exists; for the
    // e-mail page the cast gives null and nothing is called.
    if (auto* qr = qobject_cast<LoginWithQrPage*>(old)) qr->leave();
    // The new page fades in over the old one, which the navigator then drops.
    (void)widgets::ContextNavigatorExt::replaceFadeTo(old, page);
}

void LoginSwitchHost::showEmail() {
    replace(new LoginWithEmailPage(dialog_, [this] { showQr(); }));
}

void LoginSwitchHost::showQr() {
    replace(new LoginWithQrPage(dialog_, [this] { showEmail(); }));
}

// Opens the dialog and waits for it to close. The pages don't close it themselves on success: the
// listener below follows the user holder's state, so either way of signing in ends through the
// same path.
QCoro::Task<void> AccountPageUtil::showLoginDialog(QWidget* context) {
    auto shown = widgets::PDialog::showAccountDialog(
        [](QWidget* dialog, QWidget*, QWidget*) -> QWidget* {
            auto* host = new LoginSwitchHost(dialog);
            if (auto* bloc = widgets::HolderScope::find<core::UserBloc>(dialog)) {
                QPointer<QWidget> route(dialog);
                // The host is the connection's context object, so the listening stops when the
                // host is destroyed. The dialog is held by QPointer because a state change may
                // arrive when it is already gone.
                QObject::connect(
                    bloc, &core::UserBloc::stateChanged, host, [route](const core::UserState& s) {
                        if (s.status == core::UserStatus::signInFailed) {
                            // Undone by the holder; the dialog stays so the user may retry.
                            widgets::AppToast::error(
                                accountPageUtilTranslated(QStringLiteral("Login failed")));
                            return;
                        }
                        // Other states, such as those on the way to a sign-in, leave the dialog
                        // open. A signed-in state that carries an error still counts as signed in:
                        // the warning shows and the dialog closes.
                        if (s.status != core::UserStatus::signedIn) return;
                        if (!s.error.isEmpty())
                            widgets::AppToast::warning(accountPageUtilTranslated(
                                QStringLiteral("Signed in; the labels of this computer stay "
                                               "with the visitor")));
                        if (route) widgets::DialogRoute::close(route);
                    });
            }
            return host;
        },
        nullptr, context, [] { return new AccountSideWidget; });
    co_await std::move(shown);
}

// ---- account information

QCoro::Task<void> AccountPageUtil::showAccountInfoDialog(QWidget* context) {
    auto shown = widgets::PDialog::showCustomDialog(
        context, [](QWidget* dialog, QWidget*) { return new AccountInfoPage(dialog); },
        {.title = accountPageUtilTranslated(QStringLiteral("User Info")),
         .dialogWidth = 816,
         .dialogHeight = 540});
    co_await std::move(shown);
}

// Builds the three views once and then fetches the record. Only the error card is made later, one
// for each failure.
AccountInfoPage::AccountInfoPage(QWidget* dialogContext, QWidget* parent)
    : QWidget(parent), dialog_(dialogContext) {
    setObjectName(QStringLiteral("accountInfoPage"));
    views_ = new QStackedLayout(this);

    spinner_ = widgets::newLabel(l10n::uiText(QStringLiteral("Loading, please wait")));
    static_cast<QLabel*>(spinner_)->setAlignment(Qt::AlignCenter);
    views_->addWidget(spinner_);

    error_ = new QWidget;
    error_->setObjectName(QStringLiteral("accountInfoError"));
    // The error card (made for each failure) fills the space above the sign-out button.
    auto* errorColumn = new QVBoxLayout(error_);
    // The error view has its own sign-out button, so a user whose record can't be fetched can
    // still sign out.
    auto* errorLogout = widgets::AppButton::grey(
        [this] { logout(); }, accountPageUtilTranslated(QStringLiteral("Logout")));
    errorLogout->setObjectName(QStringLiteral("logoutButton"));
    errorColumn->addWidget(errorLogout, 0, Qt::AlignHCenter);
    views_->addWidget(error_);

    layout_ = new QWidget;
    auto* column = new QVBoxLayout(layout_);
    column->setContentsMargins(32, 16, 32, 24);
    column->setSpacing(0);
    // Adds one line of the record with a divider under it. The label and the button may be null,
    // as for the avatar and the e-mail; the stretch pushes a button to the far end.
    auto row = [&](QWidget* label, QWidget* value, QWidget* button) {
        auto* w = new QWidget;
        w->setMinimumHeight(64);
        auto* r = new QHBoxLayout(w);
        r->setContentsMargins(0, 0, 0, 0);
        if (label) r->addWidget(label);
        r->addWidget(value);
        r->addStretch();
        if (button) r->addWidget(button);
        column->addWidget(w);
        column->addWidget(accountPageUtilDivider());
    };
    auto* avatarBox = new QWidget;
    avatarBox->setFixedSize(kAvatarEdge, kAvatarEdge);
    avatar_ = new QLabel(avatarBox);
    avatar_->setFixedSize(kAvatarEdge, kAvatarEdge);
    defaultAvatar_ = new DefaultAccountAvatar(avatarBox);
    // Centres the 34 wide default picture in the 40 wide box: (40 - 34) / 2 = 3.
    defaultAvatar_->move(3, 3);
    auto* editAvatarButton = widgets::AppButton::textGreen(
        [this] { editAvatar(); }, accountPageUtilTranslated(QStringLiteral("Edit")));
    editAvatarButton->setObjectName(QStringLiteral("editAvatarButton"));
    row(nullptr, avatarBox, editAvatarButton);
    nickname_ = accountPageUtilPlainLabel();
    nickname_->setObjectName(QStringLiteral("nicknameValue"));
    auto* editNicknameButton = widgets::AppButton::textGreen(
        [this] { editNickname(); }, accountPageUtilTranslated(QStringLiteral("Edit")));
    editNicknameButton->setObjectName(QStringLiteral("editNicknameButton"));
    row(accountPageUtilGreyLabel(accountPageUtilTranslated(QStringLiteral("Nickname"))), nickname_,
        editNicknameButton);
    email_ = accountPageUtilPlainLabel();
    email_->setObjectName(QStringLiteral("emailValue"));
    row(accountPageUtilGreyLabel(accountPageUtilTranslated(QStringLiteral("Email"))), email_,
        nullptr);
    column->addStretch();
    auto* deleteButton = widgets::AppButton::grey(
        [this] { deleteAccount(); }, accountPageUtilTranslated(QStringLiteral("Delete Account")),
        0xFFF5222D);
    deleteButton->setObjectName(QStringLiteral("deleteAccountButton"));
    column->addWidget(deleteButton);
    column->addSpacing(12);
    auto* logoutButton = widgets::AppButton::grey(
        [this] { logout(); }, accountPageUtilTranslated(QStringLiteral("Logout")));
    logoutButton->setObjectName(QStringLiteral("logoutButton"));
    column->addWidget(logoutButton);
    views_->addWidget(layout_);

    // Must follow the building of the views, since fetch() switches to the spinner at once.
    fetch();
}

void AccountInfoPage::showLoading() {
    views_->setCurrentWidget(spinner_);
}

void AccountInfoPage::showError(widgets::DefaultErrorTipWidget::Error error) {
    // Stays set while a retry is loading; only showRecord() clears it.
    showsError_ = true;
    // The old card goes through deleteLater because its own retry callback may still be running
    // here, if the new request failed without suspending.
    if (errorTip_) errorTip_->deleteLater();
    auto* tip = new widgets::DefaultErrorTipWidget(
        std::move(error), [this] { fetch(); }, std::nullopt, true, error_);
    // Index 0 puts the card above the sign-out button, and the stretch of 1 gives it the spare
    // height.
    static_cast<QVBoxLayout*>(error_->layout())->insertWidget(0, tip, 1);
    errorTip_ = tip;
    views_->setCurrentWidget(error_);
}

void AccountInfoPage::showRecord(const core::UserModel& user) {
    showsError_ = false;
    // Compared before record_ is overwritten, or no change would ever be seen. A nickname update
    // that returns the same avatar address keeps the picture already shown and downloads nothing.
    const bool changedAvatar = !record_ || record_->avatar != user.avatar;
    record_ = user;
    nickname_->setText(user.nickName.value_or(QString()));
    email_->setText(user.email.value_or(QString()));
    if (changedAvatar) {
        // The default picture stands in until the new one is decoded, and stays if there is no
        // address or the loading fails.
        avatar_->hide();
        defaultAvatar_->show();
        if (user.avatar && !user.avatar->isEmpty()) loadAvatar(*user.avatar);
    }
    views_->setCurrentWidget(layout_);
}

void AccountInfoPage::loadAvatar(const QString& url) {
    // Taking a new number makes an avatar download that is still running, or a fetch started
    // earlier, drop its result.
    const int generation = ++generation_;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame; a captured value or a reference to the address could be gone after the
    // first wait.
    auto loading = [](QPointer<AccountInfoPage> self, QString url,
                      int generation) -> QCoro::Task<void> {
        QByteArray bytes;
        try {
            auto fetching = core::NetworkService::downloadFileWithoutSave(url);
            bytes = co_await std::move(fetching);
        } catch (const std::exception& e) {
            AppLogger::warning(
                QStringLiteral("avatar not loaded: %1").arg(QString::fromUtf8(e.what())));
        }
        // Checked after both waits: the page may have closed or a newer load begun meanwhile. A
        // failed download arrives here as empty bytes.
        if (!self || self->generation_ != generation || bytes.isEmpty()) co_return;
        auto decoding = widgets::decodeNetworkPictureAsync(std::move(bytes));
        const QImage picture = co_await std::move(decoding);
        if (!self || self->generation_ != generation || picture.isNull()) co_return;
        self->avatar_->setPixmap(accountPageUtilCircled(picture, kAvatarEdge));
        self->defaultAvatar_->hide();
        self->avatar_->show();
    }(this, url, generation);
    Q_UNUSED(loading);
}

// Shows the spinner and starts a request under a new number. If it is called twice, the first
// answer no longer matches generation_ and is ignored, whatever order the answers come in.
void AccountInfoPage::fetch() {
    showLoading();
    (void)runFetch(++generation_);
}

QCoro::Task<void> AccountInfoPage::runFetch(int generation) {
    QPointer<AccountInfoPage> self(this);
    std::optional<core::ApiResponse<core::UserModel>> answer;
    std::exception_ptr failure;
    try {
        auto request = AccountSupport::accountService().getUserInfo();
        answer = co_await std::move(request);
    } catch (const std::exception& e) {
        failure = std::current_exception();
        AppLogger::warning(
            QStringLiteral("account record not fetched: %1").arg(QString::fromUtf8(e.what())));
    }
    // Comes before any use of the page, so an overtaken failure shows no error card over a newer
    // result.
    if (!self || self->generation_ != generation) co_return;
    if (!answer) {
        self->showError(widgets::DefaultErrorTipWidget::errorOf(failure));
        co_return;
    }
    if (!answer->success || !answer->data) {
        // A refusal, or a success without a record, becomes an answer holding only the cloud's
        // message, which the error card is then made from.
        core::ApiResponse<core::NoData> refused;
        refused.msg = answer->msg;
        self->showError(refused);
        co_return;
    }
    // The user holder gets the fresh record too, so it agrees with what this page shows.
    if (auto* bloc = widgets::HolderScope::find<core::UserBloc>(self))
        bloc->add(core::UserInfoUpdated{*answer->data});
    self->showRecord(*answer->data);
}

// Sends a new nickname or a new avatar; its callers pass nullopt for the one that isn't changing.
// The record in the answer, not the value sent, is what gets shown.
QCoro::Task<void> AccountInfoPage::runUpdate(std::optional<QString> nickName,
                                             std::optional<QByteArray> avatar) {
    QPointer<AccountInfoPage> self(this);
    // Looked up before the wait, because the page may be gone afterwards. The user holder then
    // still gets the new record even though there is no page left to show it.
    QPointer<core::UserBloc> bloc(widgets::HolderScope::find<core::UserBloc>(this));
    AccountSupport::Loading loading;
    std::optional<core::ApiResponse<core::UserModel>> answer;
    std::exception_ptr failure;
    try {
        auto request =
            AccountSupport::accountService().updateUserInfo(std::move(nickName), std::move(avatar));
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        services::ApiServiceCallbackUtil::showErrorToast(failure);
        co_return;
    }
    // Without a caught failure the answer is set, so it can be read here without a further check.
    if (!answer->success || !answer->data) {
        AccountSupport::errorToastFor(answer->msg);
        co_return;
    }
    if (self) self->showRecord(*answer->data);
    if (bloc) bloc->add(core::UserInfoUpdated{*answer->data});
    AccountSupport::successToastFor(answer->msg);
}

void AccountInfoPage::editNickname() {
    (void)runNickname();
}

QCoro::Task<void> AccountInfoPage::runNickname() {
    QPointer<AccountInfoPage> self(this);
    const QString current = record_ ? record_->nickName.value_or(QString()) : QString();
    auto asking = widgets::PDialog::showInputDialog(
        this, accountPageUtilTranslated(QStringLiteral("Nickname")),
        {.emptyTipText = accountPageUtilTranslated(QStringLiteral("Please input your nickname")),
         .hintText = accountPageUtilTranslated(QStringLiteral("Input Content")),
         .initContent = current,
         .maxLength = 30});
    const std::optional<QString> typed = co_await std::move(asking);
    // No value means the dialog gave no text back, and the nickname stays as it is.
    if (!self || !typed) co_return;
    const QString trimmed = typed->trimmed();
    // Blank or unchanged input sends nothing: with the nickname Ann, typing Ann with spaces around
    // it trims to the same text and ends here.
    if (trimmed.isEmpty() || trimmed == current) co_return;
    auto updating = self->runUpdate(trimmed, std::nullopt);
    co_await std::move(updating);
}

void AccountInfoPage::editAvatar() {
    (void)runAvatar();
}

// Picks a picture, makes it square or lets the installed editor change it, then uploads it through
// runUpdate(). Leaving the picker or the editor without a result ends the whole run with nothing
// sent.
QCoro::Task<void> AccountInfoPage::runAvatar() {
    QPointer<AccountInfoPage> self(this);
    auto picking =
        widgets::PcImagePickerUtil::pickSingleImage(this, {.maxSize = QSize(1000, 1000)});
    const auto picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    QByteArray edited;
    if (widgets::AppNavigator::contents().imageEditor) {
        auto editing =
            widgets::AppNavigator::showImageEditorDialog(self, picked->first.fileBytes, true);
        const auto result = co_await std::move(editing);
        // The editor is a second wait, so the page is checked again before its runUpdate() is
        // called.
        if (!self || !result) co_return;
        edited = *result;
    } else {
        edited = accountPageUtilCentredSquare(picked->first.fileBytes);
    }
    if (edited.isEmpty()) co_return;
    auto updating = self->runUpdate(std::nullopt, edited);
    co_await std::move(updating);
}

void AccountInfoPage::logout() {
    (void)runLogout();
}

QCoro::Task<void> AccountInfoPage::runLogout() {
    // Both are taken before the request, since the page may not exist after it; from there on only
    // these local pointers are used.
    QPointer<QWidget> dialog(dialog_);
    QPointer<core::UserBloc> bloc(widgets::HolderScope::find<core::UserBloc>(this));
    {
        // The inner block ends the overlay before the dialog closes and the user holder is told.
        AccountSupport::Loading loading;
        try {
            auto request = AccountSupport::accountService().logout();
            co_await std::move(request);
        } catch (const std::exception& e) {
            // The local sign-out follows all the same.
            AppLogger::warning(
                QStringLiteral("sign-out request failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // The dialog closes first, then the user holder hears of the sign-out; if the dialog is
    // already gone, the sign-out still goes through.
    if (dialog) widgets::DialogRoute::close(dialog);
    if (bloc) bloc->add(core::UserLogout{});
}

void AccountInfoPage::deleteAccount() {
    (void)runDelete();
}

// Deletes the account after a confirmation. Unlike runLogout(), a failed or refused request stops
// here with a toast, and the user stays signed in with the dialog open.
QCoro::Task<void> AccountInfoPage::runDelete() {
    QPointer<QWidget> dialog(dialog_);
    QPointer<core::UserBloc> bloc(widgets::HolderScope::find<core::UserBloc>(this));
    auto asking = widgets::PDialog::showMessageWithConfirmDialog(
        this, accountPageUtilTranslated(QStringLiteral("deleteAccountComfirmMessage")),
        [](QWidget* d, QWidget*) { widgets::DialogRoute::close(d, true); },
        accountPageUtilTranslated(QStringLiteral("Tip")),
        {.dialogHeight = 250,
         .onCancel = [](QWidget* d, QWidget*) { widgets::DialogRoute::close(d, false); }});
    const QVariant answer = co_await std::move(asking);
    // Only a true from the confirm button goes on; cancelling, or an answer without a value,
    // deletes nothing.
    if (!answer.isValid() || !answer.toBool()) co_return;
    // Created after the confirmation, so the overlay doesn't cover the question.
    AccountSupport::Loading loading;
    std::optional<core::ApiResponse<core::NoData>> reply;
    std::exception_ptr failure;
    try {
        auto request = AccountSupport::accountService().deleteAccount();
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        services::ApiServiceCallbackUtil::showErrorToast(failure);
        co_return;
    }
    if (!reply->success) {
        AccountSupport::errorToastFor(reply->msg);
        co_return;
    }
    if (dialog) widgets::DialogRoute::close(dialog);
    if (bloc) bloc->add(core::UserLogout{});
}

}  // namespace qm::pages

#include "moc_account_page_util.cpp"
