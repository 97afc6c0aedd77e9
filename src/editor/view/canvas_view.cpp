#include "editor/view/canvas_view.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "canvas_kit/element_painter.h"
#include "canvas_kit/excel_binding_mark.h"
#include "canvas_kit/page_renderer.h"
#include "core/settings/date_timer_service.h"
#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "editor/view/canvas_manager.h"
#include "element_model/canvas/canvas_state.h"
#include "element_model/canvas/element_geometry.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/excel_state.h"
#include "widgets/asset_icon.h"
#include "widgets/buttons/accessible_buttons.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/helpers/small_views.h"
#include "widgets/style/painting.h"

namespace qm::editor {

namespace {

const QColor kDesk = QColor::fromRgba(0xFFE6E6E6);
const QColor kAccent = QColor::fromRgba(0xFF00CC55);
const QColor kMarkLine = QColor::fromRgba(0xFF85E0AF);
const QColor kOutline = QColor::fromRgba(0x809E9E9E);
const QColor kDestructive = QColor::fromRgba(0xFFFF4D4D);
constexpr double kMarkSize = 20;
constexpr int kControlMargin = 20;
constexpr int kRepeatMs = 100;

QToolButton* iconButton(const QString& text, const widgets::UiText& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    widgets::showText(b, "toolTip", tip);
    // It shows a sign: it is said by the words of its tip.
    widgets::showText(b, "accessibleName", tip);
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    return b;
}

}  // namespace

CanvasScaleWidget::CanvasScaleWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvasScaleWidget"));
    setStyleSheet(QStringLiteral("QToolButton:disabled { color: #B3B3B3; }"));
    // The controls sit in the shared floating panel.
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new widgets::MenuContainer(content, this));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    downIcon_ =
        iconButton(QStringLiteral("−"), l10n::translate(QStringLiteral("Zoom out")), content);
    upIcon_ = iconButton(QStringLiteral("+"), l10n::translate(QStringLiteral("Zoom in")), content);
    reset_ =
        iconButton(QStringLiteral("⟲"), l10n::translate(QStringLiteral("Reset zoom")), content);
    downIcon_->setObjectName(QStringLiteral("zoomOutButton"));
    upIcon_->setObjectName(QStringLiteral("zoomInButton"));
    reset_->setObjectName(QStringLiteral("resetZoomButton"));
    // The icons only show; the hold buttons around them take the pointer.
    down_ = new widgets::TapAndLongPressButton(
        downIcon_, [this](widgets::TapAndLongPressType) { emit scaleDown(); }, true, kRepeatMs,
        content);
    up_ = new widgets::TapAndLongPressButton(
        upIcon_, [this](widgets::TapAndLongPressType) { emit scaleUp(); }, true, kRepeatMs,
        content);
    percent_ = new QLabel(content);
    percent_->setAlignment(Qt::AlignCenter);
    percent_->setFixedWidth(50);
    percent_->setStyleSheet(QStringLiteral("color: #1A1A1A;"));
    auto* divider = new QFrame(content);
    divider->setFixedSize(1, 15);
    divider->setStyleSheet(QStringLiteral("background: #E6E6E6;"));
    // The hold buttons are said by the words of their signs.
    widgets::showText(down_, "accessibleName", l10n::uiText("Zoom out"));
    widgets::showText(up_, "accessibleName", l10n::uiText("Zoom in"));
    row->addWidget(down_);
    row->addWidget(percent_);
    row->addWidget(up_);
    row->addSpacing(5 + 3);
    row->addWidget(divider);
    row->addSpacing(3 + 5);
    row->addWidget(reset_);
    connect(reset_, &QToolButton::clicked, this, &CanvasScaleWidget::scaleReset);
}

void CanvasScaleWidget::setState(int scalePercent, bool canScaleUp, bool canScaleDown) {
    percent_->setText(QStringLiteral("%1%").arg(scalePercent));
    // A disabled button also stops its repetition; its icon is greyed.
    up_->setEnabledPress(canScaleUp);
    down_->setEnabledPress(canScaleDown);
    upIcon_->setEnabled(canScaleUp);
    downIcon_->setEnabled(canScaleDown);
}

QString CanvasScaleWidget::percentText() const {
    return percent_->text();
}

