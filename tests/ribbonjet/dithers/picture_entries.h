/*
 * Gives tests one table of labelled callables with a common signature, so a loop can feed the same
 * bytes to each and name the one that misbehaved. Results are dropped, which leaves a thrown
 * exception as the only outcome a caller sees.
 */
#pragma once
// Every entry that decodes a picture's bytes: a refusal must come from each alike.

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <utility>
#include <vector>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"

namespace rj::dithers::test {

inline const std::vector<std::pair<const char*, void (*)(const QByteArray&)>>& pictureEntries() {
    // Built on the first call and kept until exit, so the returned reference stays valid. Unary
    // plus turns each captureless lambda into a plain function pointer.
    static const std::vector<std::pair<const char*, void (*)(const QByteArray&)>> all = {
        {"decode", +[](const QByteArray& b) { PictureCodec::decode(b); }},
        {"decode for print",
         +[](const QByteArray& b) { PictureCodec::decode(b, PictureCodec::DecodeFor::print); }},
        {"decode for showing", +[](const QByteArray& b) { PictureCodec::decodeImage(b); }},
        {"decode into a box",
         +[](const QByteArray& b) { PictureCodec::decodeImageWithin(b, QSize(8, 8)); }},
        {"dither",
         +[](const QByteArray& b) { StandardDither(128).ditherImageBytes(b, QSizeF(10, 10), 8); }}};
    return all;
}

}  // namespace rj::dithers::test
