#pragma once
// The text input of the settings and property panels: seeded from a text, reporting the
// text when editing completes (on Enter, after clearing, 200 ms after losing focus), and
// listed with the form focus registry while it has the caret.

#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

class AppTextField;

struct FormTextFieldConfig {
    std::optional<QString> text;
    UiText hintText;  // kept by its key
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onEditingComplete;
    int maxLines = 1;
    std::optional<int> height;
    // As AppTextFieldConfig's: an edit past a bound keeps what fits and tells which.
    std::optional<int> maxLength;
    std::function<void()> onLengthLimited;
    std::function<qsizetype()> sharedRoom;
    std::function<void()> onSharedRoomLimited;
    bool showClearButton = false;
    bool enabled = true;
};

class FormTextField : public QWidget {
    Q_OBJECT
public:
    explicit FormTextField(FormTextFieldConfig config, QWidget* parent = nullptr);
    ~FormTextField() override;

    // The owner's new text: shown only when it differs from the previous one and from what
    // the field holds, so a rebuild never undoes typing.
    void setText(const std::optional<QString>& text);
    QString text() const;
    AppTextField* field() const { return field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FormTextFieldConfig config_;
    AppTextField* field_;
};

}  // namespace qm::widgets
