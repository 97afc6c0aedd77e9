#pragma once
// Icons of the program's picture assets. A picture is named by its bitmap path
// ("assets/edit_pc/bar_save.png"); when the resources hold no bitmap of that name, its vector
// drawing of the same name ("bar_save.svg") stands in and is drawn afresh at every size and
// screen scale, so it stays sharp at 2×.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qm::widgets {

// The resource file shown for an asset path (with or without the leading ":/"): the bitmap
// when there is one, else the drawing; empty when neither exists.
QString assetFile(const QString& path);

// A bitmap of the resources (":/…" path), read as the format its name ends with and kept in
// the pixmap cache; null when it cannot be read. Never guessed from the contents: guessing
// loads every picture plug-in of Qt (and their libraries) at the first read.
QPixmap assetBitmap(const QString& file);
// The same read, not kept in the cache.
QPixmap readAssetBitmap(const QString& file);
// The picture in the form it is stored in: a palette picture stays one, at a byte a pixel.
QImage readAssetImage(const QString& file);

// The asset as an icon; a null icon when the resources hold neither form.
QIcon assetIcon(const QString& path);

// The asset drawn at `size` logical pixels for a screen of `devicePixelRatio`.
QPixmap assetPixmap(const QString& path, QSize size, qreal devicePixelRatio);

}  // namespace qm::widgets
