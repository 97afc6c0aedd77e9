// The web view behind WebSurface, on the web engine. Built as libquillmark_web.so and opened
// by the program the first time a web page is shown; it exports QmWebSurfaceCreate alone.
//
// Every view has an off-the-record profile of its own: the cache stays in memory, cookies and
// storage go with the view, and nothing of the pages is written to disk. Navigation is asked
// of the program's rule; new windows are never opened here, permissions are denied, downloads
// cancelled, and requests of other than web schemes refused.

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <memory>

#include "pages/account/web_surface.h"

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

using qm::pages::WebSurface;
using qm::pages::WebSurfaceSetup;

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Once, before the engine starts: the engine reads these when its first profile is made.
void prepareEngine() {
    static const bool done = [] {
        // Pages are drawn in software, the scene of the view as well: no GPU is needed, and
        // none is touched.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        for (const char* flag : {"--disable-gpu", "--disable-background-networking"}) {
            if (!flags.contains(flag)) flags += QByteArray(" ") + flag;
        }
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
        // The engine refuses to start as root with its sandbox on: off then, and only then.
        if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // The engine expects the application's shared GL context, which the program does not
        // make at start-up (it would map the GL drivers on every run): made here instead, the
        // first time a page opens. Where no GL is at hand it stays invalid; the engine then
        // draws in software all the same.
        if (!qt_gl_global_share_context()) {
            auto* share = new QOpenGLContext;
            share->create();
            qt_gl_set_global_share_context(share);
            qAddPostRoutine([] {
                QOpenGLContext* made = qt_gl_global_share_context();
                qt_gl_set_global_share_context(nullptr);
                delete made;
            });
        }
        return true;
    }();
    (void)done;
}

class WebRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme().toLower();
        static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"),
                                            QStringLiteral("data"), QStringLiteral("blob"),
                                            QStringLiteral("ws"),   QStringLiteral("wss")};
        if (!allowed.contains(scheme)) info.block(true);
    }
};

// Stands for a window the page asked to open: the first address it would show goes to the
// system browser (when the rule sends it there) and the page goes.
class OutsideWindowPage : public QWebEnginePage {
public:
    OutsideWindowPage(QWebEngineProfile* profile, const WebSurfaceSetup* setup, QObject* owner)
        : QWebEnginePage(profile, owner), setup_(setup) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!done_) {
            done_ = true;
            if (isWebScheme(url) && setup_->openOutside) setup_->openOutside(url);
            deleteLater();
        }
        return false;
    }

private:
    const WebSurfaceSetup* setup_;
    bool done_ = false;
};

class GuardedPage : public QWebEnginePage {
public:
    // The last main-frame address refused: the engine still reports its load as started and
    // stopped, which is no load of the page.
    QUrl refused;

    GuardedPage(QWebEngineProfile* profile, const WebSurfaceSetup* setup)
        : QWebEnginePage(profile), setup_(setup) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (setup_->mayNavigate && setup_->mayNavigate(url)) return true;
        if (isMainFrame) refused = url;
        if (isMainFrame && isWebScheme(url) && setup_->openOutside) setup_->openOutside(url);
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        // Owned by this page, so it never outlives the profile.
        return new OutsideWindowPage(profile(), setup_, this);
    }

private:
    const WebSurfaceSetup* setup_;
};

class EngineSurface : public WebSurface {
public:
    EngineSurface(const WebSurfaceSetup& setup, QWidget* parent) : setup_(setup) {
        prepareEngine();
        profile_ = std::make_unique<QWebEngineProfile>();  // no storage name: off the record
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
        filter_ = std::make_unique<WebRequestFilter>();
        profile_->setUrlRequestInterceptor(filter_.get());
        QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });

        page_ = std::make_unique<GuardedPage>(profile_.get(), &setup_);
        auto* settings = page_->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);

        view_ = new QWebEngineView(parent);
        view_->setObjectName(QStringLiteral("webSurfaceView"));
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        view_->setPage(page_.get());

        const auto& events = setup_.events;
        QObject::connect(page_.get(), &QWebEnginePage::loadingChanged, view_,
                         [this](const QWebEngineLoadingInfo& info) { onLoading(info); });
        QObject::connect(page_.get(), &QWebEnginePage::loadProgress, view_, [events](int p) {
            if (events.progress) events.progress(p);
        });
        QObject::connect(page_.get(), &QWebEnginePage::urlChanged, view_, [events](const QUrl&) {
            if (events.historyChanged) events.historyChanged();
        });
    }

    ~EngineSurface() override {
        // The view before its page, the page before its profile.
        delete view_.data();
        page_.reset();
        profile_.reset();
    }

    QWidget* widget() override { return view_; }
    void load(const QUrl& url) override { page_->load(url); }
    void back() override { page_->history()->back(); }
    bool canGoBack() const override { return page_->history()->canGoBack(); }
    QUrl url() const override { return page_->url(); }
    QString title() const override { return page_->title(); }
    void runScript(const QString& script, std::function<void(const QVariant&)> done) override {
        page_->runJavaScript(script, [done = std::move(done)](const QVariant& v) {
            if (done) done(v);
        });
    }

private:
    void onLoading(const QWebEngineLoadingInfo& info) {
        if (!page_->refused.isEmpty() && info.url() == page_->refused) {
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) page_->refused.clear();
            return;
        }
        const auto& events = setup_.events;
        const bool httpStatus = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
        switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                if (events.loadStarted) events.loadStarted(info.url());
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                if (info.isErrorPage()) break;  // the engine's own page after a failure
                if (httpStatus && info.errorCode() >= 400) {
                    if (events.httpError) events.httpError(info.url(), info.errorCode());
                } else if (events.loadFinished) {
                    events.loadFinished(info.url());
                }
                break;
            case QWebEngineLoadingInfo::LoadFailedStatus:
                if (httpStatus && info.errorCode() >= 400) {
                    if (events.httpError) events.httpError(info.url(), info.errorCode());
                } else if (events.loadError) {
                    QString why = info.errorString();
                    if (why.isEmpty()) why = QStringLiteral("error %1").arg(info.errorCode());
                    events.loadError(info.url(), why);
                }
                break;
        }
        if (events.historyChanged) events.historyChanged();
    }

    WebSurfaceSetup setup_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<WebRequestFilter> filter_;
    std::unique_ptr<GuardedPage> page_;
    QPointer<QWebEngineView> view_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) WebSurface* QmWebSurfaceCreate(
    int version, const WebSurfaceSetup* setup, QWidget* parent) {
    if (version != qm::pages::kWebSurfaceVersion || !setup) return nullptr;
    return new EngineSurface(*setup, parent);
}
