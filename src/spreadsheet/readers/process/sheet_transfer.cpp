#include "spreadsheet/readers/process/sheet_transfer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_source.h"
#include "spreadsheet/readers/placed_grid.h"

namespace qm::sheets {

// Reads and writes SheetRows' own arrays.
struct SheetRowsCodec {
    using Data = SheetRows::Data;
    static Data* data(const SheetRows& r) { return r.d_.get(); }
    static qsizetype minCells(const SheetRows& r) { return r.minCells_; }
    static SheetRows of(std::shared_ptr<Data> d, qsizetype minCells) {
        SheetRows r;
        r.d_ = std::move(d);
        r.minCells_ = minCells;
        return r;
    }
    // Lets go of a block's arrays once they are laid out: the reader's memory then does not
    // hold the sheets twice.
    static long useCount(const SheetRows& r) { return r.d_.use_count(); }
    static void release(Data& d) {
        d.text.release();
        std::vector<std::uint32_t>().swap(d.cellEnd);
        std::vector<std::uint32_t>().swap(d.rowStart);
        std::vector<std::pair<std::uint32_t, QString>>().swap(d.shared);
    }
};

namespace {

constexpr std::uint32_t kMagic = 0x51'4d'53'52;        // "QMSR": the head on the channel
constexpr std::uint32_t kSharedMagic = 0x51'4d'53'4d;  // "QMSM": the shared answer
constexpr std::uint32_t kVersion = 1;
// A failure's text and sheet name: far beyond any message, far below any memory limit.
constexpr std::uint64_t kMaxFailureBytes = 1 << 20;
constexpr std::uint32_t kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
// How many elements are checked between two looks at the deadline and the cancel.
constexpr std::size_t kCheckEvery = 1 << 20;

// On the channel before anything else. For sheets `size` is the shared file's, which comes
// with it; for a failure, the bytes of the message that follows.
struct Head {
    std::uint32_t magic = kMagic;
    TransferStatus status = TransferStatus::failed;
    std::uint64_t size = 0;
};
static_assert(sizeof(Head) == 16);

// The shared answer: this head, then the long texts, the blocks and the sheets, every value
// 8 bytes and every array padded to 8, so that each array lies aligned where it is read.
struct SharedHead {
    std::uint32_t magic = kSharedMagic;
    std::uint32_t version = kVersion;
    std::uint64_t size = 0;
    std::uint64_t strings = 0, blocks = 0, sheets = 0;
};
static_assert(sizeof(SharedHead) == 40);

constexpr std::size_t padded(std::size_t n) {
    return (n + 7) & ~std::size_t(7);
}

// -- the reader's side --------------------------------------------------------------------

// Whether the bytes at p are already where the answer goes next, and passes over them.
using InPlace = std::function<bool(const void* p, std::size_t n)>;

class Out {
public:
    explicit Out(const LayoutSink& sink, InPlace inPlace = {})
        : sink_(sink), inPlace_(std::move(inPlace)) {
        buffer_.reserve(kBuffer);
    }

