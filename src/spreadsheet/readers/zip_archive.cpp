#include "spreadsheet/readers/zip_archive.h"

#include <zip.h>

#include <algorithm>

namespace qm::sheets {

struct ZipArchive::Handle {
    zip_t* zip = nullptr;
    ~Handle() {
        if (zip) zip_discard(zip);
    }
};

std::unique_ptr<ZipArchive> ZipArchive::open(const QByteArray& bytes) {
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
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    QHash<QByteArray, QString> byData;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name) continue;
        const QString n = QString::fromUtf8(name);
        if (n.isEmpty() || n.endsWith(u'/') || a->index_.contains(n)) continue;
        a->names_ << n;
        a->index_.insert(n, i);
        zip_stat_t st;
        zip_stat_init(&st);
        const zip_uint64_t wanted = ZIP_STAT_CRC | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) == 0 && (st.valid & wanted) == wanted &&
            st.size > 0) {
            QByteArray key;
            key.append(reinterpret_cast<const char*>(&st.crc), sizeof st.crc);
            key.append(reinterpret_cast<const char*>(&st.size), sizeof st.size);
            key.append(reinterpret_cast<const char*>(&st.comp_size), sizeof st.comp_size);
            const auto first = byData.constFind(key);
            if (first != byData.constEnd())
                a->firstSame_.insert(n, *first);
            else
                byData.insert(key, n);
        }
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
