#pragma once
// What one parse may hold: inflated entries, decoded text, strings, cells and rows are charged
// as they are made, and a parse that would go beyond the cap stops with a note.

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace qm::sheets {

// The parse would hold more than `limit` bytes. The text is a note for the log; the user is
// told from the limit (and the sheet) in their own language.
class ParseLimitError : public std::runtime_error {
public:
    ParseLimitError(const std::string& note, std::int64_t limit)
        : std::runtime_error(note), limit_(limit) {}
    std::int64_t limit() const { return limit_; }

private:
    std::int64_t limit_;
};

// A sheet that would take more than the cap: says which sheet, and how many rows it holds
// when that is known.
class SheetTooLargeError : public ParseLimitError {
public:
    SheetTooLargeError(const QString& sheet, std::optional<std::int64_t> rows, std::int64_t cap);
    const QString& sheet() const { return sheet_; }

private:
    QString sheet_;
};

// An archive whose parts, read so far, inflate to more than the cap in all: no one sheet is
// to blame.
class ArchiveTooLargeError : public ParseLimitError {
public:
    using ParseLimitError::ParseLimitError;
};

// Rows of a worksheet part: its row elements, counted without reading them.
std::int64_t countXmlRows(QByteArrayView xml);
// Cell elements (<c>) of a worksheet part, at most `perRow` in each row, counted without
// reading them.
std::int64_t countXmlCells(QByteArrayView xml, std::int64_t perRow);

// The same count over a part as it arrives: fed the bytes so far each time they grow, it
// reads each byte once and waits where a tag's name is cut.
class XmlCellCounter {
public:
    explicit XmlCellCounter(std::int64_t perRow) : perRow_(perRow) {}
    // `sofar` starts with what the last call saw; `whole` when it is all of the part.
    void feed(QByteArrayView sofar, bool whole);
    std::int64_t cells() const { return cells_; }

private:
    std::int64_t perRow_;
    std::int64_t cells_ = 0;
    std::int64_t inRow_ = 0;
    qsizetype pos_ = 0;
};

// What the readers of this process have done so far: the file's bytes read (on every pass,
// as they arrive), what they made of them (bytes inflated, memory charged, bytes sent back),
// and the values they yielded (cells a sheet keeps). The reader process counts into a page
// the program shares, and the program tells a reader that stopped advancing from it, and
// allows processor time for the values (read_budget.h). What is made earns progress only up
// to kMadePerRead times the bytes read so far: a few compressed bytes that inflate without
// end, or a size an archive only declares, are no further on. Room reserved ahead, or a part
// scanned again, earns nothing. Values earn progress whatever the file's size: a sheet that
// compresses far still yields each one, and each is held, within the readers' cap.
class ReadProgress {
public:
    static constexpr std::int64_t kMadePerRead = 8;
    // What a value yielded counts as progress: the least it holds, its cell's end.
    static constexpr std::int64_t kUnitsPerValue = 4;
    // Bytes of the file read.
    static void read(std::int64_t bytes);
    // Bytes made from what was read.
    static void add(std::int64_t units);
    // Values yielded: cells a sheet keeps, never blanks.
    static void yielded(std::int64_t values);
    static std::int64_t now() { return counter().load(std::memory_order_relaxed); }
    static std::int64_t values() { return valueCounter().load(std::memory_order_relaxed); }
    // The progress of `read` bytes read, `made` bytes made and `values` values yielded.
    static std::int64_t of(std::int64_t read, std::int64_t made, std::int64_t values = 0) {
        // Far beyond any file, and far from overflow.
        constexpr std::int64_t kMost = std::int64_t(1) << 56;
        read = std::clamp<std::int64_t>(read, 0, kMost);
        return read + std::clamp<std::int64_t>(made, 0, kMadePerRead * read) +
               std::clamp<std::int64_t>(values, 0, kMost) * kUnitsPerValue;
    }
    // Counts into `shared` from now on (before the readers start): the progress into
    // shared[0], the values into shared[1].
    static void shareInto(std::atomic<std::int64_t>* shared);

private:
    static void publish();
    static std::atomic<std::int64_t>& counter() { return *counter_; }
    static std::atomic<std::int64_t>& valueCounter() { return *values_; }
    static std::atomic<std::int64_t>* counter_;
    static std::atomic<std::int64_t>* values_;
};

class ParseBudget {
public:
    explicit ParseBudget(std::int64_t cap = defaultCap()) : cap_(cap) {}

    // Throws ParseLimitError when the parse would hold more than the cap. What is charged
    // was made, and counts as progress where what the parse holds of its charges passes the
    // most it held of them before; room taken ahead is not among them.
    void charge(std::int64_t bytes);
    // The same for room taken ahead of what fills it: no progress yet.
    void chargeAhead(std::int64_t bytes);
    // What was charged for memory the parse has let go of.
    void release(std::int64_t bytes) {
        used_ = std::max<std::int64_t>(0, used_ - bytes);
        made_ = std::max<std::int64_t>(0, made_ - bytes);
    }
    std::int64_t used() const { return used_; }
    std::int64_t cap() const { return cap_; }
    // Bytes inflated from an archive and held: throws ParseLimitError when the parts held at
    // once would pass the cap. A part let go of is given back (releaseInflated); one that
    // several sheets name is read once (ZipArchive::firstWithSameData), so naming it again
    // costs nothing more.
    void chargeInflated(std::int64_t bytes);
    void releaseInflated(std::int64_t bytes) {
        inflated_ = std::max<std::int64_t>(0, inflated_ - bytes);
    }
    std::int64_t inflated() const { return inflated_; }

    static std::int64_t defaultCap();
    // 1 GiB unless a test sets another; 0 restores the default.
    static void setDefaultCap(std::int64_t bytes);

private:
    std::int64_t cap_;
    std::int64_t used_ = 0;
    std::int64_t made_ = 0;     // what `charge` put in `used_`, less what was given back
    std::int64_t highest_ = 0;  // the most `made_` has been
    std::int64_t inflated_ = 0;
};

// What a stored cell, string or text costs, roughly, in bytes.
constexpr std::int64_t kCellCost = 48;
inline std::int64_t textCost(std::int64_t chars) {
    return 32 + 2 * chars;
}

// Makes room for `n` more elements, charged before anything is built. While the elements
// move, the old block and the new one are both held: the charge covers both, and what the
// old one held is given back once it is gone.
template <class V>
void reserveCharged(V& v, std::int64_t n, ParseBudget& budget) {
    if (n <= 0 || std::int64_t(v.capacity() - v.size()) >= n) return;
    const std::int64_t element = std::int64_t(sizeof(typename V::value_type));
    const std::int64_t old = std::int64_t(v.capacity());
    const std::int64_t want = std::max<std::int64_t>({std::int64_t(v.size()) + n, 2 * old, 16});
    budget.chargeAhead(want * element);
    v.reserve(size_t(want));
    budget.release(old * element);
}

// Makes room for one more element.
template <class V>
void growCharged(V& v, ParseBudget& budget) {
    reserveCharged(v, 1, budget);
}

}  // namespace qm::sheets