    void value(std::uint64_t v) { bytes(&v, sizeof v); }
    void signedValue(std::int64_t v) { bytes(&v, sizeof v); }
    // A count, then the elements, padded. With `letGo`, the pages of an array that only this
    // writer still reads are given back as they are written, so that the reader does not hold
    // the sheets twice while they go: the array is freed afterwards, never read again.
    void array(const void* p, std::size_t count, std::size_t size, bool letGo = false) {
        value(count);
        static constexpr char zeros[8] = {};
        const auto* at = static_cast<const char*>(p);
        std::size_t left = count * size;
        if (inPlace_ && left > 0 && flush() && inPlace_(at, left)) {
            written_ += left;
            bytes(zeros, padded(left) - left);
            return;
        }
        while (letGo && left >= kPiece) {
            bytes(at, kPiece);
            if (!flush()) return;
            giveBack(at, kPiece);
            at += kPiece;
            left -= kPiece;
        }
        bytes(at, left);
        bytes(zeros, padded(count * size) - count * size);
    }
    void text(const QString& s) { array(s.utf16(), std::size_t(s.size()), 2); }
    void bytes(const void* p, std::size_t n) {
        if (!ok_ || n == 0) return;
        written_ += n;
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
    std::uint64_t written() const { return written_; }

private:
    static constexpr std::size_t kBuffer = 1 << 16;
    static constexpr std::size_t kPiece = std::size_t(8) << 20;
    // The whole pages within [p, p + n): the allocator's own words at either end stay.
    static void giveBack(const char* p, std::size_t n) {
        const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        const std::uintptr_t from = (std::uintptr_t(p) + page - 1) & ~(page - 1);
        const std::uintptr_t to = (std::uintptr_t(p) + n) & ~(page - 1);
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
    const LayoutSink& sink_;
    InPlace inPlace_;
    std::vector<char> buffer_;
    std::uint64_t written_ = 0;
    bool ok_ = true;
};

std::uint64_t layoutSize(const std::vector<SheetRowsCodec::Data*>& blocks,
                         const std::vector<QString>& strings, const QList<ExcelSheetInfo>& sheets) {
    const auto text = [](const QString& s) { return 8 + padded(std::size_t(s.size()) * 2); };
    std::uint64_t n = sizeof(SharedHead);
    for (const QString& s : strings) n += text(s);
    for (const auto* d : blocks)
        n += 8 + padded(d->text.size() * 2) + 8 + padded(d->cellEnd.size() * 4) + 8 +
             padded(d->rowStart.size() * 4) + 8 + d->shared.size() * 16;
    for (const ExcelSheetInfo& s : sheets) {
        n += text(s.name) + 8 + 6 * 8;
        for (const QString& h : s.headers) n += text(h);
    }
    return n;
}

// Sends the head, and the file with it when there is one.
bool sendHead(const TransferSink& sink, TransferStatus status, std::uint64_t size, int fd) {
    Head head;
    head.status = status;
    head.size = size;
    return sink(&head, sizeof head, fd);
}

// -- the program's side -------------------------------------------------------------------

// What the program builds from an answer, charged before it is made.
class Budget {
public:
    explicit Budget(std::int64_t bytes) : left_(bytes) {}
    void charge(std::uint64_t bytes) {
        if (bytes > std::uint64_t(std::max<std::int64_t>(left_, 0)))
            throw TransferDamaged("the answer would take more memory than the reader may hold");
        left_ -= std::int64_t(bytes);
    }

private:
    std::int64_t left_;
};

// Reads the shared answer in place: every count checked against the bytes after it.
class In {
public:
    In(const char* base, std::size_t size, Budget& budget, const std::function<void()>& check)
        : base_(base), size_(size), budget_(budget), check_(check) {}

    std::uint64_t value() {
        if (size_ - at_ < 8) throw TransferDamaged("the answer ends early");
        std::uint64_t v;
        std::memcpy(&v, base_ + at_, 8);
        at_ += 8;
        return v;
    }
    std::int64_t signedValue() { return std::int64_t(value()); }
    // A count of elements of `size` bytes that lie in the answer after it.
    std::size_t count(std::size_t size) {
        const std::uint64_t n = value();
        if (n > (size_ - at_) / size) throw TransferDamaged("a count beyond the answer");
        return std::size_t(n);
    }
    // An array of n elements of T, in place, after its count.
    template <class T>
    const T* array(std::size_t& n) {
        n = count(sizeof(T));
        const T* p = reinterpret_cast<const T*>(base_ + at_);
        at_ += padded(n * sizeof(T));  // the size is a multiple of 8: the padding is there
        return p;
    }
    // A text the program keeps apart from the answer (names, headers).
    QString ownText() {
        std::size_t n = 0;
        const auto* p = array<char16_t>(n);
        budget_.charge(32 + 2 * std::uint64_t(n));
        return QString(reinterpret_cast<const QChar*>(p), qsizetype(n));
    }
    // A text read where it is.
    QString textInPlace() {
        std::size_t n = 0;
        const auto* p = array<char16_t>(n);
        return QString::fromRawData(reinterpret_cast<const QChar*>(p), qsizetype(n));
    }
    void look() {
        if (check_) check_();
    }
    bool atEnd() const { return at_ == size_; }
    Budget& budget() { return budget_; }

private:
    const char* base_;
    std::size_t size_;
    std::size_t at_ = 0;
    Budget& budget_;
    const std::function<void()>& check_;
};

// Ascending, each at most `most`; the deadline and cancel looked at as it goes.
bool ascending(const std::uint32_t* v, std::size_t n, std::uint64_t most, In& in) {
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kCheckEvery == kCheckEvery - 1) in.look();
        if (v[i] < last || v[i] > most) return false;
        last = v[i];
    }
    return true;
}

std::shared_ptr<SheetRowsCodec::Data> readBlock(In& in, const std::vector<QString>& strings,
                                                const std::shared_ptr<const void>& held) {
    in.budget().charge(sizeof(SheetRowsCodec::Data) + 32);
    auto block = std::make_shared<SheetRowsCodec::Data>();
    auto& d = *block;
    d.held = held;
    auto& v = d.view;
    v.text = in.array<char16_t>(v.textSize);
    v.cellEnd = in.array<std::uint32_t>(v.cells);
    v.rowStart = in.array<std::uint32_t>(v.rowStarts);
    // The program reads cells by these ends: within the text and the cells, in order.
    if (v.textSize > UINT32_MAX || v.cells > UINT32_MAX)
        throw TransferDamaged("a block beyond its offsets");
    if (!ascending(v.cellEnd, v.cells, v.textSize, in) || v.rowStarts == 0 || v.rowStart[0] != 0 ||
        !ascending(v.rowStart, v.rowStarts, v.cells, in) || v.rowStart[v.rowStarts - 1] != v.cells)
        throw TransferDamaged("rows out of order");
    const std::size_t shared = in.count(16);
    in.budget().charge(std::uint64_t(shared) * sizeof(d.shared[0]));
    d.shared.reserve(shared);
    std::int64_t last = -1;
    for (std::size_t i = 0; i < shared; ++i) {
        if (i % kCheckEvery == kCheckEvery - 1) in.look();
        const std::uint64_t cell = in.value();
        const std::uint64_t string = in.value();
        if (cell >= v.cells || std::int64_t(cell) <= last)
            throw TransferDamaged("shared texts out of order");
        if (string >= strings.size()) throw TransferDamaged("a shared text beyond the list");
        last = std::int64_t(cell);
        d.shared.emplace_back(std::uint32_t(cell), strings[string]);
    }
    return block;
}

[[noreturn]] void throwFailure(TransferStatus status, const char* body, std::size_t size) {
    Budget budget(std::int64_t(4 * kMaxFailureBytes));
    const std::function<void()> none;
    In in(body, size, budget, none);
    switch (status) {
        case TransferStatus::parseFailed: {
            const QString message = in.ownText();
            const std::uint64_t reason = in.value();
            const std::int64_t limit = in.signedValue();
            const QString sheet = in.ownText();
            if (reason > std::uint64_t(ExcelParseException::Reason::unclosedQuote))
                throw TransferDamaged("an unknown reason");
            throw ExcelParseException(message, ExcelParseException::Reason(reason), limit, sheet);
        }
        case TransferStatus::sourceFailed: {
            const QString path = in.ownText();
            const std::uint64_t kind = in.value();
            if (kind > std::uint64_t(SourceReadError::kLastKind))
                throw TransferDamaged("an unknown kind of unread file");
            throw SourceReadError(path, SourceReadError::Kind(kind));
        }
        case TransferStatus::failed:
            throw std::runtime_error(in.ownText().toStdString());
        default:
            throw TransferDamaged("an unknown answer");
    }
}

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The shared answer mapped read-only, for as long as a sheet reads from it.
struct Mapping {
    void* at = MAP_FAILED;
    std::size_t size = 0;
    int fd = -1;  // kept beside the mapping: what the program holds shows among its files
    ~Mapping() {
        if (at != MAP_FAILED) ::munmap(at, size);
        if (fd >= 0) ::close(fd);
    }
};

// The most cells one row of a block holds.
std::uint64_t widestRow(const SheetRowsCodec::Data::View& v, In& in) {
    std::uint64_t most = 0;
    for (std::size_t r = 0; r + 1 < v.rowStarts; ++r) {
        if (r % kCheckEvery == kCheckEvery - 1) in.look();
        most = std::max<std::uint64_t>(most, v.rowStart[r + 1] - v.rowStart[r]);
    }
    return most;
}

void checkAnswerSize(std::uint64_t size, const TransferLimits& limits) {
    const std::int64_t most =
        limits.maxShared > 0 ? std::min(limits.maxShared, limits.maxBytes) : limits.maxBytes;
    if (size % 8 != 0 || size < sizeof(SharedHead) ||
        size > std::uint64_t(std::max<std::int64_t>(most, 0)))
        throw TransferDamaged("an answer of a wrong size");
}

void checkSharedHead(const SharedHead& head, std::uint64_t size) {
    if (head.magic != kSharedMagic || head.version != kVersion || head.size != size)
        throw TransferDamaged("not an answer");
    // Each text, block and sheet takes 8 bytes or more of the answer.
    const std::uint64_t most = size / 8;
    if (head.strings > most || head.blocks > most || head.sheets > most)
        throw TransferDamaged("a count beyond the answer");
}

}  // namespace

namespace {

// Blocks shared by sheets, and long texts shared by cells, each once, in the order they go.
struct Plan {
    std::unordered_map<const void*, std::uint64_t> blocks, strings;
    std::vector<SheetRowsCodec::Data*> blockList;
    std::vector<QString> stringList;
    // A block is let go of once written only when nothing outside these sheets holds it.
    std::unordered_map<const void*, long> uses, held;