CanvasGestureWidget::CanvasGestureWidget(QString tabId, QWidget* parent)
    : QWidget(parent), tabId_(std::move(tabId)) {
    setObjectName(QStringLiteral("canvasGestureWidget"));
    setMouseTracking(false);
    setMinimumSize(200, 150);
    // Tab reaches the label: the arrows, Delete and the other editor keys act on its selection,
    // and a ring shows where they go. A click leaves the keys with the editor, ringless.
    setFocusPolicy(Qt::TabFocus);
    // Said as the label's canvas.
    widgets::setAccessibleRole(this, QAccessible::Canvas);
    widgets::showText(this, "accessibleName", l10n::uiText("Label"));
    controller_ = std::make_unique<CanvasGestureController>(tabId_, this);
    scale_ = new CanvasScaleWidget(this);
    pictureListener_ = canvas::addPictureShownListener([self = QPointer<QWidget>(this)] {
        if (self) self->update();
    });
    // A read-only tab's zoom control does not react either.
    connect(scale_, &CanvasScaleWidget::scaleUp, this, [this] {
        if (!readOnly())
            CanvasManager::getOrAdd(tabId_).changeScaleByPercent(CanvasManager::kPercentStep);
    });
    connect(scale_, &CanvasScaleWidget::scaleDown, this, [this] {
        if (!readOnly())
            CanvasManager::getOrAdd(tabId_).changeScaleByPercent(-CanvasManager::kPercentStep);
    });
    connect(scale_, &CanvasScaleWidget::scaleReset, this, [this] {
        if (!readOnly()) CanvasManager::getOrAdd(tabId_).resetInitState();
    });
    auto& st = model::CanvasState::state(tabId_);
    auto refresh = [this] {
        syncScaleWidget();
        update();
    };
    connect(&st, &model::CanvasState::drawListChanged, this, refresh);
    connect(&st, &model::CanvasState::drawListChanged, this, &CanvasGestureWidget::checkLiveDates);
    connect(&st, &model::CanvasState::canvasScaleChanged, this, refresh);
    connect(&st, &model::CanvasState::canvasPositionChanged, this, refresh);
    connect(&st, &model::CanvasState::movingChanged, this, refresh);
    // The hatch follows the tab's bindings at once.
    connect(&spreadsheet::ExcelState::state(tabId_), &spreadsheet::ExcelState::bindingsChanged,
            this, qOverload<>(&QWidget::update));
    syncScaleWidget();
    // After the first frame; a view gone by then never registers.
    QTimer::singleShot(0, this, &CanvasGestureWidget::checkLiveDates);
}

CanvasGestureWidget::~CanvasGestureWidget() {
    pictures_.cancel();
    canvas::removePictureShownListener(pictureListener_);
    core::DateTimerService::removeListener(this);
}

bool CanvasGestureWidget::showsLiveDate() const {
    const auto& list = model::CanvasState::state(tabId_).drawList();
    return std::any_of(list.begin(), list.end(), [](const model::DrawAttributeItem& e) {
        return e.isShow && model::isRealDate(e) && e.dateItem->isRealTime;
    });
}

void CanvasGestureWidget::checkLiveDates() {
    // Live dates are formatted again from the clock on every paint: the shared ticker
    // repaints once a second while one is shown.
    if (showsLiveDate())
        core::DateTimerService::addListener(this, [this] { update(); });
    else
        core::DateTimerService::removeListener(this);
}

bool CanvasGestureWidget::readOnly() const {
    const auto* st = EditSaveTemplateState::find(tabId_);
    return st && st->isReadOnly();
}

void CanvasGestureWidget::syncScaleWidget() {
    const auto& cm = CanvasManager::getOrAdd(tabId_);
    scale_->setState(cm.zoomPercent(), cm.canScaleUp(), cm.canScaleDown());
    scale_->adjustSize();
    placeScaleWidget();
}

void CanvasGestureWidget::placeScaleWidget() {
    // The panel's shadow lies outside the 20 px: the white box keeps its distance.
    const int shadow = widgets::MenuContainer::shadowMargin();
    scale_->move(width() - kControlMargin - scale_->width() + shadow,
                 height() - kControlMargin - scale_->height() + shadow);
}

void CanvasGestureWidget::resizeEvent(QResizeEvent*) {
    auto& cm = CanvasManager::getOrAdd(tabId_);
    // The first size places the label; later a view still at its initial state follows.
    const bool follow = !placed_ || !cm.needResetCanvas();
    cm.setViewportSize(size());
    placed_ = true;
    if (follow) {
        model::CanvasState::state(tabId_).setCanvasScale(cm.initScale());
        model::CanvasState::state(tabId_).setCanvasPosition(cm.initPosition());
    }
    syncScaleWidget();
}

