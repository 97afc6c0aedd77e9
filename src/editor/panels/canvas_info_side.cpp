/*
 * Shows and edits the label's shape, size and background picture. A field or radio button asks the
 * size memory for a changed record, which is stored, handed to the owner's callback and followed
 * by a queued rebuild of all rows. Rows are never updated in place: each build reads the current
 * record, unit and picked file name and replaces the previous body. Sizes stay in millimetres
 * throughout, and inches exist only inside the number fields.
 */
#include "editor/panels/canvas_info_side.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "editor/panels/item_info_base_side.h"
#include "l10n/translate_keys.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_focus.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_selectors.h"
#include "widgets/helpers/elided_label.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

using l10n::translate;
using l10n::uiText;
using model::CanvasShape;
using model::PatternCanvasInfoModel;

// Only the side matching the current shape is filled. The other stays empty until a size is
// entered for it, which is what makes the fallbacks in toCircle and toRectangle necessary.
CanvasSizeMemory::CanvasSizeMemory(const PatternCanvasInfoModel& info) {
    if (info.shapeType == CanvasShape::circle)
        circle_ = info.size;
    else
        rectangle_ = info.size;
}

PatternCanvasInfoModel CanvasSizeMemory::toCircle(const PatternCanvasInfoModel& info) const {
    PatternCanvasInfoModel n = info;
    n.shapeType = CanvasShape::circle;
    // Without a remembered circle the current width becomes the diameter, so a 60 × 40 rectangle
    // turns into a circle of 60. The rectangle is not stored here; it is already known from the
    // constructor or the last edit.
    const double d = circle_ ? circle_->width() : info.size.width();
    n.size = QSizeF(d, d);
    return n;
}

PatternCanvasInfoModel CanvasSizeMemory::toRectangle(const PatternCanvasInfoModel& info) const {
    PatternCanvasInfoModel n = info;
    n.shapeType = CanvasShape::rectangle;
    // With no remembered rectangle the circle's own size is kept, so a diameter of 50 becomes a 50
    // × 50 rectangle.
    if (rectangle_) n.size = *rectangle_;
    return n;
}

PatternCanvasInfoModel CanvasSizeMemory::withWidth(const PatternCanvasInfoModel& info, double mm) {
    PatternCanvasInfoModel n = info;
    n.size.setWidth(mm);
    // Both sides are remembered, not just the edited one, so a trip through the circle brings the
    // pair back together.
    rectangle_ = n.size;
    return n;
}

PatternCanvasInfoModel CanvasSizeMemory::withHeight(const PatternCanvasInfoModel& info, double mm) {
    PatternCanvasInfoModel n = info;
    n.size.setHeight(mm);
    rectangle_ = n.size;
    return n;
}

PatternCanvasInfoModel CanvasSizeMemory::withDiameter(const PatternCanvasInfoModel& info,
                                                      double mm) {
    PatternCanvasInfoModel n = info;
    n.size = QSizeF(mm, mm);
    circle_ = n.size;
    return n;
}

CanvasInfoSide::Limits CanvasInfoSide::limits(core::SupportedUnit unit) {
    // The inch bounds are the same 10 and 300 mm converted, about 0.39 and 11.81, with finer steps
    // because an inch is a coarse unit.
    if (unit == core::SupportedUnit::inch) return {10 / 25.4, 300 / 25.4, 0.01, 2};
    return {10, 300, 1, 1};
}

