#include "ribbonjet/dithers/pdf/pdf_page_tree_scan.h"

#include <zlib.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <cctype>
#include <optional>
#include <vector>

namespace rj::dithers::PdfPageTreeScan {

namespace {

// An object stream larger than this once inflated is not looked into: object streams hold
// dictionaries only, a few hundred kilobytes in real files.
constexpr qsizetype kMaxInflated = 16 * 1024 * 1024;
// All object streams of one file together, inflated.
constexpr qsizetype kMaxInflatedTotal = 64 * 1024 * 1024;
// Object text looked through: entries of an object stream may overlap, so their sum can be
// far more than what was inflated.
constexpr qsizetype kMaxLooked = 256 * 1024 * 1024;
// Objects and /Kids references kept, each a few dozen bytes; real files have far fewer.
constexpr qsizetype kMaxItems = 4 * 1024 * 1024;

using Objects = QHash<long long, QByteArrayView>;

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c) {
    return isSpace(c) || c == '<' || c == '[' || c == '/' || c == '(' || c == '%';
}

// Reads the whole number that ends just before `end`; its start, or none.
std::optional<qsizetype> numberBefore(QByteArrayView s, qsizetype end, long long& value) {
    qsizetype i = end;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
    if (i == end || end - i > 10) return std::nullopt;
    value = QByteArray(s.data() + i, end - i).toLongLong();
    return i;
}

qsizetype skipSpaceBack(QByteArrayView s, qsizetype i) {
    while (i > 0 && isSpace(s[i - 1])) --i;
    return i;
}

qsizetype skipSpace(QByteArrayView s, qsizetype i) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}

// A whole number starting at i; moves i past it.
std::optional<long long> numberAt(QByteArrayView s, qsizetype& i) {
    const qsizetype start = i;
    while (i < s.size() && i - start <= 10 && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == start || i - start > 10) return std::nullopt;
    return QByteArray(s.data() + start, i - start).toLongLong();
}

// The references "n g R" of an array text, in order.
QList<long long> references(QByteArrayView array) {
    QList<long long> refs;
    qsizetype i = 0;
    while (i < array.size()) {
        i = skipSpace(array, i);
        const qsizetype at = i;
        const auto num = numberAt(array, i);
        if (!num) {
            i = at + 1;
            continue;
        }
        qsizetype j = skipSpace(array, i);
        const auto gen = numberAt(array, j);
        j = skipSpace(array, j);
        if (gen && j < array.size() && array[j] == 'R') {
            refs << *num;
            i = j + 1;
        }
    }
    return refs;
}

// The part of an object before its stream data, where its dictionary is.
QByteArrayView dictionaryPart(QByteArrayView body) {
    const qsizetype stream = body.indexOf(QByteArrayView("stream"));
    return stream < 0 ? body : body.first(stream);
}

// What the scan may spend: bytes inflated out of object streams (all of them are held until
// the scan ends) and bytes of object text looked through. Past either the scan gives up and
// leaves the file to the engine, which runs under its own limits.
struct Budget {
    qsizetype inflated = kMaxInflatedTotal;
    qsizetype looked = kMaxLooked;
    qsizetype items = kMaxItems;
    bool spent = false;

    bool look(qsizetype n) {
        looked -= n;
        if (looked < 0) spent = true;
        return !spent;
    }
    bool keep(qsizetype n) {
        items -= n;
        if (items < 0) spent = true;
        return !spent;
    }
};

std::optional<QByteArray> inflate(QByteArrayView data, Budget& budget) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    const qsizetype cap = std::min(kMaxInflated, budget.inflated);
    QByteArray out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(std::min<qsizetype>(data.size(), 0x7fffffff));
    int rc = Z_OK;
    qsizetype produced = 0;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = ::inflate(&z, Z_NO_FLUSH);
        const qsizetype got = qsizetype(sizeof buffer - z.avail_out);
        produced += got;
        if (produced > cap) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(buffer, got);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // truncated: keep what came out
    }
    inflateEnd(&z);
    // What was inflated counts, kept or not: the work is bounded with the memory.
    budget.inflated -= std::min(produced, budget.inflated);
    if (produced > cap && cap < kMaxInflated) budget.spent = true;
    if (rc != Z_STREAM_END && rc != Z_BUF_ERROR) return std::nullopt;
    return out;
}

// The number after a name in a dictionary, e.g. /N 12.
std::optional<long long> dictNumber(QByteArrayView dict, QByteArrayView name) {
    qsizetype at = dict.indexOf(name);
    while (at >= 0) {
        qsizetype i = at + name.size();
        if (i < dict.size() && isDelimiter(dict[i])) {
            i = skipSpace(dict, i);
            if (auto n = numberAt(dict, i)) return n;
        }
        at = dict.indexOf(name, at + 1);
    }
    return std::nullopt;
}

