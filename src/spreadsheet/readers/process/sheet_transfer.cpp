#include "spreadsheet/readers/process/sheet_transfer.h"

#include <QHash>
#include <unordered_map>
#include <vector>

#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_source.h"

namespace qm::sheets {

// Reads and writes SheetRows' own arrays.
struct SheetRowsCodec {
    using Data = SheetRows::Data;
    static const Data* data(const SheetRows& r) { return r.d_.get(); }
    static qsizetype minCells(const SheetRows& r) { return r.minCells_; }
    static SheetRows of(std::shared_ptr<Data> d, qsizetype minCells) {
        SheetRows r;
        r.d_ = std::move(d);
        r.minCells_ = minCells;
        return r;
    }
};

namespace {

constexpr std::uint32_t kMagic = 0x51'4d'53'52;  // "QMSR"

class Out {
public:
    explicit Out(const TransferSink& sink) : sink_(sink) { buffer_.reserve(kBuffer); }
    ~Out() = default;

    template <class T>
    void value(T v) {
        bytes(&v, sizeof v);
    }
    void text(const QString& s) {
        value(std::uint64_t(s.size()));
        bytes(s.utf16(), std::size_t(s.size()) * 2);
    }
    void bytes(const void* p, std::size_t n) {
        if (!ok_) return;
        if (n >= kBuffer) {
            // A whole array goes as it is held, not through the buffer.
            flush();
            ok_ = ok_ && sink_(p, n);
            return;
        }
        if (buffer_.size() + n > kBuffer) flush();
        const auto* c = static_cast<const char*>(p);
        buffer_.insert(buffer_.end(), c, c + n);
    }
    bool flush() {
        if (ok_ && !buffer_.empty()) ok_ = sink_(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok_;
    }

private:
    static constexpr std::size_t kBuffer = 1 << 16;
    const TransferSink& sink_;
    std::vector<char> buffer_;
    bool ok_ = true;
};

class In {
public:
    In(const TransferSource& source, std::int64_t maxBytes) : source_(source), left_(maxBytes) {}

