#include "pages/account/agreement_webview.h"

#include <QDesktopServices>
#include <QLabel>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "core/http/network_service.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "pages/account/account_support.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::pages {

namespace {

QString agreementWebviewTranslated(const QString& s) {
    return l10n::translate(s);
}

std::function<void(const QUrl&)>& agreementWebviewExternalOpener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}

// Shows the fetched text only: pictures and style sheets the page names are never loaded, so
// a page cannot make the document read a local file (its own fallback for file addresses).
class StaticPageDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

bool agreementWebviewIsWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void agreementWebviewOpenExternally(const QUrl& url) {
    if (agreementWebviewExternalOpener()) {
        agreementWebviewExternalOpener()(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

}  // namespace

void AgreementWebview::setExternalOpener(std::function<void(const QUrl&)> opener) {
    agreementWebviewExternalOpener() = std::move(opener);
}

AgreementWebview::AgreementWebview(QWidget* dialogContext, QWidget* pageContext, QString address,
                                   QString title, QWidget* parent)
    : QWidget(parent), title_(std::move(title)) {
    setObjectName(QStringLiteral("agreementWebview"));
    host_ = QUrl(address).host().toLower();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    back_ = widgets::AppButton::darkIconButton(
        widgets::AssetGenImage{QStringLiteral("assets/common/dialog_pop.png")},
        [this] { goBack(); });
    back_->setObjectName(QStringLiteral("agreementBack"));
    widgets::setI18nToolTip(back_, QStringLiteral("Back"));
    back_->hide();
    bar_ = new widgets::PDialogAppBar(dialogContext, pageContext, title_, true, {}, back_);
    column->addWidget(bar_);

    auto* body = new QWidget;
    body->setStyleSheet(QStringLiteral("background: white;"));
    views_ = new QStackedLayout(body);
    browser_ = new QTextBrowser;
    browser_->setDocument(new StaticPageDocument(browser_));
    browser_->setObjectName(QStringLiteral("agreementBrowser"));
    browser_->setOpenLinks(false);
    browser_->setFrameShape(QFrame::NoFrame);
    connect(browser_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { followLink(link); });
    views_->addWidget(browser_);
    failure_ = new QWidget;
    failure_->setObjectName(QStringLiteral("agreementFailure"));
    auto* failureColumn = new QVBoxLayout(failure_);
    failureColumn->addStretch();
    auto* failureText = new QLabel(agreementWebviewTranslated(QStringLiteral("Data Error")));
    failureText->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(failureText);
    refresh_ = widgets::AppButton::primary([this] { refresh(); },
                                           agreementWebviewTranslated(QStringLiteral("Refresh")),
                                           {.size = widgets::AppButtonSize::min});
    refresh_->setObjectName(QStringLiteral("agreementRefresh"));
    failureColumn->addWidget(refresh_, 0, Qt::AlignHCenter);
    failureColumn->addStretch();
    views_->addWidget(failure_);
    column->addWidget(body, 1);

    history_.append(address);
    refreshBackState();
    const QUrl url(address);
    if (agreementWebviewIsWeb(url) && url.fragment().startsWith(QLatin1Char('/'))) {
        // A page routed by its scripts (the PDF tutorial) shows nothing here: it opens in the
        // system browser and the dialog goes.
        loading_ = false;
        QPointer<QWidget> dialog(dialogContext);
        QTimer::singleShot(0, this, [url, dialog] {
            agreementWebviewOpenExternally(url);
            if (dialog) widgets::DialogRoute::close(dialog);
        });
        return;
    }
    // The overlay comes once the dialog has been drawn.
    QTimer::singleShot(0, this, [this] { load(history_.last()); });
}

QString AgreementWebview::shownTitle() const {
    return canGoBack() ? QString() : title_;
}

void AgreementWebview::refreshBackState() {
    back_->setVisible(canGoBack());
    if (bar_->titleLabel()) bar_->titleLabel()->setText(shownTitle());
}

void AgreementWebview::followLink(const QUrl& link) {
    const QUrl target = currentUrl().resolved(link);
    if (!agreementWebviewIsWeb(target)) {
        // Only a jump inside the page itself is followed.
        if (link.isRelative() && link.path().isEmpty() && link.hasFragment())
            browser_->scrollToAnchor(link.fragment());
        return;
    }
    if (target.host().toLower() != host_) {
        agreementWebviewOpenExternally(target);
        return;
    }
    const QString address = target.toString();
    history_.append(address);
    refreshBackState();
    load(address);
}

void AgreementWebview::goBack() {
    if (!canGoBack()) return;
    history_.removeLast();
    refreshBackState();
    load(history_.last());
}

void AgreementWebview::refresh() {
    load(history_.last());
}

void AgreementWebview::load(const QString& address) {
    failed_ = false;
    loading_ = true;
    views_->setCurrentWidget(browser_);
    widgets::ZNSmartDialogUtils::showLoading();
    AppLogger::info(QStringLiteral("agreement page loading: %1").arg(address));
    (void)runLoad(address, ++generation_);
}

QCoro::Task<void> AgreementWebview::runLoad(QString address, int generation) {
    QPointer<AgreementWebview> self(this);
    QByteArray bytes;
    QString error;
    try {
        auto fetching = core::NetworkService::downloadFileWithoutSave(address);
        bytes = co_await std::move(fetching);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (error.isEmpty()) error = QStringLiteral("failed");
    }
    if (!self || self->generation_ != generation) co_return;
    self->loading_ = false;
    widgets::ZNSmartDialogUtils::dismissLoading();
    if (!error.isEmpty()) {
        AppLogger::error(QStringLiteral("agreement page failed: %1").arg(address), error);
        widgets::AppToast::error(agreementWebviewTranslated(QStringLiteral("Data Error")));
        self->failed_ = true;
        self->views_->setCurrentWidget(self->failure_);
        emit self->loadFinished(false);
        co_return;
    }
    AppLogger::info(QStringLiteral("agreement page loaded: %1").arg(address));
    self->browser_->setHtml(QString::fromUtf8(bytes));
    emit self->loadFinished(true);
}

}  // namespace qm::pages

#include "moc_agreement_webview.cpp"
