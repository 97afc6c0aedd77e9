/*
 * Works on the records that describe a label's canvas: makes a default one, compares and searches
 * them, prepares them for the local database and for synchronisation, and fits a label into the
 * editing view. The record functions leave their input untouched and return a changed copy, so the
 * caller has to keep the result. Widths and heights are in millimetres, and inch texts are derived
 * from them when needed. dataState() compares the same timestamps that the two sync functions
 * write, so these have to change together.
 */
#include "label_sizes/canvas_info_ext.h"

#include <algorithm>

#include "core/settings/global_params.h"
#include "element_model/items/display_texts.h"
#include "foundation/async/clock.h"
#include "foundation/ids.h"
#include "foundation/number_text.h"

namespace qm::sizes {

namespace {

QString now() {
    return model::ZNDateTime::znTimestampString();
}

bool presentAndNotEmpty(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

// A missing and an empty timestamp both count as absent and are replaced by the present time.
QString keptOrNow(const std::optional<QString>& s) {
    return presentAndNotEmpty(s) ? *s : now();
}

// Two decimals are kept before the zeros are trimmed: 100 mm is 3.937 inches and gives "3.94".
QString inchText(double mm) {
    return model::ZNString::znToRemoveTrailingZero(QString::number(mm / 25.4, 'f', 2));
}

}  // namespace

// The name is today's local date as eight digits. No local id or timestamps are set here;
// toDbModel() supplies them.
CanvasInfoData CanvasInfoExtInit::init() {
    CanvasInfoData d;
    d.width = 100;
    d.height = 150;
    d.name = Clock::current().now().toLocalTime().date().toString(QStringLiteral("yyyyMMdd"));
    d.shapeType = model::CanvasShape::rectangle;
    d.type = core::CanvasInfoEnterType::edit;
    d.useNum = 0;
    return d;
}

QString CanvasInfoGetters::widthNumStrInInch(const CanvasInfoData& d) {
    return inchText(d.width);
}

QString CanvasInfoGetters::heightNumStrInInch(const CanvasInfoData& d) {
    return inchText(d.height);
}

QString CanvasInfoGetters::realText(double v) {
    return QString::fromStdString(NumberText::realText(v));
}

model::CanvasGeometry CanvasInfoGetters::geometry(const CanvasInfoData& d) {
    model::CanvasGeometry g;
    g.width = d.width;
    g.height = d.height;
    g.shapeType = d.shapeType;
    // An image without bytes is treated like no image, so the background stays unset.
    if (d.bgUint8List && !d.bgUint8List->isEmpty()) {
        model::CanvasBackground bg;
        bg.type = model::BackgroundType::image;
        bg.bytes = d.bgUint8List;
        g.background = bg;
    }
    return g;
}

bool CanvasInfoExt::isSizeAndShapeEqual(const CanvasInfoData& a, const CanvasInfoData& b) {
    if (a.shapeType != b.shapeType) return false;
    // A circle is measured by its width alone: circles of 100 x 100 and 100 x 150 are equal here
    // but differ in isSame(). The shapes are already known to match, so testing one is enough.
    if (a.shapeType == model::CanvasShape::circle) return a.width == b.width;
    return a.width == b.width && a.height == b.height;
}

bool CanvasInfoExt::isSame(const CanvasInfoData& a, const CanvasInfoData& b) {
    return a.shapeType == b.shapeType && a.width == b.width && a.height == b.height;
}

// Tests only whether the stamps differ, not which is later. Two missing lUpdateTimestamp values
// count as equal, while a missing and an empty one differ.
DataSynchronizationState CanvasInfoExt::dataState(const CanvasInfoData& local,
                                                  const CanvasInfoData& cloud) {
    const bool cloudSame = local.cUpdateTimestamp == cloud.cUpdateTimestamp;
    const bool localSame = local.lUpdateTimestamp == cloud.lUpdateTimestamp;
    if (cloudSame && !localSame) return DataSynchronizationState::localUpdateCouldNoUpdate;
    if (!cloudSame && localSame) return DataSynchronizationState::localNoUpdateCouldUpdate;
    if (!cloudSame && !localSame) return DataSynchronizationState::localAndCouldUpdate;
    return DataSynchronizationState::localAndCouldNoUpdate;
}

// An empty query matches every record. Inch texts are searched in addition to the millimetre texts
// and names, not instead of them: with inches on, "3.9" finds a label 100 mm wide through "3.94".
bool CanvasInfoExt::filterQuery(const CanvasInfoData& d, const QString& text, bool unitIsInch) {
    if (text.isEmpty()) return true;
    if (unitIsInch && (CanvasInfoGetters::widthNumStrInInch(d).contains(text) ||
                       CanvasInfoGetters::heightNumStrInInch(d).contains(text)))
        return true;
    return CanvasInfoGetters::realText(d.width).contains(text) ||
           CanvasInfoGetters::realText(d.height).contains(text) || d.nameInch.contains(text) ||
           d.name.contains(text);
}

// Keeps an existing id and existing creation and update stamps, so using a record again does not
// make it a new or an edited one; only the time of use is always renewed.
CanvasInfoData CanvasInfoExt::useToDbModel(const CanvasInfoData& d) {
    CanvasInfoData c = d;
    if (c.localId.isEmpty()) c.localId = ids::uuidV4();
    c.lCreateTimestamp = keptOrNow(d.lCreateTimestamp);
    c.lUpdateTimestamp = keptOrNow(d.lUpdateTimestamp);
    c.useTimestamp = now();
    c.deviceId = core::GlobalParams::deviceUdid();
    return c;
}

// Always gives a new id, even when the input has one, so the result is a separate local record.
// The clock is read once so that all three stamps are identical.
CanvasInfoData CanvasInfoExt::toDbModel(const CanvasInfoData& d) {
    CanvasInfoData c = d;
    const QString t = now();
    c.localId = ids::uuidV4();
    c.lCreateTimestamp = t;
    c.lUpdateTimestamp = t;
    c.useTimestamp = t;
    c.deviceId = core::GlobalParams::deviceUdid();
    if (c.nameInch.isEmpty()) c.nameInch = c.name;
    return c;
}

namespace {
// The part both sync functions share. Size, names and image stay local, while the cloud id and
// cloud stamps are taken over. The larger use count wins: 3 local and 5 in the cloud give 5. The
// caller still has to settle lUpdateTimestamp.
CanvasInfoData synced(const CanvasInfoData& local, const CanvasInfoData& cloud) {
    CanvasInfoData c = local;
    if (c.localId.isEmpty()) c.localId = ids::uuidV4();
    c.lCreateTimestamp = keptOrNow(local.lCreateTimestamp);
    c.deviceId = core::GlobalParams::deviceUdid();
    c.cloudId = cloud.cloudId;
    c.cCreateTimestamp = cloud.cCreateTimestamp;
    c.cUpdateTimestamp = cloud.cUpdateTimestamp;
    c.useNum = std::max(local.useNum, cloud.useNum);
    return c;
}
}  // namespace

CanvasInfoData CanvasInfoExt::syncToDbModel(const CanvasInfoData& local,
                                            const CanvasInfoData& cloud) {
    CanvasInfoData c = synced(local, cloud);
    // Keeping the local stamp lets a local edit still show: if it differs from the cloud's,
    // dataState() against the same cloud record gives localUpdateCouldNoUpdate.
    c.lUpdateTimestamp = keptOrNow(local.lUpdateTimestamp);
    return c;
}

CanvasInfoData CanvasInfoExt::syncModel(const CanvasInfoData& local, const CanvasInfoData& cloud) {
    CanvasInfoData c = synced(local, cloud);
    // With the cloud's stamp taken over, dataState() against the same cloud record finds no
    // difference on either side.
    c.lUpdateTimestamp =
        presentAndNotEmpty(cloud.lUpdateTimestamp) ? *cloud.lUpdateTimestamp : now();
    return c;
}

CanvasInfoData CanvasInfoExt::removeBgImageBytes(const CanvasInfoData& d) {
    CanvasInfoData c = d;
    c.bgUint8List.reset();
    return c;
}

model::PatternCanvasInfoModel CanvasInfoExt::canvasInfoBaseModel(const CanvasInfoData& d) {
    model::PatternCanvasInfoModel m;
    m.size = QSizeF(d.width, d.height);
    m.shapeType = d.shapeType;
    m.bgImageDate = d.bgUint8List;
    m.isPrintBgImage = false;
    return m;
}

// A label without a positive width and height is replaced by 1 x 1, which keeps the divisions
// below from dividing by zero. The scale is positive only if screenWidth exceeds 532 and
// availableHeight exceeds 272, the sums subtracted below.
CanvasViewValues CanvasViewValues::of(QSizeF label, double screenWidth, double availableHeight) {
    if (label.width() <= 0 || label.height() <= 0) label = QSizeF(1, 1);
    CanvasViewValues v;
    v.edgeInset = QMarginsF(70, 70, 50, 50);
    v.maxWidth = screenWidth - 120 - 412;
    v.maxHeight = availableHeight - 40 - 120 - 112;
    // The smaller ratio lets both sides fit with the proportions kept. A 100 x 150 label in a
    // space of 1000 x 600 has ratios 10 and 4, so it is shown at 400 x 600, with scale limits of
    // 0.2 and 12.
    const double k = std::min(v.maxWidth / label.width(), v.maxHeight / label.height());
    v.showSize = label * k;
    v.initScale = v.showSize.width() / label.width();
    v.maxScale = v.initScale * 300 / 100;
    v.minScale = v.initScale * 5 / 100;
    // Across, the unscaled label is centred in the available width; down, in its own scaled
    // height. Both are then moved by the inset of 70: the label above gets (1000 - 100) / 2 + 70 =
    // 520 and (600 - 150) / 2 + 70 = 295.
    v.initPosition = QPointF((v.maxWidth - label.width()) / 2 + 70,
                             (label.height() * v.initScale - label.height()) / 2 + 70);
    v.safeSize = QSizeF(label.width() - 1, label.height() - 1);
    return v;
}

}  // namespace qm::sizes
