#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace qm::widgets::FileDialogs {

namespace {

// Wide enough for a long name beside the size, type and date columns in any language.
constexpr QSize kPreferredSize(900, 560);

// Qt's own dialog (not the desktop's): the detail view shares its width so that every column
// after the name shows whole, and the name takes what is left.
void fitColumns(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree) return;
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    for (int i = 0; i < header->count(); ++i)
        header->setSectionResizeMode(i,
                                     i == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    QSize size = dialog.size().expandedTo(kPreferredSize);
    if (const QScreen* screen = dialog.screen()) {
        const QSize room = screen->availableSize() * 9 / 10;
        size = size.boundedTo(room);
    }
    dialog.resize(size);
}

// The "Look in" box of Qt's own dialog names folders by their paths. Right to left, a path's
// leading slash would stand at its far end ("tmp/labels/"): each path there reads left to
// right in an isolate, made again whenever the dialog names its folders anew.
void isolatePaths(QFileDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    if (!combo || !combo->model()) return;
    QAbstractItemModel* model = combo->model();
    const auto wrap = [model] {
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r, 0);
            const QString text = i.data(Qt::DisplayRole).toString();
            if (text.isEmpty() || text.front() == QChar(kLeftToRightIsolate)) continue;
            model->setData(i, leftToRightRun(text), Qt::DisplayRole);
        }
    };
    wrap();
    QObject::connect(model, &QAbstractItemModel::dataChanged, combo, wrap);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, wrap);
}

QString pick(QWidget* parent, Mode mode, const QString& title, const QString& folder,
             const QString& filter, QStringList* many) {
    auto dialog = make(parent, mode, title, folder, filter);
    if (dialog->exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog->selectedFiles();
    if (many) *many = chosen;
    return chosen.value(0);
}

}  // namespace

QString filter(const QString& kind, const QStringList& patterns) {
    // The patterns read left to right in an isolate of their own, so that in Arabic the
    // brackets and dots stay with them. The isolate runs to the end of the text: Qt finds the
    // patterns only in a filter that ends with its closing bracket.
    return QStringLiteral("%1 %2(%3)")
        .arg(kind, QChar(kLeftToRightIsolate), patterns.join(QLatin1Char(' ')));
}

std::unique_ptr<QFileDialog> make(QWidget* parent, Mode mode, const QString& title,
                                  const QString& folder, const QString& filter) {
    if (!parent) parent = QApplication::activeWindow();
    auto dialog = std::make_unique<QFileDialog>(parent, title, folder, filter);
    dialog->setAcceptMode(mode == Mode::save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(mode == Mode::openMany  ? QFileDialog::ExistingFiles
                        : mode == Mode::openOne ? QFileDialog::ExistingFile
                                                : QFileDialog::AnyFile);
    if (mode == Mode::save) dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    fitColumns(*dialog);
    isolatePaths(*dialog);
    return dialog;
}

QString openFile(QWidget* parent, const QString& title, const QString& folder,
                 const QString& filter) {
    return pick(parent, Mode::openOne, title, folder, filter, nullptr);
}

QStringList openFiles(QWidget* parent, const QString& title, const QString& folder,
                      const QString& filter) {
    QStringList chosen;
    pick(parent, Mode::openMany, title, folder, filter, &chosen);
    return chosen;
}

QString saveFile(QWidget* parent, const QString& title, const QString& proposed,
                 const QString& filter) {
    return pick(parent, Mode::save, title, proposed, filter, nullptr);
}

}  // namespace qm::widgets::FileDialogs
