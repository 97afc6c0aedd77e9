#pragma once
// The client's interceptors: an ordered chain that sees every request before it leaves,
// every answer and every failure, in the order they were added.

#include <QCoro/QCoroTask>

#include "core/http/http_exchange.h"
#include "core/http/network_exception.h"

namespace qm::core {

class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual QCoro::Task<void> onRequest(HttpRequest& request);
    virtual void onResponse(const HttpRequest& request, HttpResponse& response);
    // response is the failed answer, or null when none arrived.
    virtual void onError(const HttpRequest& request, const NetworkException& error,
                         const HttpResponse* response);
};

}  // namespace qm::core
