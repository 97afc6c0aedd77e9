#pragma once
// The most memory one decoded picture may take, so that a hostile picture cannot exhaust it.
// The print path's picture codec holds the limit; this is the model's view of it.

#include <QByteArray>
#include <QSize>

#include "ribbonjet/dithers/codec/picture_codec.h"

namespace qm::model::PictureLimits {

inline constexpr int kAllocationLimitMb = rj::dithers::PictureCodec::kAllocationLimitMb;

// Sets the limit on Qt's image readers (process-wide; repeating it is harmless).
void install();
// True when an image of that size, 4 bytes a pixel, stays within the limit.
bool fitsAllocationLimit(QSize size);
// Reads only the header of the encoded picture: false when it is not in an accepted format,
// does not decode or is too big.
bool isDecodable(const QByteArray& bytes);

}  // namespace qm::model::PictureLimits
