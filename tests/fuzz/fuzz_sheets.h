#pragma once
// What the spreadsheet fuzz targets share: a small memory cap, so a hostile input stops at a
// note long before the fuzzer's memory limit, and zip archives made in memory, so the targets
// that read archive entries get the fuzzer's bytes as the entries themselves.

#include <zip.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/readers/parse_budget.h"

namespace qm::fuzz {

inline void capSheetParses() {
    static const bool done = [] {
        sheets::ParseBudget::setDefaultCap(std::int64_t(64) << 20);
        return true;
    }();
    (void)done;
}

// Stored (not deflated) entries, as a zip archive's bytes.
inline QByteArray zipInMemory(const std::vector<std::pair<std::string, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    QByteArray out;
    if (z) {
        for (const auto& [name, data] : entries) {
            zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
            const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
            if (i < 0) {
                zip_source_free(s);
                continue;
            }
            zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
        }
        if (zip_close(z) == 0 && zip_source_open(src) == 0) {
            zip_source_seek(src, 0, SEEK_END);
            const zip_int64_t size = zip_source_tell(src);
            zip_source_seek(src, 0, SEEK_SET);
            out.resize(qsizetype(size));
            out.resize(qsizetype(std::max<zip_int64_t>(zip_source_read(src, out.data(), size), 0)));
            zip_source_close(src);
        } else if (z) {
            zip_discard(z);
        }
    }
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

// The input cut at each pair of zero bytes into at most n parts.
inline std::vector<QByteArray> partsOf(const QByteArray& bytes, std::size_t n) {
    std::vector<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() + 1 < n) {
        const qsizetype at = bytes.indexOf(QByteArrayView("\0\0", 2), from);
        if (at < 0) break;
        parts.push_back(bytes.mid(from, at - from));
        from = at + 2;
    }
    parts.push_back(bytes.mid(from));
    parts.resize(n);
    return parts;
}

}  // namespace qm::fuzz