CanvasInfoSide::CanvasInfoSide(PatternCanvasInfoModel info,
                               std::function<void(const PatternCanvasInfoModel&)> onChanged,
                               core::SupportedUnit unit, QWidget* parent)
    : QWidget(parent),
      info_(std::move(info)),
      onChanged_(std::move(onChanged)),
      unit_(unit),
      memory_(info_) {
    setObjectName(QStringLiteral("canvasInfoSide"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        ItemInfoBaseSide::buildTitleWithPadding(translate(QStringLiteral("Label Settings")), this));
    col->addWidget(ItemInfoBaseSide::divider(this));
    build();
}

void CanvasInfoSide::setInfo(const PatternCanvasInfoModel& info) {
    // send stores the record before it notifies the owner, so an owner that passes the same record
    // straight back stops here. Without this test the rows would be rebuilt while one of their own
    // handlers is still running.
    if (info == info_) return;
    info_ = info;
    build();
}

void CanvasInfoSide::setPicker(Picker picker) {
    picker_ = std::move(picker);
    // The picker is handed to the file selector only during a build, so a new one needs new rows.
    build();
}

void CanvasInfoSide::send(const PatternCanvasInfoModel& info) {
    info_ = info;
    if (onChanged_) onChanged_(info);
    // The handler may have destroyed this panel's owner; the rebuild is queued.
    QMetaObject::invokeMethod(
        this, [this] { build(); }, Qt::QueuedConnection);
}

QWidget* CanvasInfoSide::sizeField(const widgets::UiText& title, double mm,
                                   std::function<void(double)> apply) {
    const Limits l = limits(unit_);
    const bool inch = unit_ == core::SupportedUnit::inch;
    widgets::FormNumberFieldConfig c;
    c.decimals = l.decimals;
    // Six decimals keep the converted bounds close to the millimetre limits: the inch minimum is
    // passed as "0.393701".
    c.min = QString::number(l.min, 'f', 6);
    c.max = QString::number(l.max, 'f', 6);
    c.step = l.step;
    // Conversion happens on the way in and on the way out: 50.8 mm is shown as 2, and entering 3
    // applies 76.2 mm.
    c.initNumber = inch ? mm / 25.4 : mm;
    c.onChanged = [inch, apply = std::move(apply)](double v) { apply(inch ? v * 25.4 : v); };
    // Every value sent builds the panel anew: the value goes when the typing ends.
    c.keyboardTracking = false;
    auto* f = new widgets::FormNumberField(std::move(c), body_);
    return new widgets::FormItemContainer({.title = title, .child = f}, body_);
}

void CanvasInfoSide::build() {
    // Never called from inside a handler of the old rows (changes rebuild on the next turn).
    // The focus goes over to the same field of the new rows, and the old rows go after the
    // new ones are in place.
    const auto focus = widgets::FocusMemo::take(body_);
    // Holds the previous rows until the function returns, which is after the focus has been
    // restored. On the first build this is null and nothing is deleted.
    std::unique_ptr<QWidget> old(body_);
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(24);

    // Shape.
    auto* shapes = new QWidget(body_);
    auto* shapeRow = new QHBoxLayout(shapes);
    shapeRow->setContentsMargins(0, 0, 0, 0);
    const bool circle = info_.shapeType == CanvasShape::circle;
    const auto radio = [&](const QString& name, const widgets::UiText& text, bool on,
                           std::function<void()> pick) {
        auto* b = new widgets::AppRadioButton(on, std::move(pick), shapes);
        b->setObjectName(name);
        // Its words stand beside it.
        widgets::showText(b, "accessibleName", text);
        shapeRow->addWidget(b);
        shapeRow->addWidget(widgets::newLabel(text, shapes));
    };
    radio(QStringLiteral("shapeRectangle"), translate(QStringLiteral("Rectangle")), !circle,
          [this] {
              // Picking the shape already in use must change nothing: toRectangle would otherwise
              // replace the current size with the remembered one, and the two can differ after
              // setInfo.
              if (info_.shapeType != CanvasShape::circle) return;
              send(memory_.toRectangle(info_));
          });
    radio(QStringLiteral("shapeCircle"), translate(QStringLiteral("Circle")), circle, [this] {
        if (info_.shapeType == CanvasShape::circle) return;
        send(memory_.toCircle(info_));
    });
    shapeRow->addStretch();
    col->addWidget(new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Label Shape")), .child = shapes}, body_));

    // Size.
    const QString unitName = core::unitName(unit_);
    if (!circle) {
        auto* pair = new QWidget(body_);
        auto* row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        // The handlers read info_ when the edit arrives rather than a copy from the build, so
        // other changes to the record are carried along.
        auto* w = sizeField(
            uiText(QStringLiteral("Width")) + QStringLiteral(" (") + unitName + QStringLiteral(")"),
            info_.size.width(), [this](double mm) { send(memory_.withWidth(info_, mm)); });
        w->setObjectName(QStringLiteral("widthField"));
        auto* h = sizeField(uiText(QStringLiteral("Height")) + QStringLiteral(" (") + unitName +
                                QStringLiteral(")"),
                            info_.size.height(),
                            [this](double mm) { send(memory_.withHeight(info_, mm)); });
        h->setObjectName(QStringLiteral("heightField"));
        // sizeField parents its result to the body; the two fields move under the pair, whose
        // layout places them side by side.
        w->setParent(pair);
        h->setParent(pair);
        row->addWidget(w, 1);
        row->addWidget(h, 1);
        col->addWidget(pair);
        // Tab goes from the width on to the height, beside it.
        QWidget::setTabOrder(w->findChild<widgets::FormNumberField*>()->field()->editor(),
                             h->findChild<widgets::FormNumberField*>()->field()->editor());
    } else {
        auto* d = sizeField(uiText(QStringLiteral("Diameter")) + QStringLiteral("(") + unitName +
                                QStringLiteral(")"),
                            info_.size.width(),
                            [this](double mm) { send(memory_.withDiameter(info_, mm)); });
        d->setObjectName(QStringLiteral("diameterField"));
        col->addWidget(d);
    }

    // Background picture: shown while editing, never printed.
    auto* placeholder =
        new widgets::ElidedLabel(translate(QStringLiteral("Please Select Background Image")));
    auto* file = new widgets::FormFileSelector(
        pickedFile_, info_.bgImageDate,
        [this](const QByteArray& bytes, const QString& name) {
            // The picked picture is cropped to the label's shape first; a cancel changes
            // nothing.
            auto run = [](QPointer<CanvasInfoSide> self, QByteArray picked,
                          QString file) -> QCoro::Task<void> {
                // Shape and ratio are read before the wait, while the panel is known to exist. A
                // 60 × 40 label gives a ratio of 1.5, and a zero height falls back to 1.0 instead
                // of dividing by it.
                const bool circle = self->info_.shapeType == CanvasShape::circle;
                const QSizeF s = self->info_.size;
                const double ratio = s.height() > 0 ? s.width() / s.height() : 1.0;
                std::optional<QByteArray> edited;
                if (self->editPicture_)
                    edited = co_await self->editPicture_(picked, circle, ratio);
                else
                    edited = co_await widgets::AppNavigator::showImageEditorDialog(self, picked,
                                                                                   circle, ratio);
                // The panel may be destroyed while the picture editor is open. The QPointer is
                // then null, so it has to be tested before any member is touched.
                if (!self || !edited) co_return;
                self->pickedFile_ = file;
                // The record is read again after the wait, so a size or shape changed in the
                // meantime survives and only the picture is replaced.
                PatternCanvasInfoModel n = self->info_;
                n.bgImageDate = *edited;
                self->send(n);
            };
            // Everything the coroutine needs is passed by value and so lives in its frame. Lambda
            // captures would not do, because the lambda object is gone once this handler returns,
            // possibly before the editor closes.
            auto task = run(QPointer<CanvasInfoSide>(this), bytes, name);
            Q_UNUSED(task);
        },
        [this] {
            // The file name belongs to the panel and not to the record, so it has to be cleared
            // separately from the picture.
            pickedFile_.reset();
            PatternCanvasInfoModel n = info_;
            n.bgImageDate.reset();
            send(n);
        },
        placeholder, body_);
    file->setObjectName(QStringLiteral("backgroundSelector"));
    if (picker_) file->setPicker(picker_);
    col->addWidget(new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Background Image")),
         .child = file,
         .subTitle = QStringLiteral("(") +
                     translate(QStringLiteral("Label background will not "
                                              "print")) +
                     QStringLiteral(")")},
        body_));
    focus.restore(body_);
}

}  // namespace qm::panels

#include "moc_canvas_info_side.cpp"
