/*
 * Walks an XML document held in memory as a pull scanner, accepting a narrow, strictly checked
 * subset and throwing Bail on everything else, legal XML such as comments and CDATA included. The
 * constructor steps over a byte-order mark and the declaration; after that next() moves pos_
 * forward and hands out one start, text or end event per call. Names, values and text are views
 * into the caller's bytes, which must outlive the scanner, and their references stay undecoded
 * until asked for. Decoding checks nothing itself: it relies on text() having gone over the same
 * bytes first.
 */
#include "spreadsheet/readers/strict_xml_scanner.h"

#include <cstring>

namespace qm::sheets {

namespace {

// Elements that may be open at once: the 257th nested start tag bails.
constexpr int kMaxDepth = 256;

// A carriage return is white space in XML too but is left out, so one inside a tag or outside the
// root element ends in Bail.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
// ASCII only, and no colon, so a name such as ":a" is refused at its first character.
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}
// XML's character ranges without 0xD, which entity() lets back in when it is written as a
// reference. The gap from 0xD800 to 0xDFFF keeps surrogates out.
bool validChar(std::uint32_t u) {
    return u == 0x9 || u == 0xA || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
           (u >= 0x10000 && u <= 0x10FFFF);
}
// The length is compared first, so memcmp does not read past the end of the document.
bool startsWith(const char* p, qsizetype left, const char* word) {
    const auto len = qsizetype(std::strlen(word));
    return left >= len && std::memcmp(p, word, size_t(len)) == 0;
}

}  // namespace

StrictXmlScanner::StrictXmlScanner(QByteArrayView doc) : d_(doc.data()), n_(doc.size()) {
    if (startsWith(d_, n_, "\xEF\xBB\xBF")) pos_ = 3;
    // Looked for only at the very start: a declaration after white space reaches next(), which
    // bails on its '?'.
    if (startsWith(d_ + pos_, n_ - pos_, "<?xml")) declaration();
}

void StrictXmlScanner::skipSpace() {
    while (pos_ < n_ && isSpace(d_[pos_])) ++pos_;
}

// Only version 1.0, UTF-8 and standalone, in that order.
void StrictXmlScanner::declaration() {
    pos_ += 5;
    // Reads one key="value" pair with the white space before it. A missing pair bails if `needed`;
    // a pair that is there must have one of `values`, letter for letter.
    const auto pseudo = [&](const char* key, std::initializer_list<const char*> values,
                            bool needed) {
        const qsizetype at = pos_;
        if (pos_ >= n_ || !isSpace(d_[pos_])) {
            if (needed) throw Bail{};
            return;
        }
        skipSpace();
        if (!startsWith(d_ + pos_, n_ - pos_, key)) {
            if (needed) throw Bail{};
            // Gives the white space back for the next key. With version followed directly by
            // standalone, the encoding call would otherwise eat the space that the standalone call
            // requires.
            pos_ = at;
            return;
        }
        pos_ += qsizetype(std::strlen(key));
        skipSpace();
        if (pos_ >= n_ || d_[pos_] != '=') throw Bail{};
        ++pos_;
        skipSpace();
        if (pos_ >= n_ || (d_[pos_] != '"' && d_[pos_] != '\'')) throw Bail{};
        const char q = d_[pos_++];
        for (const char* v : values) {
            const auto len = qsizetype(std::strlen(v));
            // The quote must follow at once, so "1.01" does not pass for "1.0".
            if (startsWith(d_ + pos_, n_ - pos_, v) && pos_ + len < n_ && d_[pos_ + len] == q) {
                pos_ += len + 1;
                return;
            }
        }
        throw Bail{};
    };
    pseudo("version", {"1.0"}, true);
    pseudo("encoding", {"UTF-8", "utf-8"}, false);
    pseudo("standalone", {"yes", "no"}, false);
    skipSpace();
    if (!startsWith(d_ + pos_, n_ - pos_, "?>")) throw Bail{};
    pos_ += 2;
}

