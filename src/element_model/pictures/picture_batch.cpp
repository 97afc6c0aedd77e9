/*
 * Dithers pictures to previews, singly or for a whole list. Every preview goes through
 * ditherToRjFileImage, which takes the edited bytes and a size in millimetres; the model functions
 * put its result into a model. The batch collects elements that lack a preview, starts one task
 * for each and writes the results back into the caller's list, which the tasks share by reference.
 */
#include "element_model/pictures/picture_batch.h"

#include <exception>

#include "element_model/canvas/element_geometry.h"
#include "foundation/app_logger.h"
#include "foundation/async/measure_time.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/image_after_dither.h"

namespace qm::model {

namespace {

QCoro::Task<bool> refilterOne(std::vector<DrawAttributeItem>& list, DrawAttributeItem candidate) {
    // A failure is logged and becomes false here, so one bad picture does not stop the others.
    try {
        const EditAndFilterModel rebuilt = co_await PictureDither::copyWithToResetDither(
            candidate.pictureItem->imageModel, candidate.size);
        const auto payload = candidate.pictureItem->copyWith({.imageModel = rebuilt});
        const DrawAttributeItem updated = candidate.copyWith({.pictureItem = payload});
        // The element is looked up by id after the await, because a position or reference taken
        // earlier could be stale by then. If the id is gone, nothing is replaced and the result is
        // still true.
        for (auto& e : list) {
            if (e.id == candidate.id) {
                e = updated;
                break;
            }
        }
        co_return true;
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("picture filter failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

// Every task starts before any is awaited, so the pictures are dithered side by side.
QCoro::Task<bool> refilterAll(std::vector<DrawAttributeItem>& list,
                              std::vector<DrawAttributeItem> candidates) {
    std::vector<QCoro::Task<bool>> tasks;
    tasks.reserve(candidates.size());
    for (const auto& c : candidates) tasks.push_back(refilterOne(list, c));
    bool all = true;
    // The await stands left of && so that it runs even after a failure. The other way round, the
    // first false would skip the remaining awaits, and this coroutine could finish while tasks
    // still use the list.
    for (auto& t : tasks) all = (co_await std::move(t)) && all;
    co_return all;
}

}  // namespace

QCoro::Task<rj::models::RjFileImage> PictureDither::ditherToRjFileImage(
    std::shared_ptr<const rj::dithers::DitherAlg> alg, QByteArray bytes, QSizeF sizeMm) {
    if (!alg) throw rj::dithers::DitherError("no dither algorithm");
    rj::dithers::PictureCodec::probe(bytes);  // refuses a bad header before any work
    // At 12 dots a millimetre, a 50 mm side comes to 600 dots.
    const rj::dithers::ImageAfterDither result = co_await znMeasureTime(
        alg->getImageDitherResult(bytes, sizeMm, 12), QStringLiteral("滤镜时间"));
    co_return co_await znMeasureTime(result.previewImage(), QStringLiteral("生成previewImage"));
}

QCoro::Task<EditAndFilterModel> PictureDither::fastModel(
    rj::models::RjFileImage edited, std::shared_ptr<const rj::dithers::DitherAlg> alg,
    rj::models::RjFileImage picked, QSizeF sizeMm) {
    EditAndFilterModel m;
    // The preview is made first because it reads edited and alg, which are moved into the model
    // below.
    m.afterDitherImageModel = co_await ditherToRjFileImage(alg, edited.fileBytes, sizeMm);
    m.originImageModel = std::move(picked);
    m.editImageModel = std::move(edited);
    m.ditherAlg = std::move(alg);
    co_return m;
}

QCoro::Task<EditAndFilterModel> PictureDither::copyWithToResetDither(EditAndFilterModel model,
                                                                     QSizeF sizeMm) {
    // Without an algorithm there is nothing to dither with, so the model comes back with the
    // preview it had.
    if (!model.ditherAlg) co_return model.copyWith({});
    const auto preview =
        co_await ditherToRjFileImage(model.ditherAlg, model.editImageModel.fileBytes, sizeMm);
    co_return model.copyWith({.afterDitherImageModel = preview});
}

QCoro::Task<EditAndFilterModel> PictureDither::resetDitherArgToModel(
    EditAndFilterModel model, QSizeF sizeMm,
    std::shared_ptr<const rj::dithers::DitherAlg> ditherAlg) {
    const EditAndFilterModel changed = model.copyWith({.ditherAlg = ditherAlg});
    // The test is on the changed model, not on the argument; with no algorithm there, the model is
    // returned as it came.
    if (!changed.ditherAlg) co_return model;
    const auto preview =
        co_await ditherToRjFileImage(changed.ditherAlg, model.editImageModel.fileBytes, sizeMm);
    co_return changed.copyWith({.afterDitherImageModel = preview});
}

QSizeF PictureDither::dot12ToSizeMm(const rj::models::RjFileImage& picture) {
    // 600 by 300 pixels give 50 by 25 mm. Dividing by 12.0 keeps fractions: 100 pixels are about
    // 8.33 mm.
    return QSizeF(picture.width / 12.0, picture.height / 12.0);
}

QCoro::Task<bool> filterPictureInBatch(std::vector<DrawAttributeItem>& list) {
    std::vector<DrawAttributeItem> candidates;
    for (const auto& e : list) {
        // Elements that already have a preview are skipped, so a second run repeats only those
        // that failed.
        if (isRealPicture(e) && e.pictureItem->imageModel.ditherAlg &&
            !e.pictureItem->imageModel.afterDitherImageModel) {
            candidates.push_back(e);
        }
    }
    if (candidates.empty()) co_return true;
    // The name is built before the call because the list of candidates is moved away in it.
    const QString name = QStringLiteral("图片滤镜批处理:%1").arg(candidates.size());
    co_return co_await znMeasureTime(refilterAll(list, std::move(candidates)), name);
}

}  // namespace qm::model
