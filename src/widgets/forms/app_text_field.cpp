#include "widgets/forms/app_text_field.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <limits>

#include "widgets/app_theme.h"
#include "widgets/asset_gen_image.h"
#include "widgets/buttons/app_button.h"
#include "widgets/helpers/aware_views.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/style/painting.h"

namespace qm::widgets {

namespace {

// Keeps or refuses each edit of a line editor through the field's filter.
class FilterValidator : public QValidator {
public:
    FilterValidator(QLineEdit* edit, InputFilter filter)
        : QValidator(edit), filter_(std::move(filter)) {}
    // An edit the filter refuses is undone: the editor keeps its old text.
    State validate(QString& input, int&) const override {
        return filter_(input) ? Acceptable : Invalid;
    }

private:
    InputFilter filter_;
};

AppButtonConfig clearLook(bool empty) {
    AppButtonConfig c;
    c.icon = empty ? Assets::clearForbidden : Assets::clearDefault;
    if (!empty) {
        c.hoverIcon = Assets::clearHover;
        c.pressedIcon = Assets::clearActive;
    }
    c.iconSize = 20;
    c.padding = QMargins(4, 4, 4, 4);
    c.size = AppButtonSize::min;
    c.backgroundColor = c.disabledBackgroundColor = c.hoverColor = c.highlightColor =
        Ui::kTransparent;
    c.tabStop = false;
    return c;
}

// A text as the several-line editor shows it: what its document would make a block of shows
// as a line break, and a "\r\n" is one line break, as the label draws it. So a "\r\n" is one
// character of the box: every edit takes or leaves it whole.
bool isCrLf(const QString& text, qsizetype at) {
    return at + 1 < text.size() && text[at] == u'\r' && text[at + 1] == u'\n';
}

QString shownInEditor(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (isCrLf(text, i)) {
            shown += u'\n';
            ++i;
        } else if (u == u'\r' || u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1) {
            shown += u'\n';
        } else {
            shown += text[i];
        }
    }
    return shown;
}

// The place in the text of a place in the box (between two characters of it).
qsizetype textPlace(const QString& text, qsizetype shown) {
    qsizetype at = 0;
    for (qsizetype s = 0; s < shown && at < text.size(); ++s) at += isCrLf(text, at) ? 2 : 1;
    return at;
}

// The place in the box of a place in the text; one inside a "\r\n" is the break's start.
qsizetype shownPlace(const QString& text, qsizetype place) {
    qsizetype shown = 0;
    for (qsizetype at = 0; at < place && at < text.size(); ++shown) {
        if (isCrLf(text, at) && at + 2 > place) break;
        at += isCrLf(text, at) ? 2 : 1;
    }
    return shown;
}

// The document's own text: each block ends in a paragraph separator, read as a line break.
QString documentText(const QTextDocument* doc) {
    QString t = doc->toRawText();
    t.replace(QChar::ParagraphSeparator, u'\n');
    return t;
}

// Qt wraps a stretch that may not break at its words in time that grows with the square of its
// length: a pasted 65,536 letters took seconds. A stretch longer than this wraps anywhere,
// which it would do at the box's edge anyway.
constexpr qsizetype kLongestWordWrapped = 1024;

bool holdsLongUnbrokenStretch(const QString& text) {
    if (text.size() <= kLongestWordWrapped) return false;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype at = lines.toNextBoundary(); at >= 0; at = lines.toNextBoundary()) {
        if (at - from > kLongestWordWrapped) return true;
        from = at;
    }
    return false;
}

}  // namespace

// The several-line editor: what a paste or a drop brings goes to the field first, which
// inserts what it keeps of it.
class AppTextField::PlainEditor : public QPlainTextEdit {
public:
    explicit PlainEditor(AppTextField* field) : QPlainTextEdit(field), field_(field) {}
    void insertAsGiven(const QMimeData* source) { QPlainTextEdit::insertFromMimeData(source); }

protected:
    void insertFromMimeData(const QMimeData* source) override {
        if (source->hasText())
            field_->insertGiven(source->text());
        else
            QPlainTextEdit::insertFromMimeData(source);
    }

private:
    AppTextField* field_;
};

