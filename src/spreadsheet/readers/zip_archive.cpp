#include "spreadsheet/readers/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm::sheets {

struct ZipArchive::Handle {
    zip_t* zip = nullptr;
    ~Handle() {
        if (zip) zip_discard(zip);
    }
};

namespace {

// Little-endian fields of the bytes, read only within them.
struct Bytes {
    const char* d;
    std::uint64_t n;
    bool has(std::uint64_t at, std::uint64_t len) const { return at <= n && len <= n - at; }
    std::uint32_t u16(std::uint64_t at) const {
        return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8;
    }
    std::uint32_t u32(std::uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::uint64_t u64(std::uint64_t at) const {
        return std::uint64_t(u32(at)) | std::uint64_t(u32(at + 4)) << 32;
    }
};

constexpr std::uint32_t kNone32 = 0xFFFFFFFF;

// What the central directory says of one entry, and where its stored bytes lie.
struct Central {
    QByteArray name;
    std::uint32_t method = 0, flags = 0, crc = 0;
    std::uint64_t size = 0, compSize = 0, offset = 0;
    std::uint64_t dataBegin = 0, dataEnd = 0;  // from its local header
    QByteArray localName;
};

// The Zip64 extra field's values in `extra`, in their order, each where its 32-bit field
// was full.
bool zipArchiveZip64(const Bytes& b, std::uint64_t at, std::uint64_t len, bool wantSize,
                     bool wantComp, bool wantOffset, Central& e) {
    for (std::uint64_t p = at; p + 4 <= at + len;) {
        const std::uint32_t id = b.u16(p), n = b.u16(p + 2);
        if (p + 4 + n > at + len) return false;
        if (id == 1) {
            std::uint64_t q = p + 4;
            const auto take = [&](bool want, std::uint64_t& v) {
                if (!want) return true;
                if (q + 8 > p + 4 + n) return false;
                v = b.u64(q);
                q += 8;
                return true;
            };
            return take(wantSize, e.size) && take(wantComp, e.compSize) &&
                   take(wantOffset, e.offset);
        }
        p += 4 + n;
    }
    return !wantSize && !wantComp && !wantOffset;
}

// The central directory read by hand, each local header checked against its entry: libzip
// does not say where an entry's bytes lie. Empty with `why` set when the archive is damaged.
std::vector<Central> zipArchiveCentral(const QByteArray& bytes, QString& why) {
    const Bytes b{bytes.constData(), std::uint64_t(bytes.size())};
    const auto damaged = [&](const QString& what) {
        why = QStringLiteral("a damaged archive: %1").arg(what);
        return std::vector<Central>();
    };
    // The last end record whose comment ends within the file.
    std::int64_t eocd = -1;
    for (std::int64_t at = std::int64_t(b.n) - 22; at >= 0 && at >= std::int64_t(b.n) - 22 - 0xFFFF;
         --at) {
        if (b.u32(std::uint64_t(at)) == 0x06054b50 &&
            std::uint64_t(at) + 22 + b.u16(std::uint64_t(at) + 20) <= b.n) {
            eocd = at;
            break;
        }
    }
    if (eocd < 0) return damaged(QStringLiteral("no central directory"));
    std::uint64_t count = b.u16(std::uint64_t(eocd) + 10);
    std::uint64_t cdSize = b.u32(std::uint64_t(eocd) + 12);
    std::uint64_t cdOffset = b.u32(std::uint64_t(eocd) + 16);
    if (eocd >= 20 && b.u32(std::uint64_t(eocd) - 20) == 0x07064b50) {
        const std::uint64_t z = b.u64(std::uint64_t(eocd) - 12);
        if (!b.has(z, 56) || b.u32(z) != 0x06064b50)
            return damaged(QStringLiteral("its Zip64 end record is missing"));
        count = b.u64(z + 32);
        cdSize = b.u64(z + 40);
        cdOffset = b.u64(z + 48);
    }
    if (!b.has(cdOffset, cdSize))
        return damaged(QStringLiteral("its central directory lies outside the file"));
    // Each entry takes 46 bytes of the directory at least.
    if (count > cdSize / 46) return damaged(QStringLiteral("more entries than its directory"));
    std::vector<Central> out;
    out.reserve(size_t(count));
    std::uint64_t at = cdOffset;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!b.has(at, 46) || b.u32(at) != 0x02014b50)
            return damaged(QStringLiteral("its central directory ends early"));
        Central e;
        e.flags = b.u16(at + 8);
        e.method = b.u16(at + 10);
        e.crc = b.u32(at + 16);
        e.compSize = b.u32(at + 20);
        e.size = b.u32(at + 24);
        const std::uint32_t n = b.u16(at + 28), m = b.u16(at + 30), k = b.u16(at + 32);
        e.offset = b.u32(at + 42);
        if (!b.has(at + 46, std::uint64_t(n) + m + k))
            return damaged(QStringLiteral("its central directory ends early"));
        e.name = QByteArray(b.d + at + 46, qsizetype(n));
        if (!zipArchiveZip64(b, at + 46 + n, m, e.size == kNone32, e.compSize == kNone32,
                             e.offset == kNone32, e))
            return damaged(
                QStringLiteral("a Zip64 field of %1 is missing").arg(QString::fromUtf8(e.name)));
        at += 46 + std::uint64_t(n) + m + k;
        out.push_back(std::move(e));
    }
    // Each local header: where the stored bytes begin. What it says of them (checksum, sizes,
    // compression) is read from the central entry, as other readers do; only its name must
    // agree.
    for (Central& e : out) {
        const QString name = QString::fromUtf8(e.name);
        if (!b.has(e.offset, 30) || b.u32(e.offset) != 0x04034b50)
            return damaged(QStringLiteral("the entry %1 has no local header").arg(name));
        const std::uint32_t n = b.u16(e.offset + 26), m = b.u16(e.offset + 28);
        e.dataBegin = e.offset + 30 + n + m;
        if (e.dataBegin <= b.n) e.localName = QByteArray(b.d + e.offset + 30, qsizetype(n));
        // Stored bytes lie before the central directory, whatever the sizes say.
        if (e.dataBegin > cdOffset || e.compSize > cdOffset - e.dataBegin)
            return damaged(QStringLiteral("the entry %1 runs past its data").arg(name));
        e.dataEnd = e.dataBegin + e.compSize;
    }
    return out;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::open(const QByteArray& bytes, QString* why) {
    if (why) why->clear();
    std::unique_ptr<ZipArchive> a(new ZipArchive);
    a->bytes_ = bytes;  // shared, and kept alive as long as libzip reads from it
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src =
        zip_source_buffer_create(a->bytes_.constData(), zip_uint64_t(a->bytes_.size()), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(src);
        return nullptr;
    }
    a->handle_ = std::make_unique<Handle>();
    a->handle_->zip = zip;
    QString damage;
    const std::vector<Central> central = zipArchiveCentral(a->bytes_, damage);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (damage.isEmpty() && std::uint64_t(count) != central.size())
        damage = QStringLiteral("a damaged archive: its directory counts %1 entries, not %2")
                     .arg(count)
                     .arg(central.size());
    if (!damage.isEmpty()) {
        if (why) *why = damage;
        return nullptr;
    }
    // Entries by where their stored bytes lie: names of one local header are one part; any
    // other two whose bytes overlap would inflate the same stream twice.
    std::vector<size_t> order(central.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return central[x].offset < central[y].offset; });
    std::vector<size_t> firstAt(central.size());
    for (size_t k = 0, prev = SIZE_MAX; k < order.size(); ++k) {
        const Central& e = central[order[k]];
        if (prev != SIZE_MAX && central[prev].offset == e.offset) {
            firstAt[order[k]] = firstAt[prev];
            continue;
        }
        if (prev != SIZE_MAX && central[prev].dataEnd > e.offset) {
            if (why)
                *why = QStringLiteral("a damaged archive: the entries %1 and %2 overlap")
                           .arg(QString::fromUtf8(central[prev].name), QString::fromUtf8(e.name));
            return nullptr;
        }
        firstAt[order[k]] = order[k];
        prev = order[k];
    }
    // Names that share a header share its sizes, checksum and compression, and the header
    // names one of them: one stream, read one way.
    QHash<size_t, bool> named;
    for (size_t i = 0; i < central.size(); ++i)
        named[firstAt[i]] |= central[i].name == central[firstAt[i]].localName;
    for (size_t i = 0; i < central.size(); ++i) {
        const Central& first = central[firstAt[i]];
        if (!named.value(firstAt[i])) {
            if (why)
                *why = QStringLiteral("a damaged archive: the local header of %1 names another")
                           .arg(QString::fromUtf8(first.name));
            return nullptr;
        }
        if (first.dataEnd != central[i].dataEnd || first.method != central[i].method ||
            first.crc != central[i].crc || first.size != central[i].size) {
            if (why)
                *why = QStringLiteral("a damaged archive: the entries %1 and %2 overlap")
                           .arg(QString::fromUtf8(first.name), QString::fromUtf8(central[i].name));
            return nullptr;
        }
    }
    QHash<size_t, QString> partName;  // first entry of a local header → its first file name
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name) continue;
        const QString n = QString::fromUtf8(name);
        if (n.isEmpty() || n.endsWith(u'/') || a->index_.contains(n)) continue;
        a->names_ << n;
        a->index_.insert(n, i);
        const size_t first = firstAt[size_t(i)];
        const auto seen = partName.constFind(first);
        if (seen != partName.constEnd())
            a->firstSame_.insert(n, *seen);
        else
            partName.insert(first, n);
    }
    return a;
}

