// SVG pictures: parsing, then drawing at the intrinsic size within the picture limits.
#include "element_model/pictures/svg_picture.h"
#include "fuzz/fuzz_support.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensureApplication();
    try {
        const model::SvgPictureInfo info =
            model::SvgUint8ListToImage::toPictureInfo(fuzz::bytesOf(data, size));
        (void)model::PictureInfoExt::pictureInfoToImage(info);
    } catch (const std::exception&) {
    }
    return 0;
}
