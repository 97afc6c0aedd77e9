#pragma once
// Whether a picture's bytes hold all of its data: one whose data ends early (a file cut short)
// is refused in the same words whatever its kind, never decoded with its missing part filled in.
// BMP, PNG, GIF and WebP are told by their structure here; JPEG while its scans are decoded
// (JpegPixels), where libjpeg meets the end of the data.

#include <QByteArray>
#include <string>

namespace rj::dithers::PictureData {

// PictureDecodeError "the <KIND> picture's data ends early: …" when the bytes of a picture of
// `format` ("bmp", "png", "gif", "webp"; any other is not looked at) end before its data does:
// a BMP before the pixels its header declares, a PNG inside a chunk or before its end chunk, a
// GIF before its first image is whole, a WebP before the size its header declares. Damage of
// another sort is left to the decoder.
void checkWhole(const QByteArray& format, const QByteArray& bytes);

// The words of every such refusal, for a picture of `kind` ("JPEG", "PNG" …) and the reason.
[[noreturn]] void endsEarly(const char* kind, const std::string& why);

}  // namespace rj::dithers::PictureData
