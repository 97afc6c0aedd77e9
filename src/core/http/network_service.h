#pragma once
// The one road to the cloud API: a shared client with the API's base address, time-outs,
// default headers and the interceptor chain. Every answer is read as the envelope.

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>
#include <vector>

#include "core/http/api_response.h"
#include "core/http/auth_interceptor.h"
#include "core/http/http_exchange.h"
#include "core/http/http_transport.h"
#include "core/http/network_exception.h"
#include "core/http/network_interceptor.h"

class QNetworkAccessManager;

namespace qm::core {

class NetworkService {
public:
    // The shared client, made on first use with the base address of the server environment
    // in force at that moment.
    static NetworkService& instance();

    explicit NetworkService(QUrl baseUrl,
                            ClientHeaderSources sources = ClientHeaderSources::program());
    ~NetworkService();
    NetworkService(const NetworkService&) = delete;
    NetworkService& operator=(const NetworkService&) = delete;

    const QUrl& baseUrl() const { return baseUrl_; }
    void setTimeouts(Timeouts timeouts) { timeouts_ = timeouts; }

    // What an API answer may be: the longest list the cloud sends is well under a megabyte, so
    // a larger answer is refused as it arrives, and its JSON is read within these bounds.
    static constexpr qint64 kMaxAnswerBytes = qint64(16) << 20;
    static constexpr json::ParseLimits kAnswerJsonLimits{.maxValues = 2'000'000,
                                                         .maxItems = 200'000};
    // What every request of this client is sent with: its time-outs, the cap and the bounds.
    TransferOptions transferOptions() const;

    template <class T = Json>
    QCoro::Task<ApiResponse<T>> get(QString path, Converter<T> convert = {},
                                    Json query = Json::object(), RequestOptions options = {}) {
        HttpResponse r = co_await send("GET", path, {}, std::move(query), std::move(options));
        co_return handleResponse<T>(r, convert, QStringLiteral("未知错误: "));
    }

    template <class T = Json>
    QCoro::Task<ApiResponse<T>> post(QString path, RequestBody data = {},
                                     Json query = Json::object(), RequestOptions options = {},
                                     Converter<T> convert = {}) {
        HttpResponse r =
            co_await send("POST", path, std::move(data), std::move(query), std::move(options));
        co_return handleResponse<T>(r, convert, QStringLiteral("未知错误: "));
    }

    template <class T = Json>
    QCoro::Task<ApiResponse<T>> del(QString path, RequestBody data = {},
                                    Json query = Json::object(), Converter<T> convert = {}) {
        HttpResponse r = co_await send("DELETE", path, std::move(data), std::move(query), {});
        co_return handleResponse<T>(r, convert, QStringLiteral("未知错误: "));
    }

    // POSTs the file at filePath as the form part "excelFile", then every extra entry as a
    // text part (an entry of the same name replaces the file part).
    template <class T = Json>
    QCoro::Task<ApiResponse<T>> uploadFile(QString filePath, Json extra, Converter<T> convert = {},
                                           CancelToken* cancel = nullptr) {
        const QString prefix = QStringLiteral("文件上传失败: ");
        MultipartForm form;
        try {
            form = excelForm(filePath, extra);
        } catch (const NetworkException&) {
            throw;
        } catch (const std::exception& e) {
            throw NetworkException::other(prefix, QString::fromUtf8(e.what()));
        }
        RequestOptions options;
        options.cancel = cancel;
        HttpResponse r = co_await send("POST", QStringLiteral("/printer/excel/import"),
                                       std::move(form), Json::object(), std::move(options));
        co_return handleResponse<T>(r, convert, prefix);
    }

    // Fetches an absolute http(s) address into memory with a plain client: no base address,
    // no headers, no interceptors, and at most maxDownloadBytes().
    static QCoro::Task<QByteArray> downloadFileWithoutSave(QString url,
                                                           CancelToken* cancel = nullptr,
                                                           ProgressCallback progress = {});
    static qint64 maxDownloadBytes();
    static void setMaxDownloadBytes(qint64 bytes);

    // Runs the interceptors around one request; an answer outside 200 to 299 or a transport
    // failure throws NetworkException.
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, RequestBody body, Json query,
                                   RequestOptions options);

    // The full address of a path with its query.
    QUrl urlFor(const QString& path, const Json& query) const;

private:
    template <class T>
    static ApiResponse<T> handleResponse(const HttpResponse& r, const Converter<T>& convert,
                                         const QString& prefix) {
        if (!r.json || !r.json->is_object()) {
            // An envelope endpoint answering anything else (a proxy's page) must not pass
            // for success.
            throw NetworkException::other(prefix,
                                          QStringLiteral("the answer is not a JSON object"));
        }
        try {
            return ApiResponse<T>::fromJson(*r.json, convert);
        } catch (const NetworkException&) {
            throw;
        } catch (const std::exception& e) {
            throw NetworkException::other(prefix, QString::fromUtf8(e.what()));
        }
    }
    static MultipartForm excelForm(const QString& filePath, const Json& extra);

    QUrl baseUrl_;
    // A request is answered within a minute of leaving, and done within ten however slowly an
    // upload goes: a peer sending a byte now and then holds it no longer.
    Timeouts timeouts_{.answerMs = 60'000, .totalMs = 600'000};
    std::unique_ptr<QNetworkAccessManager> nam_;
    std::vector<std::unique_ptr<Interceptor>> interceptors_;
    std::shared_ptr<const bool> open_ = std::make_shared<const bool>(true);  // expires with it
};

}  // namespace qm::core
