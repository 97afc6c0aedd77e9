/*
 * Reads and writes the template folder with blocking calls, and wraps those calls in coroutines
 * that run them on a worker thread. The workers get a copy of the cache object, which carries only
 * the folder path. Saving writes the wanted files first and removes the others last, so a failed
 * write removes nothing. The registry is touched only after the worker has finished, in the
 * coroutine itself.
 */
#include "ribbonjet/printer_info_template/printer_template_cache.h"

#include <qcoro/qcorofuture.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "foundation/json.h"
#include "foundation/safe_path.h"
#include "ribbonjet/models/rj_logger.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

namespace rj::templates {

using models::BasePrinterInfoTemplate;
using models::RJLogger;
using TemplatePtr = PrinterTemplateCache::TemplatePtr;

namespace {

// Sorting by name fixes the order in which templates are read and later merged. Hidden files are
// listed too, so the clean-up in saveAll() also reaches them.
QFileInfoList filesOf(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) return {};
    QFileInfoList files;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!info.isSymLink()) files << info;  // never follow a link out of the folder
    }
    return files;
}

void discard(const QFileInfo& info, const QString& why) {
    RJLogger::w(QStringLiteral("printer template cache: %1 %2; removed").arg(info.fileName(), why));
    QFile::remove(info.filePath());
}

// Futures are made outside the coroutines (see foundation/async/await_built.h).
QFuture<std::vector<TemplatePtr>> readInBackground(PrinterTemplateCache cache) {
    return QtConcurrent::run([cache] { return cache.readAll(); });
}

// The worker's exception travels back as text, and an empty string means success; save() turns the
// text into an exception again.
QFuture<QString> saveInBackground(PrinterTemplateCache cache, std::vector<TemplatePtr> list) {
    return QtConcurrent::run([cache, list]() -> QString {
        try {
            cache.saveAll(list);
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
}

}  // namespace

// The result has a fixed length, 64 hexadecimal digits plus the suffix, whatever the name holds.
// Equal names give the same file, which is how a later duplicate replaces an earlier one.
QString PrinterTemplateCache::fileNameFor(const QString& customerName) {
    return QString::fromLatin1(
               QCryptographicHash::hash(customerName.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()) +
           QStringLiteral(".conf");
}

std::vector<TemplatePtr> PrinterTemplateCache::readAll() const {
    std::vector<TemplatePtr> out;
    const QFileInfoList files = filesOf(folder_);
    if (files.size() > kMaxFiles) {
        RJLogger::w(QStringLiteral("printer template cache: %1 files, only the first %2 read")
                        .arg(files.size())
                        .arg(kMaxFiles));
    }
    // The limit counts files looked at, so skipped and discarded ones use it up as well.
    for (qsizetype i = 0; i < files.size() && i < kMaxFiles; ++i) {
        const QFileInfo& info = files[i];
        if (info.size() > kMaxFileBytes) {
            discard(info, QStringLiteral("is too large"));
            continue;
        }
        QFile file(info.filePath());
        // A file that cannot be opened is kept, because the failure says nothing about its
        // content.
        if (!file.open(QIODevice::ReadOnly)) {
            RJLogger::w(QStringLiteral("printer template cache: cannot read %1: %2")
                            .arg(info.fileName(), file.errorString()));
            continue;
        }
        // Bounds the memory used even if the file has grown since its size was checked.
        const QByteArray bytes = file.read(kMaxFileBytes + 1);
        // Closed before parsing because discard() may remove the file, and Windows refuses to
        // delete one that is still open.
        file.close();
        if (bytes.trimmed().isEmpty()) continue;
        try {
            out.push_back(std::make_shared<const BasePrinterInfoTemplate>(
                BasePrinterInfoTemplate::fromJson(qm::json::parse(bytes))));
        } catch (const std::exception& e) {
            discard(info,
                    QStringLiteral("holds no template (%1)").arg(QString::fromUtf8(e.what())));
        }
    }
    return out;
}

void PrinterTemplateCache::saveAll(const std::vector<TemplatePtr>& templates) const {
    if (!QDir().mkpath(folder_)) {
        throw std::runtime_error("cannot create the printer template folder " +
                                 folder_.toStdString());
    }
    // Names written in this call; the sweep at the end spares only these. An empty template list
    // therefore empties the folder.
    QSet<QString> kept;
    for (const TemplatePtr& t : templates) {
        if (!t) continue;
        const QString name = fileNameFor(t->customerName());
        const QString path = qm::SafePath::require(folder_, name);
        const QByteArray text = qm::json::dump(t->toJson());
        QSaveFile file(path);
        // Without this, Qt could write straight onto the target when no temporary file can be
        // made, and a failure halfway would destroy the old content.
        file.setDirectWriteFallback(false);
        // The old file is replaced only by commit(). On any earlier failure the throw destroys the
        // QSaveFile, which drops its temporary file.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() ||
            !file.commit()) {
            throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
        }
        kept.insert(name);
    }
    // Runs only once every write has succeeded, since a failure above leaves by exception.
    for (const QFileInfo& info : filesOf(folder_)) {
        if (!kept.contains(info.fileName())) QFile::remove(info.filePath());
    }
}

QCoro::Task<std::vector<TemplatePtr>> PrinterTemplateCache::load() const {
    QFuture<std::vector<TemplatePtr>> done = readInBackground(*this);
    co_return co_await done;
}

QCoro::Task<void> PrinterTemplateCache::save(std::vector<TemplatePtr> templates) const {
    QFuture<QString> done = saveInBackground(*this, std::move(templates));
    const QString error = co_await done;
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}

QCoro::Task<int> PrinterTemplateCache::loadIntoRegistry() const {
    QFuture<std::vector<TemplatePtr>> done = readInBackground(*this);
    const std::vector<TemplatePtr> cached = co_await done;
    // Runs after the await rather than on the worker, because the registry has no lock and belongs
    // to the main thread; start this coroutine there.
    PrinterTemplatesUtil::addPrinterInfoTemplates(cached);
    // Counts the templates read, including those that replaced an entry already in the registry.
    co_return static_cast<int>(cached.size());
}

}  // namespace rj::templates
