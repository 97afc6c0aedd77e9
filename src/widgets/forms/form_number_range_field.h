#pragma once
// Two whole-number fields side by side for a start and an end that stay ordered (the start's
// maximum is the end, the end's minimum the start); the pair is reported once changes have
// settled for 300 ms.

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "foundation/async/clock.h"

namespace qm::widgets {

class FormNumberField;

using OptionalRange = std::pair<std::optional<double>, std::optional<double>>;

struct FormNumberRangeFieldConfig {
    OptionalRange initialValues;
    std::pair<double, double> startRange{1, 999};
    std::pair<double, double> endRange{1, 999};
    std::function<void(OptionalRange)> onChanged;
};

class FormNumberRangeField : public QWidget {
    Q_OBJECT
public:
    explicit FormNumberRangeField(FormNumberRangeFieldConfig config, QWidget* parent = nullptr);

    FormNumberField* startField() const { return start_; }
    FormNumberField* endField() const { return end_; }
    OptionalRange values() const { return {startValue_, endValue_}; }

private:
    void rebuild();
    void onStartChanged(double v);
    void onEndChanged(double v);
    void settle();

    FormNumberRangeFieldConfig config_;
    std::optional<double> startValue_, endValue_;
    FormNumberField* start_ = nullptr;
    FormNumberField* end_ = nullptr;
    Timer pending_;
};

}  // namespace qm::widgets
