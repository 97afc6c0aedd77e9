#pragma once
// How one kind of printer answer is recognised and decoded. The connection object keeps the
// untyped ResponseMatcher in its lists; a request that knows what its answer decodes to uses
// the typed CMDResponseHelper<F>.

#include <QByteArray>
#include <any>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "ribbonjet/enums/printer_response_content_type.h"
#include "ribbonjet/enums/printer_response_type.h"
#include "ribbonjet/isa/bytes.h"

namespace rj::isa {

// The length of the frame of this kind at the front of the bytes; none when none starts
// there. A length is at least 1 and never runs past the bytes.
using FrameFinder = std::function<std::optional<qsizetype>(ByteView)>;
// Whether a whole answer segment can be this answer.
using AcceptanceTest = std::function<bool(ByteView)>;

template <class R, class F>
struct ResponseParts {
    FrameFinder hasThisCommandEnsure;
    AcceptanceTest isThisCommandPossible;
    std::function<std::optional<R>(ByteView)> parseContentFromOriBytes;
    std::function<std::optional<F>(const R&)> parseFinalContent;
};

class ResponseMatcher {
public:
    ResponseMatcher() = default;

    std::optional<enums::PrinterResponseContentType> contentType() const { return contentType_; }
    std::optional<enums::PrinterResponseType> responseType() const { return responseType_; }

    bool hasFrameFinder() const { return bool(finder_); }
    bool hasAcceptanceTest() const { return bool(test_); }
    bool hasDecoder() const { return bool(decode_); }

    // None without a frame finder. A finder's answer is clamped to the bytes it was given, so
    // a faulty finder can never send the caller past the buffer.
    std::optional<qsizetype> hasThisCommandEnsure(ByteView bytes) const;
    // False without an acceptance test.
    bool isThisCommandPossible(ByteView bytes) const;
    // The decoded value, empty when there is none; the acceptance test is not consulted.
    std::any parseContentAny(ByteView bytes) const;

protected:
    std::optional<enums::PrinterResponseContentType> contentType_;
    std::optional<enums::PrinterResponseType> responseType_;
    FrameFinder finder_;
    AcceptanceTest test_;
    std::function<std::any(ByteView)> decode_;
};

template <class F>
class CMDResponseHelper : public ResponseMatcher {
public:
    using Value = F;

    // The empty matcher: nothing recognised, nothing decoded.
    CMDResponseHelper() = default;
    static CMDResponseHelper noneResponse() { return {}; }

    // Without a final conversion the raw value is the final one when R is F, and there is
    // none otherwise.
    template <class R = F>
    static CMDResponseHelper make(std::optional<enums::PrinterResponseContentType> contentType,
                                  std::optional<enums::PrinterResponseType> responseType,
                                  ResponseParts<R, F> parts) {
        CMDResponseHelper h;
        h.contentType_ = contentType;
        h.responseType_ = responseType;
        h.finder_ = std::move(parts.hasThisCommandEnsure);
        h.test_ = std::move(parts.isThisCommandPossible);
        if (parts.parseContentFromOriBytes) {
            h.decode_ = [raw = std::move(parts.parseContentFromOriBytes),
                         fin = std::move(parts.parseFinalContent)](ByteView bytes) -> std::any {
                std::optional<R> r = raw(bytes);
                if (!r) return {};
                if (fin) {
                    std::optional<F> f = fin(*r);
                    return f ? std::any(std::move(*f)) : std::any();
                }
                if constexpr (std::is_same_v<R, F>) {
                    return std::any(std::move(*r));
                } else {
                    return {};
                }
            };
        }
        return h;
    }

    std::optional<F> parseContent(ByteView bytes) const {
        std::any v = parseContentAny(bytes);
        if (F* f = std::any_cast<F>(&v)) return std::move(*f);
        return std::nullopt;
    }
    std::optional<F> parseContent(const QByteArray& bytes) const {
        return parseContent(asBytes(bytes));
    }
};

}  // namespace rj::isa
