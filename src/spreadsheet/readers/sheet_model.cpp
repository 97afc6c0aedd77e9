/*
 * Stores a sheet's rows as one run of UTF-16 text with two offset arrays: where each cell's text
 * ends, and which cell each row starts at. Cells are added in order and endRow closes a row;
 * reading slices the run, or finds a shared string by its cell index. Copies share one block, and
 * adding, reserving and squeezing go through detach, which first gives the object a block of its
 * own. Large texts can live in a text store instead of the heap. Around this storage, cell values
 * and date serials are turned into text, and a whole sheet into JSON keyed by its headers.
 */
#include "spreadsheet/readers/sheet_model.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace qm::sheets {

namespace {
constexpr std::int64_t kMsPerDay = 86'400'000;

// QChar does not count U+FEFF, the byte order mark, as a space, so it is named here; without it a
// cell holding only that mark would not be blank.
bool isTrimmed(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

struct Parts {
    QDate date;
    std::int64_t h, m, s, ms;
};

// Division rounds toward zero, so a negative remainder borrows a day to keep the time within 0 to
// 24 hours: -1 ms gives 1899-12-29 23:59:59.999, not a negative time on the 30th.
Parts partsOf(std::int64_t msSinceBase) {
    std::int64_t days = msSinceBase / kMsPerDay;
    std::int64_t rest = msSinceBase % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    return {QDate(1899, 12, 30).addDays(days), rest / 3'600'000, rest / 60'000 % 60,
            rest / 1000 % 60, rest % 1000};
}

// Milliseconds are dropped, not rounded: 12:00:59.999 reads 12:00:59.
QString timeOf(const Parts& p) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(p.h), int(p.m), int(p.s));
    return QString::fromLatin1(buf, n);
}
// Digits by hand: QDate::toString parses its format on every call, and a sheet can hold a
// million dates.
QString dateOf(const Parts& p) {
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.date.year(), p.date.month(),
                                p.date.day());
    return QString::fromLatin1(buf, n);
}
}  // namespace

// Day 0 is valid in the 1904 system and becomes 1462, while in the 1900 system it is refused. A
// negative 1904 serial is set to -1 so that adding 1462 cannot make it look valid.
std::optional<SheetDateTime> SheetDateTime::fromSerial(double days, bool system1904) {
    // 1904-01-01 is day 1462 of the 1900 system.
    if (system1904) days = days >= 0 ? days + 1462 : -1;
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(days > 0 && days <= 2958465)) return std::nullopt;
    // Rounded to the nearest millisecond, since a day fraction is seldom exact in binary. 1.5
    // gives 129,600,000 ms, which is 1899-12-31 12:00:00.
    return SheetDateTime{std::int64_t(std::llround(days * double(kMsPerDay)))};
}

QString SheetDateTime::text() const {
    const Parts p = partsOf(msSinceBase);
    return dateOf(p) + u' ' + timeOf(p);
}

QString SheetDateTime::isoText() const {
    const Parts p = partsOf(msSinceBase);
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03d", int(p.ms));
    return dateOf(p) + u'T' + timeOf(p) + QLatin1String(ms);
}

QString SheetDateTime::timeText() const {
    return timeOf(partsOf(msSinceBase));
}

// An empty text is blank as well, since all_of is true for an empty range.
bool isBlankText(QStringView s) {
    return std::all_of(s.begin(), s.end(), isTrimmed);
}

QString trimText(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isTrimmed(s[b])) ++b;
    while (e > b && isTrimmed(s[e - 1])) --e;
    // Nothing to trim: the same string is returned and shares its block, with no new allocation.
    if (b == 0 && e == s.size()) return s;
    return s.mid(b, e - b);
}

QString extraColumnKey(qsizetype n) {
    return QStringLiteral("额外列") + QString::number(n);
}

