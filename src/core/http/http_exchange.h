#pragma once
// One request and its answer as the interceptors see them.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/http/multipart_form.h"
#include "foundation/json.h"

namespace qm::core {

class CancelToken;

// No body, a JSON body, or a multipart form.
using RequestBody = std::variant<std::monostate, Json, MultipartForm>;

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// Per-request options: extra headers sent beside the default ones.
struct RequestOptions {
    HeaderList headers;
    // Aborts the request when cancelled (the user's Cancel of an upload).
    QPointer<CancelToken> cancel;
};

struct HttpRequest {
    QByteArray method;
    QString path;
    QUrl url;  // the full address, query included
    Json query = Json::object();
    HeaderList headers;
    RequestBody body;

    std::optional<QByteArray> header(const QByteArray& name) const;
    // Sets a header, replacing one of the same name (names compare without case).
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
    bool hasBody() const { return !std::holds_alternative<std::monostate>(body); }
};

struct HttpResponse {
    int status = 0;
    QByteArray reasonPhrase;
    QByteArray body;
    // The body read as JSON, when it is JSON.
    std::optional<Json> json;
    bool binary = false;
};

}  // namespace qm::core
