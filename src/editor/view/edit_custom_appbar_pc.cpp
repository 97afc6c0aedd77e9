/*
 * Builds a tab's top bar once in build() and from then on only re-reads state into it through
 * refresh(). Taps and typed numbers go out as intents or calls on the tab's managers, and the
 * signals of the canvas state and of the unit bring refresh() back to set the buttons and fields.
 * The untranslated titles are the keys that tie this together: refresh(), button(), field() and
 * triggerFileEntry() match on them, so renaming one means changing it in each place. The
 * refreshing_ flag keeps values that refresh() puts into the fields from being applied as if
 * typed. Managers are looked up again by tab id at the time of use, not kept.
 */
#include "editor/view/edit_custom_appbar_pc.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/settings/global_params.h"
#include "core/state/language_bloc.h"
#include "core/state/main_tab_bloc.h"
#include "core/state/unit_bloc.h"
#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "editor/view/canvas_manager.h"
#include "editor/view/folding_bar.h"
#include "element_model/canvas/element_geometry.h"
#include "l10n/translate_keys.h"
#include "widgets/app_navigator.h"
#include "widgets/asset_icon.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/typing_run.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/helpers/size_unit_ext.h"
#include "widgets/holder_scope.h"
#include "widgets/shortcuts/editor_intents.h"
#include "widgets/shortcuts/shortcuts_model.h"
#include "widgets/smart_dialog_utils.h"
#include "widgets/style/painting.h"