QString convertCellValueToString(const CellValue& v) {
    struct Visit {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(const QString& s) const { return trimText(s); }
        QString operator()(std::int64_t i) const { return QString::number(i); }
        // Whole numbers lose their decimals and others get exactly two: 3.0 gives "3", 2.5 gives
        // "2.50".
        QString operator()(double d) const {
            if (std::isfinite(d) && d == std::floor(d)) return QString::number(d, 'f', 0);
            return QString::number(d, 'f', 2);
        }
        QString operator()(bool b) const { return b ? QStringLiteral("是") : QStringLiteral("否"); }
        QString operator()(const SheetDateTime& t) const { return t.text(); }
    };
    return std::visit(Visit{}, v);
}

QString cellTextForm(const CellValue& v) {
    struct Visit {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(const QString& s) const { return s; }
        QString operator()(std::int64_t i) const { return QString::number(i); }
        // Unlike convertCellValueToString, this keeps the number's full precision and marks it as
        // a double: 3.0 gives "3.0", 0.125 stays "0.125". From 1e15 up, whole numbers take the
        // shortest form too.
        QString operator()(double d) const {
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
                return QString::number(d, 'f', 1);
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        }
        QString operator()(bool b) const {
            return b ? QStringLiteral("true") : QStringLiteral("false");
        }
        QString operator()(const SheetDateTime& t) const { return t.isoText(); }
    };
    return std::visit(Visit{}, v);
}

SheetRows::SheetRows(std::initializer_list<QStringList> rows) {
    for (const QStringList& r : rows) append(r);
}

SheetRows::SheetRows(const QList<QStringList>& rows) {
    for (const QStringList& r : rows) append(r);
}

SheetRows::Data::Text::Text(const Text& o) {
    reserve(o.n);
    if (o.n) std::memcpy(p, o.p, o.n * sizeof(char16_t));
    n = o.n;
}

namespace {
SheetTextStore* textStore = nullptr;
// Texts smaller than this stay on the heap: the store is for the one that makes the answer.
constexpr size_t kStoredFrom = size_t(1) << 21;

// Room in the store did not come from malloc, so it must go back to the store and never to
// std::free.
void freeText(char16_t* p) {
    if (textStore && p && textStore->holds(p))
        textStore->giveBack();
    else
        std::free(p);
}
}  // namespace

// Each Text consults this one pointer when it grows or is freed. A store must stay set while a
// text has room in it, or that room would be handed to std::free.
void SheetRows::setTextStore(SheetTextStore* store) {
    textStore = store;
}

SheetRows::Data::Text::~Text() {
    freeText(p);
}

void SheetRows::Data::Text::release() {
    freeText(p);
    p = nullptr;
    n = cap = 0;
}

// Makes room for at least `want` UTF-16 units, keeping the n already there. The pointer may
// change, so views into the text are no longer valid afterwards.
void SheetRows::Data::Text::reserve(size_t want) {
    if (want <= cap) return;
    // A text already in the store has a capacity of at least kStoredFrom, so a larger `want`
    // passes this test and store room never reaches the realloc below.
    if (textStore && want >= kStoredFrom) {
        if (p && textStore->holds(p)) {
            p = textStore->grow(want);
            cap = want;
            return;
        }
        // The store is given the old characters through p and n, so the heap block is freed only
        // after take succeeds. On null the text stays on the heap.
        if (char16_t* taken = textStore->take(p, n, want)) {
            std::free(p);
            p = taken;
            cap = want;
            return;
        }
    }
    auto* grown = static_cast<char16_t*>(std::realloc(p, want * sizeof(char16_t)));
    // p is still the old block here, so a failed growth throws without losing the text.
    if (!grown) throw std::bad_alloc();
    p = grown;
    cap = want;
}

void SheetRows::Data::Text::shrink_to_fit() {
    if (n == cap) return;
    // An empty text is released outright, because realloc to size 0 does not behave the same on
    // every platform.
    if (n == 0) {
        release();
        return;
    }
    // The store's room goes with the answer's file.
    if (textStore && textStore->holds(p)) return;
    // A failed shrink is no error: the old block and its capacity are simply kept.
    if (auto* fitted = static_cast<char16_t*>(std::realloc(p, n * sizeof(char16_t)))) {
        p = fitted;
        cap = n;
    }
}

