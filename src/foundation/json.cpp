/*
 * Reads JSON text into ordered trees, reads typed fields out of them and writes trees back as
 * compact text. Parsing a long text first tries to lift big plain strings out, lets the library
 * feed the shortened rest to a tree builder and puts the strings back; when that yields nothing,
 * the whole text is read in one go. The field readers share one lookup that turns a missing key
 * into null; the optional readers check the kind, and the defaulting and requiring ones build on
 * them. Walks over finished trees keep their own stack instead of recursing.
 */
#include "foundation/json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/number_text.h"

namespace qm {

// The base is initialised before the members, so the message is built while key and expected still
// hold their text.
JsonTypeError::JsonTypeError(std::string key, std::string expected)
    : std::runtime_error("\"" + key + "\" is not " + expected),
      key_(std::move(key)),
      expected_(std::move(expected)) {}

namespace json {

namespace {
// The lookup returns references, so the null it gives for a missing key has to outlive the call.
const Json& nullJson() {
    static const Json n;
    return n;
}
}  // namespace

QString toQString(const std::string& s) {
    // The length is passed along, so a text with a zero character inside is not cut short there.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

std::optional<double> parseDecimal(std::string_view text) {
    return NumberText::parseReal(text, NumberText::Words::reject);
}

// The reference points into obj or at the shared null, so it is good only while obj lives and is
// not changed.
const Json& at(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullJson();
    auto it = obj.find(key);
    return it == obj.end() ? nullJson() : *it;
}

bool readBool(const Json& obj, std::string_view key, bool def) {
    return readOptBool(obj, key).value_or(def);
}

std::optional<bool> readOptBool(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    // A missing key arrives as null too, so this test must come before the kind test, or an absent
    // field would throw.
    if (v.is_null()) return std::nullopt;
    if (!v.is_boolean()) throw JsonTypeError(std::string(key), "a boolean");
    return v.get<bool>();
}

std::optional<double> readOptReal(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) throw JsonTypeError(std::string(key), "a number");
    return v.get<double>();
}

double readReal(const Json& obj, std::string_view key, double def) {
    return readOptReal(obj, key).value_or(def);
}

std::optional<std::int64_t> int64Of(const Json& v) {
    // Unsigned is asked first because is_number_integer is true for unsigned values as well.
    // 9223372036854775808 is one past the signed range and gives none.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> readOptInt(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return std::nullopt;
    if (v.is_number_integer()) {
        // Only an unsigned value past the signed range gives none here; it is refused rather than
        // wrapped round.
        if (const auto i = int64Of(v)) return i;
        throw JsonTypeError(std::string(key), "an integer");
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well. The bounds lie just inside the 64-bit range, which keeps the cast below
        // defined; 2.9 then gives 2 and -2.9 gives -2.
        if (!(d > -9.2e18 && d < 9.2e18)) throw JsonTypeError(std::string(key), "an integer");
        return static_cast<std::int64_t>(d);  // truncated toward zero
    }
    throw JsonTypeError(std::string(key), "an integer");
}

std::int64_t readInt(const Json& obj, std::string_view key, std::int64_t def) {
    return readOptInt(obj, key).value_or(def);
}

std::optional<QString> readOptString(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throw JsonTypeError(std::string(key), "a text");
    return toQString(v.get_ref<const std::string&>());
}

QString readString(const Json& obj, std::string_view key, const QString& def) {
    return readOptString(obj, key).value_or(def);
}

const Json* readObject(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return nullptr;
    if (!v.is_object()) throw JsonTypeError(std::string(key), "an object");
    // Points into obj, which keeps ownership.
    return &v;
}

const Json* readArray(const Json& obj, std::string_view key) {
    const Json& v = at(obj, key);
    if (v.is_null()) return nullptr;
    if (!v.is_array()) throw JsonTypeError(std::string(key), "a list");
    return &v;
}

QString requireString(const Json& obj, std::string_view key) {
    auto v = readOptString(obj, key);
    // A wrong kind has already thrown in the optional reader, so only a missing or null field gets
    // here.
    if (!v) throw JsonTypeError(std::string(key), "a text");
    return *v;
}

double requireReal(const Json& obj, std::string_view key) {
    auto v = readOptReal(obj, key);
    if (!v) throw JsonTypeError(std::string(key), "a number");
    return *v;
}

std::int64_t requireInt(const Json& obj, std::string_view key) {
    auto v = readOptInt(obj, key);
    if (!v) throw JsonTypeError(std::string(key), "an integer");
    return *v;
}

namespace {

// Builds the tree like the library's own reader, but gives every object its final size at
// once: a growing ordered object copies its members (whole sub-trees, embedded pictures
// included) each time it grows, since their keys cannot be moved. Nesting past kMaxDepth
// stops the reading.
class TreeBuilder {
public:
    explicit TreeBuilder(const ParseLimits& limits) : limits_(limits) {}
    bool tooDeep() const { return tooDeep_; }
    const std::optional<LimitError>& pastLimit() const { return pastLimit_; }

