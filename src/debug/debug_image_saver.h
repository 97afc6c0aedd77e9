#pragma once
// Developer snapshots of rendered canvases, written only while the developer switch
// "save_canvas_debug_image" is on.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

namespace qm::debug {

namespace DebugImageSaver {
// Writes folder/name.png (replacing an earlier one) when the switch is on; true when written.
QCoro::Task<bool> saveImageBytesToDirIfEnabled(QByteArray bytes, QString folder, QString name);
}  // namespace DebugImageSaver

namespace CanvasDebugImageSaver {
// Saves into "canvas_debug" of the print preview cache ("label_canvas", "preview_canvas").
QCoro::Task<bool> saveIfEnabled(QByteArray bytes, QString name);
// Opens the print preview cache folder in the system shell.
bool openCacheFolder();
}  // namespace CanvasDebugImageSaver

}  // namespace qm::debug
