#pragma once
// The user's uploaded fonts: the list shown by the font panels, uploading one file with its
// duplicate checks, restoring a font the account already holds, deleting, keeping the font
// table in step with the account, downloading and applying fonts, and preparing the fonts a
// template names.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/http/http_transport.h"
#include "core/records/font_name_item_data.h"
#include "element_model/items/draw_attributes_list.h"
#include "element_model/items/kel_font_ref.h"
#include "fonts/font_file_store.h"
#include "fonts/font_upload_result.h"
#include "services/cloud_models.h"

namespace qm::services {
class UserFontService;
}

namespace qm::fonts {

using FontRow = core::FontNameItemData;
using FontRows = std::vector<core::FontNameItemData>;

// The current user's font table; fetched from the database service on every call, so it
// always works on the signed-in user's database.
class LocalFontUploadDao {
public:
    virtual ~LocalFontUploadDao() = default;
    virtual QCoro::Task<FontRows> queryList();
    // A known id counts as a use (count + 1, last use now).
    virtual QCoro::Task<void> insertOrUpDateFontNameItem(FontRow row);
    virtual QCoro::Task<bool> deleteFontNameItem(FontRow row);
};

struct TemplateFontPrepareResult {
    QStringList downloaded;  // stored file names just downloaded and registered
    QStringList failed;      // display names whose download failed
    QList<model::KelFontRef> unavailableUploads;
    bool operator==(const TemplateFontPrepareResult&) const = default;
};

// A file the user picked: its name (no folder needed) and its bytes (none when unreadable).
struct PickedFontFile {
    QString name;
    std::optional<QByteArray> bytes;
    // The size known before reading; a larger file than allowed is not read.
    qint64 size = -1;
};

// What the text panel's selection is set to once a font is applied (clear for the default
// font, the font paths, the reference).
using ApplyFontToTab = std::function<QCoro::Task<void>(bool clearFontRef, QStringList fontPaths,
                                                       std::optional<model::KelFontRef> ref)>;

// Download of one address with progress (received, total); throws on failure or cancel.
using FontDownload = std::function<QCoro::Task<QByteArray>(QString url, core::CancelToken* cancel,
                                                           core::ProgressCallback progress)>;

class FontUploadManager {
public:
    static FontUploadManager& instance();
    FontUploadManager(services::UserFontService& cloud, FontFileStore& store,
                      std::shared_ptr<LocalFontUploadDao> dao);

    // Replaceable: by default a non-empty stored token.
    std::function<bool()> isLoggedIn;
    // Opens the system picker for one ttf or otf file; none when nothing was picked;
    // throws when the picker fails.
    std::function<QCoro::Task<std::optional<PickedFontFile>>()> pickFile;
    // By default the capped download of the network service.
    FontDownload download;
    // By default the system's reachability, as the cloud service reports it.
    std::function<bool()> isConnected;
    static bool defaultLoggedIn();

    // The account's uploaded fonts merged with the local table; empty when signed out or
    // when neither the cloud nor the cached list answers.
    QCoro::Task<FontRows> list();
    // The same, but none instead of empty in those cases.
    QCoro::Task<std::optional<FontRows>> verifiedUploadFonts();
    QCoro::Task<void> preloadFonts(FontRows rows);
    static bool isUploadFont(const FontRow& row);
    FontRows recentFontsOfAccount(const FontRows& rows,
                                  const std::optional<std::vector<services::FontInfoUser>>& cloud);

    QCoro::Task<FontUploadResult> uploadBytes(QByteArray bytes, QString fileName);
    // onPicked runs after the file was read and before the upload starts.
    QCoro::Task<FontUploadResult> pickAndUpload(std::function<void()> onPicked = {});
    QCoro::Task<bool> deleteFonts(FontRows rows);

    // Stored file of a digest: digest + ".ttf", ".otf", ".ttc", the first that exists.
    QCoro::Task<QString> fileNameOfSha(QString digest);
    QCoro::Task<bool> isFontDownloaded(FontRow row);
    QCoro::Task<bool> downloadFont(FontRow row, std::function<void(double)> onProgress = {});
    // Registers (downloading when needed) the font of a row and sets the selection to it.
    QCoro::Task<FontApplyResult> applyFont(FontRow row, ApplyFontToTab applyToTab);

    // Registers every stored font the elements name; those without a file are reported.
    QCoro::Task<TemplateFontPrepareResult> prepareTemplateFonts(model::DrawList elements);
    // Downloads uploaded fonts from the account, one after another.
    QCoro::Task<TemplateFontPrepareResult> downloadTemplateFonts(
        QList<model::KelFontRef> refs, core::CancelToken* cancel,
        std::function<void(const QString& fileName, double fraction)> progress);

    // Keeps the table in step with the account's list.
    QCoro::Task<void> reconcile(std::vector<services::FontInfoUser> cloud);

    const QSet<QString>& loadedFiles() const { return loadedFiles_; }
    services::UserFontService& cloud() { return cloud_; }
    FontFileStore& store() { return store_; }

private:
    bool signedIn() const;
    QCoro::Task<FontRows> mergeCloudFonts(std::vector<services::FontInfoUser> cloud);
    QCoro::Task<void> restoreMatchedFont(QByteArray bytes, std::optional<FontRow> local,
                                         QString storedName, FontRows rows,
                                         services::FontInfoUser matched, QString fileName,
                                         QString digest);
    QCoro::Task<void> updateNameFromBytes(FontRow row, QByteArray bytes);
    QCoro::Task<bool> registerBytes(QString name, QByteArray bytes);

    services::UserFontService& cloud_;
    FontFileStore& store_;
    std::shared_ptr<LocalFontUploadDao> dao_;
    QSet<QString> loadedFiles_;
};

}  // namespace qm::fonts
