/*
 * Keeps the workbench's items and the settings they are dithered with, and dithers them again when
 * either changes. A setter that affects pixels stores its value, emits changed and calls
 * reapplyTask, which clears the current results and starts rebuildAllByOrder from the current
 * index. The work is done in coroutines that may outlive a change of the list or the state itself,
 * so after a wait they check a QPointer, the executor's generation and, where an item is written
 * back, its id. Replacing, cropping, editing and closing begin a new generation, which makes older
 * runs drop their results.
 */
#include "pages/image/image_state.h"

#include <QThread>
#include <algorithm>
#include <cmath>

#include "core/settings/storage_service.h"
#include "element_model/pictures/image_print_render.h"
#include "foundation/app_logger.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/worker.h"

namespace qm::pages {

ImageConfig ImageConfig::picture() {
    return {ImageFromType::picture, 30, pictureDefaultSettings(defaultWorkbenchGeometry())};
}

// The stored options are read when the configuration is made and become its defaults, so
// restoreImageState and close go back to these values, not to what was stored later.
ImageConfig ImageConfig::pdf() {
    DitherSettings s = pdfDefaultSettings(defaultWorkbenchGeometry());
    s.isAi = PdfStorage::aiBorder();
    s.rotateOptions = PdfStorage::rotateOptions();
    return {ImageFromType::pdf, 30, std::move(s)};
}

bool PdfStorage::aiBorder() {
    return core::Storage::getBool(kAiBorder).value_or(true);
}

bool PdfStorage::setAiBorder(bool on) {
    return core::Storage::setBool(kAiBorder, on);
}

std::optional<model::RotateOptions> PdfStorage::rotateOptions() {
    const std::optional<double> stored = core::Storage::getDouble(kRotateOptions);
    // With nothing stored, pages are turned a quarter counter-clockwise; absence does not mean "no
    // turn".
    if (!stored) return model::RotateOptions::counterClockwise90;
    return model::RotateOptionsExt::fromJson(*stored);
}

bool PdfStorage::setRotateOptions(std::optional<model::RotateOptions> option) {
    return core::Storage::setDouble(kRotateOptions, model::RotateOptionsExt::toJson(option));
}

ImageState::Ditherer ImageState::defaultDitherer() {
    // Image and settings are taken by value, so they live in the coroutine's own frame while it
    // waits.
    return [](rj::models::RjFileImage image,
              DitherSettings settings) -> QCoro::Task<ImageDitherResult> {
        model::ImagePrintRequest request;
        request.image = image;
        request.dotsPerMM = settings.dotsPerMM;
        request.fit = settings.imageBoxFit;
        request.paperSizeMm = QSizeF(settings.geometry.width, settings.geometry.height);
        if (settings.isPdf) {
            request.cropBorderOptions = settings.cropBorderOptions();
            request.rotateOptions = settings.rotateOptions;
        }
        // The algorithm is passed by dereferencing the pointer in settings, so settings may be
        // moved into the result only after the rendering has been awaited.
        auto rendering = model::renderImageForPrint(*settings.ditherAlg, std::move(request));
        model::ImageLayoutResult layout = co_await std::move(rendering);
        auto previewing = layout.ditherResult.previewImage();
        rj::models::RjFileImage preview = co_await std::move(previewing);
        co_return ImageDitherResult{std::move(settings), std::move(image),
                                    std::move(layout.ditherResult), std::move(preview)};
    };
}

ImageState::ImageState(ImageConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), ditherer_(defaultDitherer()) {
    const DitherSettings& d = config_.defaultSettings;
    shape_ = d.geometry.shapeType;
    paperSize_ = QSizeF(d.geometry.width, d.geometry.height);
    geometries_ = {d.geometry};
    boxFit_ = d.imageBoxFit;
    // A private copy, because updateDitherParam changes alg_ in place and the configuration's
    // algorithm must keep its default parameters.
    alg_ = model::DitherAlgAlg::copyWith(*d.ditherAlg);
    ditherParamsMap_.insert(alg_->key(), alg_->getAlgParams());
    // Kept as a whole number: the default of 8 stays 8, and 11.8 would become 12.
    dotsPerMM_ = int(std::lround(d.dotsPerMM));
    isAiCrop_ = d.isAi;
    rotateOptions_ = d.rotateOptions;
}

int ImageState::hasCount() const {
    // With a maximum of 30, 28 items leave room for 2; the clamp gives 0 instead of a negative
    // number if the list is ever longer than the maximum.
    return std::clamp(config_.maxCount - int(items_.size()), 0, config_.maxCount);
}

model::CanvasGeometry ImageState::canvasGeometry() const {
    model::CanvasGeometry g = model::CanvasGeometry::rectangle(paperSize_);
    g.shapeType = shape_;
    return g;
}

// A snapshot with its own copy of the algorithm: a later parameter change reaches alg_ but not the
// settings kept in items and results, so needsRebuild can still see the difference.
DitherSettings ImageState::settings() const {
    DitherSettings s;
    s.ditherAlg = model::DitherAlgAlg::copyWith(*alg_);
    s.dotsPerMM = dotsPerMM_;
    s.geometry = canvasGeometry();
    s.imageBoxFit = boxFit_;
    s.isPdf = isPdf();
    // The PDF options are neutral for pictures, whatever the members hold.
    s.isAi = isPdf() && isAiCrop_;
    s.rotateOptions = isPdf() ? rotateOptions_ : std::nullopt;
    return s;
}

void ImageState::setShowScale(double v) {
    showScale_ = std::clamp(v, kMinScale, kMaxScale);
    emit changed();
}

void ImageState::setIsCustom(bool v) {
    isCustom_ = v;
    emit changed();
}

void ImageState::showLoading() {
    // Loading is a flag, not a counter: a single hideLoading ends it however many times
    // showLoading was called, and the signal goes out only on a real change.
    if (loading_) return;
    loading_ = true;
    emit loadingChanged(true);
}

void ImageState::hideLoading() {
    if (!loading_) return;
    loading_ = false;
    emit loadingChanged(false);
}

void ImageState::setCurrentIndex(int i) {
    currentIndex_ = i;
    emit changed();
    // The run starts at the new index, so the image now shown is dithered before the others. A
    // QCoro task starts at once and goes on after its Task object is dropped, so nothing waits for
    // it here.
    auto run = rebuildAllByOrder();
    Q_UNUSED(run);
}

void ImageState::toggleImageSelection(const ImageContentItem& item) {
    // QSet::remove tells whether the id was there: if so, it is now deselected, otherwise it is
    // added.
    if (!selected_.remove(item.id)) selected_.insert(item.id);
    emit changed();
}

void ImageState::toggleSelectAll() {
    if (items_.isEmpty()) return;
    if (isAllSelected()) {
        selected_.clear();
    } else {
        for (const auto& item : items_) selected_.insert(item.id);
    }
    emit changed();
}

void ImageState::removeSelectedItems() {
    items_.removeIf([this](const ImageContentItem& item) { return selected_.contains(item.id); });
    selected_.clear();
    // With 5 items, index 4 and two removed, 4 is past the new size of 3 and the selection goes to
    // 0. An emptied list also ends at 0, where the rebuild returns at once.
    if (currentIndex_ >= items_.size()) {
        setCurrentIndex(0);
    } else {
        emit changed();
    }
}

void ImageState::applyPaperSize(QSizeF size) {
    if (size == paperSize_) return;
    paperSize_ = size;
    emit changed();
    reapplyTask();
}

void ImageState::resizePaper(std::optional<double> width, std::optional<double> height) {
    applyPaperSize(
        QSizeF(width.value_or(paperSize_.width()), height.value_or(paperSize_.height())));
}

void ImageState::applyCanvasGeometry(const model::CanvasGeometry& g) {
    applyPaperSize(QSizeF(g.width, g.height));
    shape_ = g.shapeType;
    emit changed();
}

void ImageState::applyOnlyPaperShaperType(model::CanvasShape shape) {
    if (shape == shape_) return;
    // A circle takes a square of the paper's width: 100 x 150 becomes 100 x 100, and the size
    // noted here is put back when the circle is left.
    if (shape == model::CanvasShape::circle) {
        sizeBeforeCircle_ = paperSize_;
        applyPaperSize(QSizeF(paperSize_.width(), paperSize_.width()));
    } else if (sizeBeforeCircle_) {
        applyPaperSize(*sizeBeforeCircle_);
    }
    shape_ = shape;
    emit changed();
}

void ImageState::upDateCanvasGeometries(QList<model::CanvasGeometry> list) {
    // An empty list falls back to the default geometry, so there is always at least one to choose.
    geometries_ = list.isEmpty() ? QList{config_.defaultSettings.geometry} : std::move(list);
    emit changed();
}

void ImageState::selectDitherAlg(std::unique_ptr<rj::dithers::DitherAlg> alg) {
    if (!alg || alg->key() == alg_->key()) return;
    // Parameters are remembered by algorithm key: the new algorithm gets back those it was last
    // used with, and those of the old one are stored before it is replaced. Switching away and
    // back therefore keeps the user's values.
    alg->setParams(ditherParamsMap_.value(alg->key()));
    ditherParamsMap_.insert(alg_->key(), alg_->getAlgParams());
    alg_ = std::move(alg);
    emit changed();
    reapplyTask();
}

void ImageState::updateDitherParam(const rj::dithers::DitherParams& param) {
    alg_->setParams({param});
    // The whole parameter list is read back from the algorithm, since param is just the one that
    // changed.
    ditherParamsMap_.insert(alg_->key(), alg_->getAlgParams());
    emit changed();
    reapplyTask();
}

void ImageState::setImageBoxFit(ImageBoxFit fit) {
    if (fit == boxFit_) return;
    const ImageBoxFit old = boxFit_;
    boxFit_ = fit;
    const DitherSettings s = settings();
    // The new fit goes into the items even when no dither follows: between two contain kinds the
    // pixels stay the same, so the current results remain valid and just the settings need to keep
    // up.
    for (auto& item : items_) item.settings = s;
    emit changed();
    if (ImageBoxFitExt::isNeedsRebuild(old, fit)) reapplyTask();
}

void ImageState::setDotsPerMM(int dpm) {
    if (dpm == dotsPerMM_ || dpm <= 0) return;
    dotsPerMM_ = dpm;
    emit changed();
    reapplyTask();
}

void ImageState::applyAiCrop(bool on) {
    if (on == isAiCrop_) return;
    isAiCrop_ = on;
    emit changed();
    reapplyTask();
}

void ImageState::applyRotateOptions(std::optional<model::RotateOptions> option) {
    if (option == rotateOptions_) return;
    rotateOptions_ = option;
    emit changed();
    reapplyTask();
}

void ImageState::toggleAiCrop() {
    // With no items the option keeps its value, and that value is what gets stored.
    if (!items_.isEmpty()) applyAiCrop(!isAiCrop_);
    PdfStorage::setAiBorder(isAiCrop_);
}

void ImageState::toggleAiRotateRight() {
    using model::RotateOptions;
    if (!items_.isEmpty()) {
        // One value holds both directions, so they exclude each other: from no turn or
        // counter-clockwise this gives clockwise, and a second call gives no turn.
        applyRotateOptions(rotateOptions_ == RotateOptions::clockwise90
                               ? std::nullopt
                               : std::optional(RotateOptions::clockwise90));
    }
    PdfStorage::setRotateOptions(rotateOptions_);
}

void ImageState::toggleAiRotateLeft() {
    using model::RotateOptions;
    if (!items_.isEmpty()) {
        applyRotateOptions(rotateOptions_ == RotateOptions::counterClockwise90
                               ? std::nullopt
                               : std::optional(RotateOptions::counterClockwise90));
    }
    PdfStorage::setRotateOptions(rotateOptions_);
}

void ImageState::applyStoredPdfOptions() {
    rotateOptions_ = PdfStorage::rotateOptions();
    // The border option changes only if a value is stored, whereas the turn falls back to its
    // default. No dither is started here.
    if (const auto stored = core::Storage::getBool(PdfStorage::kAiBorder)) isAiCrop_ = *stored;
    emit changed();
}

void ImageState::reapplyTask() {
    const DitherSettings s = settings();
    for (auto& item : items_) {
        // Clearing currentResult marks the item as due, because rebuildAllByOrder returns early
        // when all items have one. lastValidResult stays, so the old preview remains visible until
        // the new one is ready.
        item.currentResult.reset();
        // Pictures take the new settings now; PDF items get theirs in rebuildItemAtSafe, together
        // with the matching result.
        if (!isPdf()) item.settings = s;
    }
    emit changed();
    auto run = rebuildAllByOrder();
    Q_UNUSED(run);
}

QCoro::Task<void> ImageState::rebuildAllByOrder() {
    if (items_.isEmpty()) co_return;
    if (std::all_of(items_.begin(), items_.end(),
                    [](const ImageContentItem& i) { return i.currentResult.has_value(); }))
        co_return;
    showLoading();
    QPointer<ImageState> self(this);
    // The callback ignores the item it is handed and works by index, so rebuildItemAtSafe reads
    // the item from items_ as it is at that moment.
    auto running = executor_.runSequentialFromIndex<ImageContentItem>(
        currentIndex_, QStringLiteral("rebuildAllByOrder"), items_,
        [self](const ImageContentItem&, int i, int g) -> QCoro::Task<void> {
            if (!self) co_return;
            if (self->abandoned(i, g)) {
                self->hideLoading();
                co_return;
            }
            auto rebuilding = self->rebuildItemAtSafe(i, g);
            co_await std::move(rebuilding);
            // Loading ends once the image on show is done, while the others go on in the
            // background. currentIndex_ is read after the wait, so a selection changed meanwhile
            // counts.
            if (self && i == self->currentIndex_) self->hideLoading();
        });
    co_await std::move(running);
}

QCoro::Task<void> ImageState::rebuildItemAtSafe(int index, int gen) {
    if (abandoned(index, gen)) co_return;
    // A copy, because items_ may be changed or replaced while the dither is awaited, which would
    // leave a reference dangling.
    const ImageContentItem item = items_.at(index);
    const DitherSettings s = settings();
    if (item.needsRebuild(s)) {
        QPointer<ImageState> self(this);
        try {
            auto dithering = cancellable([&] { return ditherer_(item.workingImage(), s); });
            ImageDitherResult result = co_await std::move(dithering);
            // The order matters: the object must still exist before its members are read, and the
            // run must still hold before the index is used. The id is compared because removing
            // items shifts positions without starting a new generation.
            if (!self || self->abandoned(index, gen) || self->items_.at(index).id != item.id)
                co_return;
            ImageContentItem next = item;
            next.currentResult = result;
            next.lastValidResult = std::move(result);
            next.settings = s;
            items_[index] = std::move(next);
        } catch (const std::exception& e) {
            // One image that cannot be dithered keeps its picture; the run goes on.
            AppLogger::warning(QStringLiteral("workbench dither failed: %1").arg(e.what()));
            // currentResult stays empty, so a later run tries this image again. Nothing of the
            // state is touched here, as it may be gone by now.
            co_return;
        }
    } else {
        // The last valid result already fits, for example when an option was switched and switched
        // back before its dither finished, so it becomes current again without new work.
        ImageContentItem next = item;
        next.settings = s;
        next.currentResult = item.lastValidResult;
        items_[index] = std::move(next);
    }
    emit changed();
}

QCoro::Task<void> ImageState::addImages(std::vector<rj::models::RjFileImage> images,
                                        QString sourceFile, QStringList sourceFiles) {
    if (images.empty()) co_return;
    // Images beyond the free room are dropped from the end: with room for 2, the first 2 of 5 are
    // kept.
    if (int(images.size()) > hasCount()) images.resize(std::size_t(hasCount()));
    const QList<rj::models::RjFileImage> list(images.begin(), images.end());
    showLoading();
    QPointer<ImageState> self(this);
    auto running = executor_.runSequentialFromIndex<rj::models::RjFileImage>(
        0, QStringLiteral("addImages"), list,
        [self, sourceFile, sourceFiles](const rj::models::RjFileImage& image, int i,
                                        int g) -> QCoro::Task<void> {
            if (!self) co_return;
            if (g != self->executor_.gen()) {
                self->hideLoading();
                co_return;
            }
            const DitherSettings s = self->settings();
            // An image takes the file name at its own position in sourceFiles, or the common
            // sourceFile where the list is shorter.
            ImageContentItem item =
                ImageContentItem::make(image, s, sourceFiles.value(i, sourceFile));
            self->adoptPdfOrigin(item);
            // Just the first image is dithered before it is added, so the canvas soon has
            // something finished to show. The others are appended without a result and dithered by
            // the run at the end.
            if (i == 0) {
                try {
                    auto dithering = self->cancellable([&] { return self->ditherer_(image, s); });
                    ImageDitherResult result = co_await std::move(dithering);
                    if (!self) co_return;
                    if (g != self->executor_.gen()) {
                        self->hideLoading();
                        co_return;
                    }
                    item.currentResult = result;
                    item.lastValidResult = std::move(result);
                } catch (const std::exception& e) {
                    AppLogger::warning(QStringLiteral("workbench dither failed: %1").arg(e.what()));
                    if (!self) co_return;
                }
            }
            // Reached also when the first dither failed: the image is then added without a result.
            self->items_.append(std::move(item));
            emit self->changed();
        });
    co_await std::move(running);
    if (!self) co_return;
    hideLoading();
    auto rebuilding = rebuildAllByOrder();
    co_await std::move(rebuilding);
}

void ImageState::appendImages(std::vector<rj::models::RjFileImage> images, QString sourceFile) {
    const DitherSettings s = settings();
    int room = hasCount();
    for (auto& image : images) {
        // The room is counted down before an image is taken: with 2 free places the third image
        // ends the loop.
        if (room-- <= 0) break;
        ImageContentItem item = ImageContentItem::make(std::move(image), s, sourceFile);
        adoptPdfOrigin(item);
        items_.append(std::move(item));
    }
    emit changed();
    auto run = rebuildAllByOrder();
    Q_UNUSED(run);
}

void ImageState::replaceItems(QList<ImageContentItem> items) {
    // Comes first, so that a dither still running for the old list cannot write into the new one.
    executor_.nextGen();
    // Items dithered under other settings (pages kept from before a cut) are dithered again.
    const DitherSettings s = settings();
    for (ImageContentItem& item : items)
        if (item.currentResult && item.needsRebuild(s)) item.currentResult.reset();
    items_ = std::move(items);
    selected_.clear();
    currentIndex_ = 0;
    emit changed();
    auto run = rebuildAllByOrder();
    Q_UNUSED(run);
}

QCoro::Task<void> ImageState::applyCropToAll(model::ImageTransformOptions crop) {
    if (!isValidIndex(currentIndex_)) co_return;
    const int gen = executor_.nextGen();
    showLoading();
    QPointer<ImageState> self(this);
    // Runs on a worker, so it holds the crop by value and touches nothing of the state.
    auto cropOne = [crop](rj::models::RjFileImage page) {
        const cv::Mat mat =
            model::applyTransformations(rj::dithers::PictureCodec::decode(page.fileBytes), crop);
        return rj::models::RjFileImage{rj::dithers::PictureCodec::encodePng(mat), mat.cols,
                                       mat.rows, rj::models::RjFileImageType::png};
    };
    // A few pages at a time on the workers, so few decoded pages are held at once.
    const int window = std::max(1, QThread::idealThreadCount());
    // With 8 threads, 12 pages go as 0 to 7 and then 8 to 11. The window is at least 1, otherwise
    // the loop would not advance.
    for (int start = 0; start < items_.size(); start += window) {
        std::vector<std::pair<QString, QCoro::Task<rj::models::RjFileImage>>> running;
        for (int i = start; i < std::min<int>(items_.size(), start + window); ++i) {
            const ImageContentItem& item = items_.at(i);
            // Cut labels are left out and keep their picture.
            if (item.fnskuType) continue;
            running.emplace_back(item.id, cancellable([&] {
                                     // Starts from the imported image, not the edited one, so a
                                     // second crop replaces the first instead of cutting further
                                     // into it.
                                     return rj::dithers::runOnWorker(
                                         [cropOne, page = item.image] { return cropOne(page); });
                                 }));
        }
        for (auto& [id, task] : running) {
            std::optional<rj::models::RjFileImage> edited;
            try {
                edited = co_await std::move(task);
            } catch (const std::exception& e) {
                AppLogger::warning(QStringLiteral("workbench page not cropped: %1").arg(e.what()));
            }
            if (!self) co_return;
            // Goes on instead of leaving, so the remaining tasks of this window are still awaited;
            // the check after the loop then ends the method.
            if (gen != executor_.gen()) continue;
            // Found again by id, since the list may have changed during the wait. A page that
            // failed to crop keeps the picture it had.
            for (ImageContentItem& item : items_) {
                if (item.id != id || !edited) continue;
                item.editedImage = *edited;
                item.currentResult.reset();
                // Cropped from the page as imported.
                if (item.pdfOrigin) {
                    item.pdfOrigin->edits = {crop};
                    item.pdfOrigin->editsKnown = true;
                }
            }
        }
        if (gen != executor_.gen()) {
            hideLoading();
            co_return;
        }
    }
    hideLoading();
    emit changed();
    auto rebuilding = rebuildAllByOrder();
    co_await std::move(rebuilding);
}

QCoro::Task<void> ImageState::applyEditedImage(rj::models::RjFileImage image,
                                               std::optional<model::ImageTransformOptions> edit) {
    if (!isValidIndex(currentIndex_)) co_return;
    const int index = currentIndex_;
    const QString id = items_.at(index).id;
    // The new generation stops a running rebuild, which is why a fresh one is started at the end
    // for the items it had not reached.
    const int gen = executor_.nextGen();
    showLoading();
    QPointer<ImageState> self(this);
    const DitherSettings s = settings();
    try {
        auto dithering = cancellable([&] { return ditherer_(image, s); });
        ImageDitherResult result = co_await std::move(dithering);
        if (self && !self->abandoned(index, gen) && self->items_.at(index).id == id) {
            ImageContentItem& item = self->items_[index];
            // Stored only after the dither succeeded, so a failed edit leaves the item's picture,
            // result and PDF edits as they were.
            item.editedImage = image;
            // An edit of the picture shown: after the page's earlier ones.
            if (item.pdfOrigin) {
                if (edit) {
                    item.pdfOrigin->edits.push_back(*edit);
                } else {
                    // Without a transform the edit cannot be repeated on a page drawn anew from
                    // its file, so the origin is marked as incomplete.
                    item.pdfOrigin->editsKnown = false;
                }
            }
            item.currentResult = result;
            item.lastValidResult = std::move(result);
            item.settings = s;
            emit self->changed();
        }
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("workbench crop failed: %1").arg(e.what()));
    }
    if (!self) co_return;
    hideLoading();
    auto rebuilding = rebuildAllByOrder();
    co_await std::move(rebuilding);
}

