/*
 * Stores label templates as a document and a thumbnail in one folder per template, and reads them
 * back from disk or from the network. Relative paths are resolved against one base folder, and
 * those to be read must stay inside it. Opening a record tries its local file or the cached copy
 * of its cloud file, then downloads on a cache miss and caches what parsed. Saving applies the
 * element, canvas, text and picture limits that reading applies, so a saved template is not
 * refused by them later. File work and parsing for whole documents run on worker threads, which
 * pass errors back to the awaiting coroutine.
 */
#include "editor/files/template_files.h"

#include <qcoro/qcorofuture.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/http/network_service.h"
#include "core/settings/file_paths.h"
#include "core/settings/global_params.h"
#include "foundation/app_logger.h"
#include "foundation/safe_path.h"
#include "ribbonjet/dithers/codec/picture_codec.h"

namespace qm::editor {

namespace {

bool writeAll(QSaveFile& file, const QByteArray& bytes) {
    // Qt 6.4 reports a small file saved even when its last write failed on a full disk:
    // check the count and the flush before committing.
    return file.write(bytes) == bytes.size() && file.flush();
}

QString join(const QString& a, const QString& b) {
    return a + QLatin1Char('/') + b;
}

}  // namespace

QString nowMicrosText() {
    // Microseconds from a millisecond clock, kept rising so two saves in one millisecond
    // never share a folder.
    static qint64 last = 0;
    // With the clock at 5000 ms the first call gives 5000000, and a second in the same millisecond
    // gives 5000001. If the clock is set back, the number goes on rising by one until the clock
    // has caught up.
    last = std::max(last + 1, QDateTime::currentMSecsSinceEpoch() * 1000);
    return QString::number(last);
}

// The default download only returns the bytes. Storing them is left to patternModelToData, which
// does so after they have parsed.
TemplateFiles::TemplateFiles(QString baseFolder)
    : writer(writeAll),
      download([](QString url) { return core::NetworkService::downloadFileWithoutSave(url); }),
      base_(std::move(baseFolder)) {}

// The program's folder is asked for on each call, so an empty base follows that setting instead of
// fixing it at construction.
QString TemplateFiles::baseFolder() const {
    return base_.isEmpty() ? core::FilePaths::fontDownloadFolderPath() : base_;
}

// Resolves the text of the path only: cleanPath folds "..", so the result can lie outside the base
// folder. Paths taken from a record go through inside() for that reason.
QString TemplateFiles::absolute(const QString& relative) const {
    return QDir::cleanPath(join(baseFolder(), relative));
}

// Relative to the base folder, the form that inside() and readAsBytesFromPath() expect.
QString TemplateFiles::localTemplatePath(const QString& localId) {
    return join(join(QString::fromLatin1(kTemplateFolder), localId),
                QString::fromLatin1(kPatternDataFile));
}

QString TemplateFiles::localImagePath(const QString& localId) {
    return join(join(QString::fromLatin1(kTemplateFolder), localId),
                QString::fromLatin1(kPatternPicFile));
}

std::optional<QString> TemplateFiles::inside(const QString& relativePath) const {
    // The check works because ".." is already folded: with base /data, "a/../../x" becomes /x and
    // is refused. The added slash keeps a sibling such as /data2/x from passing as a child of
    // /data.
    const QString path = absolute(relativePath);
    // A stored relative path must not lead out of the data folder.
    if (!path.startsWith(QDir::cleanPath(baseFolder()) + QLatin1Char('/'))) {
        AppLogger::warning(
            QStringLiteral("template file outside the data folder: %1").arg(relativePath));
        return std::nullopt;
    }
    return path;
}

// None stands both for a refused path and for a file that cannot be opened. An empty file that
// opens gives an empty array instead, so callers must not treat the two alike.
std::optional<QByteArray> TemplateFiles::readAsBytesFromPath(const QString& relativePath) const {
    const auto found = inside(relativePath);
    if (!found) return std::nullopt;
    const QString& path = *found;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        AppLogger::debug(
            QStringLiteral("template file not read: %1 (%2)").arg(path, f.errorString()));
        return std::nullopt;
    }
    return f.readAll();
}

