/*
 * Supplies the parts that account forms are put together from: input checks, text fields, the code
 * field with its countdown, the consent row, the corner switch and small text blocks. The checks
 * return the first failure as an untranslated text, and checkInputAndToast translates and shows
 * it. The widgets report typing, ticks and clicks through callbacks given at creation. The consent
 * row and the corner switch also arrange themselves, by the width they get and by the reading
 * direction.
 */
#include "pages/account/account_forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/translate_keys.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/data_valid_check.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::pages {

namespace {
QString translated(const QString& s) {
    return l10n::translate(s);
}
}  // namespace

// No value means the address passed. Trimming serves the blank test alone; isEmail gets the text
// as typed.
std::optional<QString> checkEmailOnly(const QString& email) {
    if (email.trimmed().isEmpty()) return AccountInputText::emailEmpty;
    if (!widgets::DataValidCheck::isEmail(email)) return AccountInputText::emailInvalid;
    return std::nullopt;
}

// Stops at the first failure, so the user sees one message at a time, in the order of the checks.
// A code without a value is skipped, for forms that have no code field; one that is present but
// blank fails.
std::optional<QString> checkAccountInput(const AccountInput& input) {
    if (auto failed = checkEmailOnly(input.email)) return failed;
    if (input.code && input.code->trimmed().isEmpty()) return AccountInputText::codeEmpty;
    if (input.password.trimmed().isEmpty()) return AccountInputText::passwordEmpty;
    // Counted in characters as typed, so a surrogate pair is one character.
    const qsizetype length = input.password.toUcs4().size();
    // Both ends are allowed, and spaces count. Five emoji make ten UTF-16 units but five
    // characters, so they are too short.
    if (length < 6 || length > 20) return AccountInputText::passwordInvalid;
    if (!input.agreed) return AccountInputText::consentMissing;
    return std::nullopt;
}

QString agreementLinkText(const QString& title) {
    const QString name = translated(title);
    const auto locale = l10n::currentLocalizations();
    const bool chinese = locale && (locale->localeId() == l10n::LocaleId::zh ||
                                    locale->localeId() == l10n::LocaleId::zhTw);
    // Title marks belong to Chinese; other languages show the green name alone.
    return chinese ? QStringLiteral("《") + name + QStringLiteral("》") : name;
}

// Returns true when the form may be sent; otherwise the toast has already told the user why.
bool checkInputAndToast(const AccountInput& input) {
    const auto failed = checkAccountInput(input);
    if (failed) widgets::AppToast::warning(translated(*failed));
    return !failed;
}

widgets::AppTextField* makeEmailField(std::function<void(const QString&)> onChanged) {
    auto* field = new widgets::AppTextField(
        {.hintText = translated(QStringLiteral("Please input your email")),
         .showClearButton = true,
         .onChanged = std::move(onChanged)});
    field->setObjectName(QStringLiteral("emailField"));
    return field;
}

widgets::AppTextField* makePasswordField(std::function<void(const QString&)> onChanged) {
    auto* field = new widgets::AppTextField(
        {.hintText = translated(QStringLiteral("Please input your password")),
         .isPassword = true,
         .onChanged = std::move(onChanged)});
    field->setObjectName(QStringLiteral("passwordField"));
    return field;
}

SendCodeField::SendCodeField(std::function<void()> onSend,
                             std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sendCodeField"));
    // The button is made before the field because the field takes it as its suffix.
    send_ = widgets::AppButton::primary(
        std::move(onSend), translated(QStringLiteral("Send")),
        {.fontSize = 12, .padding = QMargins(10, 4, 10, 4), .size = widgets::AppButtonSize::min});
    send_->setObjectName(QStringLiteral("sendCodeButton"));
    field_ = new widgets::AppTextField(
        {.hintText = translated(QStringLiteral("Please input your verify code")),
         .suffix = send_,
         .onChanged = std::move(onChanged)});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
}

void SendCodeField::setCountdown(bool enabled, int secondsLeft) {
    // Works on a copy of the present configuration, so the font size, padding and size from the
    // constructor survive. The seconds matter only while disabled: (false, 42) shows "42".
    widgets::AppButtonConfig config = send_->config();
    config.enabled = enabled;
    config.text = enabled ? translated(QStringLiteral("Send")) : QString::number(secondsLeft);
    send_->setConfig(std::move(config));
}

