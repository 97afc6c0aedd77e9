#pragma once
// What a label tab shows until the editor screen is installed: the label's name and size.
// It holds nothing to save, so it closes without a question.

#include <QWidget>
#include <optional>

#include "compat/pattern_model.h"
#include "core/records/pattern_data.h"

namespace qm::pages {

class LabelTabPlaceholder : public QWidget {
    Q_OBJECT
public:
    LabelTabPlaceholder(const QString& tabID, const core::PatternData& pattern,
                        QWidget* parent = nullptr);

    const QString& tabID() const { return tabID_; }
    // "50 × 30 mm": whole numbers without decimals.
    static QString sizeText(double width, double height);

private:
    QString tabID_;
};

}  // namespace qm::pages
