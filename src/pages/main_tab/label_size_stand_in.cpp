/*
 * Shows two millimetre fields and a Confirm button that closes the dialog with the chosen canvas
 * data. Both the first values and the result depend on whether existing canvas data was given.
 */
#include "pages/main_tab/label_size_stand_in.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "l10n/translate_keys.h"
#include "services/canvas_info_model.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/p_dialog.h"

namespace qm::pages {

namespace {

// The range is set before the value because a spin box clamps to its current range, by default 0
// to 99.99: 150 would otherwise be cut. A value of 3 becomes 5, and 50.26 is rounded to 50.3.
QDoubleSpinBox* millimetres(double value) {
    auto* field = new QDoubleSpinBox;
    field->setRange(LabelSizeStandIn::kMinMm, LabelSizeStandIn::kMaxMm);
    field->setDecimals(1);
    field->setSuffix(QStringLiteral(" mm"));
    field->setValue(value);
    return field;
}

}  // namespace

LabelSizeStandIn::LabelSizeStandIn(QWidget* dialogContext,
                                   const std::optional<core::CanvasInfoData>& given,
                                   QWidget* parent)
    : QWidget(parent), dialog_(dialogContext), given_(given) {
    setObjectName(QStringLiteral("labelSizeStandIn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 24, 40, 24);
    auto* form = new QFormLayout;
    width_ = millimetres(given ? given->width : 50);
    width_->setObjectName(QStringLiteral("widthField"));
    height_ = millimetres(given ? given->height : 30);
    height_->setObjectName(QStringLiteral("heightField"));
    form->addRow(l10n::translate(QStringLiteral("Width")), width_);
    form->addRow(l10n::translate(QStringLiteral("Height")), height_);
    column->addLayout(form);
    column->addStretch();
    // chosen() runs at the click, so the result holds the values then in the fields.
    auto* confirm = widgets::AppButton::primary(
        [this] { widgets::DialogRoute::close(dialog_, QVariant::fromValue(chosen())); },
        l10n::translate(QStringLiteral("Confirm")));
    confirm->setObjectName(QStringLiteral("confirmSizeButton"));
    column->addWidget(confirm, 0, Qt::AlignRight);
}

core::CanvasInfoData LabelSizeStandIn::chosen() const {
    const QSizeF size(width_->value(), height_->value());
    if (given_) {
        // Editing starts from a copy of the given data, so only width and height change and the
        // other fields are kept.
        core::CanvasInfoData edited = *given_;
        edited.width = size.width();
        edited.height = size.height();
        return edited;
    }
    return services::CanvasInfoModel::def(std::nullopt, std::nullopt, model::CanvasShape::rectangle,
                                          size);
}

}  // namespace qm::pages
