// The download, apply and template-preparation side of the upload manager.

#include <QUrl>

#include "element_model/fonts/font_files.h"
#include "element_model/fonts/font_upload_policy.h"
#include "fonts/font_cloud_dedup.h"
#include "fonts/font_name_parser.h"
#include "fonts/font_notifiers.h"
#include "fonts/font_upload_manager.h"
#include "foundation/app_logger.h"
#include "foundation/safe_path.h"

namespace qm::fonts {

namespace Policy = model::FontUploadPolicy;

namespace {

// Downloaded bytes are kept only when they are the file the row and the name promise.
bool matchesDigests(const QByteArray& bytes, const QString& rowDigest, const QString& fileName) {
    // Each digest is compared only where one is given. A row value or file stem that is not a
    // digest promises nothing, so with neither present any bytes pass.
    const QString sha = Policy::sha256OfBytes(bytes);
    if (Policy::isDigestName(rowDigest) && rowDigest.compare(sha, Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QString stem = Policy::fontFamilyOf(fileName);
    return !Policy::isDigestName(stem) || stem.compare(sha, Qt::CaseInsensitive) == 0;
}

}  // namespace

// Tries the row's own path first and then a file named after its digest, so a font counts as
// downloaded even when the row's path is empty or out of date.
QCoro::Task<bool> FontUploadManager::isFontDownloaded(FontRow row) {
    if (!row.fontPath.isEmpty()) {
        auto looking = store_.exists(row.fontPath);
        if (co_await std::move(looking)) co_return true;
    }
    auto finding = fileNameOfSha(row.value);
    co_return !(co_await std::move(finding)).isEmpty();
}

QCoro::Task<void> FontUploadManager::updateNameFromBytes(FontRow row, QByteArray bytes) {
    const QString parsed = FontNameParser::parse(bytes).value_or(QString());
    QString name = row.name;
    if (!parsed.isEmpty()) {
        // A name counts as the row's own only if it is neither empty nor just the address's last
        // part or the file path. Only a name that is not its own gives way to the one parsed from
        // the font.
        const bool own = !row.name.isEmpty() &&
                         row.name != FontCloudDedup::fontUrlBasename(row.fontImage) &&
                         row.name != row.fontPath;
        if (!own) name = Policy::safeFontName(parsed);
    }
    row.name = name;
    row.value = Policy::sha256OfBytes(bytes);
    auto storing = dao_->insertOrUpDateFontNameItem(row);
    co_await std::move(storing);
}

QCoro::Task<bool> FontUploadManager::downloadFont(FontRow row,
                                                  std::function<void(double)> onProgress) {
    if (!Policy::isFontUrl(row.fontImage) || row.fontPath.isEmpty()) co_return false;
    // The path becomes a file name in the store, so one that is not a safe single segment is
    // refused before anything is fetched.
    if (!SafePath::isSafeSegment(row.fontPath)) co_return false;
    try {
        core::ProgressCallback progress = [onProgress](qint64 received, qint64 total) {
            // Without a positive total there is no fraction to form, so nothing is reported.
            if (onProgress && total > 0) onProgress(double(received) / double(total));
        };
        auto fetching = download(row.fontImage, nullptr, progress);
        const QByteArray bytes = co_await std::move(fetching);
        if (!matchesDigests(bytes, row.value, row.fontPath)) {
            AppLogger::warning(QStringLiteral("font download refused, not the expected file: %1")
                                   .arg(row.fontPath));
            co_return false;
        }
        auto saving = store_.save(row.fontPath, bytes);
        if (!co_await std::move(saving)) co_return false;
        // Comes before registerBytes, so that the usable mark set there is the later word on this
        // file.
        FontFileInspector::onFontWritten(row.fontPath);
        auto registering = registerBytes(row.fontPath, bytes);
        const bool registered = co_await std::move(registering);
        auto naming = updateNameFromBytes(row, bytes);
        co_await std::move(naming);
        FontNotifiers::instance().notifyFontChanged();
        // Saving decides the result, not registering: a saved file that the engine turns down
        // still returns true and counts as a change, but it is not announced as downloaded. Both
        // the file name and the address are announced, since a listener may know the font by
        // either.
        if (registered)
            FontNotifiers::instance().notifyFontDownloaded({row.fontPath, row.fontImage});
        co_return true;
    } catch (const std::exception& e) {
        AppLogger::warning(
            QStringLiteral("font not downloaded: %1 (%2)").arg(row.fontPath, e.what()));
        co_return false;
    }
}

// Makes the row's font usable and hands a reference to the tab. A negative id is the default font,
// which skips storing and loading and reaches the tab with no paths and no reference. An upload is
// read from the store or downloaded into it; for other rows fontPath serves as the address to
// fetch from.
QCoro::Task<FontApplyResult> FontUploadManager::applyFont(FontRow row, ApplyFontToTab applyToTab) {
    const bool upload = isUploadFont(row);
    if (upload && row.fontPath.isEmpty()) {
        auto finding = fileNameOfSha(row.value);
        const QString stored = co_await std::move(finding);
        // A row can be an upload by its digest alone. If no file is found for the digest, the path
        // stays empty, and downloadFont refuses an empty path.
        if (!stored.isEmpty()) row.fontPath = stored;
    }
    const bool isDefault = row.id < 0;
    if (!isDefault) {
        // The row is stored before its font is fetched, so it stays in the table even when a later
        // step fails.
        auto storing = dao_->insertOrUpDateFontNameItem(row);
        co_await std::move(storing);
    }
    if (upload) {
        auto reading = store_.read(row.fontPath);
        std::optional<QByteArray> bytes = co_await std::move(reading);
        if (!bytes) {
            auto downloading = downloadFont(row);
            if (!co_await std::move(downloading)) co_return FontApplyResult::failed;
            // What was downloaded is tested like a stored file.
            auto again = store_.read(row.fontPath);
            bytes = co_await std::move(again);
            if (!bytes) co_return FontApplyResult::failed;
        }
        // Tested ahead of registering, so that the caller can tell an unsupported file from one
        // that failed to load.
        if (!FontFileHeader::isEngineSupported(*bytes)) co_return FontApplyResult::unsupported;
        auto registering = registerBytes(row.fontPath, *bytes);
        if (!co_await std::move(registering)) co_return FontApplyResult::failed;
    } else if (!isDefault) {
        const QString base = store_.baseFolder();
        auto checking = model::FontPathExtension::checkFontFile(row.fontPath, base);
        if (!co_await std::move(checking)) {
            const QString url = row.fontPath;
            // The lambda below is a coroutine, and its captures live in the closure rather than in
            // the coroutine's frame, so the closure has to outlive the fetch. Copying the callable
            // and the address keeps it independent of this row and manager.
            FontDownload fetch = download;
            model::FontPathExtension::Download once =
                [url, fetch]() -> QCoro::Task<std::optional<QByteArray>> {
                auto fetching = fetch(url, nullptr, {});
                co_return co_await std::move(fetching);
            };
            bool ok = false;
            try {
                auto saving =
                    model::FontPathExtension::saveFileAndReadBytesAndLoadFont(url, once, base);
                ok = co_await std::move(saving);
            } catch (const std::exception& e) {
                AppLogger::warning(QStringLiteral("font not downloaded: %1").arg(e.what()));
            }
            if (!ok) co_return FontApplyResult::failed;
        }
    }
    std::optional<model::KelFontRef> ref;
    // A throw while building the reference ends as failed before the tab is touched. For the
    // default font neither branch runs and the reference stays empty.
    try {
        if (upload) {
            ref = model::KelFontRef::upload(row.fontPath, row.name, row.id);
        } else if (!isDefault) {
            ref = model::KelFontRef::cloud(FontCloudDedup::fontUrlBasename(row.fontPath), row.name,
                                           row.fontPath, row.id);
        }
    } catch (const std::exception&) {
        co_return FontApplyResult::failed;
    }
    if (applyToTab) {
        auto applying =
            applyToTab(isDefault, isDefault ? QStringList() : QStringList{row.fontPath}, ref);
        co_await std::move(applying);
    }
    co_return FontApplyResult::ok;
}

// Collects the upload fonts that the text items use, each file once and in order of first use,
// then loads those found in the store. Files that cannot be read come back as unavailable; one
// that is read but does not load is just not marked usable.
QCoro::Task<TemplateFontPrepareResult> FontUploadManager::prepareTemplateFonts(
    model::DrawList elements) {
    QStringList order;
    QHash<QString, model::KelFontRef> refs;
    for (const auto& e : elements) {
        if (!e.textItem) continue;
        const auto& t = *e.textItem;
        if (t.fontRef && t.fontRef->source == model::KelFontSource::upload) {
            if (!refs.contains(t.fontRef->fileName)) order << t.fontRef->fileName;
            // Inserting replaces an earlier entry, so a full reference found later wins over one
            // made from a bare path, while the file keeps its place in the order.
            refs.insert(t.fontRef->fileName, *t.fontRef);
            continue;
        }
        for (const QString& p : t.fontPaths.value_or(QStringList())) {
            if (p.isEmpty() || Policy::isFontUrl(p)) continue;
            const QString seg = FontFileInspector::localFileNameOf(p);
            if (seg.isEmpty() || refs.contains(seg)) continue;
            order << seg;
            // A bare path has no display name or id, so the file name also serves as the name.
            refs.insert(seg, model::KelFontRef::upload(seg, seg));
        }
    }
    TemplateFontPrepareResult result;
    for (const QString& name : order) {
        auto reading = store_.read(name);
        const auto bytes = co_await std::move(reading);
        if (!bytes) {
            result.unavailableUploads << refs.value(name);
            continue;
        }
        auto mirroring = store_.mirrorLegacyFile(name, *bytes);
        co_await std::move(mirroring);
        // Loads directly rather than through registerBytes, so the name does not enter
        // loadedFiles_.
        auto loading = store_.loadIntoEngine(name, *bytes);
        if (co_await std::move(loading)) FontFileInspector::markUsable(name);
    }
    co_return result;
}

// Fetches the uploads one after another from the addresses in the account's list. A font that
// fails is recorded and the loop goes on with the next.
QCoro::Task<TemplateFontPrepareResult> FontUploadManager::downloadTemplateFonts(
    QList<model::KelFontRef> refs, core::CancelToken* cancel,
    std::function<void(const QString& fileName, double fraction)> progress) {
    TemplateFontPrepareResult result;
    if (refs.isEmpty()) co_return result;
    // A failed font shows no progress, whatever an error answer's body counted.
    auto failed = [&](const model::KelFontRef& ref) {
        // The failed list holds display names, while the downloaded list holds file names.
        result.failed << ref.name;
        if (progress) progress(ref.fileName, 0.0);
    };
    auto verifying = verifiedUploadFonts();
    const auto account = co_await std::move(verifying);
    for (const auto& ref : refs) {
        // Without an account list each reference fails on its own, so every font still gets its
        // entry and its progress reset.
        if (!account) {
            failed(ref);
            continue;
        }
        std::optional<FontRow> row;
        if (ref.id) {
            for (const auto& r : *account) {
                if (r.id == *ref.id) {
                    row = r;
                    break;
                }
            }
        }
        // The name is only a fallback for a reference without an id or with an id the account does
        // not have. The first row of that name is taken.
        if (!row) {
            for (const auto& r : *account) {
                if (r.name == ref.name) {
                    row = r;
                    break;
                }
            }
        }
        const QString address = row ? row->fontImage : QString();
        // The code below uses the row unchecked and relies on this test turning away the empty
        // address of a reference without a row.
        if (!Policy::isFontUrl(address)) {
            failed(ref);
            continue;
        }
        try {
            const QString key = ref.fileName;
            core::ProgressCallback cb = [progress, key](qint64 received, qint64 total) {
                if (progress && total > 0) progress(key, double(received) / double(total));
            };
            auto fetching = download(address, cancel, cb);
            const QByteArray bytes = co_await std::move(fetching);
            // The name checked is the template's, as the bytes are saved under it and not under
            // the name in the account's row.
            if (!matchesDigests(bytes, row->value, ref.fileName)) {
                AppLogger::warning(
                    QStringLiteral("font download refused, not the expected file: %1")
                        .arg(ref.fileName));
                failed(ref);
                continue;
            }
            auto saving = store_.save(ref.fileName, bytes);
            if (!co_await std::move(saving)) {
                failed(ref);
                continue;
            }
            FontFileInspector::onFontWritten(ref.fileName);
            auto loading = store_.loadIntoEngine(ref.fileName, bytes);
            // A file that was saved but does not load stays in the store, yet it gets no row and
            // counts as failed.
            if (!co_await std::move(loading)) {
                failed(ref);
                continue;
            }
            FontFileInspector::markUsable(ref.fileName);
            FontRow stored = *row;
            stored.value = Policy::sha256OfBytes(bytes);
            // The row is tied to the file name the template uses, whatever path the account's list
            // showed, so that later lookups find the file just saved.
            stored.fontPath = ref.fileName;
            stored.fontImage = address;
            auto storing = dao_->insertOrUpDateFontNameItem(stored);
            co_await std::move(storing);
            result.downloaded << ref.fileName;
        } catch (const std::exception& e) {
            AppLogger::warning(
                QStringLiteral("font not downloaded: %1 (%2)").arg(ref.fileName, e.what()));
            failed(ref);
        }
    }
    // One notice covers the whole batch, and none goes out when no font was downloaded.
    if (!result.downloaded.isEmpty()) {
        FontNotifiers::instance().notifyFontChanged();
        FontNotifiers::instance().notifyFontDownloaded(
            QSet<QString>(result.downloaded.begin(), result.downloaded.end()));
    }
    co_return result;
}

}  // namespace qm::fonts