void SheetRows::Data::Text::append(const char16_t* s, size_t count) {
    // Growing by half keeps repeated appends cheap: with 1000 units in a room of 1024, adding 100
    // reserves 1536. `s` must not point into this text, as growing may free the old block before
    // the copy.
    if (n + count > cap) reserve(std::max({n + count, cap + cap / 2, size_t(1024)}));
    if (count) std::memcpy(p + n, s, count * sizeof(char16_t));
    n += count;
}

// Builds a block that no longer depends on the held memory. The strings are rebuilt from their
// characters, because copying a QString alone could leave it pointing into that memory.
std::shared_ptr<SheetRows::Data> SheetRows::Data::owned() const {
    auto d = std::make_shared<Data>();
    d->text.append(textData(), textSize());
    d->cellEnd.assign(ends(), ends() + cells());
    d->rowStart.assign(starts(), starts() + rowStarts());
    // A long text that many cells share stays one string.
    QHash<const QChar*, QString> copies;
    d->shared.reserve(shared.size());
    for (const auto& [k, s] : shared) {
        auto it = copies.find(s.constData());
        if (it == copies.end()) it = copies.insert(s.constData(), QString(s.constData(), s.size()));
        d->shared.emplace_back(k, *it);
    }
    return d;
}

// Call this before any change. A missing block is made with row start 0, a held one is copied into
// arrays of its own, and one shared with other copies is duplicated so that they keep their
// contents.
SheetRows::Data& SheetRows::detach() {
    if (!d_) {
        d_ = std::make_shared<Data>();
        d_->rowStart.push_back(0);
    } else if (d_->held) {
        d_ = d_->owned();
    } else if (d_.use_count() > 1) {
        d_ = std::make_shared<Data>(*d_);
    }
    return *d_;
}

// A row shorter than minCells_ counts as padded; cell gives an empty view for the added columns.
qsizetype SheetRows::cellCount(qsizetype row) const {
    return std::max(storedCells(row), minCells_);
}

// With row starts 0, 2, 3 and cell ends 3, 3, 5, row 1 column 0 is cell 2 and spans units 3 to 5.
// The view is valid only while the block lives unchanged.
QStringView SheetRows::cell(qsizetype row, qsizetype col) const {
    if (row < 0 || row >= size() || col < 0 || col >= storedCells(row)) return {};
    const std::uint32_t* ends = d_->ends();
    const size_t k = d_->starts()[size_t(row)] + size_t(col);
    const std::uint32_t b = k == 0 ? 0 : ends[k - 1];
    // A shared text takes no room in the run, so only a cell of zero length can have one. The
    // binary search relies on `shared` being in cell order, which addCell keeps by appending.
    if (ends[k] == b && !d_->shared.empty()) {
        const auto& s = d_->shared;
        const auto it =
            std::lower_bound(s.begin(), s.end(), std::uint32_t(k),
                             [](const auto& e, std::uint32_t i) { return e.first < i; });
        if (it != s.end() && it->first == k) return it->second;
    }
    return QStringView(d_->textData() + b, qsizetype(ends[k] - b));
}

QStringList SheetRows::operator[](qsizetype row) const {
    QStringList out;
    const qsizetype n = cellCount(row);
    out.reserve(n);
    for (qsizetype c = 0; c < n; ++c) out << cell(row, c).toString();
    return out;
}

QStringList SheetRows::value(qsizetype row) const {
    // The range is checked here because operator[] does not check the row itself.
    return row >= 0 && row < size() ? (*this)[row] : QStringList();
}

void SheetRows::addCell(QStringView text) {
    Data& d = detach();
    // Offsets are 32 bits: far beyond what a parse may hold, but never wrapped.
    if (d.text.size() + size_t(text.size()) > UINT32_MAX || d.cellEnd.size() >= UINT32_MAX)
        throw std::length_error("sheet too large");
    d.text.append(text.utf16(), size_t(text.size()));
    d.cellEnd.push_back(std::uint32_t(d.text.size()));
}

