/*
 * A number entry field with a plus and a minus button, working on Decimal values. Typed text
 * passes acceptsEdit, then onTextChanged, which reports it only with keyboard tracking on and
 * inside the bounds. Leaving the field or pressing Enter runs onEditingComplete, and the buttons
 * run step; both go through setValue, which clamps, formats, shows and reports. The owner's value
 * comes in through initialText, at construction and at each setConfig. shownLength_ must follow
 * the shown text, since the shared room is reckoned from it.
 */
#include "widgets/forms/form_number_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "widgets/asset_gen_image.h"
#include "widgets/buttons/app_button.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_focus.h"
#include "widgets/helpers/aware_views.h"

namespace qm::widgets {

namespace {

Decimal readBound(const QString& text, const char* what) {
    auto d = Decimal::parse(text.toStdString());
    if (!d)
        throw BadNumberFieldBound(std::string("number field ") + what + " is no numeral: \"" +
                                  text.toStdString() + "\"");
    return *d;
}

QString fixed(const Decimal& d, int decimals) {
    return QString::fromStdString(d.toFixed(decimals));
}

}  // namespace

QString removeTrailingZeros(const QString& text) {
    // Without a point the zeros carry value, so "100" stays; "1.50" becomes "1.5", and "2.00"
    // loses its zeros and then its point.
    if (!text.contains(QLatin1Char('.'))) return text;
    QString t = text;
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t;
}

// Judges half-typed text, so it does not test the range: with a minimum of 10, the 1 of 15 has to
// get through. onTextChanged holds such values back and onEditingComplete clamps what is left.
bool FormNumberField::acceptsEdit(const Decimal& min, int decimals, const QString& t) {
    if (t.isEmpty()) return true;
    if (t == QLatin1String("-")) return min < Decimal(0);
    if (t.endsWith(QLatin1Char('.')) && decimals == 0) return false;
    if (t == QLatin1String(".") || t == QLatin1String("0.")) return true;
    if (t.count(QLatin1Char('.')) > 1) return false;
    return Decimal::isNumeral(t.toStdString());
}

FormNumberField::FormNumberField(FormNumberFieldConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    readBounds();
    auto* steps = new QWidget(this);
    steps->setObjectName(QStringLiteral("stepButtons"));
    auto* column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto stepButton = [&](const AssetGenImage& icon, const AssetGenImage& hover,
                                Corners corners) {
        auto* button = AppButton::lightIconButton(icon, {},
                                                  {.hoverIcon = hover,
                                                   .pressedIcon = hover,
                                                   .iconWidth = 20,
                                                   .iconHeight = 10,
                                                   .padding = QMargins(2, 0, 2, 0),
                                                   .borderRadiusGeometry = corners},
                                                  steps);
        // Tab goes on to the next field, not through the step buttons.
        AppButtonConfig c = button->config();
        c.tabStop = false;
        button->setConfig(std::move(c));
        return button;
    };
    plus_ = stepButton(Assets::addNumber, Assets::addNumberHover, Corners::top(2));
    minus_ = stepButton(Assets::subNumber, Assets::subNumberHover, Corners::bottom(2));
    plus_->setObjectName(QStringLiteral("plusButton"));
    minus_->setObjectName(QStringLiteral("minusButton"));
    setI18nToolTip(plus_, QStringLiteral("Increase"));
    setI18nToolTip(minus_, QStringLiteral("Decrease"));
    column->addWidget(plus_);
    column->addWidget(minus_);
    steps->installEventFilter(this);

    AppTextFieldConfig c;
    c.initialText = initialText();
    c.fontSize = 12;
    c.textColor = Ui::kText;
    c.borderRadius = 4;
    c.borderWidth = 1;
    c.contentPadding = QMargins(12, 9, 6, 9);
    c.suffix = steps;
    c.suffixEndInset = 0;
    c.enabled = config_.enabled;
    // Reads min_ and config_ at each edit, so a later setConfig applies without a new field.
    c.inputFilter = [this](const QString& next) {
        return acceptsEdit(min_, config_.decimals, next);
    };
    c.onChanged = [this](const QString& t) { onTextChanged(t); };
    if (config_.sharedRoom) {
        // The owner's value is counted in what the bound leaves; the text beyond it is not.
        c.sharedRoom = [this]() -> qsizetype {
            // Swaps the owner's text for the shown one in the count: with 10 left, a held "12" and
            // "1234" on show, 10 + 2 - 4 leaves 8.
            const qsizetype held = config_.initNumberStr ? config_.initNumberStr->size() : 0;
            return config_.sharedRoom() + held - shownLength_;
        };
        c.onSharedRoomLimited = [this] {
            if (config_.onSharedRoomLimited) config_.onSharedRoomLimited();
        };
    }
    // Enter only drops the focus; the FocusOut that follows commits the value in eventFilter, so
    // both ways of finishing share one path.
    c.onSubmitted = [this](const QString&) { field_->editor()->clearFocus(); };
    field_ = new AppTextField(std::move(c), this);
    shownLength_ = field_->text().size();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    setFixedHeight(32);
    field_->editor()->installEventFilter(this);
    connect(field_->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshStepButtons(); });
    refreshStepButtons();
}

