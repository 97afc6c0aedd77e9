/*
 * Turns SVG bytes into a raster image in two steps, measuring the drawing and then rendering it at
 * that size. Both steps rethrow the codec's decode error as SvgPictureError.
 */
#include "element_model/pictures/svg_picture.h"

#include "ribbonjet/dithers/codec/picture_codec.h"

namespace qm::model {

using rj::dithers::PictureDecodeError;
namespace PictureCodec = rj::dithers::PictureCodec;

SvgPictureInfo SvgUint8ListToImage::toPictureInfo(const QByteArray& svg) {
    try {
        return {svg, PictureCodec::svgIntrinsicSize(svg)};
    } catch (const PictureDecodeError& e) {
        throw SvgPictureError(e.what());
    }
}

QImage SvgUint8ListToImage::pictureInfoToImage(const QByteArray& svg) {
    return PictureInfoExt::pictureInfoToImage(toPictureInfo(svg));
}

// Renders at info.size as given and does not measure the drawing again.
QImage PictureInfoExt::pictureInfoToImage(const SvgPictureInfo& info) {
    try {
        return PictureCodec::renderSvg(info.svg, info.size);
    } catch (const PictureDecodeError& e) {
        throw SvgPictureError(e.what());
    }
}

}  // namespace qm::model