namespace qm::editor {

using namespace qm::widgets;

namespace {

// Lengths are held in millimetres and converted only at the fields: 50.8 mm shows as 2 inches, and
// 2 typed in inches goes back as 50.8 mm.
constexpr double kMmPerInch = 25.4;

// The icon names get the resource folder put before them, so "bar_save.png" becomes
// ":/assets/edit_pc/bar_save.png". The title is stored untranslated because refresh() and button()
// compare against it; the button translates it when it shows it.
PcBarActionModel made(bool enabled, const char* title, const char* icon, const char* disabled,
                      std::function<void()> tap) {
    const QString base = QStringLiteral(":/assets/edit_pc/");
    return {enabled, QString::fromUtf8(title), base + QString::fromUtf8(icon),
            base + QString::fromUtf8(disabled), std::move(tap)};
}

QFrame* verticalDivider(QWidget* parent) {
    // A filled strip: a styled line frame draws only a dot.
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    // Only the width is fixed, so the layout decides how tall the strip gets.
    f->setFixedWidth(1);
    f->setStyleSheet(QStringLiteral("background: #E6E6E6;"));
    return f;
}

// The order is shared with kFieldTitles, fields_ and the values array in refresh(). Tests such as
// i < fieldW rely on both positions coming before both sizes.
enum FieldIndex { fieldX, fieldY, fieldW, fieldH };

// These are catalogue texts for the labels and also the keys that field() looks up and the object
// names are built from.
const char* const kFieldTitles[] = {"X-Axis", "Y-Axis", "Width", "Height"};

// Kinds whose height the user may set apart from the width.
bool hasAdjustableHeight(const model::DrawAttributeItem& e) {
    // A kind that is not listed gets its height field disabled, so a new element kind has to be
    // added here to make its height editable.
    switch (e.editType) {
        case model::EditType::picture:
        case model::EditType::decal:
        case model::EditType::oneCode:
        case model::EditType::twoCode:
            return true;
        case model::EditType::shape:
            // A line has no height of its own to set. A shape without shape data counts as
            // adjustable.
            return !(e.shapeItem && e.shapeItem->shapeType == model::ShapeType::line);
        default:
            return false;
    }
}

// The element the fields show: the one selected element, or the selection box of several.
// The box itself can carry the selected flag after an add, so a single selection is read
// from the elements, not from everything flagged.
std::optional<model::DrawAttributeItem> activeOf(const CanvasStateShareDrawManager& dm) {
    // With nothing selected there is no element to read; refresh() then shows zeros in disabled
    // fields and applyNumber() does nothing.
    if (!dm.hasSelected()) return std::nullopt;
    return dm.isSingleSelected() ? dm.currentItem() : dm.activeItem();
}

}  // namespace

// ---- models

PcBarActionModel PcBarActionModel::save(std::function<void()> tap) {
    // Save is made enabled and refresh() has no rule that turns it off, not even for a read-only
    // tab. The same holds for Print below.
    return made(true, "Save", "bar_save.png", "bar_save_disable.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::print(std::function<void()> tap) {
    return made(true, "Print", "bar_print.png", "bar_print_disable.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::undo(bool enabled, std::function<void()> tap) {
    // The flag is just the starting state: build() passes false and refresh() sets the real value
    // from the draw manager.
    return made(enabled, "Undo", "bar_undo.png", "bar_undo_disable.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::redo(bool enabled, std::function<void()> tap) {
    return made(enabled, "Redo", "bar_redo.png", "bar_redo_disable.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::clear(bool enabled, std::function<void()> tap) {
    return made(enabled, "Clear", "bar_clear.png", "bar_clear_disable.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::copy(bool enabled, std::function<void()> tap) {
    return made(enabled, "Copy", "bar_copy.png", "bar_copy_disable.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::remove(bool enabled, std::function<void()> tap) {
    // The key is "Delete", not the method's name; refresh() and button() find this button by that
    // text.
    return made(enabled, "Delete", "bar_delete.png", "bar_delete_disable.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::lock(bool enabled, std::function<void()> tap) {
    return made(enabled, "Lock", "bar_lock.png", "bar_lock_disable.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::unlock(bool enabled, std::function<void()> tap) {
    // Both states use the same picture, so the enabled flag alone tells them apart.
    return made(enabled, "Unlock", "bar_unlock.png", "bar_unlock.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::settings(std::function<void()> tap) {
    return made(true, "Label Settings", "bar_setting.png", "bar_setting.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::rotate(std::function<void()> tap) {
    return made(true, "Label Rotation", "bar_rotate.png", "bar_rotate.png", std::move(tap));
}
PcBarActionModel PcBarActionModel::shortcuts(std::function<void()> tap) {
    return made(true, "Shortcuts", "bar_shortcuts.png", "bar_shortcuts.png", std::move(tap));
}

// ---- button

PcBarActionButton::PcBarActionButton(PcBarActionModel model, int width, QWidget* parent)
    : QWidget(parent), width_(width) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    button_ = new QToolButton(this);
    button_->setAutoRaise(true);
    button_->setIconSize(QSize(20, 20));
    // Tab reaches it, a click leaves the keys with the canvas.
    button_->setFocusPolicy(Qt::TabFocus);
    // The inner button holds the focus while this widget draws the ring around picture and title,
    // so the button's focus events have to be watched from here.
    button_->installEventFilter(this);
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("font-size: 11px;"));
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    // A click on the picture arrives here, and a release on the title arrives in
    // mouseReleaseEvent(). The tool button accepts its own mouse events, so one click does not run
    // the action twice.
    connect(button_, &QToolButton::clicked, this, &PcBarActionButton::tap);
    // This comes last because setModel() writes to both the button and the label.
    setModel(std::move(model));
}

bool PcBarActionButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
        // Enter acts as Space does on a focused button.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Auto-repeat is left out so that holding Enter runs the action once. Returning true
            // stops the key here, so it does not also reach the button or a parent. On a disabled
            // button click() does nothing.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
                button_->click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PcBarActionButton::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The ring goes round the whole widget, title included, although the focus sits on the inner
    // button.
    if (!button_->hasFocus()) return;
    QPainter p(this);
    widgets::paintFocusRing(p, QRectF(rect()), 6);
}

void PcBarActionButton::setModel(PcBarActionModel model) {
    // The picture and the translated title are worked out first, since the comparison below needs
    // the new look beside the old model before that is overwritten. Comparing with the label's own
    // text also catches a change of language under an unchanged model.
    const QString picture = model.enabled ? model.icon : model.disabledIcon;
    const QString title = l10n::translate(model.title);
    // The bar refreshes on every change of the label, a drag's every move among them: a model
    // that shows the same keeps the button as it is, unrepainted.
    const bool same = shown_ && model.title == model_.title && model.enabled == model_.enabled &&
                      picture == (model_.enabled ? model_.icon : model_.disabledIcon) &&
                      title == title_->text();
    // The model is stored even when nothing visible changed, because its action may be a different
    // one and functions cannot be compared.
    model_ = std::move(model);
    if (same) return;
    // Until the first pass is done nothing counts as the same, so the button is set up even if its
    // first model equals the default one.
    shown_ = true;
    setObjectName(QStringLiteral("barButton_") + model_.title);
    const QIcon icon = assetIcon(picture);
    button_->setIcon(icon);
    button_->setEnabled(model_.enabled);
    title_->setText(title);
    title_->setEnabled(model_.enabled);
    // The words stand under the button: it is said by them.
    button_->setAccessibleName(title);
    // Without a picture the button is hidden and the title alone remains to be clicked.
    button_->setVisible(!icon.isNull());
    // The title stays on one line; a title wider than the button widens it.
    title_->ensurePolished();
    // The label was polished just above so that its font already has the 11px of the style sheet;
    // measured earlier, the width could come from the default font.
    const QFontMetrics metrics(title_->font());
    // With a minimum of 50, a title 30 px wide needs 42 and the button stays at 50. A title 60 px
    // wide makes the button 72 and the label 64, which leaves the text 4 px to spare.
    const int width = std::max(width_, metrics.horizontalAdvance(title) + 12);
    title_->setFixedWidth(width - 8);
    setFixedWidth(width);
}

void PcBarActionButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The title in the new language, with the width it needs.
    if (event->type() == QEvent::LanguageChange) setModel(model_);
}

void PcBarActionButton::tap() {
    // The check is needed here because a click on the title, or an entry's trigger in the folding
    // bar, gets here without passing through the disabled tool button.
    if (!model_.enabled || !model_.onTap) return;
    // The action may refresh the bar, which replaces this button's model and with it the
    // function being run: a copy keeps its captures alive until it returns.
    const std::function<void()> onTap = model_.onTap;
    onTap();
}

void PcBarActionButton::mouseReleaseEvent(QMouseEvent* event) {
    // The title is part of the button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
    QWidget::mouseReleaseEvent(event);
}

// ---- bar

EditCustomAppbarPc::EditCustomAppbarPc(QString tabId, QWidget* parent)
    : QWidget(parent), tabId_(std::move(tabId)) {
    setObjectName(QStringLiteral("editTopBar"));
    setMinimumHeight(72);
    // The widgets have to exist before the signals are connected and before refresh() walks
    // through the buttons and fields.
    build();
    // The signal, not the list listeners: clearing the selection drops those.
    if (CanvasStateShareDrawManager::has(tabId_)) {
        // The bar connects to the canvas state only here, so the tab's draw manager must exist
        // before the bar is constructed. Without it the bar stays as build() left it.
        auto& state = CanvasStateShareDrawManager::getOrAdd(tabId_).canvasState();
        connect(&state, &model::CanvasState::drawListChanged, this, &EditCustomAppbarPc::refresh);
        // A record is added after the list changed (a drag's end adds one alone): Undo and
        // Redo follow the record index.
        connect(&state, &model::CanvasState::currentIndexChanged, this,
                &EditCustomAppbarPc::refresh);
    }
    refresh();
}

EditCustomAppbarPc::~EditCustomAppbarPc() = default;

void EditCustomAppbarPc::rotation(const QString& tabId) {
    // Turning needs both the draw manager and the template state of the tab; if either is gone,
    // nothing happens.
    if (!CanvasStateShareDrawManager::has(tabId) || !EditSaveTemplateState::find(tabId)) return;
    auto& dm = CanvasStateShareDrawManager::getOrAdd(tabId);
    // The label's size belongs to the document a read-only tab must not change.
    if (dm.isReadOnly()) return;
    dm.resetState();
    // No return may be put between this and dismissLoading() without dismissing first, or the
    // loading display would stay up.
    ZNSmartDialogUtils::showLoading();
    // This is a copy: the size is swapped in it, and the canvas manager is then handed the result.
    model::PatternCanvasInfoModel turned = EditSaveTemplateState::state(tabId).canvasInfo;
    const QSizeF size = turned.size;
    // A label of 50 by 30 becomes 30 by 50. The elements are not touched here.
    turned.size = QSizeF(size.height(), size.width());
    // A square label turns its background only: its size is already the same.
    if (size.width() != size.height() && dm.hooks.recordLabelSize) dm.hooks.recordLabelSize(turned);
    // The size hook, if set, has run before this point. A square label comes through here too,
    // with its size unchanged.
    CanvasManager::getOrAdd(tabId).upDataCanvasInfoModel(turned);
    ZNSmartDialogUtils::dismissLoading();
    dm.canvasState().invertCanvasRotateDirection();
}

// Must run once only, as buttons and fields are appended to their lists. The order of the calls is
// the order in the bar. Actions hold a guarded pointer to the bar or a copy of the tab id, so one
// that runs after the bar is gone does nothing or finds its tab by id.
void EditCustomAppbarPc::build() {
    bar_ = new FoldingBar(this);
    QWidget* content = bar_;
    QPointer<QWidget> self(this);
    const QString tab = tabId_;
    // Turns a maker of intents into a tap action. Each tap makes a fresh intent, which lives only
    // until maybeInvoke() returns.
    const auto send = [self](auto makeIntent) {
        return [self, makeIntent] {
            if (self) maybeInvoke(self, *makeIntent());
        };
    };
    // The sample serves only to name the intent type; its value is ignored. The intent is created
    // at the tap and gets the bar as its context then.
    const auto withContext = [self](auto sample) {
        using I = decltype(sample);
        return [self] {
            auto i = std::make_unique<I>();
            i->context = self;
            return i;
        };
    };
    // Looks the manager up at each tap and gives null once the tab has none, so the callers test
    // the result before using it.
    const auto dm = [tab]() -> CanvasStateShareDrawManager* {
        return CanvasStateShareDrawManager::has(tab) ? &CanvasStateShareDrawManager::getOrAdd(tab)
                                                     : nullptr;
    };
    // Puts a button in two places: buttons_, which refresh() goes through, and the folding bar,
    // which gets functions that read the button's current title and state and run its tap. The
    // width is a minimum that a long title can exceed.
    const auto add = [&](PcBarActionModel m, int width = 50) {
        auto* b = new PcBarActionButton(std::move(m), width, content);
        buttons_.append(b);
        QPointer<PcBarActionButton> p(b);
        bar_->addEntry(b,
                       {.title = [p] { return p ? l10n::translate(p->model().title) : QString(); },
                        .enabled = [p] { return p && p->model().enabled; },
                        .trigger =
                            [p] {
                                // Going through tap() applies the same enabled check as a click on
                                // the button itself.
                                if (p) p->tap();
                            }});
        return b;
    };

    // File menu.
    const auto entry = [this](const char* title, std::function<void()> tap,
                              std::optional<widgets::ShortcutsModel> keys = std::nullopt) {
        auto item = std::make_shared<AppContextMenuItemModel>();
        item->title = l10n::uiText(QString::fromUtf8(title));
        item->onTap = std::move(tap);
        // The entry's keys, as the shortcut list binds them, at its far end.
        if (keys && !keys->keySets.isEmpty()) {
            // An action can have several key sets; the menu shows the first, written the way the
            // platform writes shortcuts.
            const QString text =
                widgets::toKeySequence(keys->keySets.first()).toString(QKeySequence::NativeText);
            // A function instead of a label, so each call makes a new label. It has no parent, so
            // whoever calls it has to take it over.
            item->trailing = [text] {
                auto* l = new QLabel(text);
                l->setObjectName(QStringLiteral("menuShortcut"));
                l->setStyleSheet(QStringLiteral("color: #999999;"));
                return l;
            };
        }
        // Remembers the untranslated title, since the item's own title is for display. The raw
        // pointer stays valid as a key because fileItems_ keeps the items alive.
        entrySources_.insert(item.get(), QString::fromUtf8(title));
        return item;
    };
    // The groups of the menu, a divider between each two.
    using Group = widgets::MenuItems;
    // Four groups with seven entries; joined with dividers they make ten items.
    const std::vector<Group> groups{
        {entry("Create", send([] { return std::make_unique<NewFileIntent>(); }),
               widgets::MainTabShortcuts::newTab()),
         entry("Save", send(withContext(SaveIntent{})), widgets::EditMainShortcuts::save()),
         entry("Save As", send(withContext(SaveAsIntent{})), widgets::EditMainShortcuts::saveAs()),
         entry("Export to image", send([] { return std::make_unique<SaveAsImageIntent>(); }))},
        {entry("Print", send(withContext(PrintLabelIntent{})),
               widgets::EditMainShortcuts::print())},
        {entry("Label Settings", send(withContext(LabelCanvasSettingIntent{})),
               widgets::EditMainShortcuts::canvasSetting())},
        {entry(
            "Close",
            [self] {
                // The tab to close is read from the window's tab state at the click; it is the
                // current tab there, not this bar's tabId_.
                if (!self) return;
                auto* tabs = HolderScope::find<core::MainTabBloc>(self);
                if (!tabs) return;
                maybeInvoke(self, CloseFileIntent(tabs->state().currentTab()));
            },
            widgets::MainTabShortcuts::closeTab())},
    };
    fileItems_.clear();
    for (const Group& g : widgets::superJoin(groups, Group{AppContextMenuItemModel::divider()}))
        fileItems_.insert(fileItems_.end(), g.begin(), g.end());
    AppContextMenu::Config menu;
    // The menu gets its own list, while fileItems_ keeps the same items for triggerFileEntry() to
    // run without opening the menu.
    menu.items = fileItems_;
    menu.position = AppContextMenuPosition::below;
    menu.direction = AppContextMenuDirection::right;
    // This button is not added to buttons_, so refresh() never disables it and button("File") does
    // not find it. It refers to the controller directly, which must therefore outlive it.
    menu.builder = [](AppContextMenuController& controller) -> QWidget* {
        PcBarActionModel file{true, QStringLiteral("File"),
                              QStringLiteral(":/assets/edit_pc/bar_file.png"),
                              QStringLiteral(":/assets/edit_pc/bar_file.png"),
                              [&controller] { controller.toggle(); }};
        return new PcBarActionButton(std::move(file));
    };
    fileMenu_ = new AppContextMenu(std::move(menu), content);
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    bar_->addFixed(fileMenu_);
    bar_->addDivider(verticalDivider(content));

    add(PcBarActionModel::save(send(withContext(SaveIntent{}))));
    add(PcBarActionModel::print(send(withContext(PrintLabelIntent{}))));
    bar_->addDivider(verticalDivider(content));
    // Buttons that depend on the history or the selection start disabled; the refresh() at the end
    // of the constructor gives them their first real state.
    add(PcBarActionModel::undo(false, send([] { return std::make_unique<UndoIntent>(); })));
    add(PcBarActionModel::redo(false, send([] { return std::make_unique<RedoIntent>(); })));
    add(PcBarActionModel::clear(false, [dm] {
        if (auto* m = dm()) m->clearDraw();
    }));
    bar_->addDivider(verticalDivider(content));
    add(PcBarActionModel::copy(false, [dm] {
        if (auto* m = dm()) m->copy();
    }));
    add(PcBarActionModel::remove(false,
                                 send([] { return std::make_unique<LabelRemoveItemIntent>(); })));
    add(PcBarActionModel::lock(false, [dm] {
        if (auto* m = dm()) m->changeLock(true);
    }));
    add(PcBarActionModel::unlock(false, [dm] {
        if (auto* m = dm()) m->changeLock(false);
    }));
    bar_->addDivider(verticalDivider(content));
    add(PcBarActionModel::settings(send(withContext(LabelCanvasSettingIntent{}))), 70);
    add(PcBarActionModel::rotate([tab] { rotation(tab); }), 70);
    bar_->addDivider(verticalDivider(content));
    add(PcBarActionModel::shortcuts([self] {
            if (!self) return;
            auto shown = AppNavigator::showShortcutsInfoDialog(self);
            Q_UNUSED(shown);
        }),
        60);
    bar_->addDivider(verticalDivider(content));

    // The fields never fold: they are what the bar is mostly used for.
    auto* fieldsBox = new QWidget(content);
    fieldsBox->setObjectName(QStringLiteral("barFields"));
    auto* row = new QHBoxLayout(fieldsBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The loop follows FieldIndex, so a field's place in fields_ is the number that applyNumber()
    // later switches on.
    for (int i = 0; i < 4; ++i) {
        auto* title = newLabel(l10n::uiText(QString::fromUtf8(kFieldTitles[i])), fieldsBox);
        // These are placeholder settings: the field is disabled and shows zero until refresh()
        // replaces them. Positions may be negative, sizes start at 1.
        FormNumberFieldConfig config{
            .max = QStringLiteral("99999"),
            .min = i < fieldW ? QStringLiteral("-99999") : QStringLiteral("1"),
            .initNumber = 0.0,
            .enabled = false};
        auto* f = new FormNumberField(config, fieldsBox);
        f->setObjectName(QStringLiteral("barField_") + QString::fromUtf8(kFieldTitles[i]));
        // Said by the title beside it.
        f->field()->setSpokenName(l10n::uiText(QString::fromUtf8(kFieldTitles[i])));
        f->setFixedSize(100, 32);
        // No gap before the first title; each later title stands 12 px from the field before it.
        row->addSpacing(i ? 12 : 0);
        row->addWidget(title);
        fieldTitles_.append(title);
        row->addSpacing(12);
        row->addWidget(f);
        fields_.append(f);
    }
    bar_->setPinned(fieldsBox);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bar_);
}

PcBarActionButton* EditCustomAppbarPc::button(const QString& title) const {
    // The title is the untranslated one. Of Lock and Unlock only the one now present is returned;
    // asking for the other gives null.
    for (auto* b : buttons_)
        if (b->model().title == title && bar_->isEntryPresent(b)) return b;
    return nullptr;
}

FormNumberField* EditCustomAppbarPc::field(const QString& title) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (QString::fromUtf8(kFieldTitles[i]) == title) return fields_[i];
    return nullptr;
}

bool EditCustomAppbarPc::triggerFileEntry(const QString& title) {
    // Matches the untranslated title, so it works in any language. Dividers and entries without an
    // action are passed over, and an unknown title gives false.
    for (const auto& item : fileItems_) {
        if (item->isDivider || !item->onTap) continue;
        if (entrySources_.value(item.get()) == title) {
            item->onTap();
            return true;
        }
    }
    return false;
}

void EditCustomAppbarPc::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times; a second connection would refresh the bar twice for each
    // change of unit. If no unit holder is found, the flag stays false and the next showing tries
    // again.
    if (following_) return;
    // The unit comes from the window's holder, found once shown.
    if (auto* unit = HolderScope::find<core::UnitBloc>(this)) {
        following_ = true;
        connect(unit, &core::UnitBloc::stateChanged, this, &EditCustomAppbarPc::refresh);
    }
}

void EditCustomAppbarPc::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void EditCustomAppbarPc::retranslate() {
    // Each button has measured its new title already; the states follow the label.
    refresh();
}

void EditCustomAppbarPc::refresh() {
    // Setting a field or a button may lead back here. The inner call is dropped, since the outer
    // one is still writing the state.
    if (!CanvasStateShareDrawManager::has(tabId_) || refreshing_) return;
    refreshing_ = true;
    auto& dm = CanvasStateShareDrawManager::getOrAdd(tabId_);
    const model::DrawList selection = dm.selectedList();
    const bool any = !selection.isEmpty();
    // Without a selection this is false, so the bar then shows a disabled Lock and no Unlock.
    const bool allLocked = any && dm.allLocked();
    const bool readOnly = dm.isReadOnly();
    for (auto* b : buttons_) {
        // A copy of the button's present model: its action and pictures carry over and just the
        // flag changes. The title reference below points into this copy and must not be used after
        // it is moved into setModel().
        PcBarActionModel m = b->model();
        const QString& t = m.title;
        if (t == QStringLiteral("Undo")) m.enabled = dm.canUndo();
        if (t == QStringLiteral("Redo")) m.enabled = dm.canRedo();
        if (t == QStringLiteral("Clear")) m.enabled = dm.canClean();
        if (t == QStringLiteral("Copy") || t == QStringLiteral("Lock"))
            m.enabled = any && !allLocked;
        // Delete asks only for a selection, locked or not, unlike Copy.
        if (t == QStringLiteral("Delete")) m.enabled = any;
        if (t == QStringLiteral("Unlock")) m.enabled = allLocked;
        // Exactly one of Lock and Unlock shows.
        if (t == QStringLiteral("Lock")) bar_->setEntryPresent(b, !allLocked);
        if (t == QStringLiteral("Unlock")) bar_->setEntryPresent(b, allLocked);
        // A read-only tab keeps only what does not edit: save, print and the sheet, which
        // explain their own refusal.
        if (readOnly && t != QStringLiteral("Save") && t != QStringLiteral("Print") &&
            t != QStringLiteral("Shortcuts"))
            m.enabled = false;
        b->setModel(std::move(m));
    }

    const bool inch = core::GlobalParams::currentUnit() == core::SupportedUnit::inch;
    const double factor = inch ? kMmPerInch : 1;
    const auto active = activeOf(dm);
    // A box around several elements shows its position and size but cannot be edited, and neither
    // can a locked element.
    const bool editable = !readOnly && active && !model::isMultipleBox(*active) && !active->locked;
    const double values[] = {active ? active->origin.x() : 0, active ? active->origin.y() : 0,
                             active ? active->size.width() : 0, active ? active->size.height() : 0};
    for (int i = 0; i < 4; ++i) {
        // For example, a width of 50.8 mm is shown as 50.8 / 25.4 = 2 in inches and as 50.8 in
        // millimetres.
        const double shown = values[i] / factor;
        FormNumberFieldConfig c;
        c.decimals = inch ? 2 : 1;
        c.max = QStringLiteral("99999");
        // The smallest size is 1 mm in either unit: 1 / 25.4 is 0.03937 inch. The other limits are
        // the same number in both units.
        c.min = i < fieldW ? QStringLiteral("-99999")
                : inch     ? QStringLiteral("0.03937007874015748")
                           : QStringLiteral("1");
        // One step is 1 mm, or 0.01 inch, which is 0.254 mm.
        c.step = inch ? 0.01 : 1;
        c.initNumber = shown;
        // Reading the element is allowed here because editable is true only when there is one, and
        // it is tested first.
        c.enabled = editable && (i != fieldH || hasAdjustableHeight(*active));
        c.supportLeadingZero = false;
        QPointer<EditCustomAppbarPc> self(this);
        // Numbers that refresh() sets itself are ignored. Otherwise 10.04 mm, shown with one
        // decimal as 10.0, could be written back and move the element.
        c.onChanged = [self, i](double v) {
            if (self && !self->refreshing_) self->applyNumber(i, v);
        };
        // A field being typed in keeps its text ("12." must stay); the others follow the
        // element.
        QWidget* editor = fields_[i]->field() ? fields_[i]->field()->editor() : nullptr;
        // A focused field that is to be disabled is still updated, so it does not stay open for
        // typing after its element is locked or deselected.
        if (editor && editor->hasFocus() && c.enabled) continue;
        fields_[i]->setConfig(std::move(c));
    }
    // The flag must be cleared on each way out; a return added above without this would stop the
    // bar from refreshing and the fields from applying numbers.
    refreshing_ = false;
}

void EditCustomAppbarPc::applyNumber(int field, double shown) {
    if (!CanvasStateShareDrawManager::has(tabId_)) return;
    auto& dm = CanvasStateShareDrawManager::getOrAdd(tabId_);
    // The element is read again at each key, so the number goes to what is selected now, not to
    // what was selected when the field was set up.
    const auto active = activeOf(dm);
    if (!active) return;
    const bool inch = core::GlobalParams::currentUnit() == core::SupportedUnit::inch;
    const double mm = inch ? shown * kMmPerInch : shown;
    // Both sides must be above zero, or the ratio would be zero or a division by zero.
    const bool keepRatio = active->scaleMode == model::ScaleMode::equal &&
                           active->size.width() > 0 && active->size.height() > 0;
    // An element of 40 by 20 has the ratio 2: typing 60 as the width sets the height to 60 / 2 =
    // 30, and typing 30 as the height sets the width to 30 * 2 = 60.
    const double ratio = keepRatio ? active->size.width() / active->size.height() : 1;
    // Each key applies at once; the keys typed into one field are one undo step.
    const QString run = widgets::typingRun();
    // Stands for a part that is to stay as it is; the arguments below go in the order x, y, width,
    // height.
    const std::optional<double> none;
    switch (field) {
        case fieldX:
            dm.updatePositionOrSize(mm, none, none, none, run);
            break;
        case fieldY:
            dm.updatePositionOrSize(none, mm, none, none, run);
            break;
        case fieldW:
            if (keepRatio)
                dm.updatePositionOrSize(none, none, mm, mm / ratio, run);
            else
                dm.updatePositionOrSize(none, none, mm, none, run);
            break;
        // Reached only for kinds that hasAdjustableHeight() allows, since refresh() disables the
        // field for the others.
        case fieldH:
            if (keepRatio)
                dm.updatePositionOrSize(none, none, mm * ratio, mm, run);
            else
                dm.updatePositionOrSize(none, none, none, mm, run);
            break;
    }
}

}  // namespace qm::editor

#include "moc_edit_custom_appbar_pc.cpp"
