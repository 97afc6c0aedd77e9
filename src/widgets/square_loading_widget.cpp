/*
 * Draws a wave of moving dots and frames it, with an optional message, in a fixed-size square. A
 * looping animation supplies a phase between 0 and 1, and each paint derives the position and
 * height of the dots from that phase alone. The square's side is settled once, from the message
 * measured on one line. The message is then wrapped and cut to the width that side leaves inside
 * the padding, so measuring, wrapping and the label must all use the same font.
 */
#include "widgets/square_loading_widget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "widgets/app_theme.h"

namespace qm::widgets {

DotsWaveIndicator::DotsWaveIndicator(const QColor& color, int size, QWidget* parent)
    : QWidget(parent), color_(color), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(1200);
    // -1 loops without end; the jump from 1 back to 0 does not show, because the sine has the same
    // value at both.
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        update();
    });
    animation_->start();
}

void DotsWaveIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    constexpr int kDots = 5;
    const double step = double(size_) / kDots;
    const double radius = step * 0.3;
    const double amplitude = size_ * 0.18;
    // With a size of 50, step is 10, radius 3 and amplitude 9: centres lie at x = 5, 15 … 45 and
    // swing between y = 16 and 34. A rising dot stretches into a pill up to 4.8 in half height; at
    // or below the middle it is a plain circle.
    for (int i = 0; i < kDots; ++i) {
        // Each dot runs a sine wave a fifth of a period behind the one before it.
        const double t = phase_ - double(i) / (kDots * 2);
        const double lift = std::sin(t * 2 * M_PI);
        const double height = radius * (1.0 + 0.6 * std::max(0.0, lift));
        const QPointF centre(step * (i + 0.5), size_ / 2.0 - amplitude * lift);
        p.drawRoundedRect(QRectF(centre.x() - radius, centre.y() - height, radius * 2, height * 2),
                          radius, radius);
    }
}

QFont SquareLoadingWidget::messageFont() {
    QFont f = AppTheme::font();
    f.setPixelSize(12);
    return f;
}

QSize SquareLoadingWidget::contentSize(const QString& message) {
    int width = kIndicatorSize;
    int height = kIndicatorSize;
    if (!message.isEmpty()) {
        const QFontMetrics fm(messageFont());
        width = std::max(width, fm.horizontalAdvance(message));
        height += kGap + fm.height();
    }
    return QSize(width + 2 * kPadding, height + 2 * kPadding);
}

// No message gives 50 + 2 * 20 = 90, raised to 110. A message 300 wide gives 340, lowered to 200,
// and has to wrap.
int SquareLoadingWidget::sideFor(const QString& message) {
    const QSize content = contentSize(message);
    return std::clamp(std::max(content.width(), content.height()), kMinSide, kMaxSide);
}

QStringList SquareLoadingWidget::elideToLines(const QString& text, const QFont& font, int width,
                                              int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    // Lays out the whole text, even past maxLines, because the number of spans tells later whether
    // something was cut. A line's length is known only after its width is set.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetrics fm(font);
    for (int i = 0; i < spans.size() && i < maxLines; ++i) {
        if (i == maxLines - 1 && spans.size() > maxLines) {
            // Takes all the remaining text, not just this line's span, so that it overflows the
            // width and gets its ellipsis.
            lines.append(fm.elidedText(text.mid(spans[i].first), Qt::ElideRight, width));
        } else {
            lines.append(text.mid(spans[i].first, spans[i].second).trimmed());
        }
    }
    return lines;
}

SquareLoadingWidget::SquareLoadingWidget(const QString& message, QWidget* parent)
    : QFrame(parent), message_(message), side_(sideFor(message)) {
    setObjectName(QStringLiteral("squareLoading"));
    setStyleSheet(QStringLiteral("#squareLoading { background: #606060; border-radius: 15px; }"));
    setFixedSize(side_, side_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(
        new DotsWaveIndicator(QColor::fromRgba(AppTheme::kPrimary), kIndicatorSize, this), 0,
        Qt::AlignHCenter);
    if (!message_.isEmpty()) {
        column->addSpacing(kGap);
        label_ = new QLabel(this);
        label_->setObjectName(QStringLiteral("loadingMessage"));
        label_->setFont(messageFont());
        label_->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
        label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label_->setText(shownText());
        column->addWidget(label_, 0, Qt::AlignHCenter);
    }
    // Together with the stretch at the top, this centres the content vertically.
    column->addStretch(1);
}

QString SquareLoadingWidget::shownText() const {
    return elideToLines(message_, messageFont(), side_ - 2 * kPadding, 2).join(QLatin1Char('\n'));
}

}  // namespace qm::widgets

#include "moc_square_loading_widget.cpp"