AppTextField::AppTextField(AppTextFieldConfig config, QWidget* parent)
    : QFrame(parent), config_(std::move(config)) {
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (config_.prefix) {
        row->addSpacing(8);
        row->addWidget(config_.prefix);
    }
    QFont f = AppTheme::font();
    f.setPixelSize(config_.fontSize);
    const bool oneLine = config_.maxLines <= 1 || config_.isPassword;
    QWidget* editor = nullptr;
    if (oneLine) {
        line_ = new QLineEdit(this);
        line_->setFrame(false);
        showText(line_, "placeholderText", config_.hintText);
        if (limitsEdits())
            line_->setMaxLength(std::numeric_limits<int>::max());
        else if (config_.maxLength)
            line_->setMaxLength(*config_.maxLength);
        if (config_.inputFilter) {
            line_->setValidator(new FilterValidator(line_, config_.inputFilter));
            // A refused key is never lost in silence: the border says so.
            refusal_ = new QTimer(this);
            refusal_->setSingleShot(true);
            refusal_->setInterval(700);
            connect(refusal_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
            connect(line_, &QLineEdit::inputRejected, this, [this] {
                refusal_->start();
                update();
            });
        }
        if (config_.isPassword) line_->setEchoMode(QLineEdit::Password);
        connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) {
            QPointer<AppTextField> self(this);
            const QString kept = limitsEdits() ? keepWithinLength(t) : t;
            if (!self) return;
            lastText_ = kept;
            userChanged(kept);
        });
        connect(line_, &QLineEdit::textChanged, this, [this] { refreshSuffix(); });
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            QPointer<AppTextField> self(this);
            if (config_.onSubmitted) config_.onSubmitted(line_->text());
            if (self && config_.onEditingComplete) config_.onEditingComplete();
        });
        editor = line_;
    } else {
        multi_ = plainEditor_ = new PlainEditor(this);
        multi_->setFrameShape(QFrame::NoFrame);
        showText(multi_, "placeholderText", config_.hintText);
        connect(multi_->document(), &QTextDocument::contentsChange, this,
                &AppTextField::followDocument);
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            refreshSuffix();
            if (settingText_) return;
            QPointer<AppTextField> self(this);
            const QString t = keepWithinLength(plain_);
            if (!self) return;
            lastText_ = t;
            userChanged(t);
        });
        editor = multi_;
    }
    editor->setFont(f);
    if (multi_) {
        // Tab leaves the field, as it does every other one; a pasted tab stays in the text and
        // takes the width of one blank, as the canvas draws it.
        multi_->setTabChangesFocus(true);
        multi_->setTabStopDistance(QFontMetricsF(f).horizontalAdvance(QLatin1Char(' ')));
    }
    editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    nameEditor();
    editor->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0;"));
    editor->installEventFilter(this);
    auto* editorBox = new QHBoxLayout;
    const QMargins pad = config_.contentPadding;
    editorBox->setContentsMargins(pad.left(), oneLine ? 0 : pad.top(), pad.right(),
                                  oneLine ? 0 : pad.bottom());
    editorBox->addWidget(editor);
    row->addLayout(editorBox, 1);

    if (config_.showClearButton) {
        clear_ = new AppButton(clearLook(true), this);
        clear_->setObjectName(QStringLiteral("clearButton"));
        clear_->setOnTap([this] { clearText(); });
        setI18nToolTip(clear_, QStringLiteral("Clear"));
        row->addWidget(clear_);
    }
    if (config_.isPassword) {
        eye_ = AppButton::darkIconButton(Assets::hidePwd, {}, {.iconSize = 20}, this);
        eye_->setObjectName(QStringLiteral("passwordToggle"));
        AppButtonConfig look = eye_->config();
        look.tabStop = false;
        eye_->setConfig(std::move(look));
        row->addWidget(eye_);
    }
    if (config_.suffix) row->addWidget(config_.suffix);
    // A spacing item, not a layout margin: it follows the text direction to the field's end.
    if (config_.suffix || config_.showClearButton || config_.isPassword)
        row->addSpacing(config_.suffixEndInset);
    if (config_.initialText) setText(*config_.initialText);
    alignToLayout();
    refreshSuffix();
    applyLook();
}

bool AppTextField::limitsEdits() const {
    return multi_ || config_.onLengthLimited || config_.sharedRoom;
}

qsizetype AppTextField::lengthLimit(bool& shared) const {
    qsizetype limit =
        config_.maxLength ? qsizetype(*config_.maxLength) : std::numeric_limits<qsizetype>::max();
    shared = false;
    if (config_.sharedRoom) {
        // The old text is already counted in what the others leave, and stays whole.
        const qsizetype room = lastText_.size() + std::max<qsizetype>(0, config_.sharedRoom());
        if (room < limit) {
            limit = room;
            shared = true;
        }
    }
    return limit;
}