namespace {

// A corner mark: a small round badge telling what a click on the corner does.
void paintCornerMark(QPainter& p, QPointF centre, double size, const QColor& color,
                     const QString& glyph) {
    const QRectF r(centre - QPointF(size / 2, size / 2), QSizeF(size, size));
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(color);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    QFont f = p.font();
    f.setPixelSize(int(size * 0.6));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, glyph);
}

// A corner mark holding one of the program's pictures, drawn white as the glyphs are: a
// picture needs no font that has the symbol.
void paintCornerPicture(QPainter& p, QPointF centre, double size, const QColor& color,
                        const QString& asset, qreal ratio) {
    const QRectF r(centre - QPointF(size / 2, size / 2), QSizeF(size, size));
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(color);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    const double inner = size * 0.65;
    const QPixmap picture = widgets::assetPixmap(asset, QSize(int(inner), int(inner)), ratio);
    if (picture.isNull()) return;
    QPixmap white(picture.size());
    white.setDevicePixelRatio(picture.devicePixelRatio());
    white.fill(Qt::transparent);
    QPainter tint(&white);
    tint.drawPixmap(0, 0, picture);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(QRect(QPoint(0, 0), white.size()), Qt::white);
    tint.end();
    p.drawPixmap(QRectF(centre - QPointF(inner / 2, inner / 2), QSizeF(inner, inner)), white,
                 QRectF(QPointF(0, 0), QSizeF(white.size())));
}

// The kinds of corner mark, each drawn once into a picture and stamped on every selected
// element: with a whole label selected, laying out a glyph and filling a round badge for
// every corner cost many times the elements' own painting.
enum class Mark { remove, copy, edit, resize, locked };
constexpr int kMarkKinds = 5;

QPixmap markPicture(Mark kind, const QFont& font, qreal ratio) {
    // A pixel beyond the badge's white ring on every side.
    const double side = kMarkSize + 2;
    static QHash<QString, QPixmap> made;
    const QString key = QStringLiteral("%1|%2|%3").arg(int(kind)).arg(ratio).arg(font.key());
    if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
    QPixmap pm(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter q(&pm);
    q.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    q.setFont(font);
    const QPointF centre(side / 2, side / 2);
    if (kind == Mark::locked) {
        paintCornerPicture(q, centre, kMarkSize, QColor(0x99, 0x99, 0x99),
                           QStringLiteral("assets/edit_pc/bar_lock.png"), ratio);
    } else {
        // The glyph badges, in the order of Mark.
        const char* glyphs[] = {"×", "+", "✎", "⤡"};
        paintCornerMark(q, centre, kMarkSize, kind == Mark::remove ? kDestructive : kAccent,
                        QString::fromUtf8(glyphs[int(kind)]));
    }
    q.end();
    // Fonts and pixel ratios seen in one run are few.
    if (made.size() > 64) made.clear();
    made.insert(key, pm);
    return pm;
}

// The marks of one frame, gathered by kind and drawn with one call for each kind.
class MarkStamps {
public:
    void add(Mark kind, QPointF centre) { centres_[int(kind)].append(centre); }
    void draw(QPainter& p) const {
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        for (int k = 0; k < kMarkKinds; ++k) {
            if (centres_[k].isEmpty()) continue;
            const QPixmap pm = markPicture(Mark(k), p.font(), ratio);
            const QRectF source(QPointF(0, 0), QSizeF(pm.size()));
            QList<QPainter::PixmapFragment> fragments;
            fragments.reserve(centres_[k].size());
            for (const QPointF c : centres_[k])
                fragments.append(QPainter::PixmapFragment::create(c, source, 1 / ratio, 1 / ratio));
            p.drawPixmapFragments(fragments.constData(), int(fragments.size()), pm);
        }
    }

private:
    QList<QPointF> centres_[kMarkKinds];
};

// The tab's live bindings; the stored mark only while the tab has no spreadsheet state.
bool boundToSpreadsheet(const model::DrawAttributeItem& e, const QString& tabId) {
    if (const auto* st = spreadsheet::ExcelState::find(tabId))
        return st->bindingOf(e.id).has_value();
    return (e.textItem && e.textItem->excelDataItem) || (e.codeItem && e.codeItem->excelDataItem);
}

}  // namespace

