#pragma once
// The loading indicator of every loading overlay: a dark rounded square holding a wave of
// dots and, when given, a message of at most two lines. The square's side follows the
// content's longer side, kept between 110 and 200.

#include <QFrame>
#include <QString>

class QLabel;
class QVariantAnimation;

namespace qm::widgets {

// Five dots rising and falling one after another.
class DotsWaveIndicator : public QWidget {
    Q_OBJECT
public:
    DotsWaveIndicator(const QColor& color, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(size_, size_); }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    int size_;
    double phase_ = 0;
    QVariantAnimation* animation_;
};

class SquareLoadingWidget : public QFrame {
    Q_OBJECT
public:
    static constexpr int kPadding = 20;
    static constexpr int kIndicatorSize = 50;
    static constexpr int kGap = 20;
    static constexpr int kMinSide = 110;
    static constexpr int kMaxSide = 200;

    explicit SquareLoadingWidget(const QString& message, QWidget* parent = nullptr);

    int side() const { return side_; }
    const QString& message() const { return message_; }
    // The text as shown: wrapped to the square, cut with an ellipsis after two lines.
    QString shownText() const;
    QLabel* messageLabel() const { return label_; }

    // The content's size before it is squared: the indicator and the message on one line.
    static QSize contentSize(const QString& message);
    static int sideFor(const QString& message);
    static QFont messageFont();
    // The text broken into lines of at most width, at most maxLines, the last cut with "…".
    static QStringList elideToLines(const QString& text, const QFont& font, int width,
                                    int maxLines);

private:
    QString message_;
    int side_;
    QLabel* label_ = nullptr;
};

}  // namespace qm::widgets
