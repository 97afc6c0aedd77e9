#pragma once
// Qt's file dialog as every screen opens it: one road, so each dialog speaks the program's
// language in its filter names and opens wide enough to show its columns whole.

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>

#include "widgets/helpers/left_to_right_runs.h"

namespace qm::widgets::FileDialogs {

enum class Mode { openOne, openMany, save };

using widgets::kLeftToRightIsolate;
using widgets::kPopDirectionalIsolate;

// A filter entry: the translated kind, then its patterns in a left-to-right isolate that
// runs to the end ("Bilder (*.png *.jpg)" with the isolate before the bracket).
QString filter(const QString& kind, const QStringList& patterns);

// The dialog the functions below show, for a caller (or a test) that shows it itself. Qt's
// own dialog gets a size that holds its date and type columns.
std::unique_ptr<QFileDialog> make(QWidget* parent, Mode mode, const QString& title,
                                  const QString& folder, const QString& filter);

// Blocking pickers; empty when cancelled. Without a parent the active window is used.
QString openFile(QWidget* parent, const QString& title, const QString& folder,
                 const QString& filter);
QStringList openFiles(QWidget* parent, const QString& title, const QString& folder,
                      const QString& filter);
QString saveFile(QWidget* parent, const QString& title, const QString& proposed,
                 const QString& filter);

}  // namespace qm::widgets::FileDialogs
