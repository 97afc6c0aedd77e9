/*
 * Cards get their pictures here without waiting: a lookup answers from memory, or starts a load
 * and answers none, and a signal names the source once its picture is held. Local files are read
 * and decoded on the picture pool, while web pictures are downloaded first and decoded there. A
 * source sits in the loading set until its load ends, then moves to the picture map or the failed
 * set, and is not requested again while it is in one of them.
 */
#include "pages/template_library/pattern_thumbnails.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "core/http/network_service.h"
#include "editor/files/template_files.h"
#include "foundation/app_logger.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"

namespace qm::library {

namespace {

bool isLocal(const QString& source) {
    return !source.startsWith(QLatin1String("http://")) &&
           !source.startsWith(QLatin1String("https://"));
}

QImage decode(const QByteArray& bytes, QSize box) {
    // A template's picture comes from anywhere: decoded within the picture limits, and no
    // larger than it shows kept past its decoding.
    try {
        // A box of 100 by 80 is passed on as 200 by 160.
        return rj::dithers::PictureCodec::decodeImageWithin(bytes, box * 2);
    } catch (const rj::dithers::PictureDecodeError&) {
        // The null image stands for failure and puts the source in the failed set.
        return {};
    }
}

// The parameters are taken by value because the coroutine runs on after get has returned.
QCoro::Task<void> load(QPointer<PatternThumbnails> self, QString source, QSize box,
                       std::function<void(const QString&, QImage)> done) {
    QImage img;
    try {
        if (isLocal(source)) {
            // On the picture pool, apart from template reads.
            auto reading = QtConcurrent::run(&rj::dithers::picturePool(), [source, box] {
                QFile f(source);
                if (!f.open(QIODevice::ReadOnly)) return QImage();
                return decode(f.readAll(), box);
            });
            img = co_await std::move(reading);
        } else {
            auto fetching = core::NetworkService::downloadFileWithoutSave(source);
            const QByteArray bytes = co_await std::move(fetching);
            auto decoding = QtConcurrent::run(&rj::dithers::picturePool(),
                                              [bytes, box] { return decode(bytes, box); });
            img = co_await std::move(decoding);
        }
    } catch (const std::exception& e) {
        AppLogger::debug(QStringLiteral("thumbnail not loaded: %1").arg(e.what()));
    }
    // Reached after an exception too, with a null image, so the source still leaves the loading
    // set. The callback uses the store, hence the check of self first.
    if (self) done(source, img);
}

}  // namespace

PatternThumbnails& PatternThumbnails::instance() {
    static auto* t = new PatternThumbnails;
    return *t;
}

std::optional<QString> PatternThumbnails::sourceOf(const core::PatternData& r,
                                                   const QString& baseFolder) {
    const bool local =
        r.lImagePath && !r.lImagePath->isEmpty() && r.lTemplatePath && !r.lTemplatePath->isEmpty();
    // A folder "/t" with the path "a/../b.png" gives "/t/b.png".
    if (local) return QDir::cleanPath(baseFolder + QLatin1Char('/') + *r.lImagePath);
    if (r.imagePath && !r.imagePath->isEmpty() && r.templatePath) return *r.imagePath;
    return std::nullopt;
}

std::optional<QImage> PatternThumbnails::get(const QString& source, QSize box) {
    const auto it = images_.constFind(source);
    if (it != images_.constEnd()) return it.value();
    if (failed_.contains(source) || loading_.contains(source)) return std::nullopt;
    // Entered before the load starts, so repeated paints of a card start one load.
    loading_.insert(source);
    auto task = load(this, source, box, [this](const QString& s, QImage img) {
        loading_.remove(s);
        if (img.isNull()) {
            failed_.insert(s);
            return;
        }
        images_.insert(s, img);
        emit loaded(s);
    });
    Q_UNUSED(task);
    return std::nullopt;
}

void PatternThumbnails::evictLocal() {
    for (auto it = images_.begin(); it != images_.end();) {
        // Erasing returns the next entry, so the iterator is advanced only past a cloud picture
        // that stays.
        it = isLocal(it.key()) ? images_.erase(it) : std::next(it);
    }
    for (auto it = failed_.begin(); it != failed_.end();) {
        it = isLocal(*it) ? failed_.erase(it) : std::next(it);
    }
}

}  // namespace qm::library

#include "moc_pattern_thumbnails.cpp"
