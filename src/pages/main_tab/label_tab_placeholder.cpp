/*
 * Fills a tab with the label's name and its size below it, centred between two stretches.
 */
#include "pages/main_tab/label_tab_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm::pages {

LabelTabPlaceholder::LabelTabPlaceholder(const QString& tabID, const core::PatternData& pattern,
                                         QWidget* parent)
    : QWidget(parent), tabID_(tabID) {
    setObjectName(QStringLiteral("labelTabPlaceholder"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* name = new QLabel(pattern.name);
    name->setObjectName(QStringLiteral("labelName"));
    // A label's name may contain markup characters; plain text shows them as they are.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    QFont big = name->font();
    big.setPixelSize(22);
    big.setWeight(QFont::DemiBold);
    name->setFont(big);
    auto* size = new QLabel(sizeText(pattern.width, pattern.height));
    size->setObjectName(QStringLiteral("labelSize"));
    size->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addWidget(size);
    layout->addStretch();
}

// Ten significant digits in the 'g' format drop trailing zeros and hide binary rounding noise: 50
// and 62.5 give "50 × 62.5 mm", not "50.0".
QString LabelTabPlaceholder::sizeText(double width, double height) {
    const auto number = [](double v) { return QString::number(v, 'g', 10); };
    return number(width) + QStringLiteral(" × ") + number(height) + QStringLiteral(" mm");
}

}  // namespace qm::pages
