#include "editor/view/font_file_picker.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "fonts/font_upload_manager.h"
#include "l10n/translate_keys.h"

namespace qm::editor {

namespace {

QCoro::Task<std::optional<fonts::PickedFontFile>> pickFontFile() {
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), l10n::translate(QStringLiteral("Upload Font")), QString(),
        QStringLiteral("%1 (*.ttf *.otf)").arg(l10n::translate(QStringLiteral("Font"))));
    if (path.isEmpty()) co_return std::nullopt;
    fonts::PickedFontFile picked;
    const QFileInfo info(path);
    picked.name = info.fileName();
    picked.size = info.size();
    // A file over the limit is refused without reading it.
    if (picked.size > fonts::kMaxUploadFontBytes) co_return picked;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray bytes = f.readAll();
        if (f.error() == QFileDevice::NoError) picked.bytes = std::move(bytes);
    }
    co_return picked;
}

}  // namespace

void installFontFilePicker() {
    fonts::FontUploadManager::instance().pickFile = pickFontFile;
}

}  // namespace qm::editor
