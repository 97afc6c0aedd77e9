/*
 * Shows a QR code for signing in by phone and follows its ticket until it is confirmed, cancelled
 * or expired. loadTicket() cancels the previous ticket, raises generation_ and starts runLoad(),
 * which stores the new id and secret, gives the content to QrCard and starts a timer that calls
 * runPoll() every second. Results reach the user through show(), which sets the card, the hint and
 * the refresh button together. generation_ ties these parts together: a coroutine that comes back
 * with an older number drops its result. leave() ends it all, and loadTicket() does nothing after
 * it.
 */
#include "pages/account/login_with_qr_page.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "canvas_kit/code_view.h"
#include "core/settings/global_params.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "pages/account/account_forms.h"
#include "pages/account/account_support.h"
#include "pages/account/email_pages.h"
#include "services/api_service_callback_util.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::pages {

namespace {

QString loginWithQrPageTranslated(const QString& s) {
    return l10n::translate(s);
}

const widgets::AssetGenImage kEmailEntry{QStringLiteral("assets/accounts/login_account_entry.png")};
const widgets::AssetGenImage kError{QStringLiteral("assets/accounts/qr_error.png")};
const widgets::AssetGenImage kRefresh{QStringLiteral("assets/accounts/qr_refresh.png")};
const widgets::AssetGenImage kSuccess{QStringLiteral("assets/accounts/qr_success.png")};

constexpr int kCardEdge = 240;
constexpr int kCardMargin = 12;

QString loginWithQrPageHintFor(QrLoginStatus s) {
    switch (s) {
        case QrLoginStatus::loading:
            return QStringLiteral("Loading, please wait");
        case QrLoginStatus::loadFailed:
            return QStringLiteral("Failed to load QR code, please retry");
        case QrLoginStatus::needRefresh:
            return QStringLiteral("Please refresh the QR code");
        case QrLoginStatus::expired:
            return QStringLiteral("QR code has expired, please refresh");
        case QrLoginStatus::scanned:
            return QStringLiteral("Scanned successfully, please confirm on your phone");
        // A code ready to be scanned needs no hint, so this ends in the empty text below.
        case QrLoginStatus::normal:
            break;
    }
    return {};
}

// Gaussian blur of sigma 5 through the scene's blur effect (its radius is about 3 sigma).
QImage loginWithQrPageBlurred(const QImage& source) {
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(source));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(15);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    // The scene now owns the item, and the item its effect, so both go when the scene does.
    scene.addItem(item);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    // The scene paints over what is there and clears nothing, so the image must not start with
    // undefined pixels.
    out.fill(Qt::transparent);
    QPainter p(&out);
    scene.render(&p, QRectF(out.rect()), QRectF(source.rect()));
    return out;
}

}  // namespace

QString qrPlaceholderText() {
    // The text has 16 characters, so 49 spaces are added to reach 65. A longer text gives a denser
    // symbol, even though this one is only seen blurred.
    return QStringLiteral("Quillmark Pro 干杯").leftJustified(65, QLatin1Char(' '));
}

// With no system type and a system version of 11 the text starts with "Unknown 11 / Quillmark Pro
// ", followed by the program's version.
QString qrDeviceInfoText() {
    const QString system = core::GlobalParams::systemType();
    return (system.isEmpty() ? QStringLiteral("Unknown") : system) + QLatin1Char(' ') +
           core::GlobalParams::systemVersion() + QStringLiteral(" / Quillmark Pro ") +
           core::GlobalParams::appversion();
}

// ---- QrCard

QrCard::QrCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qrCard"));
    setFixedSize(kCardEdge, kCardEdge);
    // 240 less a margin of 12 on both sides leaves 216 for the symbol.
    const int inner = kCardEdge - 2 * kCardMargin;
    // Drawn and blurred once here, so that a repaint, frequent while the arc turns, only copies
    // the image.
    placeholder_ = loginWithQrPageBlurred(drawSymbol(qrPlaceholderText(), inner));
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0);
    spin_->setEndValue(360);
    spin_->setDuration(1000);
    // Minus one repeats without end; setStatus() stops the animation for every status but loading.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toInt();
        update();
    });
    spin_->start();
}

