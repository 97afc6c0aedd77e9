#pragma once
// The editor's fonts: when a tab opens, the fonts its elements name that are not usable are
// found, their elements shown in the default font, and the user offered to download them;
// what arrives is registered and every open tab gets its families back.

#include <qcorotask.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/http/http_transport.h"
#include "element_model/items/draw_attributes_list.h"
#include "fonts/font_upload_manager.h"

namespace qm::editor {

struct MissingFontItem {
    QString family;
    QString id;
    QString key;
    bool operator==(const MissingFontItem&) const = default;
};

// The progress of one download dialog: per key, what finished, and the failure.
class FontDownloadController {
public:
    using Job = std::function<QCoro::Task<void>(FontDownloadController&)>;
    // Entries: key and display name, in the dialog's order.
    explicit FontDownloadController(QList<QPair<QString, QString>> entries,
                                    std::function<void()> onClose = {});

    const QList<QPair<QString, QString>>& entries() const { return entries_; }
    double progress(const QString& key) const { return progress_.value(key, 0.0); }
    const QSet<QString>& finished() const { return finished_; }
    const std::optional<QString>& failure() const { return failure_; }
    bool running() const { return running_; }
    core::CancelToken* cancelToken() const { return cancel_; }

    // Every finished key, so the batch closes itself.
    bool allSucceeded() const;
    // Called after every change (run start and end, progress, finish, failure); the id
    // removes it again. A dialog listens while it is shown.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

    QCoro::Task<void> run(Job job);
    // The last job again, unless one is running ("Try Again").
    QCoro::Task<void> retry();
    void setProgress(const QString& key, double value);
    void finish(const QString& key);
    void fail();

private:
    QList<QPair<QString, QString>> entries_;
    std::function<void()> onClose_;
    QHash<QString, double> progress_;
    QSet<QString> finished_;
    std::optional<QString> failure_;
    bool running_ = false;
    Job last_;
    QPointer<core::CancelToken> cancel_;
    QHash<int, std::function<void()>> listeners_;
    int nextListener_ = 0;
    void notify();
};

struct EditorFontUi {
    std::function<void()> showLoading;
    std::function<void()> closeLoading;
    // Whether the editor screen is still shown.
    std::function<bool()> shown;
    // "Font Missing" with the message, the dialog's height; true for "Download".
    std::function<QCoro::Task<bool>(QString message, int height)> askDownload;
    // Shows the progress dialog for the controller; completes when it has closed.
    std::function<QCoro::Task<void>(FontDownloadController& controller, int height)>
        runDownloadDialog;
    std::function<void(const QString&)> warningToast;
};

// What printing or exporting must draw in the default font.
struct FontPrepareResult {
    QSet<QString> unavailable;
    bool hasUnavailable() const { return !unavailable.isEmpty(); }
};

class EditorFonts {
public:
    // Whether the stored font file of a path is usable (read and registered).
    using Inspector = std::function<QCoro::Task<bool>(QString fontPath)>;
    static Inspector& inspector();
    // A font file not inspected within this time counts as unreadable.
    static constexpr int kInspectTimeoutMs = 3000;

    using Download = std::function<QCoro::Task<QByteArray>(QString url, core::CancelToken* cancel,
                                                           core::ProgressCallback progress)>;
    // Where "fonts" lies; empty is the program's data folder.
    static QString& baseFolderOverride();
    static Download& download();
    // The manager of uploaded fonts the editor uses (tests put their own in).
    static fonts::FontUploadManager*& fontManagerOverride();
    static fonts::FontUploadManager& fontManager();

    // The font a user picked in the text panel, applied to the tab's selected texts through
    // its draw manager once the font is registered.
    static QCoro::Task<fonts::FontApplyResult> applyFont(QString tabId, fonts::FontRow row);
    // The tab's half of applyFont: sets the selection's font, when the tab is still open.
    static fonts::ApplyFontToTab applyToTab(QString tabId);

    // The text-bearing elements drawn in a missing font, with the family to restore.
    static QList<MissingFontItem> collectMissingFontItems(const model::DrawList& elements,
                                                          const QSet<QString>& missingKeys);
    // The opening check of a tab: none when nothing is missing, false when the download was
    // declined, true after it ran.
    static QCoro::Task<std::optional<bool>> checkFontDownloadedToLoaded(QString tabId,
                                                                        model::DrawList elements,
                                                                        EditorFontUi ui);
    // Before printing or exporting: offers the download of missing fonts, then inspects every
    // font the elements name, one at a time; warns once when any stays unusable.
    static QCoro::Task<FontPrepareResult> prepareFontsForPreview(model::DrawList elements,
                                                                 EditorFontUi ui);
    // Downloads, stores and registers the addresses together; gives the failed ones.
    static QCoro::Task<QStringList> downLoadFontAndSave(
        QStringList urls, core::CancelToken* cancel,
        std::function<void(const QString& url, double fraction)> progress);
    static void restoreAvailableFontFamilies(const QString& tabId,
                                             const QList<MissingFontItem>& items,
                                             const QSet<QString>& keys);
    // Fonts arrived: every open tab gives the elements that use them their family back.
    static void notifyFontDownloaded(const QSet<QString>& keys);
    static void restoreDownloadedFontFamilies(const QString& tabId, const QSet<QString>& keys);
    // "These fonts are unavailable, the default font is used: %s", up to three names.
    static QString fontUnavailableText(const QStringList& names);
};

}  // namespace qm::editor
