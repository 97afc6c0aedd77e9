#pragma once
// The date and time panel: live switch, formats, the fixed date and time, the offset and the
// text style rows.

#include <QWidget>

#include "editor/panels/panel_editor.h"
#include "editor/panels/text_info_side.h"

namespace qm::panels {

// "-1d2h3min": the sign, days and hours when above 0, minutes always; seconds not shown.
QString dateOffsetText(std::int64_t seconds);

// Day, hour and minute fields over an absolute offset; the seconds are kept.
class DateTimeOffsetSelector : public QWidget {
    Q_OBJECT
public:
    DateTimeOffsetSelector(std::int64_t seconds, std::function<void(std::int64_t)> onChanged,
                           QWidget* parent = nullptr);
    enum class Part { day, hour, minute };
    // The new total when one part takes a value.
    static std::int64_t withPart(std::int64_t seconds, Part part, std::int64_t value);
};

class DateInfoSide : public QWidget {
    Q_OBJECT
public:
    DateInfoSide(const model::DrawAttributeItem& element, TextInfoCallbacks callbacks,
                 PanelEditor* editor, QWidget* parent = nullptr);
    ~DateInfoSide() override;

private:
    void tick();
    QWidget* ymd_ = nullptr;
    QWidget* hms_ = nullptr;
    std::function<QWidget*(const QDateTime&)> makeYmd_;
    std::function<QWidget*(const QDateTime&)> makeHms_;
    bool live_ = false;
};

}  // namespace qm::panels
