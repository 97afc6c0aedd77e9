#pragma once
// Puts the account's token and the program's identity on every request to the cloud API
// and watches answers for an expired sign-in.

#include <QUrl>
#include <functional>
#include <optional>
#include <type_traits>

#include "core/http/network_interceptor.h"

namespace qm::core {

// Where the request headers come from; each member is read anew for every request.
struct ClientHeaderSources {
    std::function<std::optional<QString>()> token;
    std::function<QString()> languageTag;
    std::function<QString()> tempUuid;
    std::function<QCoro::Task<QString>()> appVersion;
    std::function<QCoro::Task<QString>()> systemVersion;
    std::function<QString()> systemType;
    std::function<int()> unitCode;

    // What the running program provides.
    static ClientHeaderSources program();
};

class AuthInterceptor : public Interceptor {
public:
    // apiBase: the token goes to this scheme, host and port only.
    AuthInterceptor(QUrl apiBase, ClientHeaderSources sources);

    QCoro::Task<void> onRequest(HttpRequest& request) override;
    void onResponse(const HttpRequest& request, HttpResponse& response) override;
    void onError(const HttpRequest& request, const NetworkException& error,
                 const HttpResponse* response) override;

    // Called when the cloud says the sign-in has expired (the user state holder signs out),
    // with the token the rejected request carried (empty for the visitor). A 401 for a token
    // that is no longer in use (an answer that arrives after a sign-out or another sign-in)
    // calls nothing: it must not end the next user's session.
    static void setTokenExpiredHandler(std::function<void(QString token)> handler);
    // A handler that does not need the token.
    template <class F>
    requires(std::is_invocable_v<F> &&
             !std::is_invocable_v<F, QString>) static void setTokenExpiredHandler(F handler) {
        setTokenExpiredHandler(
            std::function<void(QString)>([h = std::move(handler)](const QString&) { h(); }));
    }
    // The language tag of the interface language ("en-US" until one is installed).
    static void setLanguageTagSource(std::function<QString()> source);

private:
    void handle401(const HttpRequest& request) const;
    // The Authorization value a request to this address would carry now.
    QByteArray tokenInUse(const QUrl& url) const;
    bool isApiOrigin(const QUrl& url) const;

    QUrl apiBase_;
    ClientHeaderSources sources_;
};

}  // namespace qm::core
