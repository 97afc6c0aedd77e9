#pragma once
// The embedded web view as the program sees it. Its one implementation lives in the module
// libquillmark_web.so (src/pages/account/web), the only code that links the web engine: the
// program opens the module the first time a web page is shown (web_module.h), so start-up
// maps none of the engine. Header-only: the module compiles it as well, with the same
// compiler and Qt, which is why C++ types may cross the boundary; the version below is
// checked when the module is opened.

#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;

namespace qm::pages {

inline constexpr int kWebSurfaceVersion = 1;

// What the view reports; every call arrives on the UI thread.
struct WebSurfaceEvents {
    std::function<void(const QUrl&)> loadStarted;
    // The page has loaded (or its load was stopped).
    std::function<void(const QUrl&)> loadFinished;
    // A load that failed before an answer (connection, DNS, certificate), with its text.
    std::function<void(const QUrl&, const QString&)> loadError;
    // An answer with an HTTP error status (400 and above).
    std::function<void(const QUrl&, int)> httpError;
    std::function<void(int)> progress;
    // The address or the history changed.
    std::function<void()> historyChanged;
};

struct WebSurfaceSetup {
    // Whether the view may show url itself; a refused main-frame address is handed to
    // openOutside when it is http(s). Asked for every navigation, redirects and frames too.
    std::function<bool(const QUrl&)> mayNavigate;
    std::function<void(const QUrl&)> openOutside;
    WebSurfaceEvents events;
};

class WebSurface {
public:
    virtual ~WebSurface() = default;
    // The view's widget; the surface owns it and deletes it with itself.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void back() = 0;
    virtual bool canGoBack() const = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // Runs script in the page; done gets its result (an invalid value when it threw).
    virtual void runScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
};

}  // namespace qm::pages

// The module's one export.
extern "C" {
using QmWebSurfaceCreateFn = qm::pages::WebSurface* (*)(int version,
                                                        const qm::pages::WebSurfaceSetup* setup,
                                                        QWidget* parent);
}
