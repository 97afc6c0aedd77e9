#pragma once
// The ticked and unticked marks of the spreadsheet views: rows, columns and cloud files.

#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace qm::panels {

// A 16 × 16 box (or `box`): a green square with a white tick, or a grey outline.
void paintExcelTickMark(QPainter& p, const QRectF& box, bool ticked);

// The mark as a clickable control of the given width.
class ExcelTickBox : public QWidget {
    Q_OBJECT
public:
    explicit ExcelTickBox(bool ticked, int width = 20, QWidget* parent = nullptr);
    bool ticked() const { return ticked_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool ticked_;
};

}  // namespace qm::panels
