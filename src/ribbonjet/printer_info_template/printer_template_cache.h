#pragma once
// The last list of printer templates the cloud gave, kept in one folder as one JSON file a
// template. A file is named by a hash of the template's customer name, so a name from the
// cloud never becomes part of a path.

#include <qcoro/qcorotask.h>

#include <QString>
#include <vector>

#include "ribbonjet/models/base_printer_info_template.h"

namespace rj::templates {

class PrinterTemplateCache {
public:
    using TemplatePtr = models::PrinterInfoTemplatePtr;

    // Files larger than this hold no template; they are removed like broken ones.
    static constexpr qint64 kMaxFileBytes = 1 << 20;
    // At most this many files are read; a folder holding more was not written by us.
    static constexpr int kMaxFiles = 2000;

    explicit PrinterTemplateCache(QString folder) : folder_(std::move(folder)) {}

    // The SHA-256 of the UTF-8 name in lower-case hexadecimal, and ".conf".
    static QString fileNameFor(const QString& customerName);

    // Every file of the folder, by file name: an empty one is skipped and kept; one that is
    // too large, does not parse or is no template is logged and removed. A missing folder
    // gives nothing.
    std::vector<TemplatePtr> readAll() const;
    // Makes the folder hold exactly these templates: each is written through a temporary
    // file, then every other file is removed. Of two templates with one customer name the
    // later stays. std::runtime_error when a file cannot be written; the files already
    // there are then left as they were, apart from those already replaced.
    void saveAll(const std::vector<TemplatePtr>& templates) const;

    // The same on a worker thread.
    QCoro::Task<std::vector<TemplatePtr>> load() const;
    QCoro::Task<void> save(std::vector<TemplatePtr> templates) const;

    // Reads the folder on a worker and merges what it holds into the registry, in file-name
    // order. Gives the number of templates merged.
    QCoro::Task<int> loadIntoRegistry() const;

    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

}  // namespace rj::templates
