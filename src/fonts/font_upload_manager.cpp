/*
 * Keeps the account's fonts in the cloud, the local font table, and the files in the store and the
 * engine in step. Listing fetches the account, reconciles the table with it, and then builds the
 * rows to show and preloads their files. Uploads and deletions settle with the cloud before they
 * change the table. The digest of a font's bytes ties the places together: rows are matched by it,
 * and stored files are looked up under it. Changes to the table are announced through
 * FontNotifiers, as a rule once at the end of an operation.
 */
#include "fonts/font_upload_manager.h"

#include <QDateTime>
#include <algorithm>

#include "core/database/database_service.h"
#include "core/http/network_service.h"
#include "core/settings/user_storage_service.h"
#include "element_model/fonts/font_files.h"
#include "element_model/fonts/font_upload_policy.h"
#include "fonts/font_cloud_dedup.h"
#include "fonts/font_name_parser.h"
#include "fonts/font_notifiers.h"
#include "foundation/app_logger.h"
#include "services/content_services.h"

namespace qm::fonts {

namespace Policy = model::FontUploadPolicy;
using services::FontInfoUser;

namespace {

QString nowMicros() {
    // The clock is read in milliseconds, so the last three digits are 0: 1700000000123 becomes
    // 1700000000123000.
    return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
}

QString textOf(const std::optional<QString>& s) {
    return s.value_or(QString());
}

// The file name without folder and extension.
QString stemOfFileName(const QString& fileName) {
    return Policy::fontFamilyOf(fileName);
}

}  // namespace

// ---- table adapter

QCoro::Task<FontRows> LocalFontUploadDao::queryList() {
    // The dao is a local of the coroutine, so it lives until the awaited query is done.
    auto dao = core::DatabaseService::instance().fontNameItemDao();
    auto querying = dao.queryList();
    co_return co_await std::move(querying);
}

QCoro::Task<void> LocalFontUploadDao::insertOrUpDateFontNameItem(FontRow row) {
    auto dao = core::DatabaseService::instance().fontNameItemDao();
    auto storing = dao.insertOrUpDateFontNameItem(std::move(row));
    co_await std::move(storing);
}

QCoro::Task<bool> LocalFontUploadDao::deleteFontNameItem(FontRow row) {
    auto dao = core::DatabaseService::instance().fontNameItemDao();
    auto deleting = dao.deleteFontNameItem(std::move(row));
    co_return co_await std::move(deleting);
}

// ---- manager

FontUploadManager& FontUploadManager::instance() {
    static FontUploadManager m(services::UserFontService::instance(), FontFileStore::instance(),
                               std::make_shared<LocalFontUploadDao>());
    return m;
}

FontUploadManager::FontUploadManager(services::UserFontService& cloud, FontFileStore& store,
                                     std::shared_ptr<LocalFontUploadDao> dao)
    : isLoggedIn(&FontUploadManager::defaultLoggedIn),
      download([](QString url, core::CancelToken* cancel, core::ProgressCallback progress) {
          return core::NetworkService::downloadFileWithoutSave(url, cancel, std::move(progress));
      }),
      cloud_(cloud),
      store_(store),
      dao_(std::move(dao)) {
    // Captures this, so the manager must stay at the same address for as long as the callable is
    // in use.
    isConnected = [this] { return cloud_.isConnected(); };
}

bool FontUploadManager::defaultLoggedIn() {
    try {
        const auto token = core::UserStorageService::getCurrentUserToken();
        return token && !token->isEmpty();
    } catch (const std::exception&) {
        // A token that cannot be read counts as signed out, so callers need no handling of their
        // own.
        return false;
    }
}

bool FontUploadManager::signedIn() const {
    return isLoggedIn ? isLoggedIn() : defaultLoggedIn();
}

// Loads the bytes into the engine and records the name only on success. The entry in loadedFiles_
// is what keeps preloadFonts from reading and loading the same file again.
QCoro::Task<bool> FontUploadManager::registerBytes(QString name, QByteArray bytes) {
    auto loading = store_.loadIntoEngine(name, bytes);
    const bool ok = co_await std::move(loading);
    if (ok) {
        loadedFiles_.insert(name);
        FontFileInspector::markUsable(name);
    }
    co_return ok;
}

QCoro::Task<QString> FontUploadManager::fileNameOfSha(QString digest) {
    // Only a real digest may become part of a file name; anything else gives an empty result
    // without touching the store.
    if (!Policy::isDigestName(digest)) co_return QString();
    // The order decides when several files exist: with both .ttf and .otf stored for one digest,
    // the .ttf name is returned.
    for (const char* ext : {".ttf", ".otf", ".ttc"}) {
        const QString name = digest + QLatin1String(ext);
        auto looking = store_.exists(name);
        if (co_await std::move(looking)) co_return name;
    }
    co_return QString();
}

// The digest decides first, so a row with a digest as its value is an upload even without a path.
// Otherwise a path that is not an address makes it one. Rows with a negative id, such as the
// default font, are not uploads.
bool FontUploadManager::isUploadFont(const FontRow& row) {
    if (row.id < 0) return false;
    if (Policy::isDigestName(row.value)) return true;
    return !row.fontPath.isEmpty() && !Policy::isFontUrl(row.fontPath);
}

FontRows FontUploadManager::recentFontsOfAccount(
    const FontRows& rows, const std::optional<std::vector<FontInfoUser>>& cloud) {
    const bool in = signedIn();
    QSet<std::int64_t> ids;
    if (cloud) {
        for (const auto& f : *cloud) {
            if (f.id) ids.insert(*f.id);
        }
    }
    FontRows out;
    for (const auto& r : rows) {
        const bool upload = isUploadFont(r);
        if (!in && upload) continue;
        // Rows that are not uploads pass in any case. An upload needs its id in the given list, so
        // an unknown list hides the uploads just as an empty one does.
        if (!upload || (cloud && ids.contains(r.id))) out.push_back(r);
    }
    return out;
}

// Gives the account's fonts as rows, or nothing when the account is not known: signed out, or
// neither a fresh nor a cached list. That differs from an empty result, which means an account
// without fonts.
QCoro::Task<std::optional<FontRows>> FontUploadManager::verifiedUploadFonts() {
    if (!signedIn()) co_return std::nullopt;
    auto fetching = cloud_.getUserFont();
    std::optional<std::vector<FontInfoUser>> cloud = co_await std::move(fetching);
    if (cloud) {
        auto reconciling = reconcile(*cloud);
        co_await std::move(reconciling);
    } else {
        // A cached list may be out of date, so it is only shown. Reconciling deletes local rows
        // and is left to a fresh answer.
        cloud = cloud_.cachedUserFonts();
    }
    if (!cloud) co_return std::nullopt;
    auto merging = mergeCloudFonts(*cloud);
    co_return co_await std::move(merging);
}

// An unknown account and an account without fonts both come out as an empty list here. Callers
// that must tell them apart use verifiedUploadFonts.
QCoro::Task<FontRows> FontUploadManager::list() {
    auto verifying = verifiedUploadFonts();
    auto rows = co_await std::move(verifying);
    co_return rows.value_or(FontRows{});
}

// Builds one row for each cloud entry and fills the gaps from a matching local row, looked up by
// id, then by normalized address, then by digest. The table is read but not written.
QCoro::Task<FontRows> FontUploadManager::mergeCloudFonts(std::vector<FontInfoUser> cloud) {
    auto querying = dao_->queryList();
    const FontRows local = co_await std::move(querying);
    QHash<QString, FontRow> byAddress;
    QHash<QString, FontRow> byDigest;
    QHash<std::int64_t, FontRow> byId;
    for (const auto& r : local) {
        const QString a = FontCloudDedup::normalizedFontUrl(r.fontImage);
        // When several local rows share a key, the last one read replaces the others in each of
        // these maps.
        if (!a.isEmpty()) byAddress.insert(a, r);
        if (Policy::isDigestName(r.value)) byDigest.insert(r.value, r);
        if (r.id > 0) byId.insert(r.id, r);
    }
    FontRows out;
    for (const auto& f : cloud) {
        const QString address = textOf(f.fontPath);
        const QString base = FontCloudDedup::fontUrlBasename(address);
        // Cuts at the first dot, so a base of abc.min.ttf gives abc.
        const QString stem = base.section(QLatin1Char('.'), 0, 0);
        std::optional<FontRow> row;
        // The value -1 stands for a missing id and cannot match, since byId holds only ids above
        // 0.
        const std::int64_t cloudId = f.id.value_or(-1);
        if (byId.contains(cloudId)) {
            row = byId.value(cloudId);
        } else if (const QString a = FontCloudDedup::normalizedFontUrl(address);
                   !a.isEmpty() && byAddress.contains(a)) {
            row = byAddress.value(a);
        } else if (byDigest.contains(stem)) {
            row = byDigest.value(stem);
        }
        const QString digest = row ? row->value : (Policy::isDigestName(stem) ? stem : QString());
        const QString ext = Policy::extensionOf(base);
        QString file = row ? row->fontPath : QString();
        bool present = false;
        if (!file.isEmpty()) {
            try {
                auto looking = store_.exists(file);
                present = co_await std::move(looking);
            } catch (const std::exception&) {
                present = false;
            }
        }
        // A recorded file that is gone gives way to one stored under the digest. If there is none,
        // the old name is kept, so the row still says under which name a download is to be saved.
        if (file.isEmpty() || !present) {
            QString stored;
            try {
                auto finding = fileNameOfSha(digest);
                stored = co_await std::move(finding);
            } catch (const std::exception&) {
            }
            if (!stored.isEmpty()) file = stored;
        }
        // With neither a recorded nor a stored file, a name is made up for a later download: the
        // digest with the address's extension, the digest with .ttf if the address has none, or
        // the address's last part if there is no digest.
        if (file.isEmpty()) {
            file =
                !digest.isEmpty() ? digest + (ext.isEmpty() ? QStringLiteral(".ttf") : ext) : base;
        }
        FontRow shown;
        // A missing id becomes 0 and not -1, because applyFont takes a negative id for the default
        // font.
        shown.id = f.id.value_or(0);
        const QString cloudName = textOf(f.name);
        shown.name = !cloudName.isEmpty()            ? cloudName
                     : (row && !row->name.isEmpty()) ? row->name
                                                     : base;
        shown.value = digest;
        shown.typeId = f.typeId.value_or(0);
        shown.fontPath = file;
        shown.fontImage = address;
        shown.updateTime = textOf(f.updateTime);
        shown.createTime = textOf(f.createTime);
        shown.lUpdateTime = row ? row->lUpdateTime : QString();
        shown.userNum = row ? row->userNum : 0;
        out.push_back(shown);
    }
    // The sort is stable, so entries that compare as equal keep the order the cloud gave them.
    std::stable_sort(out.begin(), out.end(), [](const FontRow& a, const FontRow& b) {
        return FontCloudDedup::compareUploadOrder(a.id, b.id) < 0;
    });
    // Awaited before returning, so an engine load has been tried for the readable, supported files
    // by the time the caller gets the rows.
    auto preloading = preloadFonts(out);
    co_await std::move(preloading);
    co_return out;
}

QCoro::Task<void> FontUploadManager::preloadFonts(FontRows rows) {
    for (const auto& r : rows) {
        if (r.fontPath.isEmpty() || loadedFiles_.contains(r.fontPath)) continue;
        auto reading = store_.read(r.fontPath);
        const auto bytes = co_await std::move(reading);
        // Files that are unreadable or unsupported are not remembered, so they are tried again at
        // the next listing, for instance after a download.
        if (!bytes || !FontFileHeader::isEngineSupported(*bytes)) continue;
        auto loading = store_.loadIntoEngine(r.fontPath, *bytes);
        if (co_await std::move(loading)) loadedFiles_.insert(r.fontPath);
    }
}

// ---- reconciliation

QCoro::Task<void> FontUploadManager::reconcile(std::vector<FontInfoUser> cloud) {
    // Works in two passes. The first deletes rows whose fonts left the account, moving a row to
    // its new id if the font was uploaded again. The second adds rows for new cloud fonts whose
    // file is already stored.
    if (!signedIn()) co_return;
    auto querying = dao_->queryList();
    const FontRows rows = co_await std::move(querying);
    QList<std::int64_t> localIds;
    QHash<std::int64_t, FontRow> byId;
    for (const auto& r : rows) {
        // Rows with an id of 0 or less are left out of the comparison, so they cannot be taken for
        // fonts removed from the account.
        if (r.id > 0) {
            localIds << r.id;
            byId.insert(r.id, r);
        }
    }
    QList<std::int64_t> cloudIds;
    for (const auto& f : cloud) {
        if (f.id) cloudIds << *f.id;
    }
    const QList<std::int64_t> removed =
        FontCloudDedup::uploadFontIdsRemovedInCloud(cloudIds, localIds);
    const QSet<std::int64_t> local(localIds.begin(), localIds.end());
    std::vector<FontInfoUser> newFonts;
    for (const auto& f : cloud) {
        if (f.id && !local.contains(*f.id)) newFonts.push_back(f);
    }
    QList<FontCloudDedup::RemovedFont> removedFonts;
    for (const std::int64_t id : removed) {
        removedFonts << FontCloudDedup::RemovedFont{id, byId[id].value, byId[id].fontImage};
    }
    const auto pairs = FontCloudDedup::reuploadedFontIdPairs(newFonts, removedFonts);
    bool changed = false;
    for (const std::int64_t id : removed) {
        const FontRow old = byId.value(id);
        auto deleting = dao_->deleteFontNameItem(old);
        co_await std::move(deleting);
        changed = true;
        if (!pairs.contains(id)) continue;
        const FontInfoUser& f = pairs[id];
        // The dereference relies on the pairs holding entries from newFonts, which were let in
        // only with an id.
        if (local.contains(*f.id)) continue;
        // The new row starts as a copy of the deleted one, so the file, the digest and userNum
        // carry over. If local id 7 was uploaded again as 12, row 7 goes and its copy is stored as
        // 12 with the cloud's name and address, and the old times stay where the cloud gives none.
        FontRow r = old;
        r.id = *f.id;
        if (!textOf(f.name).isEmpty()) r.name = *f.name;
        r.fontImage = textOf(f.fontPath);
        r.updateTime = f.updateTime.value_or(old.updateTime);
        r.createTime = f.createTime.value_or(old.createTime);
        auto storing = dao_->insertOrUpDateFontNameItem(r);
        co_await std::move(storing);
    }
    for (const auto& f : newFonts) {
        const QString address = textOf(f.fontPath);
        const QString base = FontCloudDedup::fontUrlBasename(address);
        const QString stem = Policy::fontFamilyOf(base);
        QString stored;
        try {
            auto finding = fileNameOfSha(stem);
            stored = co_await std::move(finding);
        } catch (const std::exception&) {
        }
        // A new font without a local file gets no row. mergeCloudFonts still shows it, because it
        // builds its rows from the cloud entries. A lookup that throws ends here as well.
        if (stored.isEmpty()) continue;
        FontRow r;
        r.id = *f.id;
        r.name = !textOf(f.name).isEmpty() ? *f.name : base;
        r.value = stem;
        r.typeId = f.typeId.value_or(0);
        r.fontPath = stored;
        r.fontImage = address;
        r.updateTime = textOf(f.updateTime);
        r.createTime = textOf(f.createTime);
        auto storing = dao_->insertOrUpDateFontNameItem(r);
        co_await std::move(storing);
        changed = true;
    }
    if (changed) FontNotifiers::instance().notifyFontChanged();
}

// ---- upload

QCoro::Task<FontUploadResult> FontUploadManager::uploadBytes(QByteArray bytes, QString fileName) {
    // Runs from cheap checks to costly ones: sign-in, connection and format, then the search for a
    // duplicate, the limit, the cloud, and last the file and the table. For a font new to the
    // account nothing is written locally until the cloud has supplied an id, so an earlier failure
    // leaves neither a file nor a row behind.
    if (!signedIn()) co_return FontUploadResult::notLoggedIn;
    if (!isConnected()) co_return FontUploadResult::offline;
    const QString ext = Policy::extensionOf(fileName);
    if (ext != QLatin1String(".ttf") && ext != QLatin1String(".otf")) {
        co_return FontUploadResult::invalidFormat;
    }
    // A file of exactly the maximum size still passes.
    if (bytes.size() > kMaxUploadFontBytes) co_return FontUploadResult::tooLarge;
    // Collections and WOFF containers cannot be applied to a text: refused before they take a
    // place among the account's fonts.
    if (FontFileHeader::probe(bytes) != FontContainerFormat::sfnt) {
        co_return FontUploadResult::invalidFormat;
    }
    const QString digest = Policy::sha256OfBytes(bytes);
    const QString storedName = Policy::buildFontFileName(bytes, fileName);
    auto querying = dao_->queryList();
    const FontRows rows = co_await std::move(querying);
    std::optional<FontRow> local;
    for (const auto& r : rows) {
        if (r.value == digest) {
            local = r;
            break;
        }
    }
    auto fetching = cloud_.getUserFont();
    const auto cloud = co_await std::move(fetching);
    // Without the account's list neither the duplicate test nor the limit can be decided, so the
    // upload stops here.
    if (!cloud) co_return FontUploadResult::networkError;
    const bool inAccount = local && local->id > 0 &&
                           std::any_of(cloud->begin(), cloud->end(), [&](const FontInfoUser& f) {
                               return f.id && *f.id == local->id;
                           });
    // Being in the account is not enough to stop here. If the local file is missing or unusable,
    // the flow goes on, so that restoreMatchedFont can put the picked bytes back.
    if (inAccount && !local->fontPath.isEmpty()) {
        auto inspecting = FontFileInspector::inspect(local->fontPath, &store_);
        const auto inspection = co_await std::move(inspecting);
        if (inspection.state == FontFileState::usable) co_return FontUploadResult::duplicate;
    }
    auto checking = cloud_.checkFontFile(digest);
    const auto check = co_await std::move(checking);
    if (!check) co_return FontUploadResult::networkError;
    // The account already holds this file, so nothing is uploaded. The local side is repaired and
    // the user is told it is a duplicate. This comes before the limit, so a full account can still
    // get a lost file back.
    if (const auto matched = FontCloudDedup::matchCloudFile(*check, *cloud)) {
        auto restoring =
            restoreMatchedFont(bytes, local, storedName, rows, *matched, fileName, digest);
        co_await std::move(restoring);
        co_return FontUploadResult::duplicate;
    }
    // A new font for the account: the limit is counted on what the account holds now.
    std::size_t held = 0;
    for (const auto& f : *cloud) {
        // Entries without an id of at least 1 take no place under the limit.
        if (f.id.value_or(0) >= 1) ++held;
    }
    if (held >= std::size_t(kUploadFontLimit)) co_return FontUploadResult::limitReached;

    // The name inside the font is preferred; the picked file's name without its extension steps in
    // when the font gives none.
    const QString name =
        Policy::safeFontName(FontNameParser::parse(bytes).value_or(stemOfFileName(fileName)));
    std::optional<FontInfoUser> created;
    // If the cloud already has the bytes, the digest is enough to add the font to the account and
    // no upload is made.
    if (check->needUpload) {
        auto uploading = cloud_.uploadFont(bytes, name + ext);
        created = co_await std::move(uploading);
    } else {
        auto adding = cloud_.addUserFont(digest, name);
        created = co_await std::move(adding);
    }
    if (!created) co_return FontUploadResult::networkError;
    QString address = textOf(created->fontPath);
    if (address.isEmpty()) address = textOf(check->fontPath);
    std::int64_t id = created->id.value_or(0);
    // The row needs a real id. If the answer brought none, the list is fetched again, and the
    // first entry with the same name or the same address supplies it.
    if (id < 1) {
        auto again = cloud_.getUserFont();
        const auto list = (co_await std::move(again)).value_or(std::vector<FontInfoUser>{});
        // Clears a negative id from the answer, so that the test after the loop sees only what the
        // list gave.
        id = 0;
        for (const auto& f : list) {
            if (f.id.value_or(0) < 1) continue;
            if (textOf(f.name) == name || (!address.isEmpty() && textOf(f.fontPath) == address)) {
                id = *f.id;
                break;
            }
        }
        if (id < 1) co_return FontUploadResult::networkError;
    }
    auto saving = store_.save(storedName, bytes);
    const bool saved = co_await std::move(saving);
    if (saved) {
        FontFileInspector::onFontWritten(storedName);
        auto registering = registerBytes(storedName, bytes);
        co_await std::move(registering);
    }
    // Rows left from an earlier copy of the same bytes go, so that the digest leads to one row. A
    // row that already has the new id is not deleted but written again below.
    for (const auto& r : rows) {
        if (r.value == digest && r.id != id) {
            auto deleting = dao_->deleteFontNameItem(r);
            co_await std::move(deleting);
        }
    }
    FontRow row;
    row.id = id;
    row.name = name;
    row.value = digest;
    row.typeId = created->typeId.value_or(0);
    // The font is in the account even if saving failed, so the row is stored with an empty path
    // and the result says so. mergeCloudFonts later fills the path from the digest.
    row.fontPath = saved ? storedName : QString();
    row.fontImage = address;
    row.updateTime = textOf(created->updateTime);
    row.createTime = textOf(created->createTime);
    row.lUpdateTime = nowMicros();
    row.userNum = local ? local->userNum : 0;
    auto storing = dao_->insertOrUpDateFontNameItem(row);
    co_await std::move(storing);
    FontNotifiers::instance().notifyFontChanged();
    co_return saved ? FontUploadResult::success : FontUploadResult::localSaveFailed;
}

// Finishes an upload of bytes the account already holds: repairs the local file if needed, loads
// the font, and brings the table in line with the cloud entry. A notice goes out only if a file
// was written or the row was stored anew.
QCoro::Task<void> FontUploadManager::restoreMatchedFont(QByteArray bytes,
                                                        std::optional<FontRow> local,
                                                        QString storedName, FontRows rows,
                                                        FontInfoUser matched, QString fileName,
                                                        QString digest) {
    bool keep = false;
    if (local && !local->fontPath.isEmpty()) {
        auto inspecting = FontFileInspector::inspect(local->fontPath, &store_);
        keep = (co_await std::move(inspecting)).state == FontFileState::usable;
    }
    bool wrote = false;
    // A usable local file is left alone; only a missing or damaged one is written again from the
    // picked bytes.
    if (!keep) {
        auto saving = store_.save(storedName, bytes);
        wrote = co_await std::move(saving);
        if (wrote) FontFileInspector::onFontWritten(storedName);
    }
    // Loads from the bytes in memory, so the font can be used now even if the save above failed.
    auto registering = registerBytes(storedName, bytes);
    co_await std::move(registering);
    const std::int64_t cloudId = matched.id.value_or(0);
    // With neither a cloud id nor a local row there is no id to store a row under, so only a
    // written file is announced.
    if (cloudId < 1 && !local) {
        if (wrote) FontNotifiers::instance().notifyFontChanged();
        co_return;
    }
    const QString address = textOf(matched.fontPath);
    // An id or address that the cloud left out does not count as a difference; otherwise an
    // incomplete answer would cause the row to be rewritten each time.
    const bool upToDate = local && (cloudId < 1 || local->id == cloudId) &&
                          local->fontPath == storedName && local->value == digest &&
                          (address.isEmpty() || local->fontImage == address);
    if (upToDate) {
        if (wrote) FontNotifiers::instance().notifyFontChanged();
        co_return;
    }
    QString name = textOf(matched.name);
    if (name.isEmpty()) {
        name =
            Policy::safeFontName(FontNameParser::parse(bytes).value_or(stemOfFileName(fileName)));
    }
    // The local row exists whenever the cloud id is below 1, because the early return above has
    // taken the case where both are missing.
    const std::int64_t keepId = cloudId >= 1 ? cloudId : local->id;
    for (const auto& r : rows) {
        // If rows 5 and 9 share the digest and 9 is kept, row 5 is deleted here and row 9 is
        // written again below.
        if (r.value == digest && r.id != keepId) {
            auto deleting = dao_->deleteFontNameItem(r);
            co_await std::move(deleting);
        }
    }
    FontRow row;
    row.id = keepId;
    row.name = name;
    row.value = digest;
    // Here and in the fields below a cloud value wins where there is one, then the local row's,
    // then an empty or zero default.
    row.typeId = matched.typeId ? *matched.typeId : (local ? local->typeId : 0);
    row.fontPath = storedName;
    row.fontImage = !address.isEmpty() ? address : (local ? local->fontImage : QString());
    row.updateTime =
        matched.updateTime ? *matched.updateTime : (local ? local->updateTime : QString());
    row.createTime =
        matched.createTime ? *matched.createTime : (local ? local->createTime : QString());
    row.lUpdateTime = nowMicros();
    row.userNum = local ? local->userNum : 0;
    auto storing = dao_->insertOrUpDateFontNameItem(row);
    co_await std::move(storing);
    FontNotifiers::instance().notifyFontChanged();
}

// What can fail without a file is checked before the picker opens, so the user does not choose a
// file in vain. uploadBytes makes these checks again, since the state may change while the picker
// is open.
QCoro::Task<FontUploadResult> FontUploadManager::pickAndUpload(std::function<void()> onPicked) {
    if (!signedIn()) co_return FontUploadResult::notLoggedIn;
    if (!isConnected()) co_return FontUploadResult::offline;
    auto fetching = cloud_.getUserFont();
    if (!(co_await std::move(fetching))) co_return FontUploadResult::networkError;
    // A picker that is not set, or that throws below, is reported as networkError. Only an empty
    // pick counts as cancelled.
    if (!pickFile) co_return FontUploadResult::networkError;
    std::optional<PickedFontFile> picked;
    try {
        auto picking = pickFile();
        picked = co_await std::move(picking);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("font picker failed: %1").arg(e.what()));
        co_return FontUploadResult::networkError;
    }
    if (!picked) co_return FontUploadResult::cancelled;
    // Uses the size the picker reports, ahead of the test on the bytes, so an oversized file that
    // came without its bytes is reported as too large and not as unreadable. uploadBytes measures
    // the real bytes again.
    if (picked->size > kMaxUploadFontBytes) co_return FontUploadResult::tooLarge;
    if (!picked->bytes || picked->bytes->isEmpty()) co_return FontUploadResult::readBytesFailed;
    // Called once the file has passed these tests and before the upload starts, which lets the
    // caller show that work is under way.
    if (onPicked) onPicked();
    auto uploading = uploadBytes(*picked->bytes, picked->name);
    co_return co_await std::move(uploading);
}