void SheetRows::addCell(const QString& text) {
    // Only a string with its own block: a raw one points into memory that goes with its reader.
    if (copies(text)) {
        addCell(QStringView(text));
        return;
    }
    Data& d = detach();
    if (d.cellEnd.size() >= UINT32_MAX) throw std::length_error("sheet too large");
    // The index is taken before the cell's end is pushed, so it is this cell's own. The end then
    // repeats the previous one, and that zero length is what sends cell to `shared`.
    d.shared.emplace_back(std::uint32_t(d.cellEnd.size()), text);
    d.cellEnd.push_back(std::uint32_t(d.text.size()));
}

void SheetRows::endRow() {
    Data& d = detach();
    // One number serves as this row's end and the next row's start. Cells added after the last
    // endRow belong to no row yet, and endRow without cells makes an empty row.
    d.rowStart.push_back(std::uint32_t(d.cellEnd.size()));
}

void SheetRows::append(const QStringList& row) {
    // Passing a view picks the overload that copies the characters into the run, so these cells
    // never become shared strings.
    for (const QString& v : row) addCell(QStringView(v));
    endRow();
}

// The counts are additions to what is there, whereas reserveText takes a total: with 50 units
// stored, reserve for 100 asks for 150 and reserveText(100) for 100.
void SheetRows::reserve(qsizetype rows, qsizetype cells, qsizetype chars) {
    Data& d = detach();
    d.rowStart.reserve(d.rowStart.size() + size_t(rows));
    d.cellEnd.reserve(d.cellEnd.size() + size_t(cells));
    d.text.reserve(d.text.size() + size_t(chars));
}

void SheetRows::reserveText(std::int64_t chars) {
    detach().text.reserve(size_t(chars));
}

namespace {
// Spare room worth a copy of what an array holds: more than a quarter of it.
template <class V>
bool worthShrinking(const V& v) {
    // At a capacity of 100, a size of 75 is left alone and 74 is worth shrinking.
    return (v.capacity() - v.size()) * 4 > v.capacity();
}
template <class V>
std::int64_t shrinkCopyBytes(const V& v) {
    return worthShrinking(v) ? std::int64_t(v.size() * sizeof(typename V::value_type)) : 0;
}
}  // namespace

void SheetRows::squeeze() {
    // Held blocks have no spare room of their own, and detach would copy them in full.
    if (!d_ || d_->held) return;
    Data& d = detach();
    d.text.shrink_to_fit();
    if (worthShrinking(d.cellEnd)) d.cellEnd.shrink_to_fit();
    if (worthShrinking(d.rowStart)) d.rowStart.shrink_to_fit();
    if (worthShrinking(d.shared)) d.shared.shrink_to_fit();
}

// Adds up what squeeze copies when it shrinks the three arrays; the text is not counted.
std::int64_t SheetRows::squeezeCopyBytes() const {
    if (!d_ || d_->held) return 0;
    return shrinkCopyBytes(d_->cellEnd) + shrinkCopyBytes(d_->rowStart) +
           shrinkCopyBytes(d_->shared);
}

// Applies squeeze's quarter rule to the arrays, but counts all the spare room of the text.
std::int64_t SheetRows::spareBytes() const {
    if (!d_ || d_->held) return 0;
    const auto spare = [](const auto& v) {
        return worthShrinking(v)
                   ? std::int64_t((v.capacity() - v.size()) *
                                  sizeof(typename std::decay_t<decltype(v)>::value_type))
                   : 0;
    };
    return std::int64_t((d_->text.capacity() - d_->text.size()) * sizeof(char16_t)) +
           spare(d_->cellEnd) + spare(d_->rowStart) + spare(d_->shared);
}

std::int64_t SheetRows::footprint() const {
    std::unordered_set<const void*> seen;
    return footprint(seen);
}

