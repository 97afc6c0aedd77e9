#pragma once
// Small shared views: a text that folds to two lines with an arrow to unfold it, a row of
// children that wraps onto further rows, the preview tile of a material picture, the floating
// tool panel with its icon entries, the notifier that closes an open popup menu, and a
// label's wrapping within the width its row gives it.

#include <qcoro/qcorotask.h>

#include <QLabel>
#include <QLayout>
#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/asset_gen_image.h"
#include "widgets/helpers/network_cache_image.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

// A label as wide as its row lets it be, as tall as its text needs at that width. Word wrap
// marks the size policy as height-for-width, so the policy is set first: set later, it drops
// the mark and the label takes the height of its guessed size hint (two or three lines)
// whenever the row is laid out afresh.
void wrapWithinRow(QLabel* label);

class ExpandableText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setShownText)
public:
    explicit ExpandableText(const UiText& text, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    // Kept by its key: a text of the catalogue follows a language switch.
    void setText(const UiText& text);
    void setShownText(const QString& text);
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

// A light grey tile showing a material's SVG picture from its address through the network
// file cache, fitted inside.
class MaterialPreviewWidget : public QWidget {
    Q_OBJECT
public:
    // `getFile`: the local file of an address; the program's network file cache when empty.
    MaterialPreviewWidget(const QString& imagePath, std::function<void()> onTap,
                          std::function<QCoro::Task<std::optional<QString>>(QString)> getFile = {},
                          QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(72, 72); }
    NetworkCacheImage* image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
    NetworkCacheImage* image_;
};

// A white floating panel with soft shadows (the canvas zoom panel, the workbench tools).
class MenuContainer : public QWidget {
    Q_OBJECT
public:
    explicit MenuContainer(QWidget* child, QWidget* parent = nullptr);
    // The room the shadows take around the white panel on every side.
    static int shadowMargin();

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PInkWell;

// An icon entry of a tool panel: a 16 x 16 picture (the selected one while selected) in a
// button with a rounded press highlight, and an optional short line under it.
class MenuItem : public QWidget {
    Q_OBJECT
public:
    MenuItem(AssetGenImage icon, AssetGenImage selectedIcon, std::function<void()> onTap,
             bool showDivider, bool selected, std::optional<QColor> iconColor = std::nullopt,
             QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    // A tint that carries a state of its own (the workbench's rotations).
    void setIconColor(std::optional<QColor> color);
    std::optional<QColor> iconColor() const { return iconColor_; }
    PInkWell* button() const { return button_; }
    QLabel* picture() const { return picture_; }
    QWidget* divider() const { return divider_; }

private:
    void showIcon();
    AssetGenImage icon_, selectedIcon_;
    std::optional<QColor> iconColor_;
    bool selected_;
    QLabel* picture_;
    PInkWell* button_;
    QWidget* divider_ = nullptr;
};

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
