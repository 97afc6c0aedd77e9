/*
 * Paints a label preview from measures that CanvasSizePreviewLayout works out for the widget's
 * current size. Painting happens in the preview's own coordinates, shifted by origin(), and goes
 * from back to front: paper backing, paper edges, the white label, its background picture, then
 * the guides. setConfig() does the costly work once, decoding the picture and fetching the
 * overlay, so a repaint only draws. The overlay is a child widget and is moved onto the label area
 * after each new configuration and each resize.
 */
#include "pages/canvas_screen/canvas_size_preview.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "canvas_kit/dashed_border.h"
#include "core/state/unit_bloc.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "widgets/app_theme.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/holder_scope.h"
#include "widgets/style/ui_tokens.h"

namespace qm::pages {

using sizes::CanvasSizePreviewLayout;

namespace {
// A preview shows the background a few hundred pixels wide, at most twice that on a dense
// screen: a larger picture is kept no larger than this.
constexpr QSize kPreviewPicture(1024, 1024);
}  // namespace

// Outlines the area between the top edge and a zigzag below it. Tooth tips reach down to h at x =
// 0, p, 2p and so on up to w, and the gaps between them reach up to 0 halfway between two tips, so
// both ends of the strip are half teeth.
QPainterPath TriangleBorderPainter::path(QSizeF size) {
    const double w = size.width(), h = size.height();
    QPainterPath path;
    // This also keeps n at 1 or more, so the division by n below is never by zero; writing the
    // test as !(h > 0) turns away a NaN height too.
    if (!(h > 0) || w < h) return path;  // shorter than one tooth: nothing to draw
    // As many teeth as fit at a width of at least h, then widened to fill the strip exactly: 100
    // by 6 gives n = 16, p = 6.25 and a corner radius of about 0.78.
    const int n = static_cast<int>(w / h);
    const double p = w / n, r = p / 8;
    // Small arcs of radius r between the given points, bulging to the chosen side.
    auto arcTo = [&](QPointF to, bool clockwise) {
        const QPointF from = path.currentPosition();
        const QPointF mid = (from + to) / 2;
        const QPointF d = to - from;
        const double len = std::hypot(d.x(), d.y());
        // Equal points have no direction, and the normal below divides by len.
        if (len == 0) return;
        // A circle through both points needs a radius of at least half their distance. At a
        // tooth's tip the points lie 2r apart, so the centre falls on the chord and the arc is a
        // half circle; at a gap they are about 1.41r apart and the centre moves about 0.71r off
        // the chord.
        const double rr = std::max(r, len / 2);
        const double off = std::sqrt(std::max(0.0, rr * rr - len * len / 4));
        const QPointF normal(-d.y() / len, d.x() / len);
        const QPointF centre = mid + normal * (clockwise ? off : -off);
        // Qt counts arc angles counter-clockwise with y pointing up, hence the negated y
        // differences.
        const double a0 = std::atan2(-(from.y() - centre.y()), from.x() - centre.x()) * 180 / M_PI;
        const double a1 = std::atan2(-(to.y() - centre.y()), to.x() - centre.x()) * 180 / M_PI;
        double sweep = a1 - a0;
        // Screen y grows downwards: clockwise on screen is a negative Qt sweep.
        if (clockwise) {
            while (sweep > 0) sweep -= 360;
        } else {
            while (sweep < 0) sweep += 360;
        }
        path.arcTo(QRectF(centre.x() - rr, centre.y() - rr, 2 * rr, 2 * rr), a0, sweep);
    };
    path.moveTo(0, 0);
    path.lineTo(0, h);
    arcTo({r, h - r}, false);
    path.lineTo(p / 2 - r, r);
    arcTo({p / 2, 0}, true);
    // Each pass draws one whole tooth with its tip at (k + 1) * p and the climb to the gap after
    // it. That makes n - 1 whole teeth between the two halves; with n = 1 the loop is skipped and
    // the halves meet at one gap.
    for (int k = 0; k <= n - 2; ++k) {
        arcTo({(k + 0.5) * p + r, r}, true);
        path.lineTo((k + 1) * p - r, h - r);
        arcTo({(k + 1) * p + r, h - r}, false);
        path.lineTo((k + 1.5) * p - r, r);
        arcTo({(k + 1.5) * p, 0}, true);
    }
    arcTo({w - p / 2 + r, r}, true);
    path.lineTo(w - r, h - r);
    arcTo({w, h}, false);
    path.lineTo(w, 0);
    path.closeSubpath();
    return path;
}

CanvasSizePreview::CanvasSizePreview(Config config, QWidget* parent) : QWidget(parent) {
    // A later change of unit only alters the guide texts, which are composed while painting, so
    // the connection below asks for a repaint and nothing more.
    setConfig(std::move(config));
    if (auto* units = widgets::HolderScope::find<core::UnitBloc>(this))
        connect(units, &core::UnitBloc::stateChanged, this, [this] { update(); });
}

void CanvasSizePreview::setConfig(Config config) {
    config_ = std::move(config);
    // Dropped first, so that a configuration without a picture, or one whose picture is refused,
    // does not go on showing the previous one.
    background_ = QImage();
    const auto& bg = config_.geometry.background;
    if (config_.showBackground && config_.geometry.isRealBg() && bg->bytes &&
        !bg->bytes->isEmpty()) {
        // The template's background, decoded within the picture limits and no larger than a
        // preview shows it; refused, none is shown.
        try {
            background_ = rj::dithers::PictureCodec::decodeImageWithin(*bg->bytes, kPreviewPicture);
        } catch (const rj::dithers::PictureDecodeError&) {
        }
    }
    // A builder may hand back the view it gave before: that one stays.
    QWidget* next = config_.overlayBuilder ? config_.overlayBuilder(this) : nullptr;
    if (overlay_ && overlay_ != next) overlay_->deleteLater();
    overlay_ = next;
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    if (overlay_) overlay_->show();
    placeOverlay();
    update();
}

// Worked out anew on each call from the present size and configuration, so there is no stored
// layout to invalidate.
CanvasSizePreviewLayout CanvasSizePreview::layout() const {
    CanvasSizePreviewLayout l;
    l.availableSize = size();
    l.geometry = config_.geometry;
    l.showSizeGuides = config_.showSizeGuides;
    l.direction = config_.direction;
    return l;
}

QPointF CanvasSizePreview::origin() const {
    // Half of the spare room goes to each side: a preview 260 wide in a widget 300 wide starts at
    // x = 20.
    const QSizeF whole = layout().previewCanvasWithBorderSize();
    return QPointF((width() - whole.width()) / 2, (height() - whole.height()) / 2);
}

QRectF CanvasSizePreview::canvasRect() const {
    return layout().canvasRect().translated(origin());
}

void CanvasSizePreview::placeOverlay() {
    // Rounded outwards to whole pixels, so the overlay also covers the label's partly filled edge
    // pixels: 10.4 to 50.2 becomes 10 to 51.
    if (overlay_) overlay_->setGeometry(canvasRect().toAlignedRect());
}

void CanvasSizePreview::resizeEvent(QResizeEvent*) {
    placeOverlay();
}

void CanvasSizePreview::paintPaper(QPainter& p, const CanvasSizePreviewLayout& l) const {
    if (!config_.paperType) return;
    const QColor paper = widgets::AppTheme::paperBgColor();
    const double G = l.guide(), B = l.border();
    const QSizeF whole = l.previewCanvasWithBorderSize();
    const double W = whole.width(), H = whole.height();
    const QRectF label = l.canvasRect();
    using rj::enums::RealPaperType;
    if (*config_.paperType == RealPaperType::gap) {
        // Each band reaches 8 into the guide margin and B inwards from it. With G = 30 and B = 4
        // it is 12 thick, and the top one runs from y = 22 to 34.
        const double t = 8 + B;
        p.fillRect(QRectF(G - 8, G - 8, W - 2 * (G - 8), t), paper);
        p.fillRect(QRectF(G - 8, H - (G - 8) - t, W - 2 * (G - 8), t), paper);
        // The side bands run from G to H - G only; the top and bottom bands already cover the
        // corners.
        p.fillRect(QRectF(G - 8, G, t, H - 2 * G), paper);
        p.fillRect(QRectF(W - (G - 8) - t, G, t, H - 2 * G), paper);
        return;
    }
    const bool black = *config_.paperType == RealPaperType::black;
    const double thick = black ? 16 : 6;
    // Each strip is drawn unturned (inner side up) and then turned to face the label.
    auto strip = [&](QPointF at, double length, int quarterTurns) {
        // Saved and restored around each strip, or the shift and turn of one would carry over into
        // the next.
        p.save();
        p.translate(at);
        p.rotate(90.0 * quarterTurns);
        if (black) {
            // The black paper's edge is three equal bands from the inner side outwards: a faint
            // shade, plain white, and the white teeth.
            const double band = thick / 3;
            p.fillRect(QRectF(0, 0, length, band), QColor(0, 0, 0, 20));
            p.fillRect(QRectF(0, band, length, band), Qt::white);
            p.translate(0, 2 * band);
            p.fillPath(TriangleBorderPainter::path({length, band}), Qt::white);
        } else {
            p.fillPath(TriangleBorderPainter::path({length, thick}), Qt::white);
        }
        p.restore();
    };
    if (!l.direction.isFlipped()) {
        // Top: turned half a turn, so its teeth point up, away from the label.
        strip(QPointF(W - G, G), W - 2 * G, 2);
        strip(QPointF(G, H - G), W - 2 * G, 0);
    } else {
        strip(QPointF(G, G + label.height()), label.height(), 3);
        strip(QPointF(W - G, G), label.height(), 1);
    }
}

void CanvasSizePreview::paintGuides(QPainter& p, const CanvasSizePreviewLayout& l) const {
    if (!config_.showSizeGuides) return;
    const double G = l.guide();
    const QSizeF whole = l.previewCanvasWithBorderSize();
    const double W = whole.width(), H = whole.height();
    // Centred on the guide, dashes spread evenly over each line's whole length.
    const canvas::BorderSide line{QColor(widgets::Ui::kTextSecondary), 0.5,
                                  canvas::BorderStyle::solid, 0};
    const canvas::BorderSide none = canvas::BorderSide::none();
    canvas::DashedBorder{line, none, line, none, 3}.paint(p, QRectF(0, G, W, H - 2 * G));
    // Other shapes are given a single dimension, so they get neither the second pair of lines nor
    // the width text.
    const bool rect = config_.geometry.isRectangle();
    if (rect) canvas::DashedBorder{none, line, none, line, 3}.paint(p, QRectF(G, 0, W - 2 * G, H));
    auto* units = widgets::HolderScope::find<core::UnitBloc>(this);
    const core::SupportedUnit unit = units ? units->unit() : core::SupportedUnit::mm;
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    const QFontMetricsF fm(f);
    QPen dotted(QColor(widgets::Ui::kTextSecondary), 0.5, Qt::DotLine);
    if (rect) {
        // "60 mm" in right-to-left text too.
        const QString text = widgets::SizeUnitExt::drawnLeftToRight(l.widthText(unit));
        const QRectF band(G, H - G, W - 2 * G, G);
        // Leaves 4 pixels between the text and the dotted line on either side: a text 30 wide
        // opens a gap of 38, from 19 left of the centre to 19 right of it.
        const double tw = fm.horizontalAdvance(text) + 8;
        const double y = band.center().y();
        p.setPen(dotted);
        p.drawLine(QPointF(band.left(), y), QPointF(band.center().x() - tw / 2, y));
        p.drawLine(QPointF(band.center().x() + tw / 2, y), QPointF(band.right(), y));
        p.setPen(QColor(widgets::Ui::kTextGrey));
        p.drawText(band, Qt::AlignCenter, text);
    }
    const QString text = l.heightText(unit);
    const QRectF band(W - G, G, G, H - 2 * G);
    // The dotted line is broken at this box and the text is drawn into it with the same font, so
    // both follow one measurement.
    const GuideText guide = heightGuideText(l);
    const double x = band.left() + 6;
    p.setPen(dotted);
    p.drawLine(QPointF(x, band.top()), QPointF(x, guide.box.top()));
    p.drawLine(QPointF(x, guide.box.bottom()), QPointF(x, band.bottom()));
    p.setPen(QColor(widgets::Ui::kTextGrey));
    p.setFont(guide.font);
    p.drawText(guide.box, Qt::AlignCenter, text);
}

CanvasSizePreview::GuideText CanvasSizePreview::heightGuideText(
    const CanvasSizePreviewLayout& l) const {
    auto* units = widgets::HolderScope::find<core::UnitBloc>(this);
    const core::SupportedUnit unit = units ? units->unit() : core::SupportedUnit::mm;
    const QStringList lines = l.heightText(unit).split(QLatin1Char('\n'));
    const double G = l.guide();
    // The box starts 2 pixels into the band and ends 1 pixel before the preview's edge: with G =
    // 30 it is 27 wide.
    const QSizeF whole = l.previewCanvasWithBorderSize();
    // Clear of the dashed line at the band's start, inside the band's width.
    const double left = whole.width() - G + 2, width = G - 3;
    QFont f = font();
    int px = 10;
    // Takes the largest size from 10 down to 7 at which the widest line fits; 6 is the floor and
    // is used without being measured.
    for (; px > 6; --px) {
        f.setPixelSize(px);
        const QFontMetricsF fm(f);
        double widest = 0;
        for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
        if (widest <= width) break;
    }
    f.setPixelSize(px);
    const double th = QFontMetricsF(f).height() * lines.size() + 6;
    const double cy = whole.height() / 2;
    return {QRectF(left, cy - th / 2, width, th), f};
}

void CanvasSizePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const CanvasSizePreviewLayout l = layout();
    p.translate(origin());
    const QRectF label = l.canvasRect();
    const bool circle = config_.geometry.isCircle();
    QPainterPath shape;
    if (circle) {
        shape.addEllipse(label);
    } else {
        shape.addRect(label);
    }
    if (config_.paperType) {
        using rj::enums::RealPaperType;
        const QColor backing = *config_.paperType == RealPaperType::gap
                                   ? widgets::AppTheme::paperBgColor()
                                   : QColor(Qt::white);
        // Fills the label's whole bounding box. The white shape painted later covers it all for a
        // rectangle, while around a circle the corners stay visible as paper.
        p.fillRect(label, backing);
    }
    paintPaper(p, l);
    p.fillPath(shape, Qt::white);
    // A white circle on a white backing would show no edge, so on paper it gets an outline.
    if (circle && config_.paperType) {
        p.setPen(QPen(widgets::AppTheme::paperBgColor(), 2));
        p.drawEllipse(label);
    }
    if (!background_.isNull()) {
        // The clip keeps the picture inside a round label; restoring drops the clip and the turn
        // again before the guides are drawn.
        p.save();
        p.setClipPath(shape);
        p.translate(label.center());
        p.rotate(90.0 * config_.direction.quarterTurns());
        QSizeF fitted = QSizeF(background_.size()).scaled(label.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted),
                    background_);
        p.restore();
    }
    paintGuides(p, l);
}

}  // namespace qm::pages

#include "moc_canvas_size_preview.cpp"
