#pragma once
// A picture or PDF page of the print workbench as a print page: the imported image, the
// algorithm chosen on the workbench, and its size and place on the label.

#include "foundation/image_box_fit.h"
#include "print_job/ip_base_item.h"
#include "ribbonjet/models/rj_file_image.h"

namespace qm::print {

class IpImageItem : public IpBaseItem {
public:
    IpImageItem(rj::models::RjFileImage image, model::CanvasGeometry geometry,
                std::shared_ptr<rj::dithers::DitherAlg> alg, ImageBoxFit fit, int dotsPerMM);

    // Where an image of this pixel size lands on the label: the fitted size, and the offset
    // of its top left corner (centred only for containCenter).
    static model::ImagePrintItemParams placement(QSizeF imagePixels, QSizeF paperMm,
                                                 ImageBoxFit fit);

    const rj::models::RjFileImage& image() const { return image_; }
    ImageBoxFit fit() const { return fit_; }
    QCoro::Task<QByteArray> oriImageBeforeDitherAsync(int page) override;

private:
    rj::models::RjFileImage image_;
    ImageBoxFit fit_;
};

}  // namespace qm::print
