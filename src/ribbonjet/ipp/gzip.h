#pragma once

#include <QByteArray>

namespace rj::ipp {

// The bytes in zlib's gzip format with its default settings (Print-Job documents).
QByteArray gzipCompress(const QByteArray& bytes);

}  // namespace rj::ipp
