#pragma once
// The values every reader hands to the sheet builder, and the sheets it builds.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/json.h"

namespace qm::sheets {

// A date and time as milliseconds after 1899-12-30 00:00:00, without any time zone.
struct SheetDateTime {
    std::int64_t msSinceBase = 0;
    bool operator==(const SheetDateTime&) const = default;
    // 1899-12-30 plus the serial number of days, the fraction to the nearest millisecond; in
    // the 1904 date system day 0 is 1904-01-01.
    static std::optional<SheetDateTime> fromSerial(double days, bool system1904 = false);
    QString text() const;      // yyyy-MM-dd HH:mm:ss
    QString isoText() const;   // yyyy-MM-ddTHH:mm:ss.zzz
    QString timeText() const;  // HH:mm:ss
};

using CellValue = std::variant<std::monostate, QString, std::int64_t, double, bool, SheetDateTime>;

// One row of a grid: its length (blank cells included) and its cells, ascending by column,
// each column below the length. Positions without a cell are blank.
struct GridRow {
    std::int64_t length = 0;
    std::vector<std::pair<std::int64_t, CellValue>> cells;
};

// Rows are kept sparsely: a row that is not listed is blank and `width` cells long.
struct Grid {
    std::int64_t rowCount = 0;
    std::int64_t width = 0;
    std::vector<std::pair<std::int64_t, GridRow>> rows;  // ascending by row index
    // Cells with a value past the last row or column a sheet can hold, which are not in it.
    std::int64_t cellsLeftOut = 0;
};

// The data rows of a sheet in one block: every cell's text back to back, with where each
// cell ends and where each row starts, so a cell costs four bytes beyond its text rather than
// a string object of its own. Copies share the block; a copy that is changed gets its own.
// Where the reader process keeps the text of one large block: the file that becomes its answer,
// so that the text is not copied there at the end. None in the program.
class SheetTextStore {
public:
    virtual ~SheetTextStore() = default;
    // Room for `chars`, the first `n` of `p` moved in; nullptr when another text holds it.
    virtual char16_t* take(const char16_t* p, size_t n, size_t chars) = 0;
    // The held text with room for `chars`; std::bad_alloc when there is none.
    virtual char16_t* grow(size_t chars) = 0;
    virtual bool holds(const char16_t* p) const = 0;
    // The held text is no longer used.
    virtual void giveBack() = 0;
};

class SheetRows {
public:
    // Set once, before any sheet is read (the reader process); nullptr: the heap.
    static void setTextStore(SheetTextStore* store);

    SheetRows() = default;
    SheetRows(std::initializer_list<QStringList> rows);
    SheetRows(const QList<QStringList>& rows);  // NOLINT: rows written out, as in tests

    qsizetype size() const { return d_ ? qsizetype(d_->rowStarts()) - 1 : 0; }
    bool isEmpty() const { return size() == 0; }
    // Cells of row i (the headers' count or more).
    qsizetype cellCount(qsizetype row) const;
    // Rows shorter than this read as if blank cells followed, which need not be kept.
    void setMinCells(qsizetype n) { minCells_ = n; }
    // Cell (row, col), empty past the row's end; valid while this object lives unchanged.
    QStringView cell(qsizetype row, qsizetype col) const;
    QStringList operator[](qsizetype row) const;
    QStringList at(qsizetype row) const { return (*this)[row]; }
    // An empty list for a row out of range.
    QStringList value(qsizetype row) const;

    // Building: cells of one row, then endRow.
    void addCell(QStringView text);
    // A long text is kept as the string it is, shared rather than copied: a text of a
    // workbook's shared strings then costs nothing more, however often it is used.
    void addCell(const QString& text);
    static constexpr qsizetype kSharedFrom = 256;
    // Whether addCell copies the text into the block.
    static bool copies(const QString& text) {
        return text.size() < kSharedFrom || !text.data_ptr().isMutable();
    }
    void endRow();
    void append(const QStringList& row);
    void reserve(qsizetype rows, qsizetype cells, qsizetype chars);
    std::int64_t textSize() const { return d_ ? std::int64_t(d_->textSize()) : 0; }
    std::int64_t textCapacity() const {
        return d_ ? std::int64_t(d_->held ? d_->textSize() : d_->text.capacity()) : 0;
    }
    void reserveText(std::int64_t chars);
    // Lets go of the spare room of the text and the cell and row ends once the rows are all
    // in: room reserved for a file's every separator is mostly unused in a sparse sheet. The
    // text is moved by realloc (pages remapped, not copied); an array of ends is copied, so it
    // is left as it is when its spare room is a small part of it.
    void squeeze();
    // What squeeze copies while both the old and the new arrays are held, in bytes.
    std::int64_t squeezeCopyBytes() const;
    // The spare room squeeze would let go of, in bytes.
    std::int64_t spareBytes() const;
    // Bytes held, for the caches. A long text shared by many cells (or sheets), and a block
    // shared by copies, is counted once per `seen`: what was already counted, by its data.
    std::int64_t footprint() const;
    std::int64_t footprint(std::unordered_set<const void*>& seen) const;
    // What a cell that shares a long text costs beyond the text, its room to grow included.
    static constexpr std::int64_t kSharedCellCost =
        2 * std::int64_t(sizeof(std::pair<std::uint32_t, QString>));