UserAgreementButton::UserAgreementButton(std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("userAgreementButton"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    // Kept because arrange needs this row's spacing and item count, and moves the links in and out
    // of it.
    first_ = row;
    column->addLayout(row);
    row->setSpacing(4);
    row->addStretch();
    tick_ = widgets::AppButton::radio([this] { flip(); }, false);
    // The tick is named by the words beside it, for a screen reader as for the pointer.
    widgets::setI18nToolTip(tick_, QStringLiteral("I had read and agree to"));
    row->addWidget(tick_);
    auto* lead = widgets::newLabel(l10n::uiText(QStringLiteral("I had read and agree to")));
    // The font is set directly so the label's size hint already knows it.
    QFont small = lead->font();
    small.setPixelSize(12);
    lead->setFont(small);
    lead->setStyleSheet(QStringLiteral("color: #666666;"));
    // Fixes the width the words need, with 2 pixels to spare, so the layout can't squeeze them;
    // arrange counts this minimum as the label's width.
    lead->setMinimumWidth(lead->fontMetrics().horizontalAdvance(lead->text()) + 2);
    row->setSpacing(2);
    row->addWidget(lead);
    lead_ = lead;
    userAgreement_ = widgets::AppButton::textGreen(
        [this] { (void)widgets::AppNavigator::showUserAgreementDialog(this); },
        agreementLinkText(QStringLiteral("User Agreement")));
    privacy_ = widgets::AppButton::textGreen(
        [this] { (void)widgets::AppNavigator::showPrivacyPolicyDialog(this); },
        agreementLinkText(QStringLiteral("Privacy Policy")));
    // The links travel together: after the lead when the row is wide enough, else on the
    // line below (long languages).
    links_ = new QWidget(this);
    auto* links = new QHBoxLayout(links_);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(2);
    links->addWidget(userAgreement_);
    links->addWidget(privacy_);
    row->addWidget(links_);
    row->addStretch();
    second_ = new QHBoxLayout;
    // Two stretches with nothing between them: the links go in at index 1 and are centred.
    second_->addStretch();
    second_->addStretch();
    column->addLayout(second_);
}

void UserAgreementButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void UserAgreementButton::arrange() {
    // The spacing is 2 by now, so the three gaps add 6. With a tick of 20, a lead of 150 and links
    // of 180 the row needs 356: at a width of 356 it stays on one line, at 355 the links wrap.
    const int oneLine = tick_->sizeHint().width() + lead_->minimumWidth() +
                        links_->sizeHint().width() + 3 * first_->spacing();
    const bool wrap = oneLine > width();
    // Resizing calls this often, so the links move only when the answer changes. Past this line
    // they are sure to sit in the other layout, the one they are removed from next.
    if (wrap == wrapped_) return;
    wrapped_ = wrap;
    (wrap ? first_ : second_)->removeWidget(links_);
    // On the first row the links go in before the last item, the closing stretch, which keeps the
    // whole row centred.
    if (wrap)
        second_->insertWidget(1, links_);
    else
        first_->insertWidget(first_->count() - 1, links_);
}

void UserAgreementButton::flip() {
    // The state and the tick change before the callback runs, so the listener finds both up to
    // date. Clicks on the tick and on the row both come through here.
    agreed_ = !agreed_;
    tick_->setSelected(agreed_);
    if (onChanged_) onChanged_(agreed_);
}

void UserAgreementButton::mouseReleaseEvent(QMouseEvent* event) {
    // The links are children of their own and take their clicks; the rest of the row ticks.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) flip();
}

LoginSwitchButton::LoginSwitchButton(widgets::AssetGenImage picture, std::function<void()> onTap,
                                     QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("loginSwitchButton"));
    setFixedSize(72, 72);
    setMouseTracking(true);
    // This format stores each pixel as one QRgb, which lets the loop read whole lines directly and
    // test the alpha.
    const QImage image = picture_.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts empty and grows by union, ending as the smallest rectangle around the pixels that
    // aren't fully transparent.
    QRect visible;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0) visible |= QRect(x, y, 1, 1);
    }
    // Stored as fractions of the picture, so they hold at whatever edge it is drawn. In a picture
    // 100 pixels wide, visible columns 10 to 89 give left 0.1 and right 0.9. A wholly transparent
    // picture leaves opaque_ unset.
    if (!image.isNull() && !visible.isEmpty())
        opaque_ = QRectF(double(visible.x()) / image.width(), double(visible.y()) / image.height(),
                         double(visible.width()) / image.width(),
                         double(visible.height()) / image.height());
    refreshClip();
    // A child gets no event of its own when its parent is resized, so the parent is watched to
    // keep the button in its corner.
    if (parent) parent->installEventFilter(this);
    place();
}

void LoginSwitchButton::place() {
    QWidget* p = parentWidget();
    if (!p) return;
    // Sits at the top on the side where reading starts: x is 0 from left to right, and 328 in a
    // parent 400 wide from right to left.
    move(p->layoutDirection() == Qt::RightToLeft ? p->width() - width() : 0, 0);
}

bool LoginSwitchButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        place();
    // The parent's events are passed on, so watching them doesn't stop the parent from handling
    // them.
    return QWidget::eventFilter(watched, event);
}

