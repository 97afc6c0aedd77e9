/*
 * Each request is copied into requests, then answered from a table keyed by method and path, or
 * with the default when the table has no entry. A test registers its answers, points the client at
 * baseUrl(), and afterwards inspects what was recorded, taking uploads apart with formParts(). The
 * server works from the event loop of its thread, so a test has to turn that loop while the client
 * waits.
 */
#pragma once
// A stand-in for the cloud API: an HTTP server on 127.0.0.1 that records every request and
// answers from a table of canned answers (the envelope {"code": 200} by default).

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMap>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <vector>

namespace qm::test {

struct FormPart {
    QString name;
    // Empty optional for a plain field; an empty string means the client sent filename="".
    std::optional<QString> fileName;
    QByteArray contentType;
    QByteArray body;
};

struct RecordedRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Header names compare without regard to case; the first of several equal ones wins.
    std::optional<QByteArray> header(const QByteArray& name) const {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return std::nullopt;
    }
    QString queryValue(const QString& key) const {
        // Percent codes are decoded but a plus sign is kept: "a%20b" reads as "a b", "a+b" stays
        // as it is. A missing key gives an empty string.
        return query.queryItemValue(key, QUrl::FullyDecoded);
    }
    // The parts of a multipart/form-data body, read independently of the client's writer.
    std::vector<FormPart> formParts() const {
        std::vector<FormPart> parts;
        const QByteArray type = header("Content-Type").value_or(QByteArray());
        const int at = type.indexOf("boundary=");
        if (at < 0) return parts;
        // Skips the nine characters of "boundary=" and takes the rest of the header, so the
        // boundary is expected to be the last parameter. Quotes round it are then stripped.
        QByteArray boundary = type.mid(at + 9);
        if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
        const QByteArray delimiter = "--" + boundary;
        qsizetype pos = body.indexOf(delimiter);
        // At the top of each round pos stands on a delimiter. One followed by "--" closes the
        // body.
        while (pos >= 0) {
            pos += delimiter.size();
            if (body.mid(pos, 2) == "--") break;
            pos += 2;  // CRLF
            const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
            // The line break before a delimiter belongs to the delimiter, so it is searched for
            // with it and stays out of the part's body.
            const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd);
            // A part cut short is dropped; the ones read before it are still returned.
            if (headerEnd < 0 || next < 0) break;
            FormPart part;
            for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("content-type:")) part.contentType = l.mid(13).trimmed();
                if (!l.toLower().startsWith("content-disposition:")) continue;
                auto param = [&](const QByteArray& key) -> std::optional<QString> {
                    // The leading "; " keeps a search for name from matching inside filename. In
                    // `Content-Disposition: form-data; name="f"` k is 30, and 30 + 4 for the key +
                    // 4 for the punctuation gives 38, where the value starts.
                    const qsizetype k = l.indexOf("; " + key + "=\"");
                    if (k < 0) return std::nullopt;
                    const qsizetype start = k + key.size() + 4;
                    return QString::fromUtf8(l.mid(start, l.indexOf('"', start) - start));
                };
                part.name = param("name").value_or(QString());
                part.fileName = param("filename");
            }
            // With headerEnd at 40 and next at 49 the body is the 5 bytes from 44 on.
            part.body = body.mid(headerEnd + 4, next - headerEnd - 4);
            parts.push_back(part);
            // Steps over the line break, back onto a delimiter as the loop expects.
            pos = next + 2;
        }
        return parts;
    }
};

struct CannedAnswer {
    int status = 200;
    QByteArray body = R"({"code":200,"msg":"ok","data":null})";
    QByteArray contentType = "application/json";
    bool hold = false;    // accept the request and never answer
    QByteArray location;  // a Location header: with a 3xx status, where it redirects
};

class FakeCloud : public QAbstractHttpServer {
public:
    // Port 0 lets the system pick a free one, so servers in tests running side by side do not
    // collide.
    FakeCloud() { port_ = listen(QHostAddress(QHostAddress::LocalHost), 0); }

    quint16 port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // Answer for "METHOD /path"; the default answer otherwise.
    void answer(const QByteArray& method, const QString& path, CannedAnswer a) {
        // A second answer for the same key replaces the first. The path is matched without its
        // query and in decoded form.
        answers_[method + ' ' + path.toUtf8()] = std::move(a);
    }
    void answerJson(const QByteArray& method, const QString& path, const QByteArray& body,
                    int status = 200) {
        answer(method, path, CannedAnswer{.status = status, .body = body});
    }
    void setDefault(CannedAnswer a) { default_ = std::move(a); }

    std::vector<RecordedRequest> requests;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        RecordedRequest r;
        r.method = methodName(request.method());
        r.path = request.url().path();
        r.query = request.query();
        r.headers = request.headers();
        r.body = request.body();
        // Recorded before any answer, so held requests are counted too.
        requests.push_back(r);
        const auto it = answers_.find(r.method + ' ' + r.path.toUtf8());
        const CannedAnswer& a = it != answers_.end() ? it.value() : default_;
        QHttpServerResponder responder = makeResponder(request, socket);
        if (a.hold) {
            // Kept with nothing written until the server is destroyed, which leaves the client
            // waiting.
            held_.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return true;
        }
        const auto status = static_cast<QHttpServerResponder::StatusCode>(a.status);
        // The Location header is sent only when one was given; the status is not changed to suit
        // it, so set a 3xx as well.
        if (!a.location.isEmpty()) {
            responder.write(a.body, {{"Content-Type", a.contentType}, {"Location", a.location}},
                            status);
        } else {
            responder.write(a.body, a.contentType, status);
        }
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    static QByteArray methodName(QHttpServerRequest::Method m) {
        switch (m) {
            case QHttpServerRequest::Method::Get:
                return "GET";
            case QHttpServerRequest::Method::Post:
                return "POST";
            case QHttpServerRequest::Method::Delete:
                return "DELETE";
            case QHttpServerRequest::Method::Put:
                return "PUT";
            default:
                // Other methods, such as PATCH, are recorded under this name, and their answers
                // must be registered with it.
                return "OTHER";
        }
    }
    quint16 port_ = 0;
    QMap<QByteArray, CannedAnswer> answers_;
    CannedAnswer default_;
    std::vector<std::unique_ptr<QHttpServerResponder>> held_;
};

}  // namespace qm::test