// One UTF-8 sequence at `at` that is a valid XML character; its length.
qsizetype StrictXmlScanner::utf8(qsizetype at) const {
    // Reads as 0 past the end of the document. That is no continuation byte, so a sequence cut
    // short falls through to Bail.
    const auto b = [&](qsizetype i) { return at + i < n_ ? std::uint8_t(d_[at + i]) : 0; };
    const std::uint8_t c = b(0);
    const auto cont = [&](qsizetype i) { return (b(i) & 0xC0) == 0x80; };
    std::uint32_t u = 0;
    qsizetype len = 0;
    // Lead bytes 0xC0 and 0xC1 could only spell characters below 0x80 in two bytes, hence the
    // start at 0xC2. The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF && cont(1)) {
        u = (c & 0x1Fu) << 6 | (b(1) & 0x3Fu);
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
        u = (c & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
        len = 3;
        // Refuses overlong forms: E0 80 80 has the right shape but spells a value that fits in
        // fewer bytes.
        if (u < 0x800) throw Bail{};
    } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        u = (c & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
        len = 4;
        if (u < 0x10000) throw Bail{};
    } else {
        throw Bail{};
    }
    // Non-characters and byte-order marks are left to the full reader.
    if (!validChar(u) || (u & 0xFFFE) == 0xFFFE || (u >= 0xFDD0 && u <= 0xFDEF) || u == 0xFEFF)
        throw Bail{};
    return len;
}