    // `first`: the text whose block goes first, when a block has it.
    Plan(const QList<ExcelSheetInfo>& sheets, const char16_t* first) {
        for (const ExcelSheetInfo& s : sheets) {
            auto* d = SheetRowsCodec::data(s.rows);
            if (d) {
                ++uses[d];
                held[d] = SheetRowsCodec::useCount(s.rows);
            }
            if (!d || !blocks.emplace(d, blockList.size()).second) continue;
            blockList.push_back(d);
            for (const auto& [cell, text] : d->shared)
                if (strings.emplace(text.constData(), stringList.size()).second)
                    stringList.push_back(text);
        }
        const auto it = std::find_if(blockList.begin(), blockList.end(),
                                     [&](const auto* d) { return first && d->text.p == first; });
        if (it != blockList.end()) {
            std::rotate(blockList.begin(), it, it + 1);
            for (std::size_t i = 0; i < blockList.size(); ++i) blocks[blockList[i]] = i;
        }
    }
    // Whether `text` is the first array after the answer's head.
    bool textFirst(const char16_t* text) const {
        return text && stringList.empty() && !blockList.empty() && blockList[0]->text.p == text;
    }
};

bool layOut(const LayoutSink& sink, QList<ExcelSheetInfo> sheets, Plan plan, InPlace inPlace) {
    auto& [blocks, strings, blockList, stringList, uses, held] = plan;
    Out out(sink, std::move(inPlace));
    SharedHead head;
    head.size = layoutSize(blockList, stringList, sheets);
    head.strings = stringList.size();
    head.blocks = blockList.size();
    head.sheets = std::uint64_t(sheets.size());
    out.bytes(&head, sizeof head);
    for (const QString& s : stringList) out.text(s);
    // The blocks still hold the texts, so their addresses stay those in `strings`.
    stringList.clear();
    const bool ownSheets = sheets.isDetached();
    for (auto* d : blockList) {
        const bool letGo = ownSheets && held[d] == uses[d];
        out.array(d->text.data(), d->text.size(), 2, letGo);
        out.array(d->cellEnd.data(), d->cellEnd.size(), 4, letGo);
        out.array(d->rowStart.data(), d->rowStart.size(), 4, letGo);
        out.value(d->shared.size());
        for (const auto& [cell, s] : d->shared) {
            out.value(cell);
            out.value(strings.at(s.constData()));
        }
        if (!out.flush()) return false;
        if (letGo) SheetRowsCodec::release(*d);
    }
    for (const ExcelSheetInfo& s : sheets) {
        out.text(s.name);
        out.value(std::uint64_t(s.headers.size()));
        for (const QString& h : s.headers) out.text(h);
        out.signedValue(s.rowCount);
        out.value(s.columnCount.has_value());
        out.signedValue(s.columnCount.value_or(0));
        out.signedValue(s.cellsLeftOut);
        const auto* d = SheetRowsCodec::data(s.rows);
        out.signedValue(d ? std::int64_t(blocks.at(d)) : -1);
        out.signedValue(SheetRowsCodec::minCells(s.rows));
    }
    return out.flush() && out.written() == head.size;
}

}  // namespace

bool layOutSheets(const LayoutSink& sink, QList<ExcelSheetInfo> sheets) {
    Plan plan(sheets, nullptr);
    return layOut(sink, std::move(sheets), std::move(plan), {});
}

namespace {

// The answer laid out straight into its shared file through a window mapped a piece at a time:
// no copy through write(), and the reader's address space holds the window, not the answer.
// The window is no larger than what is left to write, so a small answer maps and fills a page
// or two, not the whole window. Bytes already in the file (a text built there) are passed
// over. What failed is kept, with its errno, for the message.
class FileWindow {
public:
    FileWindow(int fd, std::uint64_t total) : fd_(fd), total_(std::size_t(total)) {}
    ~FileWindow() { unmap(); }
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    bool put(const void* p, std::size_t n) {
        const auto* from = static_cast<const char*>(p);
        while (n > 0) {
            if (at_ >= end_ && !next()) return false;
            const std::size_t k = std::min(n, end_ - at_);
            std::memcpy(base_ + (at_ - begin_), from, k);
            at_ += k;
            from += k;
            n -= k;
        }
        return true;
    }
    void skip(std::size_t n) {
        at_ += n;
        if (at_ > end_) unmap();
    }
    // The file cut to what was written, and no longer mapped: sealing against writes needs
    // no writable mapping.
    bool close() {
        unmap();
        return ::ftruncate(fd_, off_t(at_)) == 0 || failed("ftruncate");
    }
    std::uint64_t size() const { return at_; }
    // What failed, and the errno it failed with.
    const char* failedCall() const { return failedCall_; }
    int failedErrno() const { return failedErrno_; }

private:
    // Filled ahead of what is written: no more than the piece the arrays written are given back
    // in, so the answer and the arrays together hold little more than the sheets once.
    static constexpr std::size_t kWindow = std::size_t(8) << 20;
#ifdef MADV_POPULATE_WRITE
    static constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    static constexpr int kPopulateWrite = 23;  // Linux 5.14
#endif
    bool failed(const char* call) {
        failedCall_ = call;
        failedErrno_ = errno;
        return false;
    }
    bool next() {
        unmap();
        const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
        begin_ = at_ & ~(page - 1);
        // What is left to write, whole pages; past the total (an answer that says more than
        // it planned) a page at a time.
        const std::size_t last = (std::max(total_, at_ + 1) + page - 1) & ~(page - 1);
        length_ = std::min(kWindow, last - begin_);
        end_ = begin_ + length_;
        // Only ever grown here: what the file holds already stays.
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return failed("fstat");
        if (std::uint64_t(st.st_size) < end_ && ::ftruncate(fd_, off_t(end_)) != 0)
            return failed("ftruncate");
        void* m = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, off_t(begin_));
        if (m == MAP_FAILED) return failed("mmap");
        base_ = static_cast<char*>(m);
        // The pages taken writable in one go: a fault a page costs more than the copy. Where
        // the system cannot (EINVAL: a kernel without it), they come as they are written; any
        // other failure (no memory for them) is said now, not met as a fault while writing.
        if (::madvise(m, length_, kPopulateWrite) != 0 && errno != EINVAL) return failed("madvise");
        return true;
    }
    void unmap() {
        if (base_) ::munmap(base_, length_);
        base_ = nullptr;
        end_ = at_;
    }
    int fd_;
    std::size_t total_;
    char* base_ = nullptr;
    std::size_t begin_ = 0, end_ = 0, at_ = 0, length_ = 0;
    const char* failedCall_ = "write";
    int failedErrno_ = EIO;
};

std::runtime_error handOverFailed(const char* what, int error) {
    return std::runtime_error(std::string("the sheets could not be handed over: ") + what + ": " +
                              std::strerror(error));
}

std::runtime_error handOverFailed(const char* what) {
    return handOverFailed(what, errno);
}

int newAnswerFile() {
    const int fd = ::memfd_create("quillmark-sheets", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) throw handOverFailed("memfd_create");
    return fd;
}

// The answer's file, in which one large text is built where the answer will hold it: right
// after the head and the text's count, the place of the first block's text when no long
// texts come before it. Its room grows as a realloc does, by remapping, never by a copy.
class AnswerStore final : public SheetTextStore {
public:
    static constexpr std::size_t kTextAt = sizeof(SharedHead) + 8;

