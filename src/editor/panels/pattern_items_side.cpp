#include "editor/panels/pattern_items_side.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/model/draw_manager.h"
#include "editor/model/tab_context.h"
#include "editor/panels/excel/excel_data_dialog.h"
#include "editor/panels/excel/excel_palette_entry.h"
#include "editor/panels/material_attach_widget.h"
#include "editor/panels/pattern_item_info.h"
#include "l10n/translate_keys.h"
#include "widgets/asset_icon.h"
#include "widgets/buttons/accessible_buttons.h"
#include "widgets/context_ext.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/shortcuts/editor_intents.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::panels {

using l10n::translate;
using l10n::uiText;
using model::EditType;

PatternItemsSideModel PatternItemsSideModel::shape() {
    return {EditType::shape,
            translate(QStringLiteral("Shape")),
            QStringLiteral("assets/edit_pc/side_shape.png"),
            QStringLiteral("assets/edit_pc/side_corner_arrow.png"),
            {}};
}

std::vector<PatternItemsSideModel> PatternItemsSideModel::entries() {
    const auto e = [](EditType t, const char* title, const char* icon) {
        return PatternItemsSideModel{
            t, translate(QString::fromUtf8(title)), QString::fromUtf8(icon), std::nullopt, {}};
    };
    std::vector<PatternItemsSideModel> list{
        e(EditType::text, "Text", "assets/edit_pc/side_text.png"),
        e(EditType::twoCode, "Two Code", "assets/edit_pc/side_qr_code.png"),
        e(EditType::oneCode, "One Code", "assets/edit_pc/side_one_code.png"),
        e(EditType::date, "Time", "assets/edit_pc/side_date.png"),
        e(EditType::decal, "Material", "assets/edit_pc/side_material.png"),
        e(EditType::picture, "Image", "assets/edit_pc/side_picture.png"),
        e(EditType::serialNumber, "Serial Number", "assets/edit_pc/side_serial_number.png"),
        e(EditType::border, "Border", "assets/edit_pc/side_border.png"),
        shape(),
    };
    // The spreadsheet entry joins the palette only in builds that show the feature; its tap
    // is given by the palette, which knows the tab.
    if (ExcelPaletteEntry::shown())
        list.push_back({std::nullopt,
                        translate(QStringLiteral("Excel")),
                        QStringLiteral("assets/edit_pc/excel_icon.png"),
                        std::nullopt,
                        {}});
    return list;
}

PatternItemsSideButton::PatternItemsSideButton(PatternItemsSideModel model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("paletteButton"));
    // Its role before its name: naming it may make its interface.
    widgets::setAccessibleRole(this, QAccessible::Button, [this] { press(); });
    setAccessibleName(model_.title);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(76, kHeight);
    setToolTip(model_.title);
    // Tab reaches it, a click leaves the keys with the canvas.
    setFocusPolicy(Qt::TabFocus);
}

void PatternItemsSideButton::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    setFixedSize(76, compact ? kCompactHeight : kHeight);
    update();
}

void PatternItemsSideButton::press() {
    if (model_.onTap) {
        model_.onTap();
        return;
    }
    if (model_.editType) {
        widgets::LabelAddItemIntent intent(*model_.editType);
        intent.anchor = this;
        widgets::maybeInvoke(this, intent);
    }
}

void PatternItemsSideButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void PatternItemsSideButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!event->isAutoRepeat()) press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PatternItemsSideButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void PatternItemsSideButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void PatternItemsSideButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double top = compact_ ? 3 : 6;
    const QRectF iconBox(width() / 2.0 - 16, top, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(hovered_ ? 0xFFE1FAEB : 0xFFF5F5F5));
    p.drawRoundedRect(iconBox.adjusted(-2, -2, 2, 2), 8, 8);
    if (hasFocus()) widgets::paintFocusRing(p, QRectF(rect()), 8);
    const QRect drawing = iconBox.adjusted(4, 4, -4, -4).toRect();
    widgets::assetIcon(model_.icon).paint(&p, drawing);
    if (model_.cornerMark) {
        // At the box's bottom end corner, pointing to the end side where the picker opens.
        p.save();
        if (isRightToLeft()) {
            p.translate(width(), 0);
            p.scale(-1, 1);
        }
        const QPoint c = iconBox.bottomRight().toPoint();
        if (const QIcon mark = widgets::assetIcon(*model_.cornerMark); !mark.isNull()) {
            mark.paint(&p, QRect(c - QPoint(8, 8), QSize(8, 8)));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x4D, 0x4D, 0x4D));
            p.drawPolygon(QPolygon({c, c - QPoint(6, 0), c - QPoint(0, 6)}));
        }
        p.restore();
    }
    p.setPen(QColor(0x1A, 0x1A, 0x1A));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRectF(0, top + 36, width(), 20), Qt::AlignHCenter | Qt::AlignTop, model_.title);
}

PatternItemsSide::PatternItemsSide(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("patternItemsSide"));
    setFixedWidth(92);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Its buttons take the keyboard, not the scrolling area.
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("#patternItemsSide { border-right: 1px solid #E6E6E6; }"));
    build();
}

QList<PatternItemsSideButton*> PatternItemsSide::buttons() const {
    return widget() ? widget()->findChildren<PatternItemsSideButton*>()
                    : QList<PatternItemsSideButton*>{};
}

void PatternItemsSide::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) build();
    QScrollArea::changeEvent(event);
}

void PatternItemsSide::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

void PatternItemsSide::fitHeight() {
    auto* page = widget();
    auto* col = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
    if (!col) return;
    const QList<PatternItemsSideButton*> all = buttons();
    const int n = int(all.size());
    // The palette as designed: margins 12, buttons 64 apart by 8 (about 660 for nine).
    const int full = 24 + n * PatternItemsSideButton::kHeight + std::max(0, n - 1) * 8;
    const bool compact = viewport()->height() < full;
    if (compact == compact_ && page->property("fitted").toBool()) return;
    compact_ = compact;
    page->setProperty("fitted", true);
    col->setContentsMargins(8, compact ? 4 : 12, 8, compact ? 4 : 12);
    col->setSpacing(compact ? 2 : 8);
    for (auto* b : all) b->setCompact(compact);
}

void PatternItemsSide::build() {
    auto* page = new QWidget();
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(8, 12, 8, 12);
    col->setSpacing(8);
    for (auto& m : PatternItemsSideModel::entries()) {
        if (!m.editType)
            m.onTap = [this] {
                auto opening = ExcelDataDialog::show(this, editor::LabelTabIDProvider::of(this));
                Q_UNUSED(opening);
            };
        col->addWidget(new PatternItemsSideButton(std::move(m), page), 0, Qt::AlignHCenter);
    }
    col->addStretch();
    if (QWidget* old = takeWidget()) old->deleteLater();
    setWidget(page);
    fitHeight();
}

const std::vector<ShapeTypePresentation>& ShapeTypePresentation::offered() {
    using model::ShapeType;
    static const std::vector<ShapeTypePresentation> list{
        {ShapeType::line, QStringLiteral("Line"),
         QStringLiteral("assets/edit_pc/info_shape_line.png")},
        {ShapeType::circle, QStringLiteral("Circle"),
         QStringLiteral("assets/edit_pc/info_shape_circle.png")},
        {ShapeType::ellipse, QStringLiteral("Ellipse"),
         QStringLiteral("assets/edit_pc/info_shape_ellipse.png")},
        {ShapeType::rectangle, QStringLiteral("Rectangle"),
         QStringLiteral("assets/edit_pc/info_shape_rectangular.png")},
        {ShapeType::roundedRectangle, QStringLiteral("Rounded Rectangle"),
         QStringLiteral("assets/edit_pc/info_shape_round_rectangular.png")},
    };
    return list;
}