// A cloud path may hold slashes and other characters a file name cannot. Its SHA-256 gives 64 hex
// digits, and the same path gives the same name each time, which is how a later read finds what an
// earlier write cached.
QString TemplateFiles::couldCacheFileName(const QString& cloudPath) {
    return QString::fromLatin1(
        QCryptographicHash::hash(cloudPath.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {

QString couldCachePath(const QString& cloudPath) {
    return join(join(QString::fromLatin1(kTemplateFolder), QString::fromLatin1(kCouldFolder)),
                TemplateFiles::couldCacheFileName(cloudPath));
}

}  // namespace

// Looks only in the cache and starts no download; none means there is no readable copy.
std::optional<QByteArray> TemplateFiles::readAsBytesFromCouldTemplatePath(
    const QString& cloudPath) const {
    return readAsBytesFromPath(couldCachePath(cloudPath));
}

// Fails in two ways: a folder that cannot be made throws, while a failed open, write or commit is
// logged and gives none. The path returned is absolute, unlike the relative ones from
// writeTemplateDataFromFinderName.
std::optional<QString> TemplateFiles::writeToFile(const QByteArray& bytes,
                                                  const QString& relativeFolder,
                                                  const QString& fileName) const {
    const QString folder = absolute(relativeFolder);
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot make the folder " + folder.toStdString());
    }
    const QString path = SafePath::require(folder, fileName);
    // QSaveFile writes to a temporary file and puts it in place of the target at commit. When an
    // earlier step fails, commit is skipped by the short circuit and an existing file keeps its
    // old content.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !writer(f, bytes) || !f.commit()) {
        AppLogger::warning(
            QStringLiteral("template file not written: %1 (%2)").arg(path, f.errorString()));
        return std::nullopt;
    }
    return path;
}

std::optional<QString> TemplateFiles::writeToFileFromCouldTemplatePath(
    const QByteArray& bytes, const QString& cloudPath) const {
    return writeToFile(
        bytes, join(QString::fromLatin1(kTemplateFolder), QString::fromLatin1(kCouldFolder)),
        couldCacheFileName(cloudPath));
}

std::optional<QStringList> TemplateFiles::writeTemplateDataFromFinderName(
    const QString& folderName, const QByteArray& thumbnail,
    const model::PatternModel& document) const {
    const QString templates = absolute(QString::fromLatin1(kTemplateFolder));
    const QString folder = SafePath::require(templates, folderName);
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot make the folder " + folder.toStdString());
    }
    // Only what reads again is written: past a limit the old files stay as they are.
    checkWritable(document);
    const QByteArray doc = json::dump(document.toJson());
    // The limit that readDocument puts on the raw bytes, so it is measured on the dumped document
    // and not on the model. The shift by 20 in the message turns bytes into units of 1048576:
    // 3145728 bytes read as 3 MB.
    if (doc.size() > TemplateReadLimits::kMaxFileBytes) {
        throw TemplateTooLargeError("template larger than " +
                                    std::to_string(TemplateReadLimits::kMaxFileBytes >> 20) +
                                    " MB");
    }
    QSaveFile pic(join(folder, QString::fromLatin1(kPatternPicFile)));
    QSaveFile data(join(folder, QString::fromLatin1(kPatternDataFile)));
    // Both files are written out in full before either is committed. If the disk fills up during
    // the document, neither commit runs and the old pair stays together.
    const bool written = pic.open(QIODevice::WriteOnly) && writer(pic, thumbnail) &&
                         data.open(QIODevice::WriteOnly) && writer(data, doc);
    // Thumbnail first, document last: the document is what a reader trusts.
    if (!written || !pic.commit() || !data.commit()) {
        AppLogger::warning(QStringLiteral("template not written: %1 (%2 %3)")
                               .arg(folder, pic.errorString(), data.errorString()));
        return std::nullopt;
    }
    AppLogger::debug(QStringLiteral("template written: %1").arg(folder));
    // The order matters to callers: document first, thumbnail second. Both are relative to the
    // base folder.
    return QStringList{localTemplatePath(folderName), localImagePath(folderName)};
}

