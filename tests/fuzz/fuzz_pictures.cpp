// Raster pictures from templates, files and the network, through the picture codec as the
// program decodes them: to be shown, as stored and for print, each within the picture limits.
#include "fuzz/fuzz_support.h"
#include "ribbonjet/dithers/codec/picture_codec.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensureApplication();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    namespace PictureCodec = rj::dithers::PictureCodec;
    try {
        (void)PictureCodec::decodeImage(bytes);
    } catch (const rj::dithers::DitherError&) {
    }
    try {
        (void)PictureCodec::decode(bytes);
    } catch (const rj::dithers::DitherError&) {
    }
    try {
        (void)PictureCodec::decode(bytes, PictureCodec::DecodeFor::print);
    } catch (const rj::dithers::DitherError&) {
    }
    return 0;
}
