#pragma once
// The standard text input box: filled and bordered, its colours following focus and hover,
// with an optional prefix, clear button, password eye toggle and suffix. One line uses a line
// editor, more lines a plain text editor. Focus leaving the box completes the edit 200 ms
// later.

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/async/clock.h"
#include "widgets/style/ui_tokens.h"

class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QHBoxLayout;

#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

class AppButton;

// An input filter: whether an edit that makes this text is kept.
using InputFilter = std::function<bool(const QString& newText)>;

struct AppTextFieldConfig {
    std::optional<QString> initialText;
    UiText hintText;  // kept by its key
    bool enabled = true;
    bool isPassword = false;
    bool showClearButton = false;
    QWidget* suffix = nullptr;  // taken over by the field
    int suffixEndInset = 12;
    QWidget* prefix = nullptr;  // taken over by the field
    int maxLines = 1;
    // An edit past it keeps what fits of its new characters, and onLengthLimited is told. One
    // line without onLengthLimited or sharedRoom: the line editor's own length.
    std::optional<int> maxLength;
    std::function<void()> onLengthLimited;
    // Where the text is one of several under a bound on them all: what the bound leaves free
    // now, asked at each edit. An edit may add at most that, and one it cuts tells
    // onSharedRoomLimited instead.
    std::function<qsizetype()> sharedRoom;
    std::function<void()> onSharedRoomLimited;
    InputFilter inputFilter;
    QMargins contentPadding{16, 20, 16, 20};
    QRgb textColor = Ui::kText;
    QRgb hintColor = Ui::kTextSecondary;
    int fontSize = 14;
    double borderRadius = 4;
    double borderWidth = 1;
    bool suppressHover = false;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    std::function<void()> onTap;
    std::function<void()> onEditingComplete;
    std::function<void(bool)> onFocusChange;
};

class AppTextField : public QFrame {
    Q_OBJECT
public:
    explicit AppTextField(AppTextFieldConfig config, QWidget* parent = nullptr);

    QString text() const;
    // Sets the text from code: no onChanged.
    void setText(const QString& text);
    // The widget that takes the keyboard focus.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* textEdit() const { return multi_; }
    bool hasEditorFocus() const;

    void setEnabledField(bool enabled);
    void setSuppressHover(bool suppress);
    void setCallbacks(std::function<void(const QString&)> onChanged,
                      std::function<void()> onEditingComplete);
    const AppTextFieldConfig& config() const { return config_; }

    QColor fillColor() const;
    QColor borderColor() const;
    // A key the input filter refused shows for a moment as a red border.
    bool showsRefusal() const;
    bool hovered() const { return hovered_; }
    AppButton* clearButton() const { return clear_; }
    AppButton* eyeButton() const { return eye_; }
    // The words that name the field for assistive technology where they stand apart from it
    // (a title over it); without them it is named by its hint.
    void setSpokenName(const UiText& name);
    bool passwordShown() const { return passwordShown_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void alignToLayout();
    void nameEditor();
    void applyLook();
    void refreshSuffix();
    void clearText();
    void userChanged(const QString& text);
    // Whether this field bounds each edit itself (always with several lines).
    bool limitsEdits() const;
    // The most the text may hold after an edit of it.
    qsizetype lengthLimit(bool& shared) const;
    // The text edited to what fits, shown and told; the text itself when it fits.
    QString keepWithinLength(const QString& text);
    void followDocument(int position, int removed, int added);
    // A paste or drop into the several-line editor: what fits of it goes in, every character
    // as given.
    void insertGiven(const QString& given);
    // How the several-line editor wraps a text like this one.
    void fitWrapping(const QString& text);

    class PlainEditor;

    AppTextFieldConfig config_;
    std::optional<UiText> spokenName_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    PlainEditor* plainEditor_ = nullptr;
    AppButton* clear_ = nullptr;
    AppButton* eye_ = nullptr;
    bool hovered_ = false;
    bool passwordShown_ = false;
    bool settingText_ = false;
    QString lastText_;  // before the edit, to find what an edit added
    // The several-line editor's text with every character as given or typed: its plain text
    // turns no-break spaces into spaces and separators into line breaks. One character for
    // each place of the document, but a "\r\n", which is one line break there.
    QString plain_;
    // The characters of a paste on their way into the document.
    std::optional<QString> given_;
    // Removed text that the box showed otherwise (a "\r\n", a separator), newest last, with
    // its place in the box: an undo that puts it back brings back these characters.
    struct Removed {
        qsizetype place;
        QString text;
    };
    std::vector<Removed> removed_;
    Timer editingComplete_;
    QTimer* refusal_ = nullptr;
};

}  // namespace qm::widgets