QCoro::Task<QStringList> TemplateFiles::deletePathLocalTemplateFiles(
    QStringList folderNames) const {
    const QString templates = absolute(QString::fromLatin1(kTemplateFolder));
    // The worker gets its own copies and not this object. After the wait nothing here touches a
    // member either, so the deletion does not depend on the object still being there.
    auto work = QtConcurrent::run([templates, folderNames] {
        QStringList failed;
        for (const QString& name : folderNames) {
            const auto folder = SafePath::join(templates, name);
            // A name that SafePath refuses is reported as failed and nothing is deleted for it.
            if (!folder) {
                failed << name;
                continue;
            }
            QDir dir(*folder);
            // A folder that is already gone counts as deleted, so deleting the same name twice
            // reports no failure.
            if (!dir.exists()) continue;
            if (!dir.removeRecursively()) failed << name;
        }
        return failed;
    });
    const QStringList failed = co_await std::move(work);
    for (const QString& name : failed) {
        AppLogger::warning(QStringLiteral("template folder not deleted: %1").arg(name));
    }
    co_return failed;
}

// ---- records

bool PatternDataModelArg::hasLocalPaths(const core::PatternData& r) {
    // Both paths must be present and not empty. A record with only one of them does not count as
    // local and is tried as a cloud record instead.
    return r.lImagePath && !r.lImagePath->isEmpty() && r.lTemplatePath &&
           !r.lTemplatePath->isEmpty();
}

bool PatternDataModelArg::hasCloudPaths(const core::PatternData& r) {
    return r.imagePath && !r.imagePath->isEmpty() && r.templatePath && !r.templatePath->isEmpty();
}

// Throws when the file is past the limit, but gives none when it cannot be opened or read, so a
// caller can tell a refused file from an absent one.
std::optional<QByteArray> TemplateFiles::readCappedFile(const QString& absolutePath) {
    constexpr qint64 limit = TemplateReadLimits::kMaxFileBytes;
    QFile f(absolutePath);
    if (!f.open(QIODevice::ReadOnly)) {
        AppLogger::debug(
            QStringLiteral("template file not read: %1 (%2)").arg(absolutePath, f.errorString()));
        return std::nullopt;
    }
    const auto tooLarge = [&absolutePath] {
        return TemplateTooLargeError("template file larger than " + std::to_string(limit >> 20) +
                                     " MB: " + absolutePath.toStdString());
    };
    if (f.size() > limit) throw tooLarge();
    QByteArray bytes;
    if (f.size() > 0) bytes.reserve(f.size());
    // In pieces up to one byte past the limit: a file that does not say its size (a pipe, a
    // file still growing) is stopped there too.
    for (;;) {
        // The request is never zero, as the size is at most the limit here. With a limit of 3 MiB,
        // three full pieces reach it and the next request is for one byte: nothing back means the
        // file fits exactly, one byte means it is too large.
        const QByteArray piece = f.read(std::min<qint64>(limit + 1 - bytes.size(), 1 << 20));
        if (piece.isEmpty()) break;
        bytes += piece;
        if (bytes.size() > limit) throw tooLarge();
    }
    // read() gives an empty array at the end of the file and on an error alike. Without this
    // check, a file cut short by a read error would pass as complete.
    if (f.error() != QFileDevice::NoError) {
        AppLogger::debug(
            QStringLiteral("template file not read: %1 (%2)").arg(absolutePath, f.errorString()));
        return std::nullopt;
    }
    return bytes;
}