// Resets the view, the algorithm, the fit and the selection, but not paper size, resolution or
// items. It starts no dither; restoreImageState does that afterwards.
void ImageState::resetState() {
    isCustom_ = false;
    showScale_ = 1.0;
    // A copy: later parameter changes must not reach the configuration's own algorithm.
    alg_ = model::DitherAlgAlg::copyWith(*config_.defaultSettings.ditherAlg);
    boxFit_ = config_.defaultSettings.imageBoxFit;
    currentIndex_ = 0;
    selected_.clear();
    emit changed();
}

void ImageState::restoreImageState() {
    // Must come before settings() is called below, so that the items are compared with the
    // restored options.
    if (isPdf()) {
        isAiCrop_ = config_.defaultSettings.isAi;
        rotateOptions_ = config_.defaultSettings.rotateOptions;
    }
    resetState();
    const DitherSettings s = settings();
    for (auto& item : items_) {
        // Decided before editedImage is dropped, since afterwards the item would no longer show
        // that it had been edited.
        const bool rebuild = item.needsRebuild(s) || item.editedImage.has_value();
        if (!isPdf()) item.settings = s;
        item.editedImage.reset();
        if (item.pdfOrigin) {
            item.pdfOrigin->edits.clear();
            item.pdfOrigin->editsKnown = true;
        }
        if (rebuild) item.currentResult.reset();
    }
    emit changed();
    auto run = rebuildAllByOrder();
    Q_UNUSED(run);
}

