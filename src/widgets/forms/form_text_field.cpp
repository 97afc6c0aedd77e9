/*
 * Wraps an AppTextField for the panels: the config is passed down to it, the end of an edit is
 * reported with the field's text, and an event filter on the inner editor keeps the focus registry
 * in step.
 */
#include "widgets/forms/form_text_field.h"

#include <QEvent>
#include <QVBoxLayout>

#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_focus.h"

namespace qm::widgets {

FormTextField::FormTextField(FormTextFieldConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    AppTextFieldConfig c;
    c.initialText = config_.text;
    c.hintText = config_.hintText;
    c.fontSize = 12;
    c.contentPadding = QMargins(12, 9, 12, 9);
    c.showClearButton = config_.showClearButton;
    c.maxLines = config_.maxLines;
    c.maxLength = config_.maxLength;
    c.onLengthLimited = config_.onLengthLimited;
    c.sharedRoom = config_.sharedRoom;
    c.onSharedRoomLimited = config_.onSharedRoomLimited;
    c.enabled = config_.enabled;
    c.onChanged = config_.onChanged;
    // Reads the text when the edit ends, by which time field_ is set.
    c.onEditingComplete = [this] {
        if (config_.onEditingComplete) config_.onEditingComplete(field_->text());
    };
    field_ = new AppTextField(std::move(c), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    if (config_.height) setFixedHeight(*config_.height);
    // The editor takes the focus, not this widget, so its events have to be watched.
    field_->editor()->installEventFilter(this);
}

FormTextField::~FormTextField() {
    // Gone with its field: the registry forgets the node now rather than on its next look.
    FormFocusNodeManager::instance().unregisterFocusNode(field_->editor());
}

// With an owner's text of "a" and "ab" typed, a rebuild with "a" keeps "ab", and one with "c"
// shows "c". The owner's text is remembered even when nothing is replaced, for the next
// comparison.
void FormTextField::setText(const std::optional<QString>& text) {
    const QString next = text.value_or(QString());
    if (text != config_.text && next != field_->text()) field_->setText(next);
    config_.text = text;
}

QString FormTextField::text() const {
    return field_->text();
}

bool FormTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->editor()) {
        if (event->type() == QEvent::FocusIn)
            FormFocusNodeManager::instance().registerFocusNode(field_->editor());
        else if (event->type() == QEvent::FocusOut)
            FormFocusNodeManager::instance().unregisterFocusNode(field_->editor());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::widgets

#include "moc_form_text_field.cpp"
