/*
 * Shows two clickable values, an e-mail address and a WhatsApp account, and keeps them matched to
 * the interface language. Showing the page starts a load and a periodic timer. The loader's
 * signal, the timer and the show event all end in rebuild(), which picks the account and fills the
 * labels. The clicks act on that same account in shown_, so what is opened or copied is what is
 * displayed. Hiding the page stops the timer.
 */
#include "pages/contact_us/contact_us_screen.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSysInfo>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "core/state/language_bloc.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "pages/main_tab/home_screen.h"
#include "widgets/data_valid_check.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/holder_scope.h"

namespace qm::pages {

namespace {

QString translated(const char* source) {
    return l10n::translate(QString::fromUtf8(source));
}

// One opener shared by all instances of the page. It starts empty, which makes clickEmail() use
// the desktop's handler.
ContactUsScreen::MailOpener& mailOpener() {
    static ContactUsScreen::MailOpener o;
    return o;
}

QLabel* textLabel(int px, const char* color) {
    auto* label = new QLabel;
    // Cloud texts are plain text, never markup.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E5E6EB;"));
    return line;
}

void copyWithToast(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    widgets::AppToast::success(translated("Copy Success"));
}

}  // namespace

ContactUsScreen::ContactUsScreen(services::ContactUsService* service, QWidget* parent)
    : QWidget(parent), loader_(new ContactAccountsLoader(service, this)) {
    setObjectName(QStringLiteral("contactUsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(0);
    // The value labels have no click signal of their own, so this widget filters their events and
    // handles the clicks in eventFilter().
    auto addRow = [column, this](QLabel* title, QLabel* value, const char* name) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 18, 0, 18);
        row->addWidget(title);
        row->addStretch(1);
        value->setObjectName(QString::fromLatin1(name));
        value->setCursor(Qt::PointingHandCursor);
        value->installEventFilter(this);
        row->addWidget(value);
        column->addLayout(row);
        column->addWidget(divider());
    };
    emailTitle_ = textLabel(14, "#1D2129");
    email_ = textLabel(14, "#00A870");
    addRow(emailTitle_, email_, "contactEmail");
    auto* whatsappTitle = textLabel(14, "#1D2129");
    whatsappTitle->setText(QStringLiteral("WhatsApp"));
    whatsapp_ = textLabel(14, "#00A870");
    addRow(whatsappTitle, whatsapp_, "contactWhatsapp");
    column->addStretch(1);
    widgets::showText(emailTitle_, "text", l10n::uiText("Email"));
    connect(loader_, &ContactAccountsLoader::accountsChanged, this, [this] { rebuild(); });
    // No load has started yet, so this fills the labels from the fallback account and they are not
    // blank before the first answer.
    rebuild();
}

void ContactUsScreen::setMailOpener(MailOpener opener) {
    mailOpener() = std::move(opener);
}

std::optional<QUrl> ContactUsScreen::mailLink(const QString& address, const QString& systemName,
                                              const QString& systemVersion) {
    const QString to = address.trimmed();
    // Without a link clickEmail() copies the text instead, so an address that fails the check can
    // still be used.
    if (!widgets::DataValidCheck::isEmail(to)) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to);
    QUrlQuery query;
    // The blank lines leave room to write above the signature. With "ubuntu" and "22.04" the last
    // line ends in "ubuntu-22.04".
    query.addQueryItem(
        QStringLiteral("body"),
        QStringLiteral("\n\n\n\n\nFrom Quillmark Pro %1-%2").arg(systemName, systemVersion));
    url.setQuery(query);
    return url;
}

void ContactUsScreen::attachLanguage() {
    // The flag is set only once a holder is found, so a page shown without one tries again at its
    // next show, and a page that has one never connects twice.
    if (languageAttached_) return;
    if (auto* bloc = widgets::HolderScope::find<core::LanguageBloc>(this)) {
        languageAttached_ = true;
        connect(bloc, &core::LanguageBloc::stateChanged, this,
                [this] { loader_->load(currentLanguageCode(this)); });
    }
}

void ContactUsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done here and not in the constructor, because the search starts from this widget and
    // installContactUs() creates the page without a parent.
    attachLanguage();
    // Costs nothing when the page is shown again in the same language, as the loader then returns
    // at once.
    loader_->load(currentLanguageCode(this));
    // A further show event while the timer runs keeps that timer, so ticks do not double.
    if (!ticker_.isActive()) {
        QPointer<ContactUsScreen> self(this);
        ticker_ = Timer::periodic(kTickMs, [self] {
            if (!self || !self->isVisible()) return;
            ++self->ticks_;
            self->rebuild();
        });
    }
    rebuild();
}

void ContactUsScreen::hideEvent(QHideEvent* event) {
    // A hidden page needs no ticks. The next show starts a new timer, and the count begins again
    // at 0.
    ticker_.cancel();
    ticks_ = 0;
    QWidget::hideEvent(event);
}

void ContactUsScreen::rebuild() {
    // The loader's code is empty until the first load; after that its language is used, so the
    // account is chosen for the language the list was asked for.
    const QString language =
        loader_->languageCode().isEmpty() ? currentLanguageCode(this) : loader_->languageCode();
    if (const auto& list = loader_->accounts()) {
        shown_ = services::selectDisplayAccount(*list, language);
        // Kept for the time after a language change, when the loader has dropped its list. The
        // former account then stays on show until a new list arrives, and the fallback serves only
        // before the first list.
        last_ = shown_;
    } else {
        shown_ = last_ ? *last_ : services::ContactUsAccountModel::fallback(language);
    }
    email_->setText(shown_.displayEmail());
    whatsapp_->setText(shown_.displayWhatsapp());
}

void ContactUsScreen::clickEmail() {
    const QString address = shown_.displayEmail();
    const auto link = mailLink(address, QSysInfo::productType(), QSysInfo::productVersion());
    bool opened = false;
    if (link) {
        const MailOpener& o = mailOpener();
        // A false result, like a missing link, leads to the copy below, so a click has an effect
        // even where no mail program can be started.
        opened = o ? o(*link) : QDesktopServices::openUrl(*link);
    }
    if (!opened) copyWithToast(address);
}

void ContactUsScreen::clickWhatsapp() {
    copyWithToast(shown_.displayWhatsapp());
}

void ContactUsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        widgets::showText(emailTitle_, "text", l10n::uiText("Email"));
    QWidget::changeEvent(event);
}

bool ContactUsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Returning true ends the handling of this release; other events go on to the label as
        // usual.
        if (watched == email_) {
            clickEmail();
            return true;
        }
        if (watched == whatsapp_) {
            clickWhatsapp();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void installContactUs() {
    HomeFunctionEntryData::installPage(HomeEntry::contactUs, [] { return new ContactUsScreen; });
}

}  // namespace qm::pages

#include "moc_contact_us_screen.cpp"