FormNumberField::~FormNumberField() {
    // The editor may go while it still has the focus, with no FocusOut reaching the filter.
    FormFocusNodeManager::instance().unregisterFocusNode(field_->editor());
}

void FormNumberField::readBounds() {
    min_ = readBound(config_.min, "min");
    max_ = readBound(config_.max, "max");
    // setConfig reads the bounds again, and a new config without a default must not keep the old
    // one.
    default_.reset();
    if (config_.defaultOnParseFailure)
        default_ = readBound(*config_.defaultOnParseFailure, "default");
}

void FormNumberField::setConfig(FormNumberFieldConfig config) {
    config_ = std::move(config);
    readBounds();
    field_->setEnabledField(config_.enabled);
    const QString next = initialText();
    if (next != field_->text()) field_->setText(next);
    shownLength_ = field_->text().size();
    refreshStepButtons();
}

QString FormNumberField::text() const {
    return field_->text();
}

std::optional<Decimal> FormNumberField::currentValue() const {
    const QString t = field_->text();
    if (t.isEmpty()) return std::nullopt;
    return Decimal::parse(t.toStdString());
}

Decimal FormNumberField::clamp(const Decimal& value) const {
    if (value < min_) return min_;
    if (value > max_) return max_;
    return value;
}

QString FormNumberField::initialText() const {
    // The owner's string wins over the number and is shown as it is, without rounding or clamping.
    if (config_.initNumberStr && !config_.initNumberStr->isEmpty()) return *config_.initNumberStr;
    if (!config_.initNumber) return QString();
    // What is being typed stays under the cursor while it reads as the owner's value.
    if (field_ && field_->hasEditorFocus()) {
        // An owner sending back 1.5 while "1.50" is being typed must not rewrite the text.
        bool ok = false;
        const double typed = field_->text().toDouble(&ok);
        if (ok && typed == *config_.initNumber) return field_->text();
    }
    const auto exact = Decimal::fromDoubleExact(*config_.initNumber);
    if (!exact) return QString();
    QString t = fixed(*exact, config_.decimals);
    const bool focused = field_ && field_->hasEditorFocus();
    // Zeros are trimmed only while the editor is without focus: 2.5 at two decimals is formatted
    // as "2.50" during editing and "2.5" at rest.
    if (config_.removeTrailingZeros && !focused) t = removeTrailingZeros(t);
    return t;
}

void FormNumberField::onTextChanged(const QString& text) {
    // Recorded before the early returns, because the shared room needs the length even of text
    // that is not reported.
    shownLength_ = text.size();
    if (!config_.keyboardTracking) return;
    const auto value = Decimal::parse(text.toStdString());
    if (!value || *value < min_ || *value > max_) return;
    // onChanged may lead the owner to delete this field, so config_ is read again only if self
    // still lives.
    QPointer<FormNumberField> self(this);
    if (config_.onChanged) config_.onChanged(value->toDouble());
    if (self && config_.supportLeadingZero && config_.onChangedWithLeadingZero)
        config_.onChangedWithLeadingZero(text);
}

void FormNumberField::onEditingComplete() {
    // Without keyboard tracking an untouched line ends here, so merely passing through the field
    // reports nothing.
    if (!config_.keyboardTracking && !field_->lineEdit()->isModified()) return;
    const auto parsed = Decimal::parse(field_->text().toStdString());
    const Decimal value = parsed ? *parsed : default_.value_or(min_);
    setValue(clamp(value), true);
}