void CanvasGestureWidget::paintCanvas(QPainter& p) const {
    const auto* editState = EditSaveTemplateState::find(tabId_);
    if (!editState) return;
    auto& st = model::CanvasState::state(tabId_);
    const double s = st.canvasScale();
    const QSizeF label = editState->labelSize();
    const QPointF topLeft = controller_->toView(QPointF(0, 0));
    model::CanvasGeometry geometry = model::CanvasGeometry::rectangle(label);
    geometry.shapeType = editState->canvasInfo.shapeType;
    model::CanvasBackground bg;
    if (editState->canvasInfo.bgItem) bg.colorHex = editState->canvasInfo.bgItem->colorHex;
    if (editState->canvasInfo.bgImageDate) {
        bg.type = model::BackgroundType::image;
        bg.bytes = editState->canvasInfo.bgImageDate;
    }
    geometry.background = bg;

    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.translate(topLeft);
    p.scale(s, s);
    // Background layer: the label's shape in its colour, white without one, turned with the
    // canvas's quarter turns (a turned label has its width and height swapped).
    {
        const int turns = ((st.canvasRotateDirection() % 4) + 4) % 4;
        model::CanvasGeometry unturned = geometry;
        if (turns % 2) std::swap(unturned.width, unturned.height);
        p.save();
        p.translate(label.width() / 2, label.height() / 2);
        p.rotate(90.0 * turns);
        p.translate(-unturned.width / 2, -unturned.height / 2);
        canvas::CanvasBackgroundLayer::paint(p, unturned);
        p.restore();
    }
    // Read in place: a copy of a thousand elements a frame shows while dragging.
    const model::DrawList& all = st.drawList();
    p.save();
    p.setClipPath(canvas::labelShapePath(geometry), Qt::IntersectClip);
    for (const auto& e : all)
        if (e.isShow && !model::isMultipleBox(e))
            canvas::CanvasCaseItemWidget::paint(p, e, canvas::ShowItemType::canvas);
    p.restore();
    // Label outline, 0.5 mm inside its edges.
    QPen outline(kOutline, 0.8 / s);
    outline.setDashPattern({5 / 0.8, 5 / 0.8});
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    const QRectF inset = QRectF(QPointF(0, 0), label).adjusted(0.5, 0.5, -0.5, -0.5);
    if (geometry.isCircle())
        p.drawEllipse(inset);
    else
        p.drawRect(inset);
    p.restore();

    // Chrome in screen pixels, so it keeps its size at any zoom: the outlines, then the
    // spreadsheet marks, the corner marks and the alignment lines over them.
    const bool multi = st.isMutSelected();
    const auto selectedCount = std::count_if(all.begin(), all.end(), [](const auto& e) {
        return e.selected && !model::isMultipleBox(e);
    });
    QList<QRectF> outlines;
    QList<QRectF> bound;
    std::optional<QRectF> boxOutline;
    QList<QRectF> lined;
    MarkStamps marks;
    for (const auto& e : all) {
        if (!e.isShow || !e.selected) continue;
        const QRectF b = model::rotatedAabb(e);
        const QRectF screen(controller_->toView(b.topLeft()), controller_->toView(b.bottomRight()));
        if (model::isMultipleBox(e)) {
            boxOutline = screen.adjusted(0.5, 0.5, -0.5, -0.5);
        } else {
            outlines.append(screen.adjusted(0.5, 0.5, -0.5, -0.5));
            if (boundToSpreadsheet(e, tabId_)) bound.append(screen);
            marks.add(Mark::remove, screen.topLeft());
            marks.add(Mark::copy, screen.topRight());
            if (model::isRealPicture(e)) marks.add(Mark::edit, screen.bottomLeft());
            marks.add(e.locked ? Mark::locked : Mark::resize, screen.bottomRight());
        }
        // Alignment lines while dragging: the box of a multi-selection, or the one element.
        if (st.moving() && (model::isMultipleBox(e) || (!multi && selectedCount == 1)))
            lined.append(screen);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    if (boxOutline) {
        QPen pen(QColor::fromRgba(0x8000CC55), 1);
        pen.setDashPattern({2, 2});
        p.setPen(pen);
        p.drawRect(*boxOutline);
    }
    p.setPen(QPen(kAccent, 1));
    p.drawRects(outlines.constData(), int(outlines.size()));
    for (const QRectF& r : bound) {
        p.setPen(QPen(kAccent, 1));
        p.setBrush(Qt::NoBrush);
        canvas::ExcelBindingMarkWidget::paint(p, r);
    }
    marks.draw(p);
    for (const QRectF& screen : lined) {
        QPen pen(kMarkLine, 1);
        pen.setDashPattern({4, 4});
        p.setPen(pen);
        const double y1 = screen.top() - 0.75, y2 = screen.bottom() - 0.75;
        const double x1 = screen.left() - 0.75, x2 = screen.right() - 0.75;
        p.drawLine(QPointF(0, y1), QPointF(width(), y1));
        p.drawLine(QPointF(0, y2), QPointF(width(), y2));
        p.drawLine(QPointF(x1, 0), QPointF(x1, height()));
        p.drawLine(QPointF(x2, 0), QPointF(x2, height()));
    }
    p.restore();
}

void CanvasGestureWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kDesk);
    p.setClipRect(rect());
    // Pictures not decoded yet are decoded on the picture pool; the window paints again then.
    const canvas::ShownPicturesScope shown;
    const rj::dithers::PictureCancel::Scope cancelledWithTheTab(pictures_);
    paintCanvas(p);
    p.setClipping(false);
    if (hasFocus()) widgets::paintFocusRing(p, QRectF(rect().marginsRemoved(covered_)), 0);
}

