/*
 * Works out which fonts of a set of elements cannot be used and what can be done about them.
 * resolve() collects the font files, inspects them side by side under a time limit, compares
 * uploads with the signed-in account's cloud list, and then sorts the caller's uploads and
 * addresses by whether they can be downloaded. The unsupported and other-account sets must be
 * filled before that sorting, since both keep a font from being offered. message() turns the
 * resulting name lists into text.
 */
#include "fonts/font_missing_resolver.h"

#include <vector>

#include "element_model/fonts/font_files.h"
#include "element_model/fonts/font_upload_policy.h"
#include "fonts/font_file_store.h"
#include "fonts/font_upload_manager.h"
#include "foundation/app_logger.h"
#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "services/content_services.h"

namespace qm::fonts {

namespace Policy = model::FontUploadPolicy;

QString FontMissingReport::message(const QString& title, const QString& cannotDownloadLabel,
                                   const QString& unsupportedLabel) const {
    const QString sep = QStringLiteral("、");
    QString out = title;
    // Each list that has names adds one line, so names A and B give the title, then the label
    // followed by "A、B". Empty lists add nothing.
    if (!notDownloadableNames.isEmpty()) {
        out += QLatin1Char('\n') + cannotDownloadLabel + QLatin1Char(' ') +
               notDownloadableNames.join(sep);
    }
    if (!otherAccountNames.isEmpty()) {
        out += QLatin1Char('\n') + cannotDownloadLabel + QLatin1Char(' ') +
               otherAccountNames.join(sep);
    }
    if (!unsupportedNames.isEmpty()) {
        out += QLatin1Char('\n') + unsupportedLabel + QLatin1Char(' ') + unsupportedNames.join(sep);
    }
    return out;
}

namespace {

// The inspection, or unreadable once the time is up or on an error; a late answer is dropped.
QCoro::Task<FontFileState> inspectWithin(QString path, FontFileStore* store, int ms) {
    Pending<FontFileState> answer;
    // Path, store and answer are parameters, not captures: a coroutine copies its parameters into
    // its own frame, while captures stay in the lambda object and would be gone if the work
    // outlived this function.
    auto work = [](QString path, FontFileStore* store,
                   Pending<FontFileState> answer) -> QCoro::Task<void> {
        FontFileState state = FontFileState::unreadable;
        try {
            auto inspecting = FontFileInspector::inspect(path, store);
            state = (co_await std::move(inspecting)).state;
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("font not inspected: %1 (%2)").arg(path, e.what()));
        }
        answer.complete(state);
    };
    auto running = work(path, store, answer);
    Timer limit =
        Timer::singleShot(ms, [answer]() mutable { answer.complete(FontFileState::unreadable); });
    const FontFileState state = co_await answer;
    co_return state;
}

// The first element using the file, by name or by address, supplies the name to show. Without one,
// the name is derived from the file name.
QString displayName(const model::DrawList& elements, const QString& file) {
    for (const auto& e : elements) {
        if (!e.textItem || !e.textItem->fontRef) continue;
        const auto& r = *e.textItem->fontRef;
        if (r.fileName == file || (r.url && *r.url == file)) return r.name;
    }
    return Policy::fontFamilyOf(FontFileInspector::localFileNameOf(file));
}

bool canDownload(const model::KelFontRef& ref, const FontRows& account) {
    for (const auto& r : account) {
        // The first row matching by id or by name decides. If its image is not an address the
        // answer is no, even when a later row would match as well.
        if ((ref.id && r.id == *ref.id) || r.name == ref.name) {
            return Policy::isFontUrl(r.fontImage);
        }
    }
    return false;
}

}  // namespace