namespace {

// The pixels the picture of these bytes declares in its header; none for bytes the picture
// codec refuses, which are never drawn.
std::int64_t declaredPixels(const QByteArray& bytes) {
    if (bytes.isEmpty()) return 0;
    try {
        const QSize size = rj::dithers::PictureCodec::probe(bytes).size;
        // Widened before multiplying: 50000 by 50000 is 2500000000, more than a 32-bit int holds.
        return std::int64_t(size.width()) * size.height();
    } catch (const rj::dithers::PictureDecodeError&) {
        return 0;
    }
}

// The limit is on the sum and not on each picture, so many middling pictures are refused just as
// one huge one is. Throwing at the first picture that passes the sum leaves the rest unprobed.
void checkPicturePixels(const model::PatternModel& doc) {
    using Limits = TemplateReadLimits;
    std::int64_t total = 0;
    const auto add = [&](const QByteArray& bytes) {
        total += declaredPixels(bytes);
        if (total > Limits::kMaxPicturePixels) {
            throw TemplateTooLargeError("template too large: its pictures hold more than " +
                                        std::to_string(Limits::kMaxPicturePixels / 1'000'000) +
                                        " million pixels");
        }
    };
    if (doc.canvasInfo.bgImageDate) add(*doc.canvasInfo.bgImageDate);
    for (const auto& e : doc.drawInfo) {
        if (e.pictureItem) {
            const auto& m = e.pictureItem->imageModel;
            // A picture may carry its edited image and a dithered one; both are counted.
            add(m.editImageModel.fileBytes);
            if (m.afterDitherImageModel) add(m.afterDitherImageModel->fileBytes);
        }
        // Despite the field's name, these bytes are counted as a picture only when the material's
        // format is png.
        if (e.materialItem && e.materialItem->format == model::KELMaterialFormat::png &&
            e.materialItem->svgOriginalBytes)
            add(*e.materialItem->svgOriginalBytes);
    }
}

// The label's size and the length of every text, within the limits.
void checkCanvasAndTexts(const model::PatternModel& doc) {
    using Limits = TemplateReadLimits;
    // Compared by absolute value, so a large negative side is refused as well.
    const QSizeF size = doc.canvasInfo.size;
    // Negated so that a size that is not a number is refused too.
    if (!(std::abs(size.width()) <= Limits::kMaxCanvasMm) ||
        !(std::abs(size.height()) <= Limits::kMaxCanvasMm)) {
        throw TemplateTooLargeError("template too large: a label larger than " +
                                    std::to_string(int(Limits::kMaxCanvasMm)) + " mm a side");
    }
    // Every text that is drawn or measured, not only a text element's: a date's format or a
    // serial number's prefix is laid out as its content is.
    qsizetype total = 0;
    for (const auto& e : doc.drawInfo) {
        for (const QString* text : model::textsOf(e)) {
            if (text->size() > Limits::kMaxTextLength) {
                throw TemplateTooLargeError("template too large: a text longer than " +
                                            std::to_string(Limits::kMaxTextLength) + " characters");
            }
        }
        // Every single text may be within its own limit while the label is not: with limits of 100
        // and 250, three texts of 90 pass the first check, but their 270 together fail here.
        total += model::textLength(e);
        if (total > Limits::kMaxTotalTextLength) {
            throw TemplateTooLargeError("template too large: its texts hold more than " +
                                        std::to_string(Limits::kMaxTotalTextLength) +
                                        " characters together");
        }
    }
}

}  // namespace

// Mirrors the checks in readDocument. A limit changed or added in one must be matched in the
// other, or templates could be saved that do not open again. The count comes first, before the two
// passes over all elements.
void TemplateFiles::checkWritable(const model::PatternModel& doc) {
    if (doc.drawInfo.size() > qsizetype(TemplateReadLimits::kMaxElements)) {
        throw TemplateTooLargeError("template with more than " +
                                    std::to_string(TemplateReadLimits::kMaxElements) + " elements");
    }
    checkCanvasAndTexts(doc);
    checkPicturePixels(doc);
}