void ImageState::expectPdfPages(const std::vector<rj::models::RjFileImage>& pages,
                                const std::vector<PdfPageOrigin>& origins) {
    for (std::size_t i = 0; i < pages.size() && i < origins.size(); ++i) {
        const QByteArray& bytes = pages[i].fileBytes;
        // The key is the address of the page's bytes. The entry keeps a QByteArray sharing that
        // buffer, so the address cannot be reused for other data while the entry exists. Empty
        // arrays are skipped because they may share one address.
        if (!bytes.isEmpty()) expectedPdfPages_.insert(bytes.constData(), {bytes, origins[i]});
    }
}

void ImageState::forgetExpectedPdfPages() {
    expectedPdfPages_.clear();
}

void ImageState::adoptPdfOrigin(ImageContentItem& item) {
    // Copies of a QByteArray share their buffer until one is changed, so a page passed on
    // untouched is found by address without comparing contents. Bytes that were encoded again have
    // another buffer and get no origin.
    const auto found = expectedPdfPages_.constFind(item.image.fileBytes.constData());
    if (found == expectedPdfPages_.cend() || found->bytes.size() != item.image.fileBytes.size())
        return;
    item.pdfOrigin = found->origin;
}

ImageState::~ImageState() {
    // Coroutines still waiting find their QPointer null once the object is gone, and leave without
    // touching it.
    cancel_.cancel();
}

void ImageState::close() {
    executor_.nextGen();
    cancel_.cancel();
    // A fresh object replaces the cancelled one, so work started after closing is not tied to the
    // old cancellation.
    cancel_ = rj::dithers::PictureCancel();
    expectedPdfPages_.clear();
    resetState();
    sizeBeforeCircle_.reset();
    items_.clear();
    if (isPdf()) {
        isAiCrop_ = config_.defaultSettings.isAi;
        rotateOptions_ = config_.defaultSettings.rotateOptions;
    }
    hideLoading();
    emit changed();
}

}  // namespace qm::pages

#include "moc_image_state.cpp"