QPainterPath LoginSwitchButton::triangle() const {
    return clip_;
}

void LoginSwitchButton::refreshClip() {
    // The direction is stored with the path, so pictureRect mirrors the same way as the clip and
    // changeEvent can tell whether a rebuild is due.
    clipDirection_ = layoutDirection();
    QPainterPath p;
    if (clipDirection_ == Qt::RightToLeft) {
        p.moveTo(72, 0);
        p.lineTo(72, 72);
        p.lineTo(0, 0);
    } else {
        p.moveTo(0, 0);
        p.lineTo(72, 0);
        p.lineTo(0, 72);
    }
    p.closeSubpath();
    clip_ = p;
}

void LoginSwitchButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange && layoutDirection() != clipDirection_) {
        refreshClip();
        place();
    }
    QWidget::changeEvent(event);
}

void LoginSwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The clip limits painting alone; the widget remains a square to the mouse, so the mouse
    // handlers test the path themselves.
    p.setClipPath(clip_);
    p.fillRect(rect(), QColor(0xF6, 0xF6, 0xF6));
    const QPixmap pic = picture_.pixmap();
    if (pic.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(pictureRect(), pic, QRectF(pic.rect()));
}

QRectF LoginSwitchButton::pictureRect() const {
    // The inset counts twice, once from the side and once from the top. With the visible part
    // ending at 0.9 both ways, reach is 1.8 and the edge (72 - 2 - 16) / 1.8 = 30; its corner then
    // lies at 35 + 35 = 70, inside the limit of 72. A reach of 1 would allow 54, so the edge stays
    // at 44.
    constexpr double kInset = 8, kEdge = 44, kSide = 72, kMargin = 2;
    double edge = kEdge;
    if (!opaque_.isEmpty()) {
        // The far corner of the visible part, measured from the start and from the top, must
        // stay on the triangle's side of its long edge (start + top <= 72).
        const double fromStart =
            clipDirection_ == Qt::RightToLeft ? 1.0 - opaque_.left() : opaque_.right();
        const double reach = fromStart + opaque_.bottom();
        edge = std::min(kEdge, (kSide - kMargin - 2 * kInset) / reach);
    }
    // From right to left the inset is kept on the right: an edge of 30 starts at 72 - 8 - 30 = 34.
    const double x = clipDirection_ == Qt::RightToLeft ? width() - kInset - edge : kInset;
    return QRectF(x, kInset, edge, edge);
}

void LoginSwitchButton::mouseMoveEvent(QMouseEvent* event) {
    // Relies on the mouse tracking set in the constructor; without it, moves would arrive only
    // while a button is held.
    setCursor(clip_.contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LoginSwitchButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clip_.contains(event->position()) && onTap_) onTap_();
}

QWidget* makeForgetPasswordButton(std::function<void()> onTap) {
    auto* b = widgets::AppButton::textGrey(std::move(onTap),
                                           translated(QStringLiteral("Forget Password")));
    b->setObjectName(QStringLiteral("forgetPasswordButton"));
    return b;
}

// The callback goes to the link alone, so the grey words before it don't react to clicks. The
// widget has no parent yet; the caller's layout takes it over.
QWidget* makeRegisterNowButton(std::function<void()> onTap) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("registerNowButton"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    auto* lead = widgets::newLabel(l10n::uiText(QStringLiteral("Donot have an account?")));
    lead->setStyleSheet(QStringLiteral("color: #666666; font-size: 12px;"));
    row->addWidget(lead);
    auto* link =
        widgets::AppButton::textGreen(std::move(onTap), translated(QStringLiteral("Register Now")));
    link->setObjectName(QStringLiteral("registerNowLink"));
    row->addWidget(link);
    row->addStretch();
    return w;
}

QWidget* makeAccountTitle(const QString& title, const QString& subtitle) {
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* big = widgets::newLabel(l10n::uiText(title));
    big->setObjectName(QStringLiteral("accountTitle"));
    big->setTextFormat(Qt::PlainText);
    big->setWordWrap(true);
    big->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 600; color: #222222;"));
    column->addWidget(big);
    // An empty subtitle leaves out its label, while the divider is added either way.
    if (!subtitle.isEmpty()) {
        auto* small = widgets::newLabel(l10n::uiText(subtitle));
        small->setObjectName(QStringLiteral("accountSubtitle"));
        small->setTextFormat(Qt::PlainText);
        // A long translation goes on to a second line inside the form's width, never cut.
        small->setWordWrap(true);
        small->setStyleSheet(QStringLiteral("font-size: 13px; color: #999999;"));
        column->addWidget(small);
    }
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    column->addSpacing(8);
    column->addWidget(divider);
    return w;
}

}  // namespace qm::pages

#include "moc_account_forms.cpp"