// The limits run from cheap to costly: byte count, values and list lengths while parsing, element
// counts, then texts and pictures of the built model. It uses no object state, which lets
// patternModelToData call it from a worker.
model::PatternModel TemplateFiles::readDocument(const QByteArray& bytes,
                                                const std::optional<model::UiContext>& ui) {
    using Limits = TemplateReadLimits;
    if (bytes.size() > Limits::kMaxFileBytes) {
        throw TemplateTooLargeError("template larger than " +
                                    std::to_string(Limits::kMaxFileBytes >> 20) + " MB");
    }
    Json raw;
    try {
        raw = json::parse(bytes,
                          {.maxValues = Limits::kMaxValues, .maxItems = Limits::kMaxListLength});
    } catch (const json::LimitError& e) {
        // Only the parser's limits are turned into the too-large error; other parse errors pass
        // through unchanged.
        throw TemplateTooLargeError(std::string("template too large: ") + e.what());
    }
    // Both element lists a document may carry are counted before one element is read.
    for (const char* key : {"drawInfo", "items"}) {
        const Json& list = json::at(raw, key);
        // A key whose value is not an array is passed over here and left to fromJson.
        if (list.is_array() && list.size() > Limits::kMaxElements) {
            throw TemplateTooLargeError("template with more than " +
                                        std::to_string(Limits::kMaxElements) + " elements");
        }
    }
    // Moves the parsed tree away, so raw must not be used below this line.
    model::PatternModel doc = model::PatternModel::fromJson(std::move(raw), ui);
    checkCanvasAndTexts(doc);
    checkPicturePixels(doc);
    return doc;
}

namespace {

// What a worker hands back: the document, or the error to raise on the caller's thread.
struct TemplateReadOutcome {
    // Set only by the worker that reads a file; it tells an absent file from one that was read.
    bool found = false;
    std::optional<model::PatternModel> doc;
    // Carried by hand because QFuture does not pass on exceptions that are not QExceptions under
    // their own type.
    std::exception_ptr error;
};

}  // namespace

