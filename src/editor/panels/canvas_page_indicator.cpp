#include "editor/panels/canvas_page_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace qm::panels {

CanvasPageIndicator::CanvasPageIndicator(int currentIndex, int pageCount,
                                         std::function<void(int)> onPageChanged, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("canvasPageIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    // The tests are equalities: the caller keeps 0 <= currentIndex < pageCount.
    const bool back = currentIndex != 0;
    const bool forward = pageCount != currentIndex + 1;
    const auto button = [&](const char* name, const QString& glyph, bool enabled, int target) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(glyph);
        b->setEnabled(enabled);
        b->setFixedSize(28, 28);
        b->setStyleSheet(enabled ? QStringLiteral("QToolButton { color: #00CC55; border: none; "
                                                  "border-radius: 14px; }")
                                 : QStringLiteral("QToolButton { color: #B3B3B3; border: none; }"));
        connect(b, &QToolButton::clicked, this, [onPageChanged, target] {
            if (onPageChanged) onPageChanged(target);
        });
        row->addWidget(b);
        return b;
    };
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    first_ = button("firstPage", rtl ? QStringLiteral("⏭") : QStringLiteral("⏮"), back, 0);
    previous_ = button("previousPage", rtl ? QStringLiteral("▶") : QStringLiteral("◀"), back,
                       currentIndex - 1);
    number_ = new QLabel(QStringLiteral("%1 / %2").arg(currentIndex + 1).arg(pageCount), this);
    number_->setObjectName(QStringLiteral("pageNumber"));
    number_->setContentsMargins(8, 0, 8, 0);
    row->addWidget(number_);
    next_ = button("nextPage", rtl ? QStringLiteral("◀") : QStringLiteral("▶"), forward,
                   currentIndex + 1);
    last_ =
        button("lastPage", rtl ? QStringLiteral("⏮") : QStringLiteral("⏭"), forward, pageCount - 1);
    row->addStretch();
}

}  // namespace qm::panels