QString AppTextField::keepWithinLength(const QString& text) {
    if (!config_.maxLength && !config_.sharedRoom) return text;
    bool shared = false;
    const qsizetype limit = lengthLimit(shared);
    if (text.size() <= limit) return text;
    // What the edit added lies between the part it kept at the start and at the end; the
    // characters past the limit are cut from the end of that, never from the old text.
    qsizetype head = 0;
    const qsizetype common = std::min(text.size(), lastText_.size());
    while (head < common && text[head] == lastText_[head]) ++head;
    qsizetype tail = 0;
    while (tail < common - head &&
           text[text.size() - 1 - tail] == lastText_[lastText_.size() - 1 - tail])
        ++tail;
    const qsizetype addedEnd = text.size() - tail;
    qsizetype cut = std::max(head, addedEnd - (text.size() - limit));
    // Never half a character: a surrogate pair goes whole, and so does a "\r\n".
    if (cut > head && cut < text.size() &&
        ((text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate()) || isCrLf(text, cut - 1)))
        --cut;
    QString kept = text.left(cut) + text.mid(addedEnd);
    if (kept.size() > limit) kept.truncate(limit);  // the old text alone was past it
    const int caret = int(std::min(cut, kept.size()));
    settingText_ = true;
    if (multi_) {
        QTextCursor cursor(multi_->document());
        cursor.setPosition(int(shownPlace(text, cut)));
        cursor.setPosition(int(shownPlace(text, addedEnd)), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (plain_ != kept) setText(kept);
        cursor = multi_->textCursor();
        cursor.setPosition(int(shownPlace(kept, caret)));
        multi_->setTextCursor(cursor);
    } else {
        line_->setText(kept);
        // Still the user's edit: setText would leave the field unmodified, and an owner that
        // takes the value when the edit ends would drop it.
        line_->setModified(true);
        line_->setCursorPosition(caret);
    }
    settingText_ = false;
    const auto& tell = shared ? config_.onSharedRoomLimited : config_.onLengthLimited;
    if (tell) tell();
    return kept;
}

void AppTextField::alignToLayout() {
    // Qt lays a text out by its own letters: typed Latin words, digits and file names would sit
    // at the left of a mirrored field while its hint sits at the right. Both take the start
    // side of the window's direction instead.
    const Qt::Alignment side =
        Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    if (line_) line_->setAlignment(side | Qt::AlignVCenter);
    if (multi_) {
        QTextOption option = multi_->document()->defaultTextOption();
        option.setAlignment(side);
        multi_->document()->setDefaultTextOption(option);
    }
}

void AppTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) alignToLayout();
    // The hint has its new words once every view has taken the change.
    if (event->type() == QEvent::LanguageChange)
        QMetaObject::invokeMethod(this, &AppTextField::nameEditor, Qt::QueuedConnection);
    QFrame::changeEvent(event);
}

void AppTextField::setSpokenName(const UiText& name) {
    spokenName_ = name;
    nameEditor();
}

void AppTextField::nameEditor() {
    // Assistive technology names the field by its title, else by its hint, in the language
    // shown.
    const QString hint = line_ ? line_->placeholderText() : multi_->placeholderText();
    editor()->setAccessibleName(spokenName_ ? spokenName_->shown() : hint);
}

QWidget* AppTextField::editor() const {
    return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_);
}

QString AppTextField::text() const {
    return line_ ? line_->text() : plain_;
}

