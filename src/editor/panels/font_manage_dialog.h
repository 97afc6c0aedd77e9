#pragma once
// The font management dialog: an upload zone taking a font file by click or drop, the usage
// line with the delete button, "Select All" and the ticked list of the account's fonts.

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QStringList>
#include <QWidget>

#include "editor/panels/font_chooser_env.h"

class QLabel;
class QVBoxLayout;

namespace qm::widgets {
class AppButton;
}

namespace qm::panels {

class FontNameItemWidget;

// A tick box showing its value; without a tap action it does not react.
class ExcelCheckbox : public QWidget {
    Q_OBJECT
public:
    ExcelCheckbox(bool value, std::function<void()> onTap, QWidget* parent = nullptr);
    bool value() const { return value_; }
    void setValue(bool value) {
        value_ = value;
        update();
    }
    void setOnTap(std::function<void()> onTap) {
        onTap_ = std::move(onTap);
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool reacts() const { return bool(onTap_); }
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool value_;
    std::function<void()> onTap_;
};

// The drop zone: accepts file drops only while the dialog owns them.
class FontUploadZone : public QWidget {
    Q_OBJECT
public:
    explicit FontUploadZone(QWidget* parent = nullptr);
    void setState(bool dragging, bool busy);
    QString firstLine() const;
    QString secondLine() const;

signals:
    void clicked();
    void dragEntered();
    void dragLeft();
    void dropped(const QStringList& files);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool dragging_ = false;
    bool busy_ = false;
    QLabel* first_;
    QLabel* second_;
};

class FontManageDialog : public QWidget {
    Q_OBJECT
public:
    explicit FontManageDialog(QWidget* parent = nullptr);

    // Opens the dialog over the window, owning file drops while it is open; completes when
    // it has closed.
    static QCoro::Task<void> show(QWidget* context);

    QCoro::Task<void> reload();
    QCoro::Task<void> onDragDone(QStringList files);
    QCoro::Task<void> pick();
    QCoro::Task<void> deleteSelected();
    void toggleSelection(std::int64_t id);
    void tapSelectAll();
    void setDragging(bool dragging);

    const FontRows& fonts() const { return fonts_; }
    const QSet<std::int64_t>& selectedIds() const { return selectedIds_; }
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    bool dragging() const { return dragging_; }
    FontUploadZone* uploadZone() const { return zone_; }
    QLabel* usageLabel() const { return usage_; }
    widgets::AppButton* deleteButton() const { return delete_; }
    ExcelCheckbox* selectAllBox() const;
    QList<FontNameItemWidget*> rows() const;

signals:
    void reloaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> ensureLogin();
    QCoro::Task<void> handleResult(fonts::FontUploadResult outcome);
    void rebuild();
    // The ticks, the delete button and "Select All" after a change of the selection alone.
    void refreshTicks();
    void rebuildSelectAll();
    void rebuildList();

    FontRows fonts_;
    QSet<std::int64_t> selectedIds_;
    bool loading_ = true;
    bool busy_ = false;
    bool dragging_ = false;
    bool firstShown_ = false;

    FontUploadZone* zone_;
    QLabel* usage_;
    widgets::AppButton* delete_;
    QWidget* selectAllRow_;
    ExcelCheckbox* selectAll_;
    QLabel* selectAllText_;
    QVBoxLayout* listBox_;
    QWidget* list_ = nullptr;
};

}  // namespace qm::panels
