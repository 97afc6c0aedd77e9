#pragma once
// The PDF start page's history list: a header with "Delete" (while rows are ticked) and
// "Print", column titles, and one row per file with its tick, name, folder, added time and a
// menu for rename and delete. A tap on a row opens that file.

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <functional>

#include "pages/image/pdf_history.h"

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace qm::pages {

class PdfListSectionWidget : public QWidget {
    Q_OBJECT
public:
    // Opens the files at these rows into the workspace.
    using Opener = std::function<void(QList<int>)>;
    PdfListSectionWidget(PdfHistory& history, Opener open, QWidget* parent = nullptr);

    // The row commands, as the header buttons and row menus call them.
    void printSelected();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> deleteRow(int row);
    QCoro::Task<void> renameRow(int row);

private:
    void rebuild();
    QWidget* buildHeader();
    QWidget* buildPdfItem(int row);
    static void styleCheck(QCheckBox* box);

    PdfHistory& history_;
    Opener open_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace qm::pages
