#pragma once
// Rulers in millimetres or inches: which tick spacing a zoom gets, where the ticks of one
// ruler lie, and how a ruler is painted. The editor places them along the canvas.

#include <QColor>
#include <QPainter>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qm::canvas {

enum class RulerUnit { mm, inch };
enum class RulerMode { fullScreen, paperRange };
enum class RulerZone { inPaper, outOfPaper };
enum class RulerTickKind { minor, middle, major };
enum class RulerTickAnchor { start, end };
enum class RulerAxis { horizontal, vertical };

inline constexpr double kMmPerInch = 25.4;
inline constexpr double kRulerEpsilon = 0.000001;

struct RulerTickLevel {
    double maxScale = 0;  // the level applies while the zoom is below it
    double minorStep = 1;
    double majorStep = 10;
    bool showMiddle = true;

    bool operator==(const RulerTickLevel& o) const {
        return maxScale == o.maxScale && minorStep == o.minorStep && majorStep == o.majorStep;
    }
    int majorEvery() const;
    std::optional<int> middleEvery() const;
};

struct RulerTickScaleConfig {
    std::vector<RulerTickLevel> mm;
    std::vector<RulerTickLevel> inch;
    bool operator==(const RulerTickScaleConfig&) const = default;

    // The zoom is pixels per millimetre; inch levels compare pixels per inch.
    RulerTickLevel levelFor(RulerUnit unit, double pixelsPerMm) const;
    static RulerTickScaleConfig editor();
};

struct RulerZoneStyle {
    std::optional<QColor> background;
    std::optional<double> opacity;
    bool operator==(const RulerZoneStyle&) const = default;
    QColor applyOpacity(QColor c) const;
    std::optional<QColor> resolveBackground() const;
};

struct RulerStyleConfig {
    QColor backgroundColor = Qt::white;
    QColor tickColor = QColor::fromRgba(0xFF999999);
    QColor labelColor = QColor::fromRgba(0xFF999999);
    double labelFontSize = 10;
    double tickStrokeWidth = 0.5;
    double majorHeight = 0.3, middleHeight = 0.3, minorHeight = 0.2;
    RulerZoneStyle highlightZone{QColor::fromRgba(0xFFECFAF2), std::nullopt};
    RulerZoneStyle outOfPaperZone{QColor(Qt::white), std::nullopt};
    std::optional<std::pair<QColor, double>> border{{QColor::fromRgba(0xFFE6E6E6), 1.0}};
    QPointF labelOffset{0, 2};
    bool operator==(const RulerStyleConfig&) const = default;

    // A whole number within 1e-6 as it stands ("10", "-20"), else one decimal.
    static QString defaultLabelFormatter(double value);
};

struct RulerConfig {
    RulerUnit unit = RulerUnit::mm;
    RulerMode mode = RulerMode::fullScreen;
    double thickness = 20;
    RulerTickAnchor anchor = RulerTickAnchor::end;
    RulerStyleConfig style;
    RulerTickScaleConfig tickScale = RulerTickScaleConfig::editor();
    bool operator==(const RulerConfig&) const = default;
    RulerTickLevel levelFor(double pixelsPerMm) const {
        return tickScale.levelFor(unit, pixelsPerMm);
    }
};

struct RulerGeometryInput {
    double origin = 0;  // pixels at which the value 0 lies
    double pixelsPerUnit = 1;
    double paperLength = 0;  // in the ruler unit
    double length = 0;       // pixels
};

struct RulerTick {
    double value = 0;
    double position = 0;
    RulerTickKind kind = RulerTickKind::minor;
    std::optional<QString> label;
    RulerZone zone = RulerZone::inPaper;
    bool operator==(const RulerTick&) const = default;
};

using RulerRange = std::pair<double, double>;

namespace RulerGeometry {
std::vector<RulerTick> computeTicks(const RulerGeometryInput& in, const RulerTickLevel& level,
                                    RulerMode mode, std::optional<RulerRange> visibleRange);
}

// One ruler of the given length along its axis; scale is pixels per millimetre, origin the
// pixel of the label's start, paperLength and highlight in millimetres.
struct RulerPainter {
    RulerAxis axis = RulerAxis::horizontal;
    RulerConfig config;
    double origin = 0;
    double scale = 1;
    double paperLength = 0;
    std::optional<RulerRange> highlight;
    std::optional<RulerRange> visibleRange;
    // Pixels at the start that a corner covers: a number reaching into them is left out, since
    // only its last sliver would show.
    double labelsFrom = 0;

    void paint(QPainter& painter, double length) const;
    std::vector<RulerTick> ticks(double length) const;
};

}  // namespace qm::canvas
