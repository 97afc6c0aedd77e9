/*
 * Builds a row of four navigation buttons around a page number for one fixed position. The
 * constructor works out which directions are open, and from that each button's enabled state,
 * icon, style and target page. Nothing here changes the row afterwards: a click only reports its
 * target through the callback, so showing another page takes a new widget.
 */
#include "editor/panels/canvas_page_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "widgets/asset_icon.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/style/ui_tokens.h"

namespace qm::panels {

namespace {

// The page picture: tinted with the accent when it acts, grey otherwise, mirrored right to
// left; drawn at 1× and 2× so it stays sharp on either screen.
QIcon pageIcon(const QString& name, bool enabled, bool rtl) {
    const QString path = QStringLiteral("assets/print_preview/") + name + QStringLiteral(".png");
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QImage image = widgets::assetPixmap(path, QSize(18, 18), scale).toImage();
        // A scale whose picture cannot be loaded is skipped, and the icon keeps whatever the other
        // scale supplies.
        if (image.isNull()) continue;
        if (enabled) {
            // SourceIn keeps the picture's transparency and replaces its colour, so only the drawn
            // shape is tinted. The block ends the painter before the image is mirrored and
            // converted.
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), QColor(widgets::Ui::kAccent));
        }
        if (rtl) image = image.mirrored(true, false);
        QPixmap pm = QPixmap::fromImage(image);
        // Marks the 2× picture as high density, so it appears at the same logical size as the 1×
        // one.
        pm.setDevicePixelRatio(scale);
        // The same picture whatever state the button is drawn in.
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Disabled);
    }
    return icon;
}

}  // namespace

CanvasPageIndicator::CanvasPageIndicator(int currentIndex, int pageCount,
                                         std::function<void(int)> onPageChanged, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("canvasPageIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    // The tests are equalities: the caller keeps 0 <= currentIndex < pageCount.
    const bool back = currentIndex != 0;
    // With 3 pages, index 0 opens only forward and index 2 only back; a single page opens neither.
    const bool forward = pageCount != currentIndex + 1;
    // Qt reverses the row itself for right-to-left layouts but not the pictures, hence the flag
    // for the icons.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto button = [&](const char* name, const char* picture, bool enabled, int target,
                            const char* tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(enabled);
        b->setFixedSize(28, 28);
        b->setIconSize(QSize(18, 18));
        b->setIcon(pageIcon(QString::fromLatin1(picture), enabled, rtl));
        widgets::setI18nToolTip(b, QString::fromLatin1(tip));
        // The keyboard's place: the accent's ring.
        b->setStyleSheet(enabled ? QStringLiteral("QToolButton { border: 1px solid transparent;"
                                                  " border-radius: 14px; }"
                                                  "QToolButton:hover { background: #E1FAEB; }"
                                                  "QToolButton:focus { border-color: %1; }")
                                       .arg(widgets::Ui::color(widgets::Ui::kAccent).name())
                                 : QStringLiteral("QToolButton { border: none; }"));
        connect(b, &QToolButton::clicked, this, [onPageChanged, target] {
            if (onPageChanged) onPageChanged(target);
        });
        row->addWidget(b);
        return b;
    };
    first_ = button("firstPage", "first_page", back, 0, "First page");
    // On the first page this target is −1, but it is never reported because a disabled button
    // emits no click.
    previous_ = button("previousPage", "pre_page", back, currentIndex - 1, "Previous page");
    number_ = new QLabel(QStringLiteral("%1 / %2").arg(currentIndex + 1).arg(pageCount), this);
    number_->setObjectName(QStringLiteral("pageNumber"));
    number_->setContentsMargins(8, 0, 8, 0);
    row->addWidget(number_);
    next_ = button("nextPage", "next_page", forward, currentIndex + 1, "Next page");
    last_ = button("lastPage", "end_page", forward, pageCount - 1, "Last page");
    row->addStretch();
}

}  // namespace qm::panels

#include "moc_canvas_page_indicator.cpp"
