/*
 * Keeps a start and an end number in order by feeding each value into the other field's bounds. A
 * change in either field is stored, drags the other value along if the two would cross, gives both
 * fields new configs through rebuild() and starts the settle timer, which hands the pair to the
 * owner.
 */
#include "widgets/forms/form_number_range_field.h"

#include <QHBoxLayout>
#include <QPainter>

#include "foundation/number_text.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

namespace {
// Bounds go over as the double's shortest text ("1.0", "999.0").
QString boundText(double v) {
    return QString::fromStdString(NumberText::realText(v));
}

class Dash : public QWidget {
public:
    explicit Dash(QWidget* parent) : QWidget(parent) { setFixedSize(10, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, height() / 2, 10, 1), Ui::color(Ui::kTextSecondary));
    }
};
}  // namespace

// The values are read from config_, as the parameter is already moved from; config_ is declared
// before them and so is ready.
FormNumberRangeField::FormNumberRangeField(FormNumberRangeFieldConfig config, QWidget* parent)
    : QWidget(parent),
      config_(std::move(config)),
      startValue_(config_.initialValues.first),
      endValue_(config_.initialValues.second) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // These bounds last only until rebuild() sets the real ones at the end of the constructor.
    start_ = new FormNumberField(
        {.decimals = 0, .max = QStringLiteral("1"), .min = QStringLiteral("0")}, this);
    end_ = new FormNumberField(
        {.decimals = 0, .max = QStringLiteral("1"), .min = QStringLiteral("0")}, this);
    start_->setObjectName(QStringLiteral("rangeStart"));
    end_->setObjectName(QStringLiteral("rangeEnd"));
    row->addWidget(start_, 1);
    row->addWidget(new Dash(this));
    row->addWidget(end_, 1);
    rebuild();
}

// An unset value leaves the configured range in force: with a start of 5 the end's minimum is
// "5.0", with none it is endRange.first.
void FormNumberRangeField::rebuild() {
    start_->setConfig({.decimals = 0,
                       .max = boundText(endValue_.value_or(config_.startRange.second)),
                       .min = boundText(config_.startRange.first),
                       .step = 1,
                       .initNumber = startValue_,
                       .onChanged = [this](double v) { onStartChanged(v); }});
    end_->setConfig({.decimals = 0,
                     .max = boundText(config_.endRange.second),
                     .min = boundText(startValue_.value_or(config_.endRange.first)),
                     .step = 1,
                     .initNumber = endValue_,
                     .onChanged = [this](double v) { onEndChanged(v); }});
}

void FormNumberRangeField::onStartChanged(double v) {
    startValue_ = v;
    // With an end of 5 and a start of 8 told, the end becomes 8 too.
    if (endValue_ && *endValue_ < v) endValue_ = v;
    rebuild();
    settle();
}

void FormNumberRangeField::onEndChanged(double v) {
    endValue_ = v;
    if (startValue_ && *startValue_ > v) startValue_ = v;
    rebuild();
    settle();
}

void FormNumberRangeField::settle() {
    // The values are read when the timer fires, not when it is set.
    pending_ = Timer::singleShot(Ui::kRangeSettleMs, [this] {
        if (config_.onChanged) config_.onChanged({startValue_, endValue_});
    });
}

}  // namespace qm::widgets

#include "moc_form_number_range_field.cpp"