ShapeAttachWidget::ShapeAttachWidget(std::function<void(model::ShapeType)> onPick, int maxHeight,
                                     QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("shapeAttachWidget"));
    setMaximumHeight(maxHeight);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget();
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);
    for (const auto& s : ShapeTypePresentation::offered()) {
        auto* b = widgets::newPushButton(uiText(s.title), page);
        b->setObjectName(QStringLiteral("shapeEntry"));
        b->setFlat(true);
        b->setIcon(widgets::assetIcon(s.icon));
        b->setIconSize(QSize(20, 20));
        // The icon and the text start at the start side in either direction: a style sheet's
        // "left" is the start side, mirrored with the layout.
        b->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 6px 12px; }"
                           "QPushButton:hover { background: #E1FAEB; }"));
        connect(b, &QPushButton::clicked, this, [onPick, t = s.type] {
            if (onPick) onPick(t);
        });
        col->addWidget(b);
    }
    setWidget(page);
}

}  // namespace qm::panels

namespace qm::panels {

namespace {

// Calls back after every resize of the watched widget.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(std::function<void()> onResize, QObject* parent)
        : QObject(parent), onResize_(std::move(onResize)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) onResize_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onResize_;
};

// The canvas's ruler along the palette's edge (the editor view's ruler thickness).
constexpr int kRulerBand = 20;

void showShapeAttach(QWidget* anchor, const QString& tabId) {
    auto* popup = new QFrame(anchor ? anchor->window() : nullptr, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("shapeAttachPopup"));
    popup->setStyleSheet(
        QStringLiteral("#shapeAttachPopup { background: white; border: 1px solid "
                       "#E6E6E6; border-radius: 6px; }"));
    auto* col = new QVBoxLayout(popup);
    // The list stays inside the rounded border instead of painting over it.
    col->setContentsMargins(4, 4, 4, 4);
    QPointer<QFrame> guard(popup);
    QWidget* win = anchor ? anchor->window() : nullptr;
    // As high as the room below the anchor allows, within 216..250, and lifted when the room is
    // short.
    const auto [offset, height] = widgets::ContextExt::getSafeAttachHeight(anchor, 250, 216);
    col->addWidget(new ShapeAttachWidget(
        [guard, tabId](model::ShapeType t) {
            if (guard) guard->close();
            if (editor::CanvasStateShareDrawManager::has(tabId))
                editor::CanvasStateShareDrawManager::getOrAdd(tabId).putDrawShape(t);
        },
        int(height), popup));
    popup->adjustSize();
    if (anchor && win) {
        // Past the palette and the canvas's ruler that runs along it, at the offset the room
        // gives, and never past the window's end: near the bottom the last shapes were cut off.
        QWidget* side = anchor;
        for (QWidget* w = anchor; w; w = w->parentWidget())
            if (qobject_cast<PatternItemsSide*>(w)) side = w;
        const QPoint top = anchor->mapTo(win, QPoint(0, 0));
        const QPoint sideAt = side->mapTo(win, QPoint(0, 0));
        const bool rtl = anchor->layoutDirection() == Qt::RightToLeft;
        const int clear = kRulerBand + 8;
        const int x =
            rtl ? sideAt.x() - clear - popup->width() : sideAt.x() + side->width() + clear;
        const int y =
            std::max(0, std::min(top.y() + int(offset), win->height() - popup->height() - 8));
        popup->move(win->mapToGlobal(QPoint(x, y)));
    }
    popup->show();
}

void showMaterialAttach(QWidget* anchor, const QString& tabId, EditType kind) {
    QWidget* win = anchor ? anchor->window() : nullptr;
    auto* popup = new QFrame(win, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("materialAttachPopup"));
    popup->setStyleSheet(
        QStringLiteral("#materialAttachPopup { background: white; border: 1px "
                       "solid #E6E6E6; border-radius: 6px; }"));
    // Beside the anchor on its end side, clear of the property panel; lifted to end inside the
    // window rather than shrunk, so that the list and its empty state keep their height.
    int width = 700;
    // As high as the room below the anchor allows, within 200..500, lifted when it is short.
    const auto [offset, attachHeight] = widgets::ContextExt::getSafeAttachHeight(anchor, 500, 200);
    int height = int(attachHeight);
    QPoint at;
    if (anchor && win) {
        // Never taller than the window itself.
        height = std::min(height, std::max(200, win->height() - 16));
        const bool rtl = anchor->layoutDirection() == Qt::RightToLeft;
        const QPoint top = anchor->mapTo(win, QPoint(0, 0));
        const int start = top.x() + anchor->width();
        const int room = rtl ? top.x() - PatternItemInfo::kWidth - 16
                             : win->width() - PatternItemInfo::kWidth - start - 16;
        width = room >= 400 ? std::min(room, 700) : 700;
        at = QPoint(rtl ? top.x() - 8 - width : start + 8, top.y() + int(offset));
    }
    auto* col = new QVBoxLayout(popup);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new MaterialAttachWidget(
        kind, height, width,
        [tabId](model::KELMaterialItem m) -> QCoro::Task<void> {
            if (!editor::CanvasStateShareDrawManager::has(tabId)) co_return;
            auto& dm = editor::CanvasStateShareDrawManager::getOrAdd(tabId);
            const bool added = co_await dm.putMaterial(std::move(m));
            // No loading indicator stays behind a material that could not be loaded.
            if (!added && dm.hooks.closeLoading) dm.hooks.closeLoading();
        },
        MaterialAttachWidget::Sources::program(), popup));
    col->activate();
    popup->resize(width, height);
    // Its content may make it taller than asked, also once shown: lifted by the height it
    // really has, whenever that changes.
    if (anchor && win) {
        const auto place = [popup, at, w = QPointer<QWidget>(win)] {
            if (!w) return;
            popup->move(w->mapToGlobal(
                QPoint(at.x(), std::max(0, std::min(at.y(), w->height() - popup->height())))));
        };
        place();
        popup->installEventFilter(new ResizeWatcher(place, popup));
    }
    popup->show();
}