    bool operator==(const SheetRows& o) const;
    bool operator==(const QList<QStringList>& o) const;

    class const_iterator {
    public:
        using value_type = QStringList;
        using difference_type = qsizetype;
        using iterator_category = std::forward_iterator_tag;
        using reference = QStringList;
        using pointer = void;
        const_iterator() = default;
        const_iterator(const SheetRows* r, qsizetype i) : rows_(r), i_(i) {}
        QStringList operator*() const { return (*rows_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const SheetRows* rows_ = nullptr;
        qsizetype i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    friend struct SheetRowsCodec;
    struct Data {
        // Grown with realloc: a large block then moves by remapping its pages, not by copying
        // the text again at every step.
        struct Text {
            Text() = default;
            Text(const Text& o);
            Text& operator=(const Text&) = delete;
            ~Text();
            char16_t* p = nullptr;
            size_t n = 0, cap = 0;
            size_t size() const { return n; }
            size_t capacity() const { return cap; }
            const char16_t* data() const { return p; }
            void reserve(size_t want);
            void shrink_to_fit();
            void release();  // frees the text, empty again
            void append(const char16_t* s, size_t count);
        };
        Text text;
        std::vector<std::uint32_t> cellEnd;   // end of each cell in text
        std::vector<std::uint32_t> rowStart;  // first cell of each row, then the cell count
        // Long texts kept whole, by cell, ascending; their cells have no text of their own.
        std::vector<std::pair<std::uint32_t, QString>> shared;
        // A block read in place from memory it does not own (the reader process's answer):
        // its text and ends are there, read-only, kept alive by `held`; the arrays above stay
        // empty and `shared` points into it too. Changing it first makes an own copy.
        std::shared_ptr<const void> held;
        struct View {
            const char16_t* text = nullptr;
            const std::uint32_t* cellEnd = nullptr;
            const std::uint32_t* rowStart = nullptr;
            size_t textSize = 0, cells = 0, rowStarts = 0;
        } view;

        const char16_t* textData() const { return held ? view.text : text.data(); }
        size_t textSize() const { return held ? view.textSize : text.size(); }
        const std::uint32_t* ends() const { return held ? view.cellEnd : cellEnd.data(); }
        size_t cells() const { return held ? view.cells : cellEnd.size(); }
        const std::uint32_t* starts() const { return held ? view.rowStart : rowStart.data(); }
        size_t rowStarts() const { return held ? view.rowStarts : rowStart.size(); }
        // An own copy of a block held elsewhere, its long texts copied once each.
        std::shared_ptr<Data> owned() const;
    };
    Data& detach();

    qsizetype storedCells(qsizetype row) const {
        return qsizetype(d_->starts()[size_t(row) + 1] - d_->starts()[size_t(row)]);
    }

    std::shared_ptr<Data> d_;
    qsizetype minCells_ = 0;
};

// A row of a sheet: values under the sheet's headers, then any extra columns.
struct ExcelSheetInfo {
    QString name;
    QStringList headers;
    SheetRows rows;
    std::int64_t rowCount = 0;
    std::optional<std::int64_t> columnCount;
    // Cells past the last row (1,048,576) or column (XFD) a sheet can hold, left out of it.
    std::int64_t cellsLeftOut = 0;

    bool operator==(const ExcelSheetInfo&) const = default;

    bool hasData() const { return !rows.isEmpty(); }
    // The keys of row i: the headers, then 额外列1, 额外列2 … for its extra values.
    QStringList keysOf(qsizetype i) const;
    QStringList columnNames() const;
    // {"name", "data", "rowCount", "columnCount"}; data rows as objects in key order.
    Json toJson() const;
};

// The key of the n-th extra column (from 1).
QString extraColumnKey(qsizetype n);

// Text without Unicode white space or byte-order marks at either end.
QString trimText(const QString& s);
// Whether trimText would leave nothing, without making the trimmed copy.
bool isBlankText(QStringView s);

// The text a user sees for a cell.
QString convertCellValueToString(const CellValue& v);
// The looser text form the header choice looks at.
QString cellTextForm(const CellValue& v);

}  // namespace qm::sheets