// Deletes in the cloud first and locally after it. If the cloud refuses or there is no connection,
// the result is false and the local rows all stay, so the user can try again.
QCoro::Task<bool> FontUploadManager::deleteFonts(FontRows rows) {
    if (rows.empty()) co_return true;
    QList<std::int64_t> all;
    for (const auto& r : rows) all << r.id;
    // Rows without a cloud id need no connection: if none of them has one, both cloud steps are
    // skipped and only the table changes.
    QList<std::int64_t> ids = FontCloudDedup::uploadFontCloudIds(all);
    if (!ids.isEmpty()) {
        if (!isConnected()) co_return false;
        auto fetching = cloud_.getUserFont();
        if (const auto cloud = co_await std::move(fetching)) {
            QSet<std::int64_t> present;
            for (const auto& f : *cloud) {
                if (f.id) present.insert(*f.id);
            }
            // Ids that the account no longer holds are dropped from the request. If the list could
            // not be fetched, nothing is filtered and deletion is asked for all of them.
            ids.removeIf([&](std::int64_t id) { return !present.contains(id); });
        }
    }
    if (!ids.isEmpty()) {
        auto deleting = cloud_.deleteUserFont(ids);
        if (!co_await std::move(deleting)) co_return false;
        auto refreshing = cloud_.getUserFont();
        co_await std::move(refreshing);
    }
    // Goes through all the given rows, including those the cloud had already lost. The font files
    // themselves are not removed by this function.
    for (const auto& r : rows) {
        auto deleting = dao_->deleteFontNameItem(r);
        co_await std::move(deleting);
    }
    FontNotifiers::instance().notifyFontChanged();
    co_return true;
}

}  // namespace qm::fonts