// A keyboard command names no anchor: the picker opens beside the palette's own button, or
// at the editor's corner when the palette is not shown.
QWidget* paletteButton(QWidget* host, EditType kind) {
    for (auto* b : host->findChildren<PatternItemsSideButton*>())
        if (b->isVisible() && b->model().editType == kind) return b;
    return host;
}

}  // namespace

void installLabelAddItemHandler(QWidget* host, const QString& tabId, PatternItemInfo* info) {
    auto& table = widgets::ActionTable::of(host);
    QPointer<QWidget> h(host);
    QPointer<PatternItemInfo> panel(info);
    table.on<widgets::LabelAddItemIntent>([h, tabId, panel](const widgets::LabelAddItemIntent& i) {
        if (!h || !editor::CanvasStateShareDrawManager::has(tabId)) return;
        QPointer<QWidget> anchor(i.anchor ? i.anchor : paletteButton(h, i.editType));
        const EditType kind = i.editType;
        if (kind == EditType::shape) {
            showShapeAttach(anchor, tabId);
            return;
        }
        if (kind == EditType::decal || kind == EditType::border) {
            showMaterialAttach(anchor, tabId, kind);
            return;
        }
        auto task = editor::CanvasStateShareDrawManager::getOrAdd(tabId).bottomBarAction(
            kind, [panel, kind] {
                if (kind != EditType::text || !panel) return;
                // The panel is rebuilt on the next turn; the content field takes the caret.
                QTimer::singleShot(0, panel, [panel] {
                    if (!panel) return;
                    panel->rebuild();
                    if (auto* f = panel->findChild<QPlainTextEdit*>(QStringLiteral("contentField")))
                        f->setFocus(Qt::OtherFocusReason);
                });
            });
        Q_UNUSED(task);
    });
}

}  // namespace qm::panels

#include "moc_pattern_items_side.cpp"