    // The library calls these functions token by token; a false from one of them ends the reading.
    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return scalar(Json(v)); }
    bool string(std::string& v) { return scalar(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return scalar(Json::binary(std::move(v))); }

    bool start_object(std::size_t) {
        // Depth is checked first, then the value total, then the room in the enclosing list. The
        // new object joins its parent only when it ends, so a refusal here leaves the parent as it
        // was.
        if (!enter() || !countValue() || !roomInParent()) return false;
        stack_.push_back(Frame{true, {}, {}});
        return true;
    }
    bool key(std::string& k) {
        // Each key counts as it comes, a repeated one too: with a bound of 2 the third key stops
        // the reading, even if it repeats the first.
        if (limits_.maxItems && stack_.back().members.size() >= limits_.maxItems) {
            return stop(LimitError::Kind::items, limits_.maxItems);
        }
        // The null holds the place until put writes the value that follows into this last member.
        stack_.back().members.emplace_back(std::move(k), Json());
        return true;
    }
    bool end_object() {
        Frame f = std::move(stack_.back());
        // The frame has to go before put runs, since put stores into whatever is on top, which
        // must now be the parent.
        stack_.pop_back();
        Json obj = Json::object();
        auto& members = obj.get_ref<Json::object_t&>();
        members.reserve(f.members.size());
        // A key given twice keeps its first place and its last value, as the library's own
        // reader does. Small objects are searched; larger ones indexed, so that an object of
        // many keys reads in linear time. The index points into members, which never grows
        // past its reserve.
        constexpr std::size_t kSearched = 16;
        const bool indexed = f.members.size() > kSearched;
        std::unordered_map<std::string_view, std::size_t> index;
        if (indexed) index.reserve(f.members.size());
        for (auto& [k, v] : f.members) {
            // An index equal to the size means the key has not been seen yet.
            std::size_t at = members.size();
            if (indexed) {
                if (const auto found = index.find(k); found != index.end()) at = found->second;
            } else {
                // A named reference: clang before 16 cannot capture a structured binding.
                const std::string& key = k;
                at = std::size_t(std::find_if(members.begin(), members.end(),
                                              [&](const auto& m) { return m.first == key; }) -
                                 members.begin());
            }
            // In {"a":1,"b":2,"a":3} the third member finds "a" at 0 and overwrites its value,
            // which leaves a 3 and b 2.
            if (at < members.size()) {
                (members.begin() + std::ptrdiff_t(at))->second = std::move(v);
                continue;
            }
            members.emplace_back(std::move(k), std::move(v));
            // The view is taken from the key inside members, because k has just been moved from.
            if (indexed) index.emplace(members.back().first, members.size() - 1);
        }
        return put(std::move(obj));
    }
    bool start_array(std::size_t) {
        if (!enter() || !countValue() || !roomInParent()) return false;
        stack_.push_back(Frame{false, {}, Json::array()});
        return true;
    }
    bool end_array() {
        Json arr = std::move(stack_.back().items);
        stack_.pop_back();
        return put(std::move(arr));
    }
    // Returning false makes sax_parse report failure, which the caller turns into an empty result.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    // Moves the tree out, so it can be taken once, and it is complete only after a successful
    // read.
    Json result() { return std::move(root_); }

private:
    // One list or object still being read. An object gathers its members in a vector of movable
    // pairs and a list fills items; the other field stays unused.
    struct Frame {
        bool isObject;
        std::vector<std::pair<std::string, Json>> members;
        Json items;
    };

    bool enter() {
        // The stack holds the containers now open, so with 256 open the next one is refused. The
        // flag tells this stop apart from bad syntax.
        if (stack_.size() < std::size_t(kMaxDepth)) return true;
        tooDeep_ = true;
        return false;
    }

    bool stop(LimitError::Kind kind, std::size_t limit) {
        pastLimit_.emplace(kind, limit);
        return false;
    }

    bool countValue() {
        // A bound of 0 skips the counting. Otherwise the value that reaches the bound still passes
        // and the next one stops the reading.
        if (limits_.maxValues && ++values_ > limits_.maxValues) {
            return stop(LimitError::Kind::values, limits_.maxValues);
        }
        return true;
    }

    // A list takes one more entry; an object's keys are counted as they come.
    bool roomInParent() {
        if (!limits_.maxItems || stack_.empty() || stack_.back().isObject) return true;
        if (stack_.back().items.size() < limits_.maxItems) return true;
        return stop(LimitError::Kind::items, limits_.maxItems);
    }

    bool scalar(Json v) {
        if (!countValue() || !roomInParent()) return false;
        return put(std::move(v));
    }

    // Hands a finished value to its place: the root when nothing is open, the member its key has
    // just opened, or the end of the list.
    bool put(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
        } else if (stack_.back().isObject) {
            stack_.back().members.back().second = std::move(v);
        } else {
            stack_.back().items.get_ref<Json::array_t&>().push_back(std::move(v));
        }
        return true;
    }

