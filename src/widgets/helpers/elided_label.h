#pragma once
// A one-line label that shortens its text with an ellipsis to the width it is given, and shows
// the whole text as its tooltip when shortened: long names and long translations are never
// cut off at a box's edge.

#include <QLabel>

#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

class ElidedLabel : public QLabel {
    Q_OBJECT
    // The whole text is what a language switch sets again; the shortened one follows.
    Q_PROPERTY(QString fullText READ fullText WRITE setShownFullText)
public:
    explicit ElidedLabel(const UiText& text = {}, QWidget* parent = nullptr);

    // Kept by its key: a text of the catalogue follows a language switch.
    void setFullText(const UiText& text);
    void setShownFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // True when the shown text is shortened.
    bool isElided() const { return text() != full_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();

    QString full_;
};

}  // namespace qm::widgets