void AppTextField::followDocument(int position, int removed, int added) {
    Q_UNUSED(added);
    // The edit's characters come from the document; every place it did not change keeps the
    // character it held, so no-break spaces and separators outside the edit stay as they were.
    const QString now = documentText(multi_->document());
    const QString was = shownInEditor(plain_);
    const qsizetype limit = std::min(was.size(), now.size());
    qsizetype head = 0;
    while (head < limit && head < position && was[head] == now[head]) ++head;
    const qsizetype after = std::max<qsizetype>(0, was.size() - position - removed);
    qsizetype tail = 0;
    while (tail < limit - head && tail < after &&
           was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    // An edit may report more than it changed (a format change over the whole text).
    const QString wasMid = was.mid(head, was.size() - head - tail);
    const QString nowMid = now.mid(head, now.size() - head - tail);
    const qsizetype midLimit = std::min(wasMid.size(), nowMid.size());
    qsizetype midHead = 0;
    while (midHead < midLimit && wasMid[midHead] == nowMid[midHead]) ++midHead;
    qsizetype midTail = 0;
    while (midTail < midLimit - midHead &&
           wasMid[wasMid.size() - 1 - midTail] == nowMid[nowMid.size() - 1 - midTail])
        ++midTail;
    if (wasMid.size() == nowMid.size() && midHead == wasMid.size()) return;
    // A paste's characters as given: the document has made a line break of each separator.
    QString inserted = given_ && shownInEditor(*given_) == nowMid
                           ? given_->mid(midHead, nowMid.size() - midHead - midTail)
                           : nowMid.mid(midHead, nowMid.size() - midHead - midTail);
    const qsizetype place = head + midHead;
    const qsizetype from = textPlace(plain_, place);
    const qsizetype to = textPlace(plain_, was.size() - tail - midTail);
    // What an undo puts back is what went there: the characters, not the box's line breaks.
    if (!given_ && !inserted.isEmpty() && !removed_.empty() && removed_.back().place == place &&
        shownInEditor(removed_.back().text) == inserted) {
        inserted = removed_.back().text;
        removed_.pop_back();
    }
    if (const QString gone = plain_.mid(from, to - from); shownInEditor(gone) != gone) {
        constexpr std::size_t kRemembered = 100;
        if (removed_.size() == kRemembered) removed_.erase(removed_.begin());
        removed_.push_back({place, gone});
    }
    QString text = plain_.left(from) + inserted + plain_.mid(to);
    // A lone "\r" shows as a break of its own: one that comes to stand before a "\n" stays one
    // break, as the box shows it, rather than joining the "\n" into a single break.
    for (const qsizetype seam : {from - 1, from + inserted.size() - 1})
        if (seam >= 0 && isCrLf(text, seam)) text[seam] = u'\n';
    plain_ = text;
    if (!given_) fitWrapping(plain_);
}

void AppTextField::fitWrapping(const QString& text) {
    const auto mode = holdsLongUnbrokenStretch(text) ? QTextOption::WrapAnywhere
                                                     : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (multi_->wordWrapMode() != mode) multi_->setWordWrapMode(mode);
}

void AppTextField::insertGiven(const QString& given) {
    // A line break copied from Windows is one line break.
    QString text = given;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Cut to what the field keeps before it goes in, so the document lays out no more than
    // that, once.
    bool shared = false;
    bool cut = false;
    const QTextCursor cursor = multi_->textCursor();
    if (config_.maxLength || config_.sharedRoom) {
        const qsizetype limit = lengthLimit(shared);
        const qsizetype stays = plain_.size() - (textPlace(plain_, cursor.selectionEnd()) -
                                                 textPlace(plain_, cursor.selectionStart()));
        qsizetype room = std::max<qsizetype>(0, limit - stays);
        if (text.size() > room) {
            // Never half a character: a surrogate pair goes whole.
            if (room > 0 && text[room - 1].isHighSurrogate()) --room;
            text.truncate(room);
            cut = true;
        }
    }
    fitWrapping(plain_.left(textPlace(plain_, cursor.selectionStart())) + text +
                plain_.mid(textPlace(plain_, cursor.selectionEnd())));
    QPointer<AppTextField> self(this);
    given_ = text;
    QMimeData shown;
    shown.setText(shownInEditor(text));
    plainEditor_->insertAsGiven(&shown);
    if (!self) return;
    given_.reset();
    if (!cut) return;
    const auto& tell = shared ? config_.onSharedRoomLimited : config_.onLengthLimited;
    if (tell) tell();
}

void AppTextField::setText(const QString& text) {
    settingText_ = true;
    if (line_) {
        line_->setText(text);
    } else {
        fitWrapping(text);
        multi_->setPlainText(shownInEditor(text));
        removed_.clear();
    }
    if (multi_) plain_ = text;
    lastText_ = this->text();
    settingText_ = false;
    refreshSuffix();
}

bool AppTextField::hasEditorFocus() const {
    return editor()->hasFocus();
}

void AppTextField::setEnabledField(bool enabled) {
    config_.enabled = enabled;
    if (!enabled) hovered_ = false;
    applyLook();
    refreshSuffix();
}

void AppTextField::setSuppressHover(bool suppress) {
    config_.suppressHover = suppress;
    update();
}

void AppTextField::setCallbacks(std::function<void(const QString&)> onChanged,
                                std::function<void()> onEditingComplete) {
    config_.onChanged = std::move(onChanged);
    config_.onEditingComplete = std::move(onEditingComplete);
}

QColor AppTextField::fillColor() const {
    if (hasEditorFocus()) return Ui::color(Ui::kWhite);
    if (hovered_ && config_.enabled && !config_.suppressHover) return Ui::color(Ui::kFillHover);
    return Ui::color(Ui::kFill);
}

bool AppTextField::showsRefusal() const {
    return refusal_ && refusal_->isActive();
}

QColor AppTextField::borderColor() const {
    if (!config_.enabled) return Ui::color(Ui::kBorder);
    if (showsRefusal()) return Ui::color(Ui::kDestructive);
    if (hasEditorFocus()) return Ui::color(Ui::kAccent);
    if (hovered_ && !config_.suppressHover) return Ui::color(Ui::kBorderHover);
    return Ui::color(Ui::kBorder);
}

QSize AppTextField::sizeHint() const {
    const QMargins pad = config_.contentPadding;
    const int lines = (config_.maxLines <= 1 || config_.isPassword) ? 1 : config_.maxLines;
    const int lineHeight = qRound(config_.fontSize * 1.5);
    return QSize(160, pad.top() + pad.bottom() + lineHeight * lines);
}

void AppTextField::applyLook() {
    editor()->setEnabled(config_.enabled);
    QPalette pal = editor()->palette();
    const QColor text = Ui::color(config_.enabled ? config_.textColor : config_.hintColor);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Disabled, QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, Ui::color(config_.hintColor));
    editor()->setPalette(pal);
    update();
}

