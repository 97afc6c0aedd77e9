#pragma once
// Small shared views: a text that folds to two lines with an arrow to unfold it, a row of
// children that wraps onto further rows, the preview tile of a material picture, the floating
// tool panel with its icon entries, and the notifier that closes an open popup menu.

#include <QLabel>
#include <QLayout>
#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/asset_gen_image.h"

namespace qm::widgets {

class ExpandableText : public QWidget {
    Q_OBJECT
public:
    explicit ExpandableText(QString text, QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    bool isOverflowing() const { return overflowing_; }
    QWidget* toggle() const { return toggle_; }
    QLabel* label() const { return label_; }
    void setExpanded(bool expanded);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void measure();
    void refresh();
    QString text_;
    QLabel* label_;
    QLabel* toggle_;
    bool expanded_ = false;
    bool overflowing_ = false;
};

// Lays children out from the start edge, wrapping onto a new row when the next does not fit.
class AdaptiveWrap : public QLayout {
public:
    explicit AdaptiveWrap(QWidget* parent = nullptr, int spacing = 5, int runSpacing = 10);
    ~AdaptiveWrap() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int place(const QRect& rect, bool apply) const;
    std::vector<QLayoutItem*> items_;
    int spacing_, runSpacing_;
};

// A light grey tile showing a material's SVG picture, fitted inside.
class MaterialPreviewWidget : public QWidget {
    Q_OBJECT
public:
    MaterialPreviewWidget(QByteArray svg, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(72, 72); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QByteArray svg_;
    std::function<void()> onTap_;
};

// A white floating panel with soft shadows (the canvas zoom panel, the workbench tools).
class MenuContainer : public QWidget {
    Q_OBJECT
public:
    explicit MenuContainer(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An icon entry of a tool panel with an optional short line under it.
QWidget* menuItem(const AssetGenImage& icon, const AssetGenImage& selectedIcon,
                  std::function<void()> onTap, bool showDivider, bool selected,
                  std::optional<QColor> iconColor = std::nullopt, QWidget* parent = nullptr);

// Tells an open popup menu to close; each canvas state owns one.
class PopupMenuController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QObject* menu() const { return menu_; }
    void setMenu(QObject* menu);
    void hideMenu();

signals:
    void changed();

private:
    QObject* menu_ = nullptr;
};

}  // namespace qm::widgets
