/*
 * Finds, replaces and removes request headers by scanning the list in order and comparing names
 * without case.
 */
#include "core/http/http_exchange.h"

namespace qm::core {

std::optional<QByteArray> HttpRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return std::nullopt;
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    // Reached only when no name matched; otherwise the first match has taken the value in place.
    headers.emplace_back(name, value);
}

void HttpRequest::removeHeader(const QByteArray& name) {
    std::erase_if(headers,
                  [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

}  // namespace qm::core
