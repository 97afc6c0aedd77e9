#pragma once
// JPEG without chroma subsampling. Qt's JPEG writer always halves the colour resolution
// (4:2:0), which blurs the thin coloured lines of labels; libjpeg writes every component at
// full resolution (1x1 sampling).

#include <QByteArray>
#include <QImage>

namespace qm::pages {

// Empty on failure. Transparent pixels are laid on white.
QByteArray encodeJpeg444(const QImage& image, int quality = 100);

}  // namespace qm::pages