// A reference at `at` ('&'); its length.
qsizetype StrictXmlScanner::entity(qsizetype at) const {
    const char* p = d_ + at;
    const qsizetype left = n_ - at;
    for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if (startsWith(p, left, e)) return qsizetype(std::strlen(e));
    // The shortest numeric reference, such as "&#9;", takes four bytes, so p[1] and p[2] can be
    // read after this check.
    if (left < 4 || p[1] != '#') throw Bail{};
    const bool hex = p[2] == 'x';
    qsizetype i = hex ? 3 : 2;
    std::uint32_t u = 0;
    const qsizetype first = i;
    // Eight digits at most keep u within 32 bits, even for FFFFFFFF. A ninth digit stands where
    // ';' is expected and bails. For "&#x41;" i runs from 3 to 5, u becomes 4 * 16 + 1 = 65 and
    // the length is 6.
    for (; i < left && i - first < 8; ++i) {
        const char c = p[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        u = u * (hex ? 16 : 10) + std::uint32_t(digit);
    }
    if (i == first || i >= left || p[i] != ';' || !(validChar(u) || u == 0xD)) throw Bail{};
    return i + 1;
}

// Checks [pos_, end) as character data; leaves pos_ at end.
namespace {
// Eight bytes of plain text: ASCII, none a control character, '&', '<' or '>'. Long texts are
// mostly such runs, and a byte at a time they cost more than inflating them.
bool plainEight(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::uint64_t x;
    // Copied because p may have any alignment.
    std::memcpy(&x, p, 8);
    if (x & highs) return false;
    // Subtracting 1 from a zero byte sets its top bit, and the XORs below turn the sought
    // character into a zero byte. A borrow can flag a neighbour only once some byte has matched,
    // so the answer for all eight stays right.
    const auto hasZero = [&](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    // The same trick for bytes below 0x20: 0x1F - 0x20 gives 0xFF, top bit set, while 0x20 gives
    // 0. Tabs and line feeds count as control here and are sorted out by the byte loop in text().
    const bool control = ((x - 0x20 * ones) & ~x & highs) != 0;
    return !control && !hasZero(x ^ ('&' * ones)) && !hasZero(x ^ ('<' * ones)) &&
           !hasZero(x ^ ('>' * ones));
}
}  // namespace

// Sets references_ for the range just checked, so a caller that needs it later must copy it before
// the next call.
void StrictXmlScanner::text(qsizetype end, bool inAttribute) {
    references_ = false;
    while (pos_ < end) {
        while (pos_ + 8 <= end && plainEight(d_ + pos_)) pos_ += 8;
        if (pos_ >= end) break;
        const auto c = std::uint8_t(d_[pos_]);
        if (c >= 0x80) {
            pos_ += utf8(pos_);
        } else if (c == '&') {
            pos_ += entity(pos_);
            references_ = true;
        } else if (c < 0x20) {
            // Carriage returns and attribute whitespace are normalised by XML: not ours.
            if (c != '\t' && c != '\n') throw Bail{};
            if (inAttribute) throw Bail{};
            ++pos_;
        } else if (c == '<' || (c == '>' && !inAttribute && pos_ >= 2 && d_[pos_ - 1] == ']' &&
                                d_[pos_ - 2] == ']')) {
            // A '>' is refused only where it completes "]]>" in character data. A '<' can turn up
            // only in an attribute value, since next() ends character data at the first one.
            throw Bail{};
        } else {
            ++pos_;
        }
    }
    // utf8() and entity() look as far as the end of the document, not `end`, so a sequence running
    // over the boundary has to be caught here.
    if (pos_ > end) throw Bail{};
}

// Reads a name with at most one colon and leaves the colon's offset in nameColon_, or -1. Each
// call overwrites that offset.
QByteArrayView StrictXmlScanner::name() {
    const qsizetype start = pos_;
    if (pos_ >= n_ || !isNameStart(d_[pos_])) throw Bail{};
    int colons = 0;
    nameColon_ = -1;
    while (pos_ < n_ && isNameChar(d_[pos_])) {
        if (d_[pos_] == ':') {
            ++colons;
            nameColon_ = pos_ - start;
        }
        ++pos_;
    }
    const QByteArrayView v(d_ + start, pos_ - start);
    // A byte of 0x80 or more right after the name means it goes on in letters this scanner does
    // not take, so it must not be cut off there.
    if (colons > 1 || v.back() == ':' || (pos_ < n_ && std::uint8_t(d_[pos_]) >= 0x80))
        throw Bail{};
    return v;
}

void StrictXmlScanner::appendText(QString& out) const {
    if (textReferences_)
        appendDecoded(text_, out);
    else
        out += QString::fromUtf8(text_);
}

// Tells only whether a prefix is in scope, not which namespace it stands for. An inner
// redeclaration simply adds a second entry, dropped when its element ends.
bool StrictXmlScanner::declared(QByteArrayView prefix) const {
    for (const Ns& ns : ns_)
        if (ns.prefix == prefix) return true;
    return false;
}

namespace {
QByteArrayView prefixOf(QByteArrayView qname) {
    const qsizetype colon = qname.indexOf(':');
    return colon < 0 ? QByteArrayView() : qname.first(colon);
}
QByteArrayView localOf(QByteArrayView qname) {
    const qsizetype colon = qname.indexOf(':');
    return colon < 0 ? qname : qname.sliced(colon + 1);
}
}  // namespace

constexpr size_t kMaxAttributes = 256;

// Expects pos_ at '<'. The element goes on the stack only after its attributes and prefixes have
// passed.
void StrictXmlScanner::startTag() {
    if (rootSeen_ && stack_.empty()) throw Bail{};
    if (stack_.size() >= kMaxDepth) throw Bail{};
    ++pos_;
    qname_ = name();
    // Kept now, because reading the attribute names below overwrites nameColon_.
    const qsizetype colon = nameColon_;
    local_ = colon < 0 ? qname_ : qname_.sliced(colon + 1);
    attrs_.clear();
    bool prefixed = false;
    // The stack size once this element is pushed. next() compares the same number to drop the
    // element's prefixes at its end.
    const int depth = int(stack_.size()) + 1;
    for (;;) {
        const qsizetype before = pos_;
        skipSpace();
        if (pos_ >= n_) throw Bail{};
        if (d_[pos_] == '>' || d_[pos_] == '/') break;
        // No white space was skipped, so two attributes touch, as in a="1"b="2".
        if (pos_ == before) throw Bail{};
        const QByteArrayView an = name();
        prefixed = prefixed || nameColon_ >= 0;
        skipSpace();
        if (pos_ >= n_ || d_[pos_] != '=') throw Bail{};
        ++pos_;
        skipSpace();
        if (pos_ >= n_ || (d_[pos_] != '"' && d_[pos_] != '\'')) throw Bail{};
        const char q = d_[pos_++];
        const char* close = static_cast<const char*>(std::memchr(d_ + pos_, q, size_t(n_ - pos_)));
        if (!close) throw Bail{};
        const qsizetype start = pos_;
        // Leaves pos_ on the closing quote. It does not call name(), so nameColon_ still belongs
        // to `an` further down.
        text(close - d_, true);
        const QByteArrayView value(d_ + start, pos_ - start);
        ++pos_;
        // Each attribute is checked against the tag's others: a tag of more than real
        // workbooks write goes to QXmlStreamReader, its attributes charged, rather than
        // costing the square of their count here.
        if (attrs_.size() >= kMaxAttributes) throw Bail{};
        for (const Attr& a : attrs_)
            if (sameBytes(a.qname, an)) throw Bail{};
        attrs_.push_back({an, value});
        // The reserved namespaces have rules of their own.
        if ((sameBytes(an, "xmlns") || an.startsWith("xmlns:")) &&
            (value.contains("www.w3.org/XML/1998") || value.contains("www.w3.org/2000/xmlns")))
            throw Bail{};
        if (nameColon_ >= 0 && sameBytes(prefixOf(an), "xmlns")) {
            const QByteArrayView declaredPrefix = localOf(an);
            if (value.isEmpty() || declaredPrefix.startsWith("xml") ||
                declaredPrefix.startsWith("XML"))
                throw Bail{};
            ns_.push_back({declaredPrefix, depth});
        }
    }
    // Prefixes may be declared by a later attribute of the same tag.
    if (colon >= 0) {
        const QByteArrayView prefix = qname_.first(colon);
        if (sameBytes(prefix, "xml") || sameBytes(prefix, "xmlns") || !declared(prefix))
            throw Bail{};
    }
    if (prefixed) {
        for (const Attr& a : attrs_) {
            const QByteArrayView p = prefixOf(a.qname);
            if (!p.isEmpty() && p != "xmlns" && p != "xml" && !declared(p)) throw Bail{};
            // Two names for one attribute, perhaps: QXmlStreamReader decides.
            for (const Attr& b : attrs_)
                if (&a != &b && !p.isEmpty() && localOf(a.qname) == localOf(b.qname)) throw Bail{};
        }
    }
    if (d_[pos_] == '/') {
        if (pos_ + 1 >= n_ || d_[pos_ + 1] != '>') throw Bail{};
        pos_ += 2;
        // Makes the following next() report the end without reading, so <c/> gives the same two
        // events as <c></c>.
        pendingEnd_ = true;
    } else {
        ++pos_;
    }
    rootSeen_ = true;
    stack_.push_back(qname_);
}

// Checks the closing tag against the innermost open element but leaves the stack alone; next()
// pops it, for self-closed elements too.
void StrictXmlScanner::endTag() {
    pos_ += 2;
    const QByteArrayView nm = name();
    skipSpace();
    if (pos_ >= n_ || d_[pos_] != '>' || stack_.empty() || !sameBytes(stack_.back(), nm))
        throw Bail{};
    ++pos_;
}

StrictXmlScanner::Event StrictXmlScanner::next() {
    if (pendingEnd_) {
        pendingEnd_ = false;
    } else {
        for (;;) {
            if (pos_ >= n_) {
                // Nothing changes here, so further calls return EndDocument again.
                if (rootSeen_ && stack_.empty()) return EndDocument;
                throw Bail{};
            }
            if (d_[pos_] != '<') {
                const char* lt =
                    static_cast<const char*>(std::memchr(d_ + pos_, '<', size_t(n_ - pos_)));
                const qsizetype end = lt ? lt - d_ : n_;
                const qsizetype start = pos_;
                if (stack_.empty()) {
                    while (pos_ < end && isSpace(d_[pos_])) ++pos_;
                    if (pos_ != end) throw Bail{};
                    // Back to the end check, as the white space may have run to the end of the
                    // document.
                    continue;
                }
                text(end, false);
                text_ = QByteArrayView(d_ + start, end - start);
                // Copied because the attributes of a later start tag overwrite references_.
                textReferences_ = references_;
                return Characters;
            }
            if (pos_ + 1 >= n_) throw Bail{};
            const char c = d_[pos_ + 1];
            if (c == '/') {
                endTag();
                break;
            }
            // Comments, CDATA sections, processing instructions and document types all bail here.
            if (c == '?' || c == '!') throw Bail{};
            startTag();
            return StartElement;
        }
    }
    // An end element: the one on top of the stack.
    qname_ = stack_.back();
    local_ = localOf(qname_);
    // Taken before the pop, so that it matches the depth startTag() stored with the prefixes.
    const int depth = int(stack_.size());
    while (!ns_.empty() && ns_.back().depth == depth) ns_.pop_back();
    stack_.pop_back();
    return EndElement;
}

// Looks in the latest start tag, whose attributes stay until the next one. The name is matched
// with its prefix as written, and the value comes back with its references undecoded.
std::optional<QByteArrayView> StrictXmlScanner::attribute(QByteArrayView qname) const {
    for (const Attr& a : attrs_)
        if (sameBytes(a.qname, qname)) return a.value;
    return std::nullopt;
}

// For text that text() has accepted: each '&' is taken to have its ';' and a known name or number.
void StrictXmlScanner::appendDecoded(QByteArrayView raw, QString& out) {
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype amp = raw.indexOf('&', i);
        const qsizetype stop = amp < 0 ? raw.size() : amp;
        if (stop > i) out += QString::fromUtf8(raw.sliced(i, stop - i));
        if (amp < 0) break;
        const qsizetype semi = raw.indexOf(';', amp);
        const QByteArrayView ref = raw.sliced(amp + 1, semi - amp - 1);
        if (ref == "amp") {
            out += u'&';
        } else if (ref == "lt") {
            out += u'<';
        } else if (ref == "gt") {
            out += u'>';
        } else if (ref == "quot") {
            out += u'"';
        } else if (ref == "apos") {
            out += u'\'';
        } else {
            // Here ref is "#65" or "#x41"; dropping one or two characters leaves the digits, and
            // both give 'A'.
            const bool hex = ref.size() > 1 && ref[1] == 'x';
            const auto u =
                char32_t(QByteArray(ref.sliced(hex ? 2 : 1).data(), ref.size() - (hex ? 2 : 1))
                             .toUInt(nullptr, hex ? 16 : 10));
            // A character above 0xFFFF becomes two UTF-16 units.
            out += QString::fromUcs4(&u, 1);
        }
        i = semi + 1;
    }
}

QString StrictXmlScanner::decoded(QByteArrayView raw) {
    if (!raw.contains('&')) return QString::fromUtf8(raw);
    QString out;
    appendDecoded(raw, out);
    return out;
}

// Call after a StartElement; it reads through the matching end tag and joins the text of nested
// elements too. A single run without references comes back as a raw view, with no string built.
StrictXmlScanner::Content StrictXmlScanner::readElementText() {
    Content c;
    int depth = 1;
    bool any = false;
    while (depth > 0) {
        const Event e = next();
        if (e == StartElement) {
            ++depth;
        } else if (e == EndElement) {
            --depth;
        } else if (e == Characters) {
            if (!any && !textReferences_) {
                c.raw = text_;
                any = true;
                continue;
            }
            // A second run, or one with references, cannot stay a view, so what was held raw moves
            // into the string first. In <t>a<b>c</b></t>, "a" is raw until "c" arrives, and the
            // result is "ac".
            if (c.isRaw) {
                appendDecoded(c.raw, c.text);
                c.isRaw = false;
            }
            appendDecoded(text_, c.text);
            any = true;
        } else {
            throw Bail{};
        }
    }
    return c;
}

}  // namespace qm::sheets
