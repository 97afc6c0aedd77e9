/*
 * Shows as much of one line of text as fits, keeping the whole text in full_ and the shortened one
 * in the QLabel itself. A new text, width, font or style each lead to refit(), which cuts afresh
 * from full_.
 */
#include "widgets/helpers/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace qm::widgets {

ElidedLabel::ElidedLabel(const UiText& text, QWidget* parent) : QLabel(parent) {
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const UiText& text) {
    // Comes back through the fullText property to setShownFullText(), so full_ is set before this
    // returns.
    showText(this, "fullText", text);
}

void ElidedLabel::setShownFullText(const QString& text) {
    full_ = text;
    updateGeometry();
    refit();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("…")) + 2, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    // Measures full_, since the shortened text would make the hint shrink along with the label.
    return {fm.horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refit();
}

void ElidedLabel::refit() {
    const QFontMetrics fm(font());
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fm.elidedText(full_, Qt::ElideRight, std::max(0, room));
    // setText() asks for a new layout, so an unchanged text is not set again.
    if (shown != text()) setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace qm::widgets

#include "moc_elided_label.cpp"
