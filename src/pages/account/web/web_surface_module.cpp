// The web view behind WebSurface, on the web engine. Built as libquillmark_web.so and opened
// by the program the first time a web page is shown; it exports QmWebSurfaceCreate alone.
//
// Every view has an off-the-record profile of its own: the cache stays in memory, cookies and
// storage go with the view, and nothing of the pages is written to disk. Navigation is asked
// of the program's rule; new windows are never opened here, permissions are denied, downloads
// cancelled, and requests of other than web schemes refused. A refused address goes to the
// system browser only for a click of the user on a link to it (or Enter on one), or a window
// the click asked for, one per click (and once for a server redirect of a load the program
// asked for), never because a script asked. A failed load leaves the
// view blank: the engine's own error pages are off, the program shows its failure view.

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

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
        // The GL context below makes Mesa keep compiled shaders on disk, by default in the
        // user's ~/.cache/mesa_shader_cache: in the program's own cache folder instead, unless
        // the user named a place.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!cache.isEmpty() && !qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DIR") &&
            !qEnvironmentVariableIsSet("MESA_GLSL_CACHE_DIR")) {
            qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(cache));
        }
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

// Which hand-offs to the system browser the user asked for. A press of a mouse button in the
// view, or of Enter, is the user's, until the next load of the page ends; Space and the other
// keys that scroll are none. A press releases one address at most: a window the engine says
// the user asked for, or the address of the link the press was on (see GuardedPage). A load the
// program starts allows a server redirect alone, until the page of that load is committed (its
// scripts then run).
class HandOffGate : public QObject {
public:
    struct Press {
        int id = 0;
        bool byKey = false;  // Enter: on the focused element, else at the point
        QPointF at;          // in the view
    };

    // The view's own widget, and those the engine puts into it later, report the user's input.
    void watch(QWidget* view) {
        view_ = view;
        view->installEventFilter(this);
        for (QWidget* child : view->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    void programLoadStarted() { programLoad_ = true; }
    void committed() { programLoad_ = false; }
    bool takeProgramRedirect() { return std::exchange(programLoad_, false); }
    // The press not yet spent, if any.
    std::optional<Press> press() const {
        if (!armed_ || spent_ == last_.id) return std::nullopt;
        return last_;
    }
    // Spends the press; false when it already released an address.
    bool spend(int id) {
        if (id <= spent_) return false;
        spent_ = id;
        if (id == last_.id) armed_ = false;
        return true;
    }
    bool takeClick() {
        const auto p = press();
        return p && spend(p->id);
    }
    void loadEnded() { armed_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded: {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType()) child->installEventFilter(this);
                break;
            }
            case QEvent::MouseButtonPress: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::RightButton || !view_) break;
                auto* widget = static_cast<QWidget*>(watched);
                arm(false,
                    widget == view_ ? mouse->position() : widget->mapTo(view_, mouse->position()));
                break;
            }
            case QEvent::KeyPress:
                switch (static_cast<QKeyEvent*>(event)->key()) {
                    case Qt::Key_Return:
                    case Qt::Key_Enter:
                        arm(true, {});
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    void arm(bool byKey, QPointF at) {
        // One press seen by the view and by the engine's widget in it is one press.
        if (armed_ && last_.byKey == byKey && last_.at == at && spent_ != last_.id) return;
        last_ = {last_.id + 1, byKey, at};
        armed_ = true;
    }

    QPointer<QWidget> view_;
    Press last_;
    int spent_ = 0;
    bool armed_ = false;
    bool programLoad_ = false;
};

class GuardedPage : public QWebEnginePage {
public:
    // The main-frame addresses refused whose report is still to come, oldest first. The engine
    // reports a refused link (or script navigation) with a start and a stop of its own, which
    // are no load of the page; a refused redirect only with a stop, which ends the load it
    // redirected. A script refused every few milliseconds has several reports on the way at
    // once: none of them may pass for a load of the page.
    struct Refusal {
        QUrl url;
        bool redirect = false;
        bool startSeen = false;
    };
    std::deque<Refusal> refused;
    static constexpr size_t kRefusalsKept = 64;