// The objects of an object stream, added to `objects` (later definitions win) as views of
// the inflated data, which is kept in `held`.
void readObjectStream(QByteArrayView body, Objects& objects, std::vector<QByteArray>& held,
                      Budget& budget) {
    const QByteArrayView dict = dictionaryPart(body);
    if (dict.indexOf(QByteArrayView("/FlateDecode")) < 0 ||
        dict.indexOf(QByteArrayView("/DecodeParms")) >= 0)
        return;
    const auto count = dictNumber(dict, "/N");
    const auto first = dictNumber(dict, "/First");
    if (!count || !first) return;
    qsizetype start = dict.size() + 6;  // past "stream"
    if (start < body.size() && body[start] == '\r') ++start;
    if (start < body.size() && body[start] == '\n') ++start;
    if (start >= body.size()) return;
    std::optional<QByteArray> data = inflate(body.sliced(start), budget);
    if (!data || *first > data->size()) return;
    held.push_back(std::move(*data));
    const QByteArrayView all(held.back());
    QList<std::pair<long long, long long>> entries;
    qsizetype i = 0;
    for (long long k = 0; k < *count && k < 1000000; ++k) {
        i = skipSpace(all, i);
        const auto num = numberAt(all, i);
        i = skipSpace(all, i);
        const auto offset = numberAt(all, i);
        if (!num || !offset) break;
        entries.append({*num, *offset});
    }
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const qsizetype from = qsizetype(*first + entries[k].second);
        const qsizetype to =
            k + 1 < entries.size() ? qsizetype(*first + entries[k + 1].second) : all.size();
        if (from < 0 || from > to || to > all.size()) continue;
        if (!budget.look(to - from) || !budget.keep(1)) return;
        objects.insert(entries[k].first, all.sliced(from, to - from));
    }
}

}  // namespace

bool hasCycle(QByteArrayView pdf) {
    // Every "n g obj ... endobj" in file order; a later definition replaces an earlier one.
    Objects objects;
    QList<QByteArrayView> streams;
    Budget budget;
    qsizetype at = pdf.indexOf(QByteArrayView("obj"));
    while (at >= 0) {
        const qsizetype after = at + 3;
        long long gen = 0, num = 0;
        const bool ends = after >= pdf.size() || isDelimiter(pdf[after]) || pdf[after] == '>';
        const qsizetype genEnd = skipSpaceBack(pdf, at);
        std::optional<qsizetype> genStart;
        if (ends && genEnd < at) genStart = numberBefore(pdf, genEnd, gen);
        std::optional<qsizetype> numStart;
        if (genStart) {
            const qsizetype numEnd = skipSpaceBack(pdf, *genStart);
            if (numEnd < *genStart) numStart = numberBefore(pdf, numEnd, num);
        }
        if (!numStart) {
            at = pdf.indexOf(QByteArrayView("obj"), at + 3);
            continue;
        }
        const qsizetype end = pdf.indexOf(QByteArrayView("endobj"), after);
        const qsizetype stop = end < 0 ? pdf.size() : end;
        const QByteArrayView body = pdf.sliced(after, stop - after);
        if (!budget.keep(1)) return false;
        objects.insert(num, body);
        if (dictionaryPart(body).indexOf(QByteArrayView("/ObjStm")) >= 0) streams << body;
        at = end < 0 ? -1 : pdf.indexOf(QByteArrayView("obj"), end + 6);
    }
    std::vector<QByteArray> held;
    for (const QByteArrayView& s : std::as_const(streams)) {
        readObjectStream(s, objects, held, budget);
        if (budget.spent) return false;
    }

    // The /Kids edges of the tree.
    QHash<long long, QList<long long>> kids;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!budget.look(it.value().size())) return false;
        const QByteArrayView dict = dictionaryPart(it.value());
        const qsizetype k = dict.indexOf(QByteArrayView("/Kids"));
        if (k < 0) continue;
        qsizetype i = skipSpace(dict, k + 5);
        QByteArrayView array;
        if (i < dict.size() && dict[i] == '[') {
            const qsizetype close = dict.indexOf(']', i);
            array = dict.sliced(i + 1, (close < 0 ? dict.size() : close) - i - 1);
        } else {
            // The array as an object of its own: /Kids 7 0 R.
            const QList<long long> ref =
                references(dict.sliced(i, std::min<qsizetype>(32, dict.size() - i)));
            if (ref.isEmpty() || !objects.contains(ref.first())) continue;
            const QByteArrayView other = objects.value(ref.first());
            if (!budget.look(other.size())) return false;
            const qsizetype open = other.indexOf('[');
            const qsizetype close = other.indexOf(']');
            if (open < 0 || close < open) continue;
            array = other.sliced(open + 1, close - open - 1);
        }
        QList<long long> refs = references(array);
        if (!budget.keep(refs.size() + 1)) return false;
        kids.insert(it.key(), std::move(refs));
    }

    // A depth-first walk without recursion: an edge to a node still on the path is a cycle.
    enum class Mark { none, onPath, done };
    QHash<long long, Mark> marks;
    for (auto root = kids.cbegin(); root != kids.cend(); ++root) {
        if (marks.value(root.key()) != Mark::none) continue;
        QList<std::pair<long long, qsizetype>> path{{root.key(), 0}};
        marks[root.key()] = Mark::onPath;
        while (!path.isEmpty()) {
            auto& [node, next] = path.last();
            const QList<long long>& children = kids[node];
            if (next >= children.size()) {
                marks[node] = Mark::done;
                path.removeLast();
                continue;
            }
            const long long child = children[next++];
            const Mark m = marks.value(child);
            if (m == Mark::onPath) return true;
            if (m == Mark::none && kids.contains(child)) {
                marks[child] = Mark::onPath;
                path.append({child, 0});
            }
        }
    }
    return false;
}

}  // namespace rj::dithers::PdfPageTreeScan