void CanvasGestureWidget::setCoveredEdges(QMargins covered) {
    covered_ = covered;
    update();
}

void CanvasGestureWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CanvasGestureWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

QString CanvasGestureWidget::handleToolTip(QPointF at) const {
    if (readOnly() || !CanvasStateShareDrawManager::getOrAdd(tabId_).hasSelected()) return {};
    const auto hit = controller_->hitTest(at, CanvasGestureIntent::tap);
    if (!hit.item) return {};
    // The source texts of what a tap or a drag on each corner handle does.
    switch (hit.tapDirectionType) {
        case model::TapDirectionType::topLeft:
            return QStringLiteral("Delete");
        case model::TapDirectionType::topRight:
            return QStringLiteral("Copy");
        case model::TapDirectionType::bottomLeft:
            return model::isRealPicture(*hit.item) ? QStringLiteral("Edit") : QString();
        case model::TapDirectionType::bottomRight:
            return hit.item->locked ? QStringLiteral("Unlock") : QStringLiteral("Resize");
        default:
            return {};
    }
}

bool CanvasGestureWidget::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = handleToolTip(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(help->globalPos(), l10n::translate(tip), this);
        }
        return true;
    }
    // A trackpad pinch is the two-pointer zoom of the gestures.
    if (e->type() != QEvent::NativeGesture || readOnly()) return QWidget::event(e);
    auto* g = static_cast<QNativeGestureEvent*>(e);
    switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            pinching_ = true;
            pinchFactor_ = 1;
            controller_->dragStart(g->position());
            return true;
        case Qt::ZoomNativeGesture:
            if (!pinching_) {
                pinching_ = true;
                pinchFactor_ = 1;
                controller_->dragStart(g->position());
            }
            pinchFactor_ *= 1 + g->value();
            controller_->dragUpdate(g->position(), pinchFactor_, 2);
            return true;
        case Qt::EndNativeGesture:
            if (pinching_) controller_->dragEnd(2);
            pinching_ = false;
            return true;
        default:
            return QWidget::event(e);
    }
}

void CanvasGestureWidget::mousePressEvent(QMouseEvent* e) {
    if (readOnly() || e->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    pressPos_ = e->position();
}

void CanvasGestureWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_ || readOnly()) return;
    if (!dragging_) {
        // Beyond the slop a press becomes a drag and never a tap.
        if ((e->position() - pressPos_).manhattanLength() < QApplication::startDragDistance())
            return;
        dragging_ = true;
        controller_->dragStart(pressPos_);
    }
    controller_->dragUpdate(e->position());
}

void CanvasGestureWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_ || e->button() != Qt::LeftButton) return;
    pressed_ = false;
    if (readOnly()) return;
    if (dragging_)
        controller_->dragEnd();
    else
        controller_->tapUp(e->position());
    dragging_ = false;
}

}  // namespace qm::editor

#include "moc_canvas_view.cpp"