QCoro::Task<FontMissingReport> FontMissingResolver::resolve(
    model::DrawList elements, QSet<QString> missingUrls,
    QList<model::KelFontRef> unavailableUploads, FontUploadManager& manager) {
    FontMissingReport report;
    report.missing = missingUrls;
    for (const auto& u : unavailableUploads) report.missing.insert(u.fileName);

    QStringList files;
    for (const auto& e : elements) {
        if (!e.textItem) continue;
        const auto& t = *e.textItem;
        if (t.fontRef && t.fontRef->source == model::KelFontSource::unknown) continue;
        for (const QString& p : model::fontLoadPaths(t)) {
            if (!p.isEmpty() && !files.contains(p)) files << p;
        }
        // An upload's own file is tested even when the load paths do not list it.
        if (t.fontRef && t.fontRef->source == model::KelFontSource::upload &&
            !files.contains(t.fontRef->fileName)) {
            files << t.fontRef->fileName;
        }
    }
    // All tests start here and run while the earlier ones are awaited.
    std::vector<QCoro::Task<FontFileState>> tests;
    tests.reserve(files.size());
    for (const QString& f : files)
        tests.push_back(inspectWithin(f, &manager.store(), kInspectTimeoutMs));
    QSet<QString> unsupported;
    // The limits run at the same time, so ten stuck files cost about one timeout, not ten.
    // Awaiting by index keeps each state with its file and the names in the order collected.
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const FontFileState state = co_await std::move(tests[i]);
        const QString& file = files[qsizetype(i)];
        switch (state) {
            case FontFileState::unsupported:
                if (!unsupported.contains(file)) {
                    unsupported.insert(file);
                    report.unsupportedNames << displayName(elements, file);
                }
                break;
            case FontFileState::missing:
            case FontFileState::unreadable:
            case FontFileState::invalidContent:
                report.missing.insert(file);
                break;
            case FontFileState::usable:
                break;
        }
    }
    report.missing.unite(unsupported);

    const bool signedIn =
        manager.isLoggedIn ? manager.isLoggedIn() : FontUploadManager::defaultLoggedIn();
    if (signedIn) {
        auto fetching = manager.cloud().getUserFont();
        const auto cloud = co_await std::move(fetching);
        // A failed or empty list proves nothing about ownership, so no upload is then put down to
        // another account.
        if (cloud && !cloud->empty()) {
            QSet<std::int64_t> ids;
            for (const auto& f : *cloud) {
                if (f.id) ids.insert(*f.id);
            }
            for (const auto& e : elements) {
                if (!e.textItem || !e.textItem->fontRef) continue;
                const auto& r = *e.textItem->fontRef;
                // An id below 1 cannot be looked up in the cloud list. The test also guarantees
                // that the id dereferenced next is set.
                if (r.source != model::KelFontSource::upload || r.id.value_or(0) < 1) continue;
                if (ids.contains(*r.id) || report.otherAccountFiles.contains(r.fileName)) continue;
                bool present = false;
                // An error leaves present false: the font is skipped here and the report carries
                // on.
                try {
                    auto looking = manager.store().exists(r.fileName);
                    present = co_await std::move(looking);
                } catch (const std::exception&) {
                }
                if (!present) continue;
                report.otherAccountFiles.insert(r.fileName);
                report.missing.insert(r.fileName);
                report.otherAccountNames << r.name;
            }
        }
    }

    QList<model::KelFontRef> candidates;
    for (const auto& u : unavailableUploads) {
        // Unsupported fonts are already named in the report, and downloading the same file again
        // would not help.
        if (!unsupported.contains(u.fileName)) candidates << u;
    }
    if (!candidates.isEmpty()) {
        auto verifying = manager.verifiedUploadFonts();
        const auto account = co_await std::move(verifying);
        for (const auto& u : candidates) {
            // Without a verified account list, every candidate ends up as not downloadable.
            if (account && !report.otherAccountFiles.contains(u.fileName) &&
                canDownload(u, *account)) {
                report.downloadableUploads << u;
            } else {
                report.notDownloadableNames << u.name;
            }
        }
    }
    // Walks the caller's set, not report.missing, so a file that only the tests found bad is not
    // added here.
    for (const QString& url : missingUrls) {
        if (!unsupported.contains(url) && Policy::isFontUrl(url))
            report.downloadableUrls.insert(url);
    }
    co_return report;
}

}  // namespace qm::fonts
