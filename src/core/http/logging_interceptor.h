#pragma once
// The network log: every request, answer and failure, with secrets masked.

#include "core/http/network_interceptor.h"

namespace qm::core {

class LoggingInterceptor : public Interceptor {
public:
    QCoro::Task<void> onRequest(HttpRequest& request) override;
    void onResponse(const HttpRequest& request, HttpResponse& response) override;
    void onError(const HttpRequest& request, const NetworkException& error,
                 const HttpResponse* response) override;

    static const QString& maskText();
    // A copy of the value with every secret field masked, at any depth.
    static Json maskJson(const Json& value);
    static bool isSecretHeader(const QByteArray& name);
    static bool isSecretField(std::string_view name);
    // The address with secret query members masked.
    static QString maskedUrl(const QUrl& url);
};

}  // namespace qm::core