    std::vector<Frame> stack_;
    Json root_;
    bool tooDeep_ = false;
    ParseLimits limits_;
    std::size_t values_ = 0;
    std::optional<LimitError> pastLimit_;
};

FormatError tooDeep() {
    return FormatError("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
}

// None when the text is not JSON; a FormatError when it nests too deeply, which no other
// road would read either.
std::optional<Json> parseWithLibrary(const char* begin, const char* end,
                                     const ParseLimits& limits) {
    TreeBuilder builder(limits);
    bool ok = false;
    try {
        ok = Json::sax_parse(begin, end, &builder);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    // A stop by the builder leaves ok false as well, so its own reasons are looked at first;
    // otherwise a passed limit would be taken for text that is not JSON.
    if (builder.tooDeep()) throw tooDeep();
    if (builder.pastLimit()) throw *builder.pastLimit();
    if (!ok) return std::nullopt;
    return builder.result();
}

// Long texts of plain characters (printable ASCII without quote or backslash: embedded
// pictures) are lifted out before the library reads the rest, which it does a byte at a time,
// and put back afterwards. Each leaves a numbered mark, a text token like any other, so the
// rest reads exactly as the whole would. Anything unexpected gives none, and the library reads
// the whole text instead.
constexpr std::size_t kLongText = 4096;
constexpr std::string_view kMarkText = "\\u0000qm-lifted-";  // as written in the JSON text
// The six characters of the escape read back as one zero character, so the mark is 1 + 10 = 11
// long. The length is spelled out because a view made from the literal alone would end at that
// zero.
constexpr std::string_view kMarkValue{"\0qm-lifted-", 11};   // as read

std::optional<std::size_t> markIndex(const std::string& s) {
    if (s.size() <= kMarkValue.size() || s.compare(0, kMarkValue.size(), kMarkValue) != 0)
        return std::nullopt;
    std::size_t index = 0;
    for (std::size_t i = kMarkValue.size(); i < s.size(); ++i) {
        // The bound is tested before the multiplication, which keeps the index from overflowing
        // however many digits follow.
        if (s[i] < '0' || s[i] > '9' || index > 100'000'000) return std::nullopt;
        index = index * 10 + std::size_t(s[i] - '0');
    }
    return index;
}

// Asks for the prefix only, so a mark with a damaged number is still noticed and makes the caller
// give up.
bool isMark(const std::string& s) {
    return s.size() >= kMarkValue.size() && s.compare(0, kMarkValue.size(), kMarkValue) == 0;
}

std::optional<Json> parseLiftingLongTexts(const QByteArray& utf8, const ParseLimits& limits) {
    const std::string_view text(utf8.constData(), std::size_t(utf8.size()));
    // A text that already contains the mark could not be told from one with marks put in.
    if (text.find(kMarkText) != std::string_view::npos) return std::nullopt;
    std::vector<std::string> lifted;
    std::string rest;
    const char* copied = text.data();
    const char* const end = text.data() + text.size();
    // The inner loop runs through each string to its closing quote, so a quote met here always
    // opens a string.
    for (const char* p = text.data(); p < end; ++p) {
        if (*p != '"') continue;
        const char* const start = ++p;
        bool plain = true;
        for (; p < end && *p != '"'; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '\\') {
                plain = false;
                ++p;  // the escaped character
            } else if (c < 0x20 || c >= 0x7f) {
                // Control characters and bytes outside ASCII stay in the rest, where the library
                // checks them.
                plain = false;
            }
        }
        if (p >= end) break;  // no closing quote: the library reports it
        if (plain && std::size_t(p - start) >= kLongText) {
            rest.append(copied, start);
            rest.append(kMarkText);
            rest.append(std::to_string(lifted.size()));
            lifted.emplace_back(start, p);
            copied = p;
        }
    }
    if (lifted.empty()) return std::nullopt;
    rest.append(copied, end);

    // A mark stands as one string for one string, so the limits count the same values and entries
    // as in the whole text.
    auto doc = parseWithLibrary(rest.data(), rest.data() + rest.size(), limits);
    if (!doc) return std::nullopt;
    std::vector<bool> used(lifted.size(), false);
    std::size_t putBack = 0;
    // The pointers stay good because the walk replaces strings in place and adds or removes no
    // node.
    std::vector<Json*> todo{&*doc};
    while (!todo.empty()) {
        Json* j = todo.back();
        todo.pop_back();
        if (j->is_object()) {
            for (auto& [key, value] : j->get_ref<Json::object_t&>()) {
                // A long key was lifted, or a key happens to look like a mark. Only values are put
                // back, so the whole text is read instead.
                if (isMark(key)) return std::nullopt;
                todo.push_back(&value);
            }
        } else if (j->is_array()) {
            for (Json& e : *j) todo.push_back(&e);
        } else if (j->is_string() && isMark(j->get_ref<const std::string&>())) {
            const auto index = markIndex(j->get_ref<const std::string&>());
            // Each index may turn up once; a second use would find its text already moved away.
            if (!index || *index >= lifted.size() || used[*index]) return std::nullopt;
            used[*index] = true;
            ++putBack;
            j->get_ref<std::string&>() = std::move(lifted[*index]);
        }
    }
    // A lifted text can be missing from the tree, as when a repeated key replaced the value that
    // held its mark. The whole text is then read afresh.
    if (putBack != lifted.size()) return std::nullopt;
    return doc;
}

}  // namespace

LimitError::LimitError(Kind kind, std::size_t limit)
    : FormatError(kind == Kind::values ? "JSON holds more than " + std::to_string(limit) + " values"
                                       : "a JSON list or object holds more than " +
                                             std::to_string(limit) + " entries"),
      kind_(kind),
      limit_(limit) {}

Json parse(const QByteArray& utf8) {
    return parse(utf8, ParseLimits{});
}

Json parse(const QByteArray& utf8, const ParseLimits& limits) {
    // A shorter text cannot contain a string long enough to lift, so the scan is skipped.
    if (std::size_t(utf8.size()) >= kLongText) {
        if (auto doc = parseLiftingLongTexts(utf8, limits)) return std::move(*doc);
    }
    auto doc = parseWithLibrary(utf8.constData(), utf8.constData() + utf8.size(), limits);
    if (!doc) throw FormatError("not valid JSON");
    return std::move(*doc);
}

namespace {

// Writes straight into the result, so a large document is not held twice.
class ByteArrayOutput : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit ByteArrayOutput(QByteArray& out) : out_(out) {}
    void write_character(char c) override { out_.append(c); }
    void write_characters(const char* s, std::size_t length) override {
        out_.append(s, static_cast<qsizetype>(length));
    }

private:
    QByteArray& out_;
};

// A size the text will be close to: the texts and keys it holds, plus room for the rest.
std::size_t roughTextSize(const Json& v) {
    std::size_t size = 0;
    std::vector<const Json*> todo{&v};
    while (!todo.empty()) {
        const Json* j = todo.back();
        todo.pop_back();
        if (j->is_string()) {
            size += j->get_ref<const std::string&>().size() + 2;
        } else if (j->is_object()) {
            for (const auto& [key, value] : j->items()) {
                // Four more for the key's quotes, the colon and a comma.
                size += key.size() + 4;
                todo.push_back(&value);
            }
        } else if (j->is_array()) {
            for (const Json& e : *j) todo.push_back(&e);
            size += j->size() + 2;
        } else {
            size += 8;
        }
    }
    return size;
}

}  // namespace

namespace {

// Texts of printable ASCII without quote or backslash are written as they are; the library
// writes everything else (escapes, other UTF-8, numbers), so the output is the library's.
// Embedded pictures are long texts of exactly that kind.
bool isPlainText(const std::string& s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
    }
    return true;
}

// Writes a tree with its own stack: each frame is a list or object begun but not ended, with the
// index of its next child. Scalars and empty containers are written at once and never pushed.
class CompactWriter {
public:
    explicit CompactWriter(QByteArray& out)
        : out_(out),
          library_(std::make_shared<ByteArrayOutput>(out), ' ', Json::error_handler_t::replace) {}

