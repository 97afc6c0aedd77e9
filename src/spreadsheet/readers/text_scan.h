#pragma once
// Tag scanning over UTF-8 bytes or UTF-16 text, for the readers that read markup as text.
// Every search runs forward from a position and below a limit, so a scan that moves on past
// each match stays linear; a search that finds nothing returns -1 and the caller stops.

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::sheets::scan {

template <class C>
struct Text {
    const C* d = nullptr;
    qsizetype n = 0;
    C at(qsizetype i) const { return d[i]; }
};

inline Text<char> textOf(QByteArrayView v) {
    return {v.data(), v.size()};
}
inline Text<char16_t> textOf(QStringView v) {
    return {v.utf16(), v.size()};
}

template <class C>
constexpr char16_t lowerAscii(C c) {
    const auto u = char16_t(static_cast<std::make_unsigned_t<C>>(c));
    return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u;
}

template <class C>
constexpr bool isNameChar(C c) {
    const auto u = char16_t(static_cast<std::make_unsigned_t<C>>(c));
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Does `word` (lower-case ASCII) stand at i, in any letter case?
template <class C>
bool matchesAt(const Text<C>& t, qsizetype i, qsizetype end, std::string_view word) {
    if (i < 0 || end - i < qsizetype(word.size())) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (lowerAscii(t.d[i + k]) != char16_t(word[k])) return false;
    return true;
}

template <class C>
qsizetype findChar(const Text<C>& t, qsizetype from, qsizetype end, char c) {
    const C* p = std::find(t.d + from, t.d + end, C(c));
    return p == t.d + end ? -1 : p - t.d;
}

// `prefix` then `name`, followed by a character that cannot continue a name.
template <class C>
qsizetype findTagWith(const Text<C>& t, qsizetype from, qsizetype end, std::string_view prefix,
                      std::string_view name) {
    for (qsizetype i = from; i < end;) {
        i = findChar(t, i, end, '<');
        if (i < 0) return -1;
        const qsizetype after = i + 1 + qsizetype(prefix.size()) - 1 + qsizetype(name.size());
        if (matchesAt(t, i, end, prefix) && matchesAt(t, i + qsizetype(prefix.size()), end, name) &&
            after < end && !isNameChar(t.d[after]))
            return i;
        ++i;
    }
    return -1;
}

template <class C>
qsizetype findStartTag(const Text<C>& t, qsizetype from, qsizetype end, std::string_view name) {
    return findTagWith(t, from, end, "<", name);
}

template <class C>
qsizetype findEndTag(const Text<C>& t, qsizetype from, qsizetype end, std::string_view name) {
    return findTagWith(t, from, end, "</", name);
}

// How deep the readers follow nested elements. Real workbooks nest a dozen deep; past this a
// document is refused in words rather than walked (a walk that recursed would crash on it).
inline constexpr int kMaxNesting = 256;

// The note a document nested deeper than kMaxNesting is refused with.
inline std::string tooDeepNote(const QString& part) {
    QString note = part.isEmpty() ? QString() : part + QStringLiteral(": ");
    note += QStringLiteral("elements nested more than %1 deep").arg(kMaxNesting);
    return note.toStdString();
}

namespace detail {

// An element's name for the nesting count of HTML: up to seven lower-case ASCII units and its
// length, in one word. Longer names that share a start and a length compare alike, which at
// most closes one for the other.
using HtmlName = std::uint64_t;
template <class At>
HtmlName htmlNameAt(qsizetype from, qsizetype n, const At& at) {
    HtmlName name = 0;
    qsizetype k = 0;
    for (; from + k < n && isNameChar(at(from + k)); ++k)
        if (k < 7) name |= HtmlName(lowerAscii(at(from + k)) & 0xFF) << (8 * k);
    return name | HtmlName(std::min<qsizetype>(k, 255)) << 56;
}
constexpr HtmlName htmlName(std::string_view s) {
    HtmlName name = 0;
    for (size_t k = 0; k < s.size() && k < 7; ++k) name |= HtmlName(std::uint8_t(s[k])) << (8 * k);
    return name | HtmlName(s.size()) << 56;
}

constexpr HtmlName operator""_html(const char* s, size_t n) {
    return htmlName(std::string_view(s, n));
}

// The open elements of an HTML fragment, as its parser keeps them: a start tag whose end tag
// may be left out (li, p, option, dt, dd, tr, td, th …) closes the open one of its kind, and
// an end tag closes everything opened since the element it names, or nothing when none is open.
// The caller stops once it is deeper than it follows, so the stack stays small.
class HtmlOpenElements {
public:
    explicit HtmlOpenElements(int most) { open_.reserve(size_t(std::max(most, 0)) + 2); }
    int depth() const { return int(open_.size()); }
    void start(HtmlName name) {
        using S = std::span<const HtmlName>;
        // Where a p stops being open to a start tag: its button scope.
        static constexpr HtmlName kP[] = {"p"_html};
        static constexpr HtmlName kPScope[] = {
            "button"_html,  "table"_html,  "td"_html,     "th"_html,       "caption"_html,
            "marquee"_html, "object"_html, "applet"_html, "template"_html, "html"_html};
        static constexpr HtmlName kClosesP[] = {
            "address"_html, "article"_html, "aside"_html,    "blockquote"_html, "center"_html,
            "details"_html, "dialog"_html,  "dir"_html,      "div"_html,        "dl"_html,
            "dd"_html,      "dt"_html,      "fieldset"_html, "figcaption"_html, "figure"_html,
            "footer"_html,  "form"_html,    "h1"_html,       "h2"_html,         "h3"_html,
            "h4"_html,      "h5"_html,      "h6"_html,       "header"_html,     "hgroup"_html,
            "li"_html,      "main"_html,    "menu"_html,     "nav"_html,        "ol"_html,
            "p"_html,       "pre"_html,     "section"_html,  "summary"_html,    "table"_html,
            "ul"_html,      "listing"_html, "search"_html};
        if (std::find(std::begin(kClosesP), std::end(kClosesP), name) != std::end(kClosesP))
            closeOpen(kP, kPScope);
        static constexpr HtmlName kLi[] = {"li"_html};
        static constexpr HtmlName kLists[] = {"ul"_html, "ol"_html, "menu"_html, "table"_html};
        static constexpr HtmlName kDtDd[] = {"dt"_html, "dd"_html};
        static constexpr HtmlName kDl[] = {"dl"_html, "table"_html};
        static constexpr HtmlName kOption[] = {"option"_html};
        static constexpr HtmlName kOptions[] = {"option"_html, "optgroup"_html};
        static constexpr HtmlName kSelect[] = {"select"_html, "datalist"_html, "optgroup"_html};
        static constexpr HtmlName kSelectOnly[] = {"select"_html, "datalist"_html};
        static constexpr HtmlName kTr[] = {"tr"_html};
        static constexpr HtmlName kRowScope[] = {"table"_html, "thead"_html, "tbody"_html,
                                                 "tfoot"_html};
        static constexpr HtmlName kCells[] = {"td"_html, "th"_html};
        static constexpr HtmlName kRow[] = {"tr"_html, "table"_html};
        static constexpr HtmlName kTableSections[] = {"thead"_html, "tbody"_html, "tfoot"_html};
        static constexpr HtmlName kTable[] = {"table"_html};
        static constexpr HtmlName kRubyAll[] = {"rb"_html, "rt"_html, "rtc"_html, "rp"_html};
        static constexpr HtmlName kRubyText[] = {"rb"_html, "rt"_html, "rp"_html};
        static constexpr HtmlName kRuby[] = {"ruby"_html};
        static constexpr HtmlName kRubyOrRtc[] = {"ruby"_html, "rtc"_html};
        static constexpr HtmlName kHead[] = {"head"_html};
        static constexpr HtmlName kHtml[] = {"html"_html};
        struct Rule {
            HtmlName name;
            S closes, stopsAt;
        };
        static constexpr Rule kRules[] = {
            {"li"_html, kLi, kLists},
            {"dt"_html, kDtDd, kDl},
            {"dd"_html, kDtDd, kDl},
            {"option"_html, kOption, kSelect},
            {"optgroup"_html, kOptions, kSelectOnly},
            {"tr"_html, kTr, kRowScope},
            {"td"_html, kCells, kRow},
            {"th"_html, kCells, kRow},
            {"thead"_html, kTableSections, kTable},
            {"tbody"_html, kTableSections, kTable},
            {"tfoot"_html, kTableSections, kTable},
            {"rb"_html, kRubyAll, kRuby},
            {"rtc"_html, kRubyAll, kRuby},
            {"rt"_html, kRubyText, kRubyOrRtc},
            {"rp"_html, kRubyText, kRubyOrRtc},
            {"body"_html, kHead, kHtml},
        };
        for (const Rule& r : kRules)
            if (name == r.name) {
                closeOpen(r.closes, r.stopsAt);
                break;
            }
        open_.push_back(name);
    }
    void end(HtmlName name) {
        for (size_t k = open_.size(); k > 0; --k)
            if (open_[k - 1] == name) {
                open_.resize(k - 1);
                return;
            }
    }

private:
    // Closes the open elements named in `closes` above the innermost one named in `stopsAt`,
    // and all opened since: an option with its group, a cell with its row.
    void closeOpen(std::span<const HtmlName> closes, std::span<const HtmlName> stopsAt) {
        size_t keep = open_.size();
        for (size_t k = open_.size(); k > 0; --k) {
            const HtmlName at = open_[k - 1];
            if (std::find(stopsAt.begin(), stopsAt.end(), at) != stopsAt.end()) break;
            if (std::find(closes.begin(), closes.end(), at) != closes.end()) keep = k - 1;
        }
        open_.resize(keep);
    }
    std::vector<HtmlName> open_;
};

}  // namespace detail

// The deepest nesting of elements in units [0, n) of markup, `at(i)` giving unit i; counting
// stops once it passes `most`. One pass, no recursion. Comments, CDATA, instructions and
// declarations are no elements; an empty element stands at its depth and opens none; an end
// tag closes the innermost open element. `html`: read as HTML's parser reads it: the void
// elements (<br>, <img> …) are empty, a start tag whose end tag may be left out closes the
// open one of its kind, and an end tag closes the element it names.
template <class At>
int deepestNesting(qsizetype n, const At& at, int most, bool html = false) {
    const auto find = [&](qsizetype from, char16_t c) {
        while (from < n && at(from) != c) ++from;
        return from;
    };
    // Past the first `a b c` at or after `from`.
    const auto past = [&](qsizetype from, char16_t a, char16_t b, char16_t c) {
        for (qsizetype i = from; i + 2 < n; ++i)
            if (at(i) == a && at(i + 1) == b && at(i + 2) == c) return i + 3;
        return n;
    };
    const auto isVoid = [&](qsizetype from) {
        static constexpr std::string_view kVoid[] = {"area",  "base",   "br",    "col",  "embed",
                                                     "hr",    "img",    "input", "link", "meta",
                                                     "param", "source", "track", "wbr"};
        for (const std::string_view v : kVoid) {
            qsizetype k = 0;
            while (k < qsizetype(v.size()) && from + k < n &&
                   lowerAscii(at(from + k)) == char16_t(v[size_t(k)]))
                ++k;
            if (k == qsizetype(v.size()) && (from + k >= n || !isNameChar(at(from + k))))
                return true;
        }
        return false;
    };
    int depth = 0, deepest = 0;
    detail::HtmlOpenElements open(html ? most : 0);
    for (qsizetype i = find(0, u'<'); i < n; i = find(i, u'<')) {
        ++i;
        if (i >= n) break;
        const char16_t c = at(i);
        if (c == u'/') {
            if (html) {
                open.end(detail::htmlNameAt(i + 1, n, at));
                depth = open.depth();
            } else {
                depth = std::max(0, depth - 1);
            }
            i = find(i, u'>');
            continue;
        }
        if (c == u'?') {
            i = find(i, u'>');
            continue;
        }
        if (c == u'!') {
            if (i + 2 < n && at(i + 1) == u'-' && at(i + 2) == u'-')
                i = past(i + 3, u'-', u'-', u'>');
            else if (i + 1 < n && at(i + 1) == u'[')
                i = past(i, u']', u']', u'>');
            else
                i = find(i, u'>');
            continue;
        }
        if (!isNameChar(c) && c < 0x80) continue;  // a stray '<' in text
        const bool opensNone = html && isVoid(i);
        const detail::HtmlName name = html ? detail::htmlNameAt(i, n, at) : 0;
        char16_t quote = 0;
        for (; i < n; ++i) {
            const char16_t d = at(i);
            if (quote) {
                if (d == quote) quote = 0;
            } else if (d == u'"' || d == u'\'') {
                quote = d;
            } else if (d == u'>') {
                break;
            }
        }
        if (i >= n) break;
        // An empty element stands at its depth, and opens none.
        if (at(i - 1) == u'/' || opensNone) {
            deepest = std::max(deepest, depth + 1);
        } else if (html) {
            open.start(name);
            depth = open.depth();
            deepest = std::max(deepest, depth);
        } else {
            deepest = std::max(deepest, ++depth);
        }
        if (deepest > most) break;
    }
    return deepest;
}

// The deepest nesting of a part's bytes, in UTF-8 or (with or without its byte order mark)
// UTF-16 of either order.
inline int deepestNesting(QByteArrayView bytes, int most) {
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    const bool le = n >= 2 && ((d[0] == 0xFF && d[1] == 0xFE) || (d[0] != 0 && d[1] == 0));
    const bool be = !le && n >= 2 && ((d[0] == 0xFE && d[1] == 0xFF) || (d[0] == 0 && d[1] != 0));
    if (le)
        return deepestNesting(
            n / 2, [&](qsizetype i) { return char16_t(d[2 * i] | d[2 * i + 1] << 8); }, most);
    if (be)
        return deepestNesting(
            n / 2, [&](qsizetype i) { return char16_t(d[2 * i] << 8 | d[2 * i + 1]); }, most);
    return deepestNesting(
        n, [&](qsizetype i) { return char16_t(d[i]); }, most);
}

inline int deepestNesting(QStringView text, int most, bool html = false) {
    const char16_t* d = text.utf16();
    return deepestNesting(
        text.size(), [&](qsizetype i) { return d[i]; }, most, html);
}

// A start tag from `<` to its `>`.
struct Tag {
    qsizetype begin = -1;  // at '<'
    qsizetype close = -1;  // at '>'
    bool selfClosing = false;
    qsizetype contentBegin() const { return close + 1; }
};

template <class C>
Tag tagAt(const Text<C>& t, qsizetype begin, qsizetype end) {
    Tag tag;
    tag.begin = begin;
    tag.close = findChar(t, begin, end, '>');
    tag.selfClosing = tag.close > begin && t.d[tag.close - 1] == C('/');
    return tag;
}

// An element: its start tag and, unless self-closing, its content up to the end tag.
struct Element {
    Tag tag;
    qsizetype contentEnd = -1;  // at the end tag's '<', or the tag's '>' when self-closing
    qsizetype next = -1;        // where the scan goes on
};

// The next element `name` at or after `from`; false when there is none or it is not closed,
// which ends the caller's scan.
template <class C>
bool nextElement(const Text<C>& t, qsizetype from, qsizetype end, std::string_view name,
                 Element& out, bool allowSelfClosing = true) {
    const qsizetype b = findStartTag(t, from, end, name);
    if (b < 0) return false;
    out.tag = tagAt(t, b, end);
    if (out.tag.close < 0) return false;
    if (out.tag.selfClosing && allowSelfClosing) {
        out.contentEnd = out.tag.close;
        out.next = out.tag.close + 1;
        return true;
    }
    out.contentEnd = findEndTag(t, out.tag.close + 1, end, name);
    if (out.contentEnd < 0) return false;
    out.next = out.contentEnd + 1;
    return true;
}

// The value of `name="…"` inside a start tag, where the name is not preceded by a letter,
// digit, underscore or colon. Empty optional when absent.
template <class C>
std::optional<std::pair<qsizetype, qsizetype>> attribute(const Text<C>& t, const Tag& tag,
                                                         std::string_view name) {
    for (qsizetype i = tag.begin + 1; i < tag.close; ++i) {
        if (!matchesAt(t, i, tag.close, name)) continue;
        const C before = t.d[i - 1];
        if (isNameChar(before) || before == C(':')) continue;
        const qsizetype eq = i + qsizetype(name.size());
        if (eq + 1 >= tag.close || t.d[eq] != C('=') || t.d[eq + 1] != C('"')) continue;
        const qsizetype close = findChar(t, eq + 2, tag.close, '"');
        if (close < 0) return std::nullopt;
        return std::pair{eq + 2, close};
    }
    return std::nullopt;
}

inline QString toQString(const Text<char>& t, qsizetype b, qsizetype e) {
    return QString::fromUtf8(t.d + b, e - b);
}
inline QString toQString(const Text<char16_t>& t, qsizetype b, qsizetype e) {
    return QString(reinterpret_cast<const QChar*>(t.d + b), e - b);
}

// XML's five named references and numeric ones, in one pass, so "&amp;amp;" gives "&amp;".
// A reference that names no character stays as written.
inline QString decodeXmlEntities(const QString& s) {
    if (!s.contains(u'&')) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] != u'&') {
            out += s[i++];
            continue;
        }
        const qsizetype semi = s.indexOf(u';', i + 1);
        const QStringView name =
            semi > i && semi - i <= 12 ? QStringView(s).mid(i + 1, semi - i - 1) : QStringView();
        QString replacement;
        if (name == u"lt") {
            replacement = QStringLiteral("<");
        } else if (name == u"gt") {
            replacement = QStringLiteral(">");
        } else if (name == u"quot") {
            replacement = QStringLiteral("\"");
        } else if (name == u"apos") {
            replacement = QStringLiteral("'");
        } else if (name == u"amp") {
            replacement = QStringLiteral("&");
        } else if (name.size() > 1 && name[0] == u'#') {
            const bool hex = name[1] == u'x' || name[1] == u'X';
            bool ok = false;
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            const bool digitsOnly =
                std::all_of(name.begin() + (hex ? 2 : 1), name.end(), [&](QChar c) {
                    return hex ? isxdigit(c.unicode()) && c.unicode() < 128
                               : c >= u'0' && c <= u'9';
                });
            if (ok && digitsOnly && code > 0 && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF)) {
                const char32_t cp = char32_t(code);
                replacement = QString::fromUcs4(&cp, 1);
            }
        }
        if (replacement.isEmpty()) {
            out += s[i++];
            continue;
        }
        out += replacement;
        i = semi + 1;
    }
    return out;
}

// The _xHHHH_ escapes of workbook texts (a character XML cannot carry, or a literal "_x" run
// written as _x005F_x…), in one pass.
inline QString decodeHexEscapes(const QString& s) {
    const auto* d = reinterpret_cast<const char16_t*>(s.utf16());
    const char16_t* end = d + s.size();
    const char16_t* p = std::find(d, end, u'_');
    while (p != end && (p + 1 == end || p[1] != u'x')) p = std::find(p + 1, end, u'_');
    if (p == end) return s;
    QString out;
    out.reserve(s.size());
    const auto hex = [](QChar c) { return c.unicode() < 128 && isxdigit(c.unicode()); };
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && hex(s[i + 2]) &&
            hex(s[i + 3]) && hex(s[i + 4]) && hex(s[i + 5]) && s[i + 6] == u'_') {
            out += QChar(char16_t(QStringView(s).mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 7;
            continue;
        }
        out += s[i++];
    }
    return out;
}

}  // namespace qm::sheets::scan