ZipArchive::~ZipArchive() = default;

QString ZipArchive::firstWithSameData(const QString& name) const {
    return firstSame_.value(name, name);
}

std::optional<QByteArray> ZipArchive::read(const QString& name, ParseBudget& budget) const {
    return read(name, budget, {});
}

std::optional<QByteArray> ZipArchive::read(const QString& name, ParseBudget& budget,
                                           const Watch& watch) const {
    const auto it = index_.constFind(name);
    if (it == index_.constEnd()) return std::nullopt;
    zip_file_t* f = zip_fopen_index(handle_->zip, zip_uint64_t(*it), 0);
    if (!f) return std::nullopt;
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{f};
    QByteArray out;
    constexpr qsizetype kChunk = 1 << 16;
    // The declared size, where deflate could produce it from the stored bytes, sizes the
    // buffer once: a large part read in doubling steps is copied again at every step.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle_->zip, zip_uint64_t(*it), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE)) {
        constexpr zip_uint64_t kMaxRatio = 1032;  // deflate's best
        const zip_uint64_t likely =
            std::min({st.size, st.comp_size * kMaxRatio, zip_uint64_t(kMaxEntryBytes)});
        const qsizetype want = qsizetype(likely) + kChunk;
        budget.chargeAhead(want);
        out.reserve(want);
    }
    for (;;) {
        if (out.size() > kMaxEntryBytes - kChunk)
            throw ParseLimitError("archive entry too large", kMaxEntryBytes);
        const qsizetype at = out.size();
        if (out.capacity() < at + kChunk) {
            // Charged as allocated: a doubled buffer holds up to twice the bytes read.
            const qsizetype grown = std::max(2 * out.capacity(), at + kChunk);
            budget.chargeAhead(grown - out.capacity());
            out.reserve(grown);
        }
        out.resize(at + kChunk);
        const zip_int64_t n = zip_fread(f, out.data() + at, kChunk);
        if (n < 0) return std::nullopt;
        budget.chargeInflated(n);
        out.resize(at + qsizetype(n));
        if (watch) watch(out, n == 0);
        if (n == 0) break;
    }
    return out;
}

}  // namespace qm::sheets