    GuardedPage(QWebEngineProfile* profile, const WebSurfaceSetup* setup, HandOffGate* gate)
        : QWebEnginePage(profile), setup_(setup), gate_(gate) {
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
        // No window is made (createWindow below); the address of one the user clicked for
        // goes to the system browser. The engine's own word that a click asked for it comes
        // with the gate's, so a script running later in the page gets nothing.
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& request) {
                    const QUrl url = request.requestedUrl();
                    if (request.isUserInitiated() && isWebScheme(url) && setup_->openOutside &&
                        gate_->takeClick()) {
                        setup_->openOutside(url);
                    }
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (setup_->mayNavigate && setup_->mayNavigate(url)) return true;
        if (!isMainFrame) return false;
        const bool redirect = type == NavigationTypeRedirect;
        refused.push_back({url, redirect, false});
        if (refused.size() > kRefusalsKept) refused.pop_front();
        if (!isWebScheme(url) || !setup_->openOutside) return false;
        if (redirect) {
            if (gate_->takeProgramRedirect()) setup_->openOutside(url);
        } else if (type == NavigationTypeLinkClicked) {
            // The engine reports a script's navigation as a link click too: only the address
            // of the link the user's press was on goes out.
            if (const auto press = gate_->press()) handOffIfPressedOn(*press, url);
        }
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    // Asks the page which link the press was on, in a world of the program's own that the
    // page's scripts cannot reach nor change the functions of, and hands url off if it is that
    // link's address.
    void handOffIfPressedOn(const HandOffGate::Press& press, const QUrl& url) {
        static const QString kLinkOf = QStringLiteral(
            "(() => { const e = %1; const a = e && e.closest && e.closest('a[href], area[href]');"
            " return a && typeof a.href === 'string' ? a.href : ''; })()");
        const double zoom = zoomFactor() > 0 ? zoomFactor() : 1.0;
        const QString element = press.byKey ? QStringLiteral("document.activeElement")
                                            : QStringLiteral("document.elementFromPoint(%1, %2)")
                                                  .arg(press.at.x() / zoom)
                                                  .arg(press.at.y() / zoom);
        QPointer<GuardedPage> self(this);
        runJavaScript(kLinkOf.arg(element), QWebEngineScript::ApplicationWorld,
                      [self, url, id = press.id](const QVariant& link) {
                          if (!self || QUrl(link.toString()) != url) return;
                          if (self->gate_->spend(id)) self->setup_->openOutside(url);
                      });
    }

    const WebSurfaceSetup* setup_;
    HandOffGate* gate_;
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

        page_ = std::make_unique<GuardedPage>(profile_.get(), &setup_, &gate_);
        auto* settings = page_->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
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
        gate_.watch(view_);

        const auto& events = setup_.events;
        QObject::connect(page_.get(), &QWebEnginePage::loadingChanged, view_,
                         [this](const QWebEngineLoadingInfo& info) { onLoading(info); });
        QObject::connect(page_.get(), &QWebEnginePage::loadProgress, view_, [events](int p) {
            if (events.progress) events.progress(p);
        });
        QObject::connect(page_.get(), &QWebEnginePage::urlChanged, view_, [this](const QUrl&) {
            // A new address shows once a page is committed.
            gate_.committed();
            if (setup_.events.historyChanged) setup_.events.historyChanged();
        });
    }

    ~EngineSurface() override {
        // The view before its page, the page before its profile.
        delete view_.data();
        page_.reset();
        profile_.reset();
    }

    QWidget* widget() override { return view_; }
    void load(const QUrl& url) override {
        programLoad_ = url;
        gate_.programLoadStarted();
        page_->load(url);
    }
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
        const auto& events = setup_.events;
        auto& refusals = page_->refused;
        const bool started = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        const auto refused = std::find_if(refusals.begin(), refusals.end(), [&](const auto& r) {
            return r.url == info.url() && !(started && r.startSeen);
        });
        if (refused != refusals.end()) {
            if (started) {
                refused->startSeen = true;
                return;
            }
            const bool endsALoad = refused->redirect && !refused->startSeen;
            refusals.erase(refused);
            // A refused link is no load of the page: the press stays the user's until one ends.
            if (!endsALoad) return;
            gate_.loadEnded();
            // A redirect refused: the load the program asked for failed (the view stays
            // blank); a page the user went to from the one shown leaves that one in place.
            if (!programLoad_.isEmpty()) {
                const QUrl asked = std::exchange(programLoad_, QUrl());
                if (events.loadError) {
                    events.loadError(asked, QStringLiteral("redirected to %1, which the view "
                                                           "may not show")
                                                .arg(info.url().toString()));
                }
            } else if (events.loadFinished) {
                events.loadFinished(page_->url());
            }
            if (events.historyChanged) events.historyChanged();
            return;
        }
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
            programLoad_.clear();
            gate_.loadEnded();
        }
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
    HandOffGate gate_;
    QUrl programLoad_;  // the address of the load the program asked for, until it ends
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