// Pass the same set for several sheets to count each common block and string once in their total.
std::int64_t SheetRows::footprint(std::unordered_set<const void*>& seen) const {
    // Copies share one block (sheets that point at one part): it is held once.
    if (!d_ || !seen.insert(d_.get()).second) return 0;
    std::int64_t shared =
        std::int64_t(d_->shared.capacity() * sizeof(std::pair<std::uint32_t, QString>));
    // A text held elsewhere has no capacity of its own: its length is what it takes there.
    for (const auto& [k, s] : d_->shared)
        if (seen.insert(s.constData()).second)
            shared += 32 + 2 * std::int64_t(std::max(s.capacity(), s.size()));
    // Held arrays are measured by length, each offset taking 4 bytes: 10 units, 3 cells and 2 row
    // starts make 20 + 20 bytes, plus the Data itself.
    if (d_->held)
        return shared + std::int64_t(d_->textSize() * sizeof(char16_t) +
                                     (d_->cells() + d_->rowStarts()) * 4 + sizeof(Data));
    return shared +
           std::int64_t(d_->text.capacity() * sizeof(char16_t) +
                        (d_->cellEnd.capacity() + d_->rowStart.capacity()) * 4 + sizeof(Data));
}

// Compares what a reader sees, not how it is stored: a shared string equals the same text in the
// run, and a padded cell equals a stored empty one.
bool SheetRows::operator==(const SheetRows& o) const {
    if (d_ == o.d_ && minCells_ == o.minCells_) return true;
    if (size() != o.size()) return false;
    for (qsizetype r = 0; r < size(); ++r) {
        if (cellCount(r) != o.cellCount(r)) return false;
        for (qsizetype c = 0; c < cellCount(r); ++c)
            if (cell(r, c) != o.cell(r, c)) return false;
    }
    return true;
}

bool SheetRows::operator==(const QList<QStringList>& o) const {
    if (size() != o.size()) return false;
    for (qsizetype r = 0; r < size(); ++r) {
        if (cellCount(r) != o[r].size()) return false;
        for (qsizetype c = 0; c < o[r].size(); ++c)
            if (cell(r, c) != o[r][c]) return false;
    }
    return true;
}

// With 3 headers and 5 cells, the last two get the extra keys numbered 1 and 2. A row with fewer
// cells than headers still gets all the headers.
QStringList ExcelSheetInfo::keysOf(qsizetype i) const {
    QStringList keys = headers;
    for (qsizetype k = headers.size(); k < rows.cellCount(i); ++k)
        keys << extraColumnKey(k - headers.size() + 1);
    return keys;
}

QStringList ExcelSheetInfo::columnNames() const {
    // Names come from the first row alone, so without rows there are none, even if headers exist.
    if (rows.isEmpty()) return {};
    QStringList keys = keysOf(0);
    keys.removeDuplicates();
    return keys;
}

Json ExcelSheetInfo::toJson() const {
    Json data = Json::array();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Json row = Json::object();
        // The ordered object looks keys up one by one: a wide row would take quadratic time.
        // Its entries are filled directly, a later equal key replacing the value as before.
        auto& fields = static_cast<std::vector<std::pair<const std::string, Json>>&>(
            row.get_ref<Json::object_t&>());
        const QStringList keys = keysOf(i);
        fields.reserve(static_cast<size_t>(keys.size()));
        QHash<QString, size_t> at;
        for (qsizetype k = 0; k < keys.size(); ++k) {
            // A column past the row's cells reads as an empty string, so each header has a field.
            const std::string value = rows.cell(i, k).toString().toStdString();
            const auto found = at.constFind(keys[k]);
            if (found != at.constEnd()) {
                fields[*found].second = value;
                continue;
            }
            // The position is noted before the field is added, so it is the index the field gets.
            // Headers a, b, a over 1, 2, 3 give a = "3", still first, then b = "2".
            at.insert(keys[k], fields.size());
            fields.emplace_back(keys[k].toStdString(), value);
        }
        data.push_back(std::move(row));
    }
    Json j = Json::object();
    j["name"] = name.toStdString();
    j["data"] = std::move(data);
    j["rowCount"] = rowCount;
    j["columnCount"] = columnCount ? Json(*columnCount) : Json(nullptr);
    return j;
}

}  // namespace qm::sheets