    char16_t* take(const char16_t* p, std::size_t n, std::size_t chars) override {
        if (taken_.exchange(true)) return nullptr;
        if (!map(chars)) {
            taken_ = false;
            return nullptr;
        }
        if (n) std::memcpy(text_.load(), p, n * 2);
        return text_.load();
    }
    char16_t* grow(std::size_t chars) override {
        const std::size_t want = roomFor(chars);
        if (want > size_) {
            if (::ftruncate(fd_, off_t(want)) != 0) throw std::bad_alloc();
            void* m = ::mremap(base_, size_, want, MREMAP_MAYMOVE);
            if (m == MAP_FAILED) throw std::bad_alloc();
            base_ = m;
            size_ = want;
            text_ = reinterpret_cast<char16_t*>(static_cast<char*>(m) + kTextAt);
        }
        return text_.load();
    }
    bool holds(const char16_t* p) const override { return p && p == text_.load(); }
    void giveBack() override {
        // While the answer is made, the file keeps the text for the program.
        if (answering_) return;
        unmap();
        if (::ftruncate(fd_, 0) != 0) return;
        taken_ = false;
    }

    // The text built here, nullptr when none is.
    const char16_t* text() const { return text_.load(); }
    // The file as the answer's, from now on; the text stays as long as the file.
    int answer() {
        answering_ = true;
        return fd_;
    }
    // No longer mapped: the answer is sealed against writes.
    void unmap() {
        if (base_) ::munmap(base_, size_);
        base_ = nullptr;
        size_ = 0;
        text_ = nullptr;
    }

private:
    static std::size_t roomFor(std::size_t chars) {
        const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
        return (kTextAt + chars * 2 + page - 1) & ~(page - 1);
    }
    bool map(std::size_t chars) {
        if (fd_ < 0) fd_ = ::memfd_create("quillmark-sheets", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        const std::size_t want = roomFor(chars);
        if (fd_ < 0 || ::ftruncate(fd_, off_t(want)) != 0) return false;
        void* m = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (m == MAP_FAILED) return false;
        base_ = m;
        size_ = want;
        text_ = reinterpret_cast<char16_t*>(static_cast<char*>(m) + kTextAt);
        return true;
    }
    int fd_ = -1;
    void* base_ = nullptr;
    std::size_t size_ = 0;
    std::atomic<char16_t*> text_{nullptr};
    std::atomic<bool> taken_{false};
    bool answering_ = false;
};

AnswerStore* answerStore = nullptr;

}  // namespace

void buildAnswerInPlace() {
    static AnswerStore store;
    answerStore = &store;
    SheetRows::setTextStore(&store);
}

bool writeSheets(const TransferSink& sink, QList<ExcelSheetInfo> sheets) {
    const char16_t* built = answerStore ? answerStore->text() : nullptr;
    Plan plan(sheets, built);
    const bool inPlace = plan.textFirst(built);
    Fd file{inPlace ? answerStore->answer() : newAnswerFile()};
    FileWindow window(file.fd, layoutSize(plan.blockList, plan.stringList, sheets));
    const auto put = [&](const void* p, std::size_t n) { return window.put(p, n); };
    // The text built in the file is there already, right where the answer holds it.
    const InPlace passOver = [&](const void* p, std::size_t n) {
        if (!inPlace || p != built || window.size() != AnswerStore::kTextAt) return false;
        window.skip(n);
        return true;
    };
    const bool laidOut = layOut(put, std::move(sheets), std::move(plan), passOver);
    if (!laidOut || !window.close())
        throw handOverFailed(window.failedCall(), window.failedErrno());
    if (inPlace) answerStore->unmap();
    if (::fcntl(file.fd, F_ADD_SEALS, kSeals) != 0) throw handOverFailed("seal");
    return sendHead(sink, TransferStatus::sheets, window.size(), file.fd);
}

bool writeFailure(const TransferSink& sink, std::exception_ptr error) {
    QByteArray body;
    const LayoutSink append = [&](const void* p, std::size_t n) {
        body.append(static_cast<const char*>(p), qsizetype(n));
        return true;
    };
    Out out(append);
    TransferStatus status = TransferStatus::failed;
    const auto text = [&](const QString& s) {
        // Cut to what the program takes: a message is never worth more.
        out.text(s.left(qsizetype(kMaxFailureBytes / 8)));
    };
    try {
        std::rethrow_exception(error);
    } catch (const ExcelParseException& e) {
        status = TransferStatus::parseFailed;
        text(e.message());
        out.value(std::uint64_t(e.reason()));
        out.signedValue(e.limit());
        text(e.sheet());
    } catch (const SourceReadError& e) {
        status = TransferStatus::sourceFailed;
        text(e.path());
        out.value(std::uint64_t(e.kind()));
    } catch (const std::exception& e) {
        text(QString::fromUtf8(e.what()));
    } catch (...) {
        text(QStringLiteral("unknown error"));
    }
    out.flush();
    return sendHead(sink, status, std::uint64_t(body.size()), -1) &&
           sink(body.constData(), std::size_t(body.size()), -1);
}

QList<ExcelSheetInfo> decodeSheets(const char* bytes, std::size_t size,
                                   std::shared_ptr<const void> held, const TransferLimits& limits) {
    checkAnswerSize(size, limits);
    // The shared bytes are part of what the reader's answer takes.
    Budget budget(limits.maxBytes - std::int64_t(size));
    In in(bytes, size, budget, limits.check);
    SharedHead head;
    std::memcpy(&head, bytes, sizeof head);
    for (std::size_t i = 0; i < sizeof head / 8; ++i) in.value();
    checkSharedHead(head, size);
    budget.charge(head.strings * sizeof(QString));
    std::vector<QString> strings;
    strings.reserve(std::size_t(head.strings));
    for (std::uint64_t i = 0; i < head.strings; ++i) {
        if (i % 4096 == 4095) in.look();
        strings.push_back(in.textInPlace());
    }
    budget.charge(head.blocks * sizeof(std::shared_ptr<SheetRowsCodec::Data>));
    std::vector<std::shared_ptr<SheetRowsCodec::Data>> blocks;
    blocks.reserve(std::size_t(head.blocks));
    for (std::uint64_t i = 0; i < head.blocks; ++i) {
        in.look();
        blocks.push_back(readBlock(in, strings, held));
    }
    budget.charge(head.sheets * sizeof(ExcelSheetInfo));
    QList<ExcelSheetInfo> sheets;
    sheets.reserve(qsizetype(head.sheets));
    for (std::uint64_t i = 0; i < head.sheets; ++i) {
        if (i % 4096 == 4095) in.look();
        ExcelSheetInfo s;
        s.name = in.ownText();
        const std::size_t headers = in.count(8);
        budget.charge(std::uint64_t(headers) * sizeof(QString));
        s.headers.reserve(qsizetype(headers));
        for (std::size_t h = 0; h < headers; ++h) {
            if (h % 4096 == 4095) in.look();
            s.headers << in.ownText();
        }
        s.rowCount = in.signedValue();
        const std::uint64_t hasColumns = in.value();
        const std::int64_t columns = in.signedValue();
        if (hasColumns) s.columnCount = columns;
        s.cellsLeftOut = in.signedValue();
        const std::int64_t block = in.signedValue();
        const std::int64_t minCells = in.signedValue();
        if (block >= std::int64_t(blocks.size()) || block < -1)
            throw TransferDamaged("a sheet beyond the blocks");
        if (s.rowCount < 0 || columns < 0 || hasColumns > 1 || s.cellsLeftOut < 0)
            throw TransferDamaged("a sheet's counts out of range");
        // What a sheet can hold, and at least the rows and cells its block holds.
        if (s.rowCount > kSheetMaxRows || columns > kSheetMaxColumns)
            throw TransferDamaged("a sheet larger than a sheet can be");
        if (block >= 0) {
            const auto& v = blocks[size_t(block)]->view;
            if (std::int64_t(v.rowStarts) - 1 > s.rowCount)
                throw TransferDamaged("a row count below the rows held");
            if (hasColumns && widestRow(v, in) > std::uint64_t(columns))
                throw TransferDamaged("a column count below the cells held");
        }
        // Short rows read as blank cells up to the headers, never further.
        if (minCells < 0 || minCells > std::int64_t(headers))
            throw TransferDamaged("rows longer than the headers");
        if (block >= 0) s.rows = SheetRowsCodec::of(blocks[size_t(block)], qsizetype(minCells));
        sheets << std::move(s);
    }
    if (!in.atEnd()) throw TransferDamaged("bytes past the answer");
    return sheets;
}

QList<ExcelSheetInfo> readSheets(const TransferSource& source, const TransferLimits& limits) {
    Head head;
    Fd passed;
    source(&head, sizeof head, &passed.fd);
    if (head.magic != kMagic) throw TransferDamaged("not an answer");
    if (head.status != TransferStatus::sheets) {
        if (passed.fd >= 0) throw TransferDamaged("a file beside a failure");
        if (head.size > kMaxFailureBytes || head.size % 8 != 0)
            throw TransferDamaged("a failure larger than allowed");
        // Read as it arrives: a reader that stops is met by the deadline, not waited for.
        std::vector<char> body;
        body.reserve(std::size_t(head.size));
        char piece[4096];
        while (body.size() < head.size) {
            const std::size_t n = std::min<std::size_t>(sizeof piece, head.size - body.size());
            source(piece, n, nullptr);
            body.insert(body.end(), piece, piece + n);
        }
        throwFailure(head.status, body.data(), body.size());
    }
    if (passed.fd < 0) throw TransferDamaged("the sheets came without their file");
    // Sealed, so that what is checked here cannot change, grow or shrink under the program.
    const int seals = ::fcntl(passed.fd, F_GET_SEALS);
    if (seals < 0 || (std::uint32_t(seals) & kSeals) != kSeals)
        throw TransferDamaged("the sheets' file is not sealed");
    struct stat st {};
    if (::fstat(passed.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        std::uint64_t(st.st_size) != head.size)
        throw TransferDamaged("the sheets' file is not of its size");
    checkAnswerSize(head.size, limits);
    // Every page written: a hole would cost the program memory for bytes the reader never
    // made, and be read as zeros. The seals keep it so.
    const off_t hole = ::lseek(passed.fd, 0, SEEK_HOLE);
    if (std::uint64_t(st.st_blocks) * 512 < head.size ||
        (hole >= 0 && std::uint64_t(hole) < head.size))
        throw TransferDamaged("the sheets' file has holes");
    SharedHead shared;
    if (::pread(passed.fd, &shared, sizeof shared, 0) != ssize_t(sizeof shared))
        throw TransferDamaged("the answer ends early");
    checkSharedHead(shared, head.size);
    auto mapping = std::make_shared<Mapping>();
    mapping->size = std::size_t(head.size);
    // Its pages are the reader's already: mapping them costs no copy. They are taken as the
    // sheets read them, not all at once.
    mapping->at = ::mmap(nullptr, mapping->size, PROT_READ, MAP_SHARED, passed.fd, 0);
    if (mapping->at == MAP_FAILED) throw TransferDamaged("the sheets' file cannot be mapped");
    mapping->fd = std::exchange(passed.fd, -1);
    const char* bytes = static_cast<const char*>(mapping->at);
    const std::size_t size = mapping->size;
    return decodeSheets(bytes, size, std::move(mapping), limits);
}

}  // namespace qm::sheets