QImage QrCard::drawSymbol(const QString& content, int edge) {
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    try {
        canvas::BarcodeWidget{content, model::CodeEncodingType::qrCode}.paint(p,
                                                                              QSizeF(edge, edge));
    } catch (const std::exception& e) {
        AppLogger::warning(
            QStringLiteral("QR symbol not drawn: %1").arg(QString::fromUtf8(e.what())));
    }
    return image;
}

void QrCard::setContent(const QString& content) {
    content_ = content;
    update();
}

void QrCard::setStatus(QrLoginStatus status) {
    status_ = status;
    if (status == QrLoginStatus::loading) {
        if (spin_->state() != QAbstractAnimation::Running) spin_->start();
    } else {
        // Without this the card would go on repainting itself for an angle that is no longer
        // shown.
        spin_->stop();
    }
    update();
}

void QrCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border pen is 1 pixel wide and centred on its path. Moved in by half a pixel, the line
    // fills whole pixels and none of it falls outside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 12, 12);
    p.fillPath(rounded, Qt::white);
    p.setPen(QPen(QColor(0xE6, 0xE6, 0xE6), 1));
    p.drawPath(rounded);
    const QRect inner = rect().adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    // Before the first ticket arrives the blurred placeholder stands in, at 60 percent opacity.
    if (content_.isEmpty()) {
        p.save();
        p.setOpacity(0.6);
        p.drawImage(inner, placeholder_);
        p.restore();
    } else {
        p.save();
        // The symbol is painted from the origin at the given size, so the origin is moved to the
        // inner corner first.
        p.translate(inner.topLeft());
        canvas::BarcodeWidget{content_, model::CodeEncodingType::qrCode}.paint(
            p, QSizeF(inner.size()));
        p.restore();
    }
    // In the normal status nothing may cover the symbol, or a phone could fail to read it.
    if (status_ == QrLoginStatus::normal) return;
    p.setClipPath(rounded);
    // 0.18 * 255 is 45.9, cut to an alpha of 45. The clip set just before keeps this veil inside
    // the rounded corners.
    p.fillRect(rect(), QColor(0, 0, 0, int(0.18 * 255)));
    const QRect centre(QPoint(0, 0), QSize(56, 56));
    // The middle of the 56-pixel square is 27 and that of the 240-pixel card is 119, both rounded
    // down. The shift of 92 leaves 92 pixels free on either side.
    const QRect at = centre.translated(rect().center() - centre.center());
    const widgets::AssetGenImage* picture = nullptr;
    switch (status_) {
        case QrLoginStatus::loading: {
            p.setPen(QPen(QColor(0x00, 0xB0, 0x6B), 6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. At angle 0 the arc starts at the top, at 90 on the right, so it turns
            // clockwise; the span of -270 covers three quarters. The inset of 3 is half the pen's
            // width and keeps the stroke inside the square.
            p.drawArc(at.adjusted(3, 3, -3, -3), (90 - angle_) * 16, -270 * 16);
            return;
        }
        case QrLoginStatus::loadFailed:
        case QrLoginStatus::expired:
            picture = &kError;
            break;
        case QrLoginStatus::needRefresh:
            picture = &kRefresh;
            break;
        case QrLoginStatus::scanned:
            picture = &kSuccess;
            break;
        case QrLoginStatus::normal:
            break;
    }
    if (picture) p.drawPixmap(at, picture->pixmap());
}

// ---- LoginWithQrPage

LoginWithQrPage::LoginWithQrPage(QWidget* dialogContext, std::function<void()> switchToEmail,
                                 QWidget* parent)
    : QWidget(parent), dialog_(dialogContext) {
    setObjectName(QStringLiteral("loginWithQrPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new widgets::PDialogAccountBar(dialogContext, this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(60, 10, 60, 30);
    body->setSpacing(16);
    outer->addLayout(body, 1);
    body->addWidget(
        makeAccountTitle(QStringLiteral("Scan to Login"),
                         QStringLiteral("Please scan the code with the Quillmark Pro mobile app")));
    body->addSpacing(10);
    card_ = new QrCard;
    body->addWidget(card_, 0, Qt::AlignHCenter);
    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("qrHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setStyleSheet(QStringLiteral("color: #999999; font-size: 12px;"));
    // The hint is empty in the normal status; one line of height is kept so that the layout
    // doesn't jump.
    hint_->setMinimumHeight(hint_->fontMetrics().height());
    body->addWidget(hint_);
    refresh_ = widgets::AppButton::primary(
        [this] { loadTicket(); }, loginWithQrPageTranslated(QStringLiteral("Refresh QR Code")),
        {.fontSize = 12, .size = widgets::AppButtonSize::min});
    refresh_->setObjectName(QStringLiteral("refreshQrButton"));
    // Hidden it keeps its place, so nothing moves.
    QSizePolicy keep = refresh_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    refresh_->setSizePolicy(keep);
    body->addWidget(refresh_, 0, Qt::AlignHCenter);
    body->addStretch();
    if (switchToEmail) {
        corner_ = new LoginSwitchButton(kEmailEntry, std::move(switchToEmail), this);
        corner_->raise();
    }
    // Comes last because show() uses the card, the hint and the refresh button, which must all
    // exist by now.
    show(QrLoginStatus::loading);
    loadTicket();
}

LoginWithQrPage::~LoginWithQrPage() {
    leave();
}

void LoginWithQrPage::show(QrLoginStatus status) {
    status_ = status;
    card_->setStatus(status);
    widgets::showText(hint_, "text", l10n::uiText(loginWithQrPageHintFor(status)));
    // Only the statuses that end a ticket or a load offer the button; a running load or a live
    // ticket doesn't.
    refresh_->setVisible(status == QrLoginStatus::loadFailed ||
                         status == QrLoginStatus::needRefresh || status == QrLoginStatus::expired);
}

// Can be called more than once, as the destructor calls it too; left_ lets only the first call
// act. The ticket is cancelled before the secret is wiped, because the request needs it.
void LoginWithQrPage::leave() {
    if (left_) return;
    left_ = true;
    // Makes every answer still on its way outdated, so none of them can start the polling again.
    ++generation_;
    stopPolling();
    cancelTicketIfNeeded();
    if (qrSecret_) wipe(*qrSecret_);
    qrSecret_.reset();
}

void LoginWithQrPage::stopPolling() {
    poll_.cancel();
}

void LoginWithQrPage::startPolling() {
    stopPolling();
    const int generation = generation_;
    // The timer carries the number of its ticket, and runPoll() refuses a tick whose number is no
    // longer current.
    poll_ = Timer::periodic(1000, [this, generation] { (void)runPoll(generation); });
}

void LoginWithQrPage::cancelTicketIfNeeded() {
    // A confirmed ticket has already signed the user in and is left alone; without an id and a
    // secret there is nothing to cancel.
    if (!qrId_ || !qrSecret_ || confirmed_) return;
    // Not awaited: its answer and any failure change nothing.
    auto cancelling = [](QString id, QString secret) -> QCoro::Task<void> {
        try {
            auto request = AccountSupport::accountService().cancelQrLogin(id, secret);
            co_await std::move(request);
        } catch (...) {
        }
        // Reached after success and failure alike. The coroutine works on its own copies, so the
        // page may wipe its secret or be gone by then.
        wipe(secret);
    }(*qrId_, *qrSecret_);
    Q_UNUSED(cancelling);
}

void LoginWithQrPage::loadTicket() {
    if (left_) return;
    stopPolling();
    // Has to run before the new load, whose answer overwrites the id and the secret of the old
    // ticket.
    cancelTicketIfNeeded();
    const int generation = ++generation_;
    // The content isn't cleared, so on a refresh the old symbol stays under the veil until the new
    // one arrives.
    show(QrLoginStatus::loading);
    (void)runLoad(generation);
}

QCoro::Task<void> LoginWithQrPage::runLoad(int generation) {
    QPointer<LoginWithQrPage> self(this);
    std::optional<core::ApiResponse<services::QrLoginGenerateResult>> answer;
    std::exception_ptr failure;
    try {
        auto request = AccountSupport::accountService().generateQrLogin(qrDeviceInfoText());
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page is tested first, since the number is read through it. If load 4 is still waiting
    // when the number becomes 5, its answer ends here, and a failure is dropped without a toast.
    if (!self || self->generation_ != generation) {
        // Left or refreshed meanwhile: a ticket nobody shows is given back at once.
        if (answer && answer->success && answer->data) {
            auto giveBack = [](services::QrLoginGenerateResult t) -> QCoro::Task<void> {
                try {
                    auto request =
                        AccountSupport::accountService().cancelQrLogin(t.qrId, t.qrSecret);
                    co_await std::move(request);
                } catch (...) {
                }
            }(*answer->data);
            Q_UNUSED(giveBack);
        }
        co_return;
    }
    if (failure) {
        self->show(QrLoginStatus::loadFailed);
        services::ApiServiceCallbackUtil::showErrorToast(failure);
        co_return;
    }
    // A success without a ticket is useless here and is treated like a refusal.
    if (!answer->success || !answer->data) {
        self->show(QrLoginStatus::loadFailed);
        AccountSupport::errorToastFor(answer->msg);
        co_return;
    }
    self->qrId_ = answer->data->qrId;
    self->qrSecret_ = answer->data->qrSecret;
    // Reset for each ticket, or a new one would not be cancelled when the page is left.
    self->confirmed_ = false;
    self->card_->setContent(answer->data->content);
    self->show(QrLoginStatus::normal);
    // Last, because runPoll() returns at once unless the id and the secret are set.
    self->startPolling();
}

QCoro::Task<void> LoginWithQrPage::runPoll(int generation) {
    // One request at a time: if the request of tick 1 takes 2.5 seconds, ticks 2 and 3 return here
    // and tick 4 asks again.
    if (!qrId_ || !qrSecret_ || pollInFlight_ || generation != generation_) co_return;
    QPointer<LoginWithQrPage> self(this);
    pollInFlight_ = true;
    std::optional<core::ApiResponse<services::QrLoginStatusResult>> answer;
    try {
        auto request = AccountSupport::accountService().getQrLoginStatus(*qrId_, *qrSecret_);
        answer = co_await std::move(request);
    } catch (...) {
        // Silent: the next tick asks again.
    }
    if (!self) co_return;
    // Cleared before the test for an outdated answer; otherwise such an answer would leave the
    // flag set and block all polling for the new ticket.
    self->pollInFlight_ = false;
    // An answer about an older ticket, or for a page being left, counts for nothing.
    if (self->generation_ != generation || !answer || !answer->success || !answer->data) co_return;
    const auto status = services::tryParseQrTicketStatus(answer->data->status);
    // A status text that isn't recognised changes nothing, and the polling goes on.
    if (!status) co_return;
    switch (*status) {
        case services::QrTicketStatus::waiting:
            // A scanned ticket may return to waiting, and the plain code then shows again. The
            // comparison saves setting the same status every second.
            if (self->status_ != QrLoginStatus::normal) self->show(QrLoginStatus::normal);
            break;
        case services::QrTicketStatus::scanned:
            if (self->status_ != QrLoginStatus::scanned) self->show(QrLoginStatus::scanned);
            break;
        case services::QrTicketStatus::confirmed:
            // Without the user's data nobody can be signed in, so the timer keeps running and the
            // next tick asks again.
            if (!answer->data->loginUser) break;
            self->stopPolling();
            // Set before signIn(), so that leaving the page from here on doesn't cancel the ticket
            // just used.
            self->confirmed_ = true;
            AccountSupport::signIn(self, *answer->data->loginUser, false);
            break;
        case services::QrTicketStatus::cancelled:
            // The ticket is over, so asking again is pointless; the refresh button now shown leads
            // to loadTicket() and a new one.
            self->stopPolling();
            self->show(QrLoginStatus::needRefresh);
            break;
        case services::QrTicketStatus::expired:
            self->stopPolling();
            self->show(QrLoginStatus::expired);
            break;
    }
}

}  // namespace qm::pages

#include "moc_login_with_qr_page.cpp"