void FormNumberField::setValue(Decimal value, bool ignoreFocus) {
    // The value reported is the one shown: clamped, then rounded to the decimals.
    value = clamp(value);
    QString next = fixed(value, config_.decimals);
    // At one decimal 2.26 is shown as "2.3", and reading the text back makes the report 2.3 as
    // well.
    value = Decimal::parse(next.toStdString()).value_or(value);
    const QString old = field_->text();
    if (config_.supportLeadingZero && old.startsWith(QLatin1Char('0')) && old.size() >= 2 &&
        !old.startsWith(QLatin1String("0."))) {
        // Keeps the width of entries such as "007": a step up by 1 gives "8", one digit against
        // three, so two zeros go in front and "008" is shown.
        const QString oldInteger = old.section(QLatin1Char('.'), 0, 0);
        const bool allZeros =
            std::all_of(oldInteger.begin(), oldInteger.end(), [](QChar c) { return c == '0'; });
        // A text of zeros alone sets no width, so "00" steps to "1"; a negative result is left out
        // because the zeros would land before its minus sign.
        if (!allZeros && !value.isNegative()) {
            const qsizetype point = next.indexOf(QLatin1Char('.'));
            const qsizetype intLength = point < 0 ? next.size() : point;
            if (intLength < oldInteger.size())
                next.prepend(QString(oldInteger.size() - intLength, QLatin1Char('0')));
        }
    }
    if (config_.removeTrailingZeros && (ignoreFocus || !field_->hasEditorFocus()))
        next = removeTrailingZeros(next);
    field_->setText(next);
    shownLength_ = field_->text().size();
    QPointer<FormNumberField> self(this);
    if (config_.onChanged) config_.onChanged(value.toDouble());
    if (self && config_.supportLeadingZero && config_.onChangedWithLeadingZero)
        config_.onChangedWithLeadingZero(next);
}

void FormNumberField::step(bool up) {
    // The step as its shortest text: 0.1 adds exactly one tenth.
    const Decimal stepBy = Decimal::fromDouble(config_.step).value_or(Decimal(1));
    // The base is not clamped: from a typed 120 with a maximum of 100, a step of 5 down gives 115,
    // which setValue brings to 100.
    const Decimal base = currentValue().value_or(min_);
    setValue(up ? base + stepBy : base - stepBy, false);
}

void FormNumberField::refreshStepButtons() {
    // Without a readable value both buttons are off. A value above the maximum can still go down,
    // and one below the minimum up.
    const auto value = currentValue();
    const bool canUp = config_.enabled && value && *value < max_;
    const bool canDown = config_.enabled && value && *value > min_;
    for (auto [button, can, up] : {std::tuple{plus_, canUp, true}, {minus_, canDown, false}}) {
        AppButtonConfig c = button->config();
        c.enabled = can;
        // The capture up = up copies the structured binding into the handler, which outlives this
        // loop.
        c.onTap = can ? std::function<void()>([this, up = up] { step(up); }) : nullptr;
        button->setConfig(std::move(c));
    }
}

bool FormNumberField::eventFilter(QObject* watched, QEvent* event) {
    if (field_ && watched == field_->editor()) {
        if (event->type() == QEvent::FocusIn) {
            FormFocusNodeManager::instance().registerFocusNode(field_->editor());
            hadFocus_ = true;
        } else if (event->type() == QEvent::FocusOut) {
            FormFocusNodeManager::instance().unregisterFocusNode(field_->editor());
            // hadFocus_ ties each completion to a FocusIn and is cleared first, so a further
            // FocusOut during the callbacks does not commit twice.
            if (hadFocus_) {
                hadFocus_ = false;
                onEditingComplete();
            }
        }
    } else if (field_ && watched->objectName() == QLatin1String("stepButtons")) {
        // Over the step buttons the box keeps its resting colours.
        if (event->type() == QEvent::Enter) field_->setSuppressHover(true);
        if (event->type() == QEvent::Leave) field_->setSuppressHover(false);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::widgets

#include "moc_form_number_field.cpp"
