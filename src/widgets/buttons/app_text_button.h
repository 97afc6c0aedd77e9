#pragma once
// A link-style text button: size 12, coloured by its type at rest and by its state while
// hovered or pressed; the padded area around the text reacts too.

#include <QMargins>
#include <QString>

#include "widgets/buttons/pressable.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

enum class AppTextButtonType { black, grey, green };

class AppTextButton : public Pressable {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setShownText)
public:
    AppTextButton(const UiText& text, std::function<void()> onTap, AppTextButtonType type,
                  QMargins padding = QMargins(4, 2, 4, 2), QWidget* parent = nullptr);

    QColor textColor() const;
    const QString& text() const { return text_; }
    // A new text, kept by its key: the button takes the text's size.
    void setText(const UiText& text);
    void setShownText(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    AppTextButtonType type_;
    QMargins padding_;
};

}  // namespace qm::widgets