void AppTextField::refreshSuffix() {
    if (clear_) {
        clear_->setVisible(config_.enabled);
        clear_->setConfig([&] {
            AppButtonConfig c = clearLook(text().isEmpty());
            c.onTap = [this] { clearText(); };
            return c;
        }());
    }
    if (eye_) {
        AppButtonConfig c = eye_->config();
        c.icon = passwordShown_ ? Assets::showPwd : Assets::hidePwd;
        c.hoverIcon = c.pressedIcon = passwordShown_ ? Assets::showPwdHover : Assets::hidePwdHover;
        c.onTap = [this] {
            passwordShown_ = !passwordShown_;
            if (line_) line_->setEchoMode(passwordShown_ ? QLineEdit::Normal : QLineEdit::Password);
            refreshSuffix();
        };
        eye_->setConfig(std::move(c));
        setI18nToolTip(eye_, passwordShown_ ? QStringLiteral("Hide password")
                                            : QStringLiteral("Show password"));
    }
}

void AppTextField::clearText() {
    if (text().isEmpty()) return;
    setText(QString());
    QPointer<AppTextField> self(this);
    if (config_.onChanged) config_.onChanged(QString());
    if (self && config_.onEditingComplete) config_.onEditingComplete();
}

void AppTextField::userChanged(const QString& text) {
    if (config_.onChanged) config_.onChanged(text);
}

void AppTextField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double half = config_.borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    const QPainterPath path = roundedPath(box, Corners::all(config_.borderRadius));
    p.fillPath(path, fillColor());
    p.setPen(QPen(borderColor(), config_.borderWidth));
    p.drawPath(path);
}

void AppTextField::enterEvent(QEnterEvent* event) {
    if (config_.enabled) {
        hovered_ = true;
        update();
    }
    QFrame::enterEvent(event);
}

void AppTextField::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QFrame::leaveEvent(event);
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const bool focused = event->type() == QEvent::FocusIn;
            if (!focused) {
                editingComplete_ = Timer::singleShot(Ui::kEditingCompleteMs, [this] {
                    if (config_.onEditingComplete) config_.onEditingComplete();
                });
            }
            if (config_.onFocusChange) config_.onFocusChange(focused);
            update();
        } else if (event->type() == QEvent::MouseButtonPress && config_.onTap) {
            config_.onTap();
        } else if (multi_ && event->type() == QEvent::KeyPress && !multi_->isReadOnly() &&
                   static_cast<QKeyEvent*>(event)->matches(QKeySequence::InsertLineSeparator)) {
            // A line break typed with Shift is the same line break as without.
            QTextCursor c = multi_->textCursor();
            c.insertBlock();
            multi_->setTextCursor(c);
            multi_->ensureCursorVisible();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace qm::widgets

#include "moc_app_text_field.cpp"
