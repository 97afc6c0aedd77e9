#pragma once
// The "Excel data source" section of the text and code panels: bind the element to a column
// or not, choose what it prints as (text, barcode, QR code), whether its content starts with
// the column's name, and which column. Shown only while the tab's spreadsheet has rows; it
// rebuilds itself whenever the tab's spreadsheet changes.

#include <QString>
#include <QWidget>

#include "element_model/items/draw_attribute_item.h"

class QVBoxLayout;

namespace qm::panels {

// Three segments with drawn pictures: text, one-dimensional code, two-dimensional code.
class ExcelOutputTypeSelector : public QWidget {
    Q_OBJECT
public:
    ExcelOutputTypeSelector(int selected, std::function<void(int)> onSelected,
                            QWidget* parent = nullptr);
    int selectedIndex() const { return selected_; }
    QRect segmentRect(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int selected_;
    std::function<void(int)> onSelected_;
};

class ExcelAssociationWidget : public QWidget {
    Q_OBJECT
public:
    ExcelAssociationWidget(QString elementId, QString tabId, QWidget* parent = nullptr);

    // The segment of the element's kind: text 0, one-dimensional code 1, two-dimensional 2;
    // 0 for other kinds.
    static int typeIndex(model::EditType kind);
    void onTypeSelected(int index);
    void rebuild();

private:
    std::optional<model::DrawAttributeItem> element() const;
    QWidget* buildBound();
    QWidget* buildUnbound();
    QWidget* buildColumnList(const QString& boundColumn);
    QWidget* buildHint();

    QString elementId_;
    QString tabId_;
    QVBoxLayout* body_;
    QWidget* content_ = nullptr;
};

// The section as the panels place it: nothing unless the tab's spreadsheet has rows, else
// the widget inside the panel's side margins and a divider below it.
class ExcelAssociationSection : public QWidget {
    Q_OBJECT
public:
    ExcelAssociationSection(const model::DrawAttributeItem& element, QString tabId,
                            QWidget* parent = nullptr);
    ExcelAssociationWidget* widget() const { return widget_; }

private:
    void sync();
    QString elementId_;
    QString tabId_;
    ExcelAssociationWidget* widget_ = nullptr;
};

}  // namespace qm::panels