    void write(const Json& root) {
        open(root);
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            const bool isObject = f.node->is_object();
            const std::size_t size = f.node->size();
            // Every child is written, so the container is closed and the loop goes back to its
            // parent.
            if (f.next == size) {
                out_.append(isObject ? '}' : ']');
                stack_.pop_back();
                continue;
            }
            if (f.next > 0) out_.append(',');
            // The index moves on before the child is opened, so that the parent resumes at the
            // next child once this one is done.
            const std::size_t i = f.next++;
            if (isObject) {
                // An ordered object stores its members in a vector, so reaching one by index takes
                // constant time.
                const auto& member = *(f.node->get_ref<const Json::object_t&>().begin() +
                                       static_cast<std::ptrdiff_t>(i));
                text(member.first);
                out_.append(':');
                open(member.second);  // may grow the stack: f is not used after this
            } else {
                open(f.node->get_ref<const Json::array_t&>()[i]);
            }
        }
    }

private:
    struct Frame {
        const Json* node;
        std::size_t next;
    };

    void open(const Json& v) {
        if (v.is_object() || v.is_array()) {
            if (v.empty()) {
                out_.append(v.is_object() ? "{}" : "[]");
            } else {
                out_.append(v.is_object() ? '{' : '[');
                stack_.push_back(Frame{&v, 0});
            }
        } else if (v.is_string() && isPlainText(v.get_ref<const std::string&>())) {
            plain(v.get_ref<const std::string&>());
        } else {
            // The first false turns indentation off; the second keeps characters outside ASCII as
            // UTF-8 rather than escapes.
            library_.dump(v, false, false, 0);
        }
    }