// The local file wins when a record has both kinds of path. This object must outlive the task,
// because a cloud record uses the download member and the cache write after the first wait.
QCoro::Task<std::optional<model::PatternModel>> TemplateFiles::patternModelToData(
    core::PatternData record) const {
    // Texts without a language of their own take the interface's, so Han text is drawn in
    // that language's face. Asked here: the interface belongs to this thread.
    const auto ui = model::resolveLocaleContext(&core::GlobalParams::uiContext);
    const bool local = PatternDataModelArg::hasLocalPaths(record);
    std::optional<QString> path;
    if (local) {
        path = inside(*record.lTemplatePath);
    } else if (PatternDataModelArg::hasCloudPaths(record)) {
        path = inside(couldCachePath(*record.templatePath));
    }
    // Reached without a path when the record has neither pair of paths, or when inside() refused
    // the local one.
    if (!path) co_return std::nullopt;

    // Reading and parsing run on a worker: a large file never stops the window.
    auto reading = QtConcurrent::run([file = *path, ui] {
        TemplateReadOutcome out;
        try {
            const auto bytes = readCappedFile(file);
            out.found = bytes.has_value();
            if (bytes) out.doc = readDocument(*bytes, ui);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    TemplateReadOutcome read = co_await std::move(reading);
    if (read.error) std::rethrow_exception(read.error);
    // A missing local file ends here with none, even if the record has cloud paths. Only a cloud
    // record without a readable cached copy goes on to the download.
    if (read.found || local) co_return std::move(read.doc);

    auto fetching = download(*record.templatePath);
    const QByteArray bytes = co_await std::move(fetching);
    auto parsing = QtConcurrent::run([bytes, ui] {
        TemplateReadOutcome out;
        try {
            out.doc = readDocument(bytes, ui);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    TemplateReadOutcome parsed = co_await std::move(parsing);
    if (parsed.error) std::rethrow_exception(parsed.error);
    // Cached only once it reads: a broken or refused download is fetched again next time.
    writeToFileFromCouldTemplatePath(bytes, *record.templatePath);
    // The result comes from the bytes just parsed and not from the cache, so it does not matter
    // whether the write gave a path or none. In the latter case the next call downloads again.
    co_return std::move(parsed.doc);
}

// Unlike the document, a cloud thumbnail is not cached: each call downloads it. A local one that
// cannot be read gives none without trying the cloud.
QCoro::Task<std::optional<QByteArray>> TemplateFiles::thumbnailUint8list(
    core::PatternData record) const {
    if (PatternDataModelArg::hasLocalPaths(record)) {
        co_return readAsBytesFromPath(*record.lImagePath);
    }
    if (PatternDataModelArg::hasCloudPaths(record)) {
        auto fetching = download(*record.imagePath);
        co_return co_await std::move(fetching);
    }
    co_return std::nullopt;
}

QCoro::Task<core::MultipartForm> TemplateFiles::putJson(core::PatternData record) const {
    auto reading = patternModelToData(record);
    const auto doc = co_await std::move(reading);
    auto thumbReading = thumbnailUint8list(record);
    const auto thumb = co_await std::move(thumbReading);
    core::MultipartForm form;
    // An empty form is the sign that the document or the thumbnail was not available, so callers
    // need to check for it before sending. Errors from reading or downloading are thrown instead.
    if (!doc || !thumb) co_return form;
    const Json up = doc->putToJson();
    // An absent key gives a default Json, so the form has the same fields whatever the document
    // holds.
    const auto field = [&up](const char* key) { return up.contains(key) ? up[key] : Json(); };
    form.addValue(QStringLiteral("width"), Json(doc->canvasInfo.size.width()))
        .addValue(QStringLiteral("height"), Json(doc->canvasInfo.size.height()))
        .addText(QStringLiteral("name"), record.name)
        .addValue(QStringLiteral("shapeType"), Json(int(doc->canvasInfo.shapeType)))
        .addText(QStringLiteral("appVersion"), doc->appVersion)
        .addValue(QStringLiteral("version"), field("version"))
        .addValue(QStringLiteral("minReaderVersion"), field("minReaderVersion"))
        .addText(QStringLiteral("requiredFeatures"),
                 QString::fromUtf8(json::dump(field("requiredFeatures"))))
        .addValue(QStringLiteral("writerApp"), field("writerApp"))
        .addFile(QStringLiteral("thumbnail"), QStringLiteral("canvasThumbnail.png"), *thumb,
                 "image/png")
        .addFile(QStringLiteral("templateFile"), QStringLiteral("templateFile.qd"), json::dump(up),
                 "application/json")
        .addText(QStringLiteral("deviceId"), record.deviceId.value_or(QString()))
        .addText(QStringLiteral("commonTemplateId"), record.commonTemplateId.value_or(QString()));
    co_return form;
}

// Only fills a record in memory; storing it is up to the caller.
core::PatternData PatternDataInitExt::save(const NewPatternData& n) {
    core::PatternData r;
    r.cloudId = n.cloudId;
    r.type = model::PatternType::mine;
    r.createTimestamp = n.createTimestamp;
    // Both times start equal, as there has been no later update yet.
    r.updateTimestamp = n.createTimestamp;
    r.width = n.size.width();
    r.height = n.size.height();
    r.name = n.name;
    r.shapeType = n.shapeType;
    r.bgUint8List = n.bgUint8List;
    r.localId = n.localId;
    const QString now = nowMicrosText();
    // An earlier local creation time is kept, and only the update time moves. A new record gets
    // the same value for both, which is why the clock text is taken once: a second call would give
    // a different number.
    r.lCreateTimestamp = n.lCreateTimestamp.value_or(now);
    r.lUpdateTimestamp = now;
    r.lTemplatePath = n.lTemplatePath;
    r.lImagePath = n.lImagePath;
    r.commonTemplateId = n.commonTemplateId;
    r.deviceId = core::GlobalParams::deviceUdid();
    return r;
}

}  // namespace qm::editor