    void bytes(void* into, std::size_t n) {
        if (std::int64_t(n) > left_) throw TransferDamaged("the answer is larger than allowed");
        left_ -= std::int64_t(n);
        if (n) source_(into, n);
    }
    template <class T>
    T value() {
        T v{};
        bytes(&v, sizeof v);
        return v;
    }
    // A count of elements of `size` bytes that fits in what may still come.
    std::size_t count(std::size_t size) {
        const auto n = value<std::uint64_t>();
        if (n > std::uint64_t(left_) / std::max<std::size_t>(size, 1))
            throw TransferDamaged("a length beyond the answer");
        return std::size_t(n);
    }
    QString text() {
        const std::size_t n = count(2);
        QString s(qsizetype(n), Qt::Uninitialized);
        bytes(s.data(), n * 2);
        return s;
    }

private:
    const TransferSource& source_;
    std::int64_t left_;
};

template <class V>
void writeArray(Out& out, const V& v) {
    out.value(std::uint64_t(v.size()));
    out.bytes(v.data(), v.size() * sizeof(typename V::value_type));
}

template <class V>
void readArray(In& in, V& v) {
    v.resize(in.count(sizeof(typename V::value_type)));
    in.bytes(v.data(), v.size() * sizeof(typename V::value_type));
}

void writeBlock(Out& out, const SheetRowsCodec::Data& d,
                std::unordered_map<const void*, std::uint64_t>& strings) {
    out.value(std::uint64_t(d.text.size()));
    out.bytes(d.text.data(), d.text.size() * 2);
    writeArray(out, d.cellEnd);
    writeArray(out, d.rowStart);
    out.value(std::uint64_t(d.shared.size()));
    for (const auto& [cell, s] : d.shared) {
        out.value(cell);
        out.value(strings.at(s.constData()));
    }
}

// The ends must lie within the text and the cells, in order: the program reads cells by them.
void checkBlock(const SheetRowsCodec::Data& d) {
    const auto ascending = [](const auto& v, std::uint64_t most) {
        std::uint64_t last = 0;
        for (const auto e : v) {
            if (e < last || e > most) return false;
            last = e;
        }
        return true;
    };
    if (!ascending(d.cellEnd, d.text.size()) || d.rowStart.empty() || d.rowStart.front() != 0 ||
        !ascending(d.rowStart, d.cellEnd.size()))
        throw TransferDamaged("rows out of order");
    std::int64_t last = -1;
    for (const auto& [cell, s] : d.shared) {
        if (std::int64_t(cell) <= last || cell >= d.cellEnd.size())
            throw TransferDamaged("shared texts out of order");
        last = cell;
    }
}

}  // namespace

bool writeSheets(const TransferSink& sink, const QList<ExcelSheetInfo>& sheets) {
    Out out(sink);
    out.value(kMagic);
    out.value(TransferStatus::sheets);
    // Blocks shared by sheets, and long texts shared by cells, each once.
    std::unordered_map<const void*, std::uint64_t> blocks, strings;
    std::vector<const SheetRowsCodec::Data*> blockList;
    std::vector<QString> stringList;
    for (const ExcelSheetInfo& s : sheets) {
        const auto* d = SheetRowsCodec::data(s.rows);
        if (!d || !blocks.emplace(d, blockList.size()).second) continue;
        blockList.push_back(d);
        for (const auto& [cell, text] : d->shared)
            if (strings.emplace(text.constData(), stringList.size()).second)
                stringList.push_back(text);
    }
    out.value(std::uint64_t(stringList.size()));
    for (const QString& s : stringList) out.text(s);
    out.value(std::uint64_t(blockList.size()));
    for (const auto* d : blockList) writeBlock(out, *d, strings);
    out.value(std::uint64_t(sheets.size()));
    for (const ExcelSheetInfo& s : sheets) {
        out.text(s.name);
        out.value(std::uint64_t(s.headers.size()));
        for (const QString& h : s.headers) out.text(h);
        out.value(std::int64_t(s.rowCount));
        out.value(std::uint8_t(s.columnCount.has_value()));
        out.value(std::int64_t(s.columnCount.value_or(0)));
        out.value(std::int64_t(s.cellsLeftOut));
        const auto* d = SheetRowsCodec::data(s.rows);
        out.value(d ? std::int64_t(blocks.at(d)) : std::int64_t(-1));
        out.value(std::int64_t(SheetRowsCodec::minCells(s.rows)));
    }
    return out.flush();
}

bool writeFailure(const TransferSink& sink, std::exception_ptr error) {
    Out out(sink);
    out.value(kMagic);
    try {
        std::rethrow_exception(error);
    } catch (const ExcelParseException& e) {
        out.value(TransferStatus::parseFailed);
        out.text(e.message());
        out.value(std::uint8_t(e.reason()));
        out.value(std::int64_t(e.limit()));
        out.text(e.sheet());
    } catch (const SourceReadError& e) {
        out.value(TransferStatus::sourceFailed);
        out.text(e.path());
    } catch (const std::exception& e) {
        out.value(TransferStatus::failed);
        out.text(QString::fromUtf8(e.what()));
    } catch (...) {
        out.value(TransferStatus::failed);
        out.text(QStringLiteral("unknown error"));
    }
    return out.flush();
}

QList<ExcelSheetInfo> readSheets(const TransferSource& source, std::int64_t maxBytes) {
    In in(source, maxBytes);
    if (in.value<std::uint32_t>() != kMagic) throw TransferDamaged("not an answer");
    switch (in.value<TransferStatus>()) {
        case TransferStatus::sheets:
            break;
        case TransferStatus::parseFailed: {
            const QString message = in.text();
            const auto reason = in.value<std::uint8_t>();
            const auto limit = in.value<std::int64_t>();
            const QString sheet = in.text();
            if (reason > std::uint8_t(ExcelParseException::Reason::unclosedQuote))
                throw TransferDamaged("an unknown reason");
            throw ExcelParseException(message, ExcelParseException::Reason(reason), limit, sheet);
        }
        case TransferStatus::sourceFailed:
            throw SourceReadError(in.text());
        case TransferStatus::failed:
            throw std::runtime_error(in.text().toStdString());
        default:
            throw TransferDamaged("an unknown answer");
    }
    std::vector<QString> strings(in.count(8));
    for (QString& s : strings) s = in.text();
    std::vector<std::shared_ptr<SheetRowsCodec::Data>> blocks(in.count(24));
    for (auto& block : blocks) {
        block = std::make_shared<SheetRowsCodec::Data>();
        auto& d = *block;
        const std::size_t n = in.count(2);
        d.text.reserve(n);
        in.bytes(d.text.p, n * 2);
        d.text.n = n;
        readArray(in, d.cellEnd);
        readArray(in, d.rowStart);
        d.shared.resize(in.count(12));
        for (auto& [cell, s] : d.shared) {
            cell = in.value<std::uint32_t>();
            const auto i = in.value<std::uint64_t>();
            if (i >= strings.size()) throw TransferDamaged("a shared text beyond the list");
            s = strings[i];
        }
        checkBlock(d);
    }
    QList<ExcelSheetInfo> sheets;
    const std::size_t count = in.count(8);
    for (std::size_t i = 0; i < count; ++i) {
        ExcelSheetInfo s;
        s.name = in.text();
        const std::size_t headers = in.count(8);
        for (std::size_t h = 0; h < headers; ++h) s.headers << in.text();
        s.rowCount = in.value<std::int64_t>();
        const bool hasColumns = in.value<std::uint8_t>() != 0;
        const auto columns = in.value<std::int64_t>();
        if (hasColumns) s.columnCount = columns;
        s.cellsLeftOut = in.value<std::int64_t>();
        const auto block = in.value<std::int64_t>();
        const auto minCells = in.value<std::int64_t>();
        if (block >= std::int64_t(blocks.size()) || block < -1 || minCells < 0)
            throw TransferDamaged("a sheet beyond the blocks");
        if (block >= 0) s.rows = SheetRowsCodec::of(blocks[size_t(block)], qsizetype(minCells));
        sheets << std::move(s);
    }
    return sheets;
}

}  // namespace qm::sheets
