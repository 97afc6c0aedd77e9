/*
 * Shows one web page inside a dialog and replaces it with a retry view when a load fails. The
 * constructor builds the bar and two stacked views and queues open(), which checks the address,
 * creates the surface and starts the load. The surface then reports through callbacks: each
 * outcome takes the loading overlay down, and success or the first failure of a load emits
 * loadFinished. failed_ stays set until refresh() clears it, while failureShown_ is cleared for
 * each new load. refresh() reuses the surface if there is one and goes through open() again if
 * not.
 */
#include "pages/account/agreement_webview.h"

#include <QDesktopServices>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "config/server_config.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "pages/account/web_module.h"
#include "pages/account/web_surface.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::pages {

namespace {

std::function<void(const QUrl&)>& agreementWebviewExternalOpener() {
    // Built on the first call and shared by all pages of the process; handing out a reference lets
    // setExternalOpener() assign to it.
    static std::function<void(const QUrl&)> opener;
    return opener;
}

void agreementWebviewOpenExternally(const QUrl& url) {
    if (agreementWebviewExternalOpener()) {
        agreementWebviewExternalOpener()(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

// The hosts of the cloud environment the program talks to; they alone may serve plain http
// (the test and local environments have no TLS).
bool isEnvironmentHost(const QString& host) {
    for (const QString& base :
         {config::ServerConfig::httpBasePath(), config::ServerConfig::serviceAgreementPath(),
          config::ServerConfig::privacyPolicyPath()}) {
        // Just the host of each configured address counts, so its path and port play no part in
        // the match.
        if (QUrl(base).host().compare(host, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace

void AgreementWebview::setExternalOpener(std::function<void(const QUrl&)> opener) {
    // An empty function brings the system browser back, because the opener is tested before each
    // use.
    agreementWebviewExternalOpener() = std::move(opener);
}

// With home on host docs.test, an https target on docs.test passes, an http one passes only if
// docs.test is a configured host, and a target on other.test fails under either scheme.
bool AgreementWebview::mayShowInPage(const QUrl& target, const QUrl& home) {
    if (!target.isValid() || target.host().isEmpty()) return false;
    if (target.host().compare(home.host(), Qt::CaseInsensitive) != 0) return false;
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isEnvironmentHost(target.host());
}

AgreementWebview::AgreementWebview(QWidget* dialogContext, QWidget* pageContext, QString address,
                                   QString title, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), address_(address) {
    setObjectName(QStringLiteral("agreementWebview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Made before the bar, which takes the button as an argument.
    back_ = widgets::AppButton::darkIconButton(
        widgets::AssetGenImage{QStringLiteral("assets/common/dialog_pop.png")},
        [this] { goBack(); });
    back_->setObjectName(QStringLiteral("agreementBack"));
    widgets::setI18nToolTip(back_, QStringLiteral("Back"));
    back_->hide();
    bar_ = new widgets::PDialogAppBar(dialogContext, pageContext, title_, true, {}, back_);
    column->addWidget(bar_);
    // Escape closes the dialog whatever its launcher asked for and wherever in the dialog the
    // focus is: the page itself passes no key on, and while it loads the focus stays on the
    // dialog, outside this widget. A page that never ends loading must not hold the window.
    QWidget* route = dialogContext;
    while (route && !qobject_cast<widgets::DialogRoute*>(route)) route = route->parentWidget();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), route ? route : this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut may belong to the route, which can outlive this widget, so its removal is tied
    // to this widget's end.
    connect(this, &QObject::destroyed, escape, &QObject::deleteLater);
    QPointer<QWidget> dialog(dialogContext);
    connect(escape, &QShortcut::activated, this, [dialog] {
        if (dialog) widgets::DialogRoute::close(dialog);
    });

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("agreementBody"));
    body->setStyleSheet(QStringLiteral("#agreementBody { background: white; }"));
    views_ = new QStackedLayout(body);
    pageHolder_ = new QWidget;
    auto* holderLayout = new QVBoxLayout(pageHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // The first widget added to a stacked layout becomes the current one, so the page holder shows
    // until fail() switches to the other.
    views_->addWidget(pageHolder_);
    failure_ =
        new widgets::EmptyWidget(l10n::translate(QStringLiteral("Refresh")), [this] { refresh(); });
    failure_->setObjectName(QStringLiteral("agreementFailure"));
    views_->addWidget(failure_);
    column->addWidget(body, 1);
    refreshBackState();
    // The overlay and the view (and with it, the first time, the web engine) come once the
    // dialog has been drawn.
    QTimer::singleShot(0, this, [this] { open(); });
}

AgreementWebview::~AgreementWebview() {
    // A page closed in mid-load must take the overlay down itself: the callbacks find self null
    // from then on and return before they dismiss anything.
    if (loading_) widgets::ZNSmartDialogUtils::dismissLoading();
}

QString AgreementWebview::shownTitle() const {
    // The title gives way while the back button is shown.
    return canGoBack_ ? QString() : title_;
}

QWidget* AgreementWebview::refreshButton() const {
    return failure_->button();
}

void AgreementWebview::showLoading() {
    // The overlay covers the window, the dialog's close button aside.
    widgets::ZNSmartDialogUtils::showLoading({}, std::nullopt, nullptr, {bar_->closeButton()});
    loading_ = true;
}

void AgreementWebview::open() {
    showLoading();
    // With the address as both target and home the host comparison holds by itself, so this tests
    // validity, a host and the scheme.
    if (!mayShowInPage(address_, address_)) {
        AppLogger::error(QStringLiteral("web page refused: %1").arg(address_.toString()),
                         QStringLiteral("not an address the page may show"));
        fail();
        return;
    }
    WebSurfaceSetup setup;
    const QUrl home = address_;
    // Captures a copy of the address rather than this, so the check works without the widget.
    setup.mayNavigate = [home](const QUrl& url) { return mayShowInPage(url, home); };
    setup.openOutside = [](const QUrl& url) { agreementWebviewOpenExternally(url); };
    QPointer<AgreementWebview> self(this);
    setup.events.loadStarted = [self](const QUrl& url) {
        if (!self) return;
        AppLogger::info(QStringLiteral("web page loading: %1").arg(url.toString()));
        // A link followed inside the page starts a load too, and its failure must be able to
        // report itself again.
        self->failureShown_ = false;
        self->refreshBackState();
    };
    setup.events.loadFinished = [self](const QUrl& url) {
        if (!self) return;
        self->loading_ = false;
        widgets::ZNSmartDialogUtils::dismissLoading();
        AppLogger::info(QStringLiteral("web page loaded: %1").arg(url.toString()));
        self->refreshBackState();
        // An error status can be followed by the end of the same load; failed_ then keeps the
        // error page hidden and holds back a contradicting loadFinished(true).
        if (self->failed_) return;
        if (self->surface_) self->surface_->widget()->show();
        emit self->loadFinished(true);
    };
    setup.events.loadError = [self](const QUrl& url, const QString& why) {
        if (!self) return;
        AppLogger::error(QStringLiteral("web page failed: %1").arg(url.toString()), why);
        self->fail();
    };
    setup.events.httpError = [self](const QUrl& url, int status) {
        if (!self) return;
        AppLogger::error(QStringLiteral("web page failed: %1").arg(url.toString()),
                         QStringLiteral("HTTP status %1").arg(status));
        self->fail();
    };
    setup.events.progress = [self](int) {
        if (self) self->refreshBackState();
    };
    setup.events.historyChanged = [self] {
        if (self) self->refreshBackState();
    };
    QString why;
    surface_ = web_module::create(setup, pageHolder_, &why);
    // surface_ stays null here, which is how refresh() knows to run open() again instead of only
    // loading.
    if (!surface_) {
        AppLogger::error(QStringLiteral("web page has no view: %1").arg(address_.toString()), why);
        fail();
        return;
    }
    pageHolder_->layout()->addWidget(surface_->widget());
    startLoad();
}

void AgreementWebview::startLoad() {
    failureShown_ = false;
    // Loads the page's own address, so "Refresh" returns to the start and not to a page reached by
    // links.
    surface_->load(address_);
}

void AgreementWebview::fail() {
    loading_ = false;
    widgets::ZNSmartDialogUtils::dismissLoading();
    // Tested after the overlay is gone, since one load can report several errors. An HTTP error
    // followed by a load error gives one toast and one loadFinished(false); the second call only
    // dismisses.
    if (failureShown_) return;
    failureShown_ = true;
    widgets::AppToast::error(l10n::translate(QStringLiteral("Data Error")));
    failed_ = true;
    // What the view holds now (an error status's own page, or nothing) stays out of sight,
    // also while "Refresh" loads again: the view shows again with a page that has loaded.
    if (surface_) surface_->widget()->hide();
    views_->setCurrentWidget(failure_);
    refreshBackState();
    emit loadFinished(false);
}

void AgreementWebview::refreshBackState() {
    // Set before the title is written, because shownTitle() reads canGoBack_.
    canGoBack_ = surface_ && surface_->canGoBack();
    back_->setVisible(canGoBack_);
    if (bar_->titleLabel()) bar_->titleLabel()->setText(shownTitle());
}

void AgreementWebview::goBack() {
    if (surface_ && surface_->canGoBack()) surface_->back();
}

void AgreementWebview::refresh() {
    // Must be cleared before the new load ends, or loadFinished would leave the loaded page
    // hidden.
    failed_ = false;
    views_->setCurrentWidget(pageHolder_);
    if (!surface_) {
        open();
        return;
    }
    // Needed on this path only, as open() puts up the overlay itself.
    showLoading();
    startLoad();
}

}  // namespace qm::pages

#include "moc_agreement_webview.cpp"
