#pragma once
// A template on this computer is a folder under "template" named by its local id, holding
// the document and its thumbnail; cloud documents are cached under "template/could". These
// operations find, read and write them and build the upload form from a record.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "compat/pattern_model.h"
#include "core/http/multipart_form.h"
#include "core/records/pattern_data.h"
#include "element_model/items/text_limits.h"

namespace qm::editor {

inline constexpr char kTemplateFolder[] = "template";
inline constexpr char kCouldFolder[] = "could";
inline constexpr char kPatternDataFile[] = "pattern_data.json";
inline constexpr char kPatternPicFile[] = "pattern_pic.png";

// What one template file may hold. A label made with the program stays far inside: its
// pictures are at most 3000 pixels a side, and its longest list is the selected rows of a
// spreadsheet, at most 1,048,576.
struct TemplateReadLimits {
    static constexpr qint64 kMaxFileBytes = qint64(128) << 20;
    static constexpr std::size_t kMaxElements = 10'000;
    static constexpr std::size_t kMaxListLength = 1'048'576;
    static constexpr std::size_t kMaxValues = 4'000'000;
    // Pixels its pictures declare together: each is drawn from them whenever the page is,
    // and many pictures each within the picture limit would otherwise hold the window for
    // minutes. Twenty-eight pictures of the largest the program makes.
    static constexpr std::int64_t kMaxPicturePixels = 256'000'000;
    // UTF-16 units of each text an element draws (model::textsOf), and of all of them
    // together: the editor's own bounds.
    static constexpr qsizetype kMaxTextLength = model::kMaxTextLength;
    static constexpr qsizetype kMaxTotalTextLength = model::kMaxTotalTextLength;
    // Millimetres of the label a side, beyond any printer's media (the widest is 216 mm,
    // the longest 375 mm): a larger label can be neither drawn nor printed.
    static constexpr double kMaxCanvasMm = 1'000;
};

// A template file past the read limits. It is refused as it is: nothing is changed or cached.
class TemplateTooLargeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TemplateFiles {
public:
    // Writes the bytes into the open temporary file; false when any of them did not reach it.
    using Writer = std::function<bool(QSaveFile& file, const QByteArray& bytes)>;
    using Download = std::function<QCoro::Task<QByteArray>(QString url)>;

    // An empty base folder is the application-data folder of the program, read when used.
    explicit TemplateFiles(QString baseFolder = {});

    QString baseFolder() const;
    Writer writer;
    Download download;

    // ---- files (paths relative to the base folder)

    std::optional<QByteArray> readAsBytesFromPath(const QString& relativePath) const;
    std::optional<QByteArray> readAsBytesFromCouldTemplatePath(const QString& cloudPath) const;
    // The cache file of a cloud document: a hash of the whole address, so two documents whose
    // addresses end alike never share one.
    static QString couldCacheFileName(const QString& cloudPath);
    // Writes through a temporary file; the written file, or none.
    std::optional<QString> writeToFile(const QByteArray& bytes, const QString& relativeFolder,
                                       const QString& fileName) const;
    std::optional<QString> writeToFileFromCouldTemplatePath(const QByteArray& bytes,
                                                            const QString& cloudPath) const;
    // The document and its thumbnail into "template/<folderName>": both go to temporary files
    // first and replace the old ones only when both are whole, thumbnail first and document
    // last. The two relative paths (document first), or none; the old files then stay.
    // UnsafePathError for a folder name that is not one safe segment; TemplateTooLargeError,
    // nothing written, for a document that would not open again (checkWritable, file size).
    std::optional<QStringList> writeTemplateDataFromFinderName(
        const QString& folderName, const QByteArray& thumbnail,
        const model::PatternModel& document) const;
    // Deletes the folders of the named templates; the names that could not be deleted (a
    // missing folder is no failure).
    QCoro::Task<QStringList> deletePathLocalTemplateFiles(QStringList folderNames) const;

    static QString localTemplatePath(const QString& localId);
    static QString localImagePath(const QString& localId);

    // ---- documents

    // The document in the bytes of a template file, within TemplateReadLimits: the size is
    // checked first, the reading stops where a list or the whole passes its limit, and the
    // elements are counted before any is read. TemplateTooLargeError past a limit.
    static model::PatternModel readDocument(const QByteArray& bytes,
                                            const std::optional<model::UiContext>& ui);
    // TemplateTooLargeError when the document passes a limit that reading checks on the
    // document itself (elements, label size, texts, pictures): it would not open again.
    static void checkWritable(const model::PatternModel& doc);
    // The bytes of a file, refused with TemplateTooLargeError once they pass the size limit
    // (before reading when the file says its size). None when it cannot be read.
    static std::optional<QByteArray> readCappedFile(const QString& absolutePath);

    // ---- records

    // Local files when the record has both local paths (the cloud is then not tried), else
    // the cloud pair through the cache. The files are read and the document is parsed on a
    // worker, within TemplateReadLimits. Raises download and document errors, and
    // TemplateTooLargeError.
    QCoro::Task<std::optional<model::PatternModel>> patternModelToData(
        core::PatternData record) const;
    QCoro::Task<std::optional<QByteArray>> thumbnailUint8list(core::PatternData record) const;
    // The upload form; empty when the document or the thumbnail is missing.
    QCoro::Task<core::MultipartForm> putJson(core::PatternData record) const;

private:
    QString absolute(const QString& relative) const;
    // The absolute path of a stored relative path, or none when it leads out of the folder.
    std::optional<QString> inside(const QString& relativePath) const;
    QString base_;
};

namespace PatternDataModelArg {
bool hasLocalPaths(const core::PatternData& r);
bool hasCloudPaths(const core::PatternData& r);
}  // namespace PatternDataModelArg

// A new record of the user's own templates for a label.
struct NewPatternData {
    QSizeF size;
    QString name;
    model::CanvasShape shapeType = model::CanvasShape::rectangle;
    std::optional<QByteArray> bgUint8List;
    QString cloudId;
    std::optional<QString> commonTemplateId;
    std::optional<QString> createTimestamp;
    std::optional<QString> lCreateTimestamp;
    std::optional<QString> lImagePath;
    std::optional<QString> lTemplatePath;
    QString localId;
};
namespace PatternDataInitExt {
core::PatternData save(const NewPatternData& n);
}  // namespace PatternDataInitExt

// The current time in microseconds since the epoch, as decimal text.
QString nowMicrosText();

}  // namespace qm::editor
