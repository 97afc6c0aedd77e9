#pragma once
// The PDF start page's history list: a header with "Delete" (while rows are ticked) and
// "Print", column titles, and one row per file with its tick, name, folder, added time and a
// menu for rename and delete. A tap on a row opens that file.

#include <qcoro/qcorotask.h>

#include <QPointer>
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

    // The width of the added-time column: the whole time, or its title when that is wider.
    int timeColumnWidth() const;

protected:
    // The select-all tick's name follows the language.
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* buildHeader();
    QWidget* buildPdfItem(int row);
    static void styleCheck(QCheckBox* box);
    void nameSelectAll();
    void fitTimeColumn();

    PdfHistory& history_;
    Opener open_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QCheckBox> selectAll_;
    QPointer<QWidget> timeTitle_;
};

}  // namespace qm::pages
