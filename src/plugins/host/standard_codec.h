/*
 * Turns a tree of values into tagged bytes and back, and frames method calls and replies on top of
 * that. The Writer appends to one growing buffer, and the Reader walks a borrowed one with a
 * position that only moves forward. Both count alignment from the buffer's first byte, so an
 * envelope byte has to be in the Writer before the value, and the Reader has to start behind it
 * instead of getting a shifted pointer. Each encode or decode function uses a Writer or Reader of
 * its own; the decoding ones return nothing on failure and put the reason in error when it is
 * given.
 */
#pragma once
// The standard message codec shared by the host and the plug-ins, header-only so that both
// sides compile the same bytes. Values: null, bool, 64-bit integers (written as 32 bits when
// they fit), reals, UTF-8 text, byte arrays, lists and maps. Reading checks every length
// against the bytes left before it allocates, bounds the nesting, and reports what it could
// not read instead of failing hard: the bytes come from another library.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qm::plugins {

// Declared ahead because lists and maps hold values of this very type; std::vector accepts an
// element type that is still incomplete here.
struct EncodableValue;
using EncodableList = std::vector<EncodableValue>;
// Kept as pairs in their written order: keys may be any value, and order survives a trip.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;
using ByteArray = std::vector<uint8_t>;

// The order of the alternatives matters: Writer::value switches on index(), so null is 0, bool 1,
// int64_t 2 and so on up to the map at 7. Moving or inserting one means renumbering those cases.
struct EncodableValue : std::variant<std::monostate, bool, int64_t, double, std::string, ByteArray,
                                     EncodableList, EncodableMap> {
    using variant::variant;
    // The text is copied into a std::string, so the pointer need not outlive the call, but it must
    // not be null.
    EncodableValue(const char* text) : variant(std::string(text)) {}
    // Settles an int on the int64_t alternative, so EncodableValue(5) equals the 5 the Reader
    // returns, which is widened to int64_t too.
    EncodableValue(int value) : variant(int64_t{value}) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    // The casts pick the variant's own comparison; without them this operator would call itself
    // forever. Maps are compared pair by pair in order, so the same pairs in another order are not
    // equal.
    friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

namespace codec {

// These numbers are the wire format. The host and each plug-in library compile them in separately,
// so changing one breaks libraries that are not rebuilt. A number not listed here, such as 5, ends
// in the Reader's unknown-tag error.
enum Tag : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kReal = 6,
    kText = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Deeper messages are refused: reading recurses once a level.
inline constexpr int kMaxDepth = 64;

class Writer {
public:
    ByteArray bytes;

    // Writes the tag, then the payload, calling itself for the items of lists and maps. Every
    // value takes at least its tag byte, which the Reader relies on when it checks counts.
    void value(const EncodableValue& v) {
        switch (v.index()) {
            case 0:
                bytes.push_back(kNull);
                break;
            case 1:
                bytes.push_back(std::get<bool>(v) ? kTrue : kFalse);
                break;
            case 2: {
                const int64_t n = std::get<int64_t>(v);
                // The width is chosen by value alone: 7 takes 5 bytes with its tag, 2147483648
                // takes 9. The Reader returns int64_t for both, so the caller sees no difference.
                if (n >= INT32_MIN && n <= INT32_MAX) {
                    bytes.push_back(kInt32);
                    raw(static_cast<int32_t>(n));
                } else {
                    bytes.push_back(kInt64);
                    raw(n);
                }
                break;
            }
            case 3:
                bytes.push_back(kReal);
                // The padding goes between the tag and the number and depends on where the tag
                // landed. A real written first has its tag at byte 0, seven zeros, and the number
                // at bytes 8 to 15; behind an envelope byte the tag is at 1 and six zeros follow.
                align(8);
                raw(std::get<double>(v));
                break;
            case 4: {
                const auto& s = std::get<std::string>(v);
                bytes.push_back(kText);
                size(s.size());
                bytes.insert(bytes.end(), s.begin(), s.end());
                break;
            }
            case 5: {
                const auto& b = std::get<ByteArray>(v);
                bytes.push_back(kBytes);
                size(b.size());
                bytes.insert(bytes.end(), b.begin(), b.end());
                break;
            }
            case 6: {
                const auto& l = std::get<EncodableList>(v);
                bytes.push_back(kList);
                size(l.size());
                for (const auto& e : l) value(e);
                break;
            }
            case 7: {
                const auto& m = std::get<EncodableMap>(v);
                bytes.push_back(kMap);
                // The count is of pairs, not of the values written; the Reader reads two values
                // for each.
                size(m.size());
                for (const auto& [k, e] : m) {
                    value(k);
                    value(e);
                }
                break;
            }
        }
    }

    // Sizes: one byte below 254, else 254 and 16 bits, or 255 and 32 bits.
    void size(size_t n) {
        // 254 and 255 are markers in the first byte, so 253 is the last size to fit there: 253
        // takes one byte, 254 takes three and 65536 takes five.
        if (n < 254) {
            bytes.push_back(static_cast<uint8_t>(n));
        } else if (n <= 0xffff) {
            bytes.push_back(254);
            raw(static_cast<uint16_t>(n));
        } else {
            bytes.push_back(255);
            raw(static_cast<uint32_t>(n));
        }
    }

private:
    // Copies the number in the machine's own byte order, which agrees on both sides because the
    // plug-ins are loaded into the host's process. T sets the width on the wire, hence the casts
    // at the calls.
    template <typename T>
    void raw(T v) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
    void align(size_t n) {
        while (bytes.size() % n != 0) bytes.push_back(0);
    }
};

// Borrows the bytes, which must stay valid while it reads; the values it returns own their copies.
// The position never passes size_, so size_ - pos_ cannot wrap around, and start must not exceed
// size for the same reason. After a failure the position stays where reading stopped, so no
// further value should be read.
class Reader {
public:
    // start: where reading begins; alignment counts from data, as the writer's does.
    Reader(const uint8_t* data, size_t size, size_t start = 0)
        : data_(data), size_(size), pos_(start) {}

    bool atEnd() const { return pos_ == size_; }
    const std::string& error() const { return error_; }

    std::optional<EncodableValue> value(int depth = 0) {
        // The outermost value has depth 0, so a number inside 64 nested lists is still read and
        // one inside 65 is refused.
        if (depth > kMaxDepth) return fail("nesting deeper than " + std::to_string(kMaxDepth));
        uint8_t tag = 0;
        if (!take(tag)) return std::nullopt;
        switch (tag) {
            case kNull:
                return EncodableValue();
            case kTrue:
                return EncodableValue(true);
            case kFalse:
                return EncodableValue(false);
            case kInt32: {
                int32_t n = 0;
                if (!take(n)) return std::nullopt;
                return EncodableValue(int64_t{n});
            }
            case kInt64: {
                int64_t n = 0;
                if (!take(n)) return std::nullopt;
                return EncodableValue(n);
            }
            case kReal: {
                double d = 0;
                if (!align(8) || !take(d)) return std::nullopt;
                return EncodableValue(d);
            }
            case kText:
            case kBytes: {
                auto n = size(1);
                if (!n) return std::nullopt;
                // size(1) has already checked that n bytes are left, so neither the copy nor the
                // new position can run past the end.
                const auto* p = data_ + pos_;
                pos_ += *n;
                if (tag == kText) return EncodableValue(std::string(p, p + *n));
                return EncodableValue(ByteArray(p, p + *n));
            }
            case kList: {
                auto n = size(1);
                if (!n) return std::nullopt;
                EncodableList list;
                list.reserve(*n);
                for (size_t i = 0; i < *n; ++i) {
                    auto e = value(depth + 1);
                    if (!e) return std::nullopt;
                    list.push_back(std::move(*e));
                }
                return EncodableValue(std::move(list));
            }
            case kMap: {
                // A pair needs at least two tag bytes, so with 10 bytes left a count above 5 is
                // refused. Repeated keys are all kept, in their written order.
                auto n = size(2);
                if (!n) return std::nullopt;
                EncodableMap map;
                map.reserve(*n);
                for (size_t i = 0; i < *n; ++i) {
                    auto k = value(depth + 1);
                    if (!k) return std::nullopt;
                    auto e = value(depth + 1);
                    if (!e) return std::nullopt;
                    map.emplace_back(std::move(*k), std::move(*e));
                }
                return EncodableValue(std::move(map));
            }
            default:
                // take has already moved past the tag, so the tag itself is at pos_ - 1.
                return fail("unknown type tag " + std::to_string(tag) + " at byte " +
                            std::to_string(pos_ - 1));
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    std::string error_;

    // Keeps the first reason only. Returning nullopt_t lets callers with any optional result
    // return it directly.
    std::nullopt_t fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return std::nullopt;
    }

    template <typename T>
    bool take(T& v) {
        if (size_ - pos_ < sizeof(T)) {
            fail("truncated at byte " + std::to_string(pos_));
            return false;
        }
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }

    bool align(size_t n) {
        // The outer remainder turns a full step into none: at position 2 the pad is 6, at position
        // 8 it is 0 and not 8.
        const size_t pad = (n - pos_ % n) % n;
        if (size_ - pos_ < pad) {
            fail("truncated at byte " + std::to_string(pos_));
            return false;
        }
        pos_ += pad;
        return true;
    }

    // A count of items each taking at least minBytes: more than the bytes left can hold is a
    // length no honest writer made, refused before anything is allocated for it.
    std::optional<size_t> size(size_t minBytes) {
        uint8_t first = 0;
        if (!take(first)) return std::nullopt;
        size_t n = first;
        if (first == 254) {
            uint16_t v = 0;
            if (!take(v)) return std::nullopt;
            n = v;
        } else if (first == 255) {
            uint32_t v = 0;
            if (!take(v)) return std::nullopt;
            n = v;
        }
        if (n > (size_ - pos_) / minBytes) {
            fail("length " + std::to_string(n) + " at byte " + std::to_string(pos_) +
                 " exceeds the " + std::to_string(size_ - pos_) + " bytes left");
            return std::nullopt;
        }
        return n;
    }
};

}  // namespace codec

inline ByteArray encode(const EncodableValue& value) {
    codec::Writer w;
    w.value(value);
    // bytes is a member of a local, which a plain return would copy; the move hands the buffer
    // over.
    return std::move(w.bytes);
}

// One whole value; trailing bytes are an error too.
inline std::optional<EncodableValue> decode(const uint8_t* data, size_t size,
                                            std::string* error = nullptr) {
    codec::Reader r(data, size);
    auto v = r.value();
    std::string why = r.error();
    // A value read without trouble leaves the Reader's error empty, so leftover bytes need a
    // reason of their own.
    if (v && !r.atEnd()) {
        why = std::to_string(size) + " bytes hold more than one value";
        v.reset();
    }
    if (!v && error) *error = why;
    return v;
}
inline std::optional<EncodableValue> decode(const ByteArray& bytes, std::string* error = nullptr) {
    return decode(bytes.data(), bytes.size(), error);
}

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// A reply as the caller sees it. An empty reply on the wire is not-implemented.
struct MethodReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    EncodableValue value;  // the result, or the error's details
    std::string code;
    std::string message;
};

// Two values back to back with no envelope. Arguments are written even when null: "ping" without
// any is 7 bytes, namely the tag, the length, four letters and the null tag.
inline ByteArray encodeMethodCall(const MethodCall& call) {
    codec::Writer w;
    w.value(EncodableValue(call.method));
    w.value(call.arguments);
    return std::move(w.bytes);
}

inline std::optional<MethodCall> decodeMethodCall(const uint8_t* data, size_t size,
                                                  std::string* error = nullptr) {
    codec::Reader r(data, size);
    auto method = r.value();
    std::optional<EncodableValue> args;
    std::string why;
    if (method && !std::holds_alternative<std::string>(*method)) {
        // The branch order matters: the arguments are read inside the next condition, and only
        // once the name is known to be text. The last branch is reached only with both values
        // present and no bytes left.
        why = "the method name is not text";
    } else if (method && (args = r.value()) && !r.atEnd()) {
        why = "bytes after the method call's arguments";
    } else if (!method || !args) {
        why = r.error();
    } else {
        return MethodCall{std::get<std::string>(*method), std::move(*args)};
    }
    if (error) *error = why;
    return std::nullopt;
}

// Envelopes: success is 0 and the value; error is 1, the code, the message (or null) and the
// details.
inline ByteArray encodeSuccess(const EncodableValue& value) {
    // Even a null result takes two bytes, the envelope and the null tag, so it cannot be mistaken
    // for the empty not-implemented reply.
    codec::Writer w;
    w.bytes.push_back(0);
    w.value(value);
    return std::move(w.bytes);
}

inline ByteArray encodeError(const std::string& code, const std::string& message,
                             const EncodableValue& details = {}) {
    codec::Writer w;
    w.bytes.push_back(1);
    w.value(EncodableValue(code));
    // An empty message travels as null, and decodeReply turns null back into an empty string.
    w.value(message.empty() ? EncodableValue() : EncodableValue(message));
    w.value(details);
    return std::move(w.bytes);
}

inline std::optional<MethodReply> decodeReply(const uint8_t* data, size_t size,
                                              std::string* error = nullptr) {
    MethodReply reply;
    // This must come before data[0] is read and before the Reader starts at byte 1, as both need
    // at least one byte.
    if (size == 0) return reply;
    codec::Reader r(data, size, 1);
    std::string why;
    if (data[0] == 0) {
        auto v = r.value();
        if (v && r.atEnd()) {
            reply.kind = MethodReply::Kind::success;
            reply.value = std::move(*v);
            return reply;
        }
        why = v ? "bytes after the reply" : r.error();
    } else if (data[0] == 1) {
        auto code = r.value();
        // Each part is read only if the one before it was, so details being set proves that code
        // and message are set too and may be dereferenced below.
        auto message = code ? r.value() : std::nullopt;
        auto details = message ? r.value() : std::nullopt;
        if (details && r.atEnd() && std::holds_alternative<std::string>(*code) &&
            (message->isNull() || std::holds_alternative<std::string>(*message))) {
            reply.kind = MethodReply::Kind::error;
            reply.code = std::get<std::string>(*code);
            if (!message->isNull()) reply.message = std::get<std::string>(*message);
            reply.value = std::move(*details);
            return reply;
        }
        // With all three parts read, what remains is a wrong type or trailing bytes, for which the
        // Reader has no reason stored.
        why = details ? "not an error envelope" : r.error();
    } else {
        why = "unknown reply envelope " + std::to_string(data[0]);
    }
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace qm::plugins