    void text(const std::string& s) {
        if (isPlainText(s)) {
            plain(s);
        } else {
            library_.dump(Json(s), false, false, 0);
        }
    }

    void plain(const std::string& s) {
        out_.append('"');
        out_.append(s.data(), static_cast<qsizetype>(s.size()));
        out_.append('"');
    }

    QByteArray& out_;
    nlohmann::detail::serializer<Json> library_;
    std::vector<Frame> stack_;
};

}  // namespace

QByteArray dump(const Json& v) {
    QByteArray out;
    const std::size_t rough = roughTextSize(v);
    // The estimate need not be exact, since the array grows when it falls short: {"a":"bc"} is put
    // at 9 bytes and takes 10. The extra sixteenth leaves room for escapes.
    out.reserve(static_cast<qsizetype>(rough + rough / 16));
    CompactWriter(out).write(v);
    return out;
}

void nullUnwritableReals(Json& doc) {
    std::vector<Json*> todo{&doc};
    while (!todo.empty()) {
        Json* j = todo.back();
        todo.pop_back();
        if (j->is_number_float()) {
            if (!std::isfinite(j->get<double>())) *j = nullptr;
        } else if (j->is_object()) {
            for (auto& member : j->get_ref<Json::object_t&>()) todo.push_back(&member.second);
        } else if (j->is_array()) {
            for (Json& e : j->get_ref<Json::array_t&>()) todo.push_back(&e);
        }
    }
}

}  // namespace json
}  // namespace qm
