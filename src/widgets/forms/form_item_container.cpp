#include "widgets/forms/form_item_container.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/app_theme.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/helpers/small_views.h"

namespace qm::widgets {

namespace {
QLabel* styledLabel(const UiText& text, QRgb color, int size, std::optional<int> weight,
                    QWidget* parent) {
    auto* label = newLabel(text, parent);
    QFont f = AppTheme::font();
    f.setPixelSize(size);
    if (weight) f.setWeight(QFont::Weight(*weight));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Ui::color(color));
    label->setPalette(pal);
    return label;
}
}  // namespace

FormItemContainer::FormItemContainer(FormItemContainerConfig c, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(c.spacing);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(c.titlePadding);
    line->setSpacing(0);
    title_ = styledLabel(c.title, c.titleFontColor, c.titleFontSize, c.titleFontWeight, this);
    title_->setObjectName(QStringLiteral("formTitle"));
    // In a narrow column a long title (Thai, German) goes on to a second line, not cut.
    wrapWithinRow(title_);
    boundTitle();
    // The title takes the room it needs before the trailing space does.
    line->addWidget(title_, 100);
    if (c.badge) {
        line->addSpacing(6);
        line->addWidget(c.badge);
    }
    if (c.subTitle && !c.subTitle->shown().isEmpty()) {
        const auto small = AppTheme::textStyle(TextRole::labelSmall);
        subTitle_ =
            styledLabel(*c.subTitle, small.color.rgba(), c.subTitleFontSize, small.weight, this);
        subTitle_->setObjectName(QStringLiteral("formSubTitle"));
        // A long note (German, Thai) wraps beside the title instead of cutting it.
        wrapWithinRow(subTitle_);
        boundSubTitle();
        // A small gap: the note's bracket does not touch the title's last letter.
        line->addSpacing(4);
        line->addWidget(subTitle_, 100);
    }
    if (c.required) {
        required_ =
            styledLabel(QStringLiteral("*"), Ui::kDestructive, c.titleFontSize, std::nullopt, this);
        required_->setObjectName(QStringLiteral("formRequired"));
        line->addWidget(required_);
    }
    line->addStretch(1);
    if (c.trailing) line->addWidget(c.trailing);
    column->addLayout(line);
    if (c.child) column->addWidget(c.child);
    child_ = c.child;
    nameFields(c.title);
    // New words, new bounds: measured again once the titles read in the new language.
    afterLanguageChange(this, [this] {
        boundTitle();
        boundSubTitle();
    });
}

void FormItemContainer::nameFields(const UiText& title) {
    if (!child_) return;
    QList<AppTextField*> fields = child_->findChildren<AppTextField*>();
    if (auto* field = qobject_cast<AppTextField*>(child_)) fields.prepend(field);
    for (AppTextField* field : fields) field->setSpokenName(title);
    QList<QComboBox*> boxes = child_->findChildren<QComboBox*>();
    if (auto* box = qobject_cast<QComboBox*>(child_)) boxes.prepend(box);
    for (QComboBox* box : boxes) showText(box, "accessibleName", title);
}

void FormItemContainer::setTitle(const UiText& title) {
    showText(title_, "text", title);
    nameFields(title);
    boundTitle();
    boundSubTitle();
}

void FormItemContainer::boundSubTitle() {
    if (!subTitle_) return;
    subTitle_->setMaximumWidth(subTitle_->fontMetrics().horizontalAdvance(subTitle_->text()) + 4);
    title_->setMinimumWidth(title_->sizeHint().width());
}

void FormItemContainer::boundTitle() {
    // The width of the text on one line: a title given later than the row was built would
    // otherwise keep the bounds of the empty one, a letter a line.
    const int whole = title_->fontMetrics().horizontalAdvance(title_->text()) + 2;
    title_->setMinimumWidth(std::min(whole, 24));
    title_->setMaximumWidth(whole);
}

FormItemContainer* FormItemContainer::feedback(QWidget* child, const UiText& title, bool required,
                                               std::optional<UiText> subTitle, QWidget* parent) {
    return new FormItemContainer({.title = title,
                                  .child = child,
                                  .required = required,
                                  .subTitle = std::move(subTitle),
                                  .spacing = 14,
                                  .titleFontSize = 14,
                                  .subTitleFontSize = 12,
                                  .titleFontColor = Ui::kText},
                                 parent);
}

FormItemContainer* formSwitch(const UiText& title, bool value, std::function<void(bool)> onChanged,
                              QRgb titleFontColor, int titleFontSize, QWidget* parent) {
    auto* empty = new QWidget;
    empty->setFixedHeight(0);
    auto* toggle =
        new AdaptiveSwitch({.value = value, .onChanged = std::move(onChanged), .height = 24});
    auto* container = new FormItemContainer({.title = title,
                                             .child = empty,
                                             .trailing = toggle,
                                             .spacing = 12,
                                             .titleFontSize = titleFontSize,
                                             .subTitleFontSize = 10,
                                             .titleFontColor = titleFontColor},
                                            parent);
    // Said by its title.
    showText(toggle, "accessibleName", title);
    return container;
}

FormItemContainerWithTwoTitles::FormItemContainerWithTwoTitles(const UiText& title,
                                                               const UiText& secondTitle,
                                                               QWidget* child, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* titles = new QHBoxLayout;
    titles->setContentsMargins(2, 0, 0, 0);
    titles->setSpacing(0);
    titles->addWidget(styledLabel(title, Ui::kTextGrey, 12, std::nullopt, this), 1);
    // 34: the gap, the dash and the gap between the two fields.
    titles->addSpacing(34 + 2);
    titles->addWidget(styledLabel(secondTitle, Ui::kTextGrey, 12, std::nullopt, this), 1);
    column->addLayout(titles);
    if (child) column->addWidget(child);
    // The two fields of the child are said by the titles over them.
    if (const QList<AppTextField*> fields =
            child ? child->findChildren<AppTextField*>() : QList<AppTextField*>();
        fields.size() == 2) {
        fields[0]->setSpokenName(title);
        fields[1]->setSpokenName(secondTitle);
    }
}

}  // namespace qm::widgets

#include "moc_form_item_container.cpp"
