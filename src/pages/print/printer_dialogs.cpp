/*
 * Builds two printer dialogs: a list to find, connect, disconnect or add printers, and a settings
 * form for the connected one. Both draw themselves from the state of a PrinterBloc and send user
 * actions back to it as events, so the connection shown changes with its next state, not at the
 * click. The list is rebuilt whole at every render, so rows are short-lived and their actions are
 * queued. The form loads one row for the printer, stores each change at once, one write at a time,
 * and uses a generation counter to drop results that belong to a printer no longer shown.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/database/database_service.h"
#include "core/settings/global_params.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "pages/print/network_printer_address.h"
#include "pages/print/print_dialogs.h"
#include "pages/print/printer_icon_widget.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "widgets/asset_icon.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/holder_scope.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/style/ui_tokens.h"

namespace qm::pages {

namespace {

QString printerDialogsTx(const char* text) {
    return l10n::translate(QString::fromUtf8(text));
}

// A small tag: the link kinds in their colours, the state green or grey.
QLabel* printerDialogsTag(const widgets::UiText& text, const char* style, QWidget* parent) {
    auto* l = widgets::newLabel(text, parent);
    l->setStyleSheet(QString::fromLatin1(style));
    return l;
}

// A number field that takes any number typed: one beyond its range is brought to the nearer
// end, and text that is no number counts as 0, once the entry is done (Enter or leaving the
// field). Nothing is reported while typing.
class NumberField : public QDoubleSpinBox {
public:
    explicit NumberField(QWidget* parent) : QDoubleSpinBox(parent) { setKeyboardTracking(false); }

protected:
    // The base class can turn down a key that would take the number out of range. Here such text
    // counts as unfinished, so typing goes on: with a range of 1 to 5, "12" may be typed and
    // fixup() settles it afterwards. Text that neither the base class nor the locale can read
    // stays refused.
    QValidator::State validate(QString& text, int& pos) const override {
        const QValidator::State own = QDoubleSpinBox::validate(text, pos);
        if (own != QValidator::Invalid) return own;
        bool ok = false;
        // The number is read by the widget's locale, so a decimal comma works where the locale
        // uses one.
        locale().toDouble(text.trimmed(), &ok);
        return ok ? QValidator::Intermediate : QValidator::Invalid;
    }
    // Qt calls this when editing ends on text that is not yet acceptable. With a range of 1 to 5
    // and one decimal, "12" becomes "5.0"; an empty field counts as 0 and becomes "1.0", since the
    // 0 is clamped too.
    void fixup(QString& text) const override {
        bool ok = false;
        const double v = locale().toDouble(text.trimmed(), &ok);
        text = textFromValue(ok ? std::clamp(v, minimum(), maximum())
                                : std::clamp(0.0, minimum(), maximum()));
    }
};

}  // namespace

// One printer of the list: picture, name with its link and state tags, its id, and at the
// right end, while the pointer is over the row, "Connect" or "Disconnect". A tap anywhere on
// the row, the hover label included, is the row's tap.
class PrinterListItem : public QWidget {
public:
    // The flags are fixed for the life of the row. A change of state does not update a row;
    // PrinterActionsDialog::render() makes a new one.
    PrinterListItem(const rj::models::PrinterDeviceModel& p, bool connected, bool connecting,
                    bool disconnecting, std::function<void()> tap, QWidget* parent)
        : QWidget(parent), tap_(std::move(tap)) {
        setObjectName(QStringLiteral("printerListItem"));
        // Makes Qt repaint the row when the pointer enters or leaves, which the :hover rule below
        // depends on.
        setAttribute(Qt::WA_Hover);
        // Opaque, with its own hover colour: the list item under it keeps its text for
        // assistive tools, and the list's hover style would draw that text in black.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(
            QStringLiteral("#printerListItem { background: #FFFFFF; }"
                           "#printerListItem:hover { background: #F5F5F5; }"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(26, 6, 16, 6);
        row->setSpacing(12);
        auto* icon = new PrinterIconWidget(40, this);
        icon->setPrinter(p);
        row->addWidget(icon);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        auto* name = new QLabel(core::nameOrTemplateName(p), this);
        name->setObjectName(QStringLiteral("printerName"));
        name->setStyleSheet(QStringLiteral("font-size:15px;font-weight:600;color:#1A1A1A"));
        nameRow->addWidget(name);
        // Either platform's USB model gives the one USB tag. A printer reachable both ways carries
        // the USB and the BLE tag side by side.
        if (p.winUsbDeviceModel || p.macLibusbDeviceModel)
            nameRow->addWidget(
                printerDialogsTag(QStringLiteral("USB"),
                                  "font-size:12px;color:#B07A00;background:#FFF7D6;"
                                  "border:1px solid #F5C342;border-radius:3px;padding:0 4px",
                                  this));
        if (!p.bluetoothDeviceModels.empty())
            nameRow->addWidget(
                printerDialogsTag(QStringLiteral("BLE"),
                                  "font-size:12px;color:#1D6FD6;background:#E8F1FD;"
                                  "border:1px solid #7FB0F0;border-radius:3px;padding:0 4px",
                                  this));
        // The order settles overlaps: the flags are worked out separately, so a printer can be
        // connected and disconnecting at once, and then "Disconnecting" must win. "Connecting"
        // shows only when neither of the others holds.
        const QString state = disconnecting ? printerDialogsTx("Disconnecting")
                              : connected   ? printerDialogsTx("Connected")
                              : connecting  ? printerDialogsTx("Connecting")
                                            : printerDialogsTx("Not Connect");
        auto* stateTag = printerDialogsTag(state,
                                           connected || connecting || disconnecting
                                               ? "font-size:12px;color:#00AB47;background:#E1FAEB;"
                                                 "border-radius:3px;padding:0 4px"
                                               : "font-size:12px;color:#808080;background:#F0F0F0;"
                                                 "border-radius:3px;padding:0 4px",
                                           this);
        stateTag->setObjectName(QStringLiteral("printerState"));
        nameRow->addWidget(stateTag);
        nameRow->addStretch(1);
        text->addLayout(nameRow);
        auto* id = new QLabel(p.deviceUniqueId(), this);
        id->setStyleSheet(QStringLiteral("font-size:12px;color:#808080"));
        text->addWidget(id);
        row->addLayout(text, 1);
        // A printer that is still being connected gets no hover label, so hoverAction_ stays null
        // there and every user of it has to check.
        if (connected || !connecting) {
            hoverAction_ = widgets::newLabel(
                connected ? l10n::uiText("Disconnect") : l10n::uiText("Connect"), this);
            hoverAction_->setObjectName(QStringLiteral("hoverAction"));
            hoverAction_->setStyleSheet(
                QStringLiteral("color:#00CC55;border:1px solid #00CC55;border-radius:4px;"
                               "padding:3px 10px;font-size:12px"));
            hoverAction_->setVisible(false);
            row->addWidget(hoverAction_);
        }
    }
    QLabel* hoverAction() const { return hoverAction_; }
    // Removes nothing of the row: a button of its own goes after the hover label.
    void addTrailing(QWidget* w) { static_cast<QHBoxLayout*>(layout())->addWidget(w); }
    // A divider under the row, indented 26 on both sides, between one printer and the next.
    void setDividerBelow(bool on) {
        dividerBelow_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOption option;
        option.initFrom(this);
        // Draws the background of the style sheet, including its hover colour. It comes first so
        // that the divider lies on top of it.
        style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
        // The line takes the row's last pixel. A row 400 wide gets a line of 348 starting at 26;
        // std::max keeps the width from going negative in a row narrower than 52.
        if (dividerBelow_)
            p.fillRect(QRect(26, height() - 1, std::max(0, width() - 52), 1),
                       QColor(widgets::Ui::kBorder));
    }
    void enterEvent(QEnterEvent* e) override {
        QWidget::enterEvent(e);
        // No label exists while the printer is being connected.
        if (hoverAction_) hoverAction_->setVisible(true);
    }
    void leaveEvent(QEvent* e) override {
        QWidget::leaveEvent(e);
        if (hoverAction_) hoverAction_->setVisible(false);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must be inside the row, so dragging off it before letting go cancels the
        // tap. The queued call is bound to the parent, not to the row, so it still runs if the row
        // has been deleted by then.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap_) {
            // The list is rebuilt by the tap's state; leave this row's event first.
            QMetaObject::invokeMethod(parentWidget(), tap_, Qt::QueuedConnection);
        }
        QWidget::mouseReleaseEvent(e);
    }

private:
    std::function<void()> tap_;
    QLabel* hoverAction_ = nullptr;
    bool dividerBelow_ = false;
};

// Binds the two functions to the program's database. Tests or other callers can fill the same
// structure with functions of their own.
PrinterSettingStore PrinterSettingStore::program() {
    PrinterSettingStore s;
    // Both functions capture nothing and take their arguments by value. A coroutine keeps its
    // parameters in its own frame, so they stay valid across the awaits; a reference could outlive
    // the caller's object.
    s.load = [](rj::models::PrinterDeviceModel p) -> QCoro::Task<rj::models::PrinterSettingData> {
        auto dao = core::DatabaseService::instance().printerSettingDao();
        // The defaults of the printer's template go along with the id, for a printer that has no
        // row yet.
        auto reading = dao.getOrCreatePrinterSettingByPrinterId(
            p.deviceUniqueId(), rj::models::PrinterSettingDefaults::of(p.printerInfoTemplate()));
        co_return co_await std::move(reading);
    };
    s.save = [](rj::models::PrinterSettingData row) -> QCoro::Task<bool> {
        // The store only logs a failed write: read the row back to know it was kept.
        auto dao = core::DatabaseService::instance().printerSettingDao();
        auto writing = dao.updatePrinterSetting(row);
        co_await std::move(writing);
        auto reading = dao.getPrinterSettingByPrinterId(row.printerId);
        const std::optional<rj::models::PrinterSettingData> kept = co_await std::move(reading);
        // The comparison binds tighter than &&, so a missing row gives false and is never
        // dereferenced. A row that differs in what == compares counts as not saved either.
        co_return kept&&* kept == row;
    };
    return s;
}

// The printer list ------------------------------------------------------------------------

PrinterActionsDialog::PrinterActionsDialog(core::PrinterBloc* printers, QWidget* dialogContext,
                                           QWidget* parent, NetworkPrinterStore store)
    : QWidget(parent),
      printers_(printers),
      dialogContext_(dialogContext),
      store_(std::move(store)) {
    setObjectName(QStringLiteral("printerActionsDialog"));
    auto* column = new QVBoxLayout(this);
    // The list runs edge to edge, its rows inset on their own; the rest stands at the
    // dialogs' content inset, under the title.
    constexpr int inset = widgets::kDialogContentInset;
    column->setContentsMargins(0, 8, 0, 12);
    // One tab per kind of connection: the printers found over Bluetooth and USB, and the
    // network printers (found over IPP, or added by address).
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("printerTypeTabs"));
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    // The tabs are added without text because setTabText() needs them to exist. Their order is a
    // rule: currentTab() and setCurrentTab() take index 0 as Bluetooth and USB and index 1 as the
    // network.
    tabs_->addTab(QString());
    tabs_->addTab(QString());
    widgets::onLanguageChange(tabs_, [tabs = tabs_] {
        tabs->setTabText(0, printerDialogsTx("Bluetooth / USB"));
        tabs->setTabText(1, printerDialogsTx("Network"));
    });
    // The tabs, and at the bar's right end the refresh icon, turning while a scan runs.
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(inset, 0, inset, 0);
    tabRow->addWidget(tabs_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    tabRow->addStretch(1);
    refresh_ = new QPushButton(this);
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    refresh_->setFlat(true);
    refresh_->setCursor(Qt::PointingHandCursor);
    refresh_->setFixedSize(32, 32);
    // A flat button shows no focus of its own: an outline says when Tab reached it.
    refresh_->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: 1px solid transparent;"
                       " border-radius: 4px; } QPushButton:focus { border-color: %1; }")
            .arg(widgets::Ui::color(widgets::Ui::kAccent).name()));
    // These are the words for a button at rest; render() replaces them with "Stop" while a scan
    // runs.
    widgets::showText(refresh_, "accessibleName", l10n::uiText("Refresh"));
    widgets::showText(refresh_, "toolTip", l10n::uiText("Refresh"));
    refreshIcon_ = new widgets::RotatingWidget(
        widgets::assetPixmap(QStringLiteral(":/printer_list/refresh.svg"), QSize(20, 20),
                             devicePixelRatioF()),
        false, refresh_);
    // The icon covers part of the button. Letting the mouse through makes a click on the icon
    // reach the button under it.
    refreshIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* iconBox = new QHBoxLayout(refresh_);
    iconBox->setContentsMargins(0, 0, 0, 0);
    iconBox->addWidget(refreshIcon_, 0, Qt::AlignCenter);
    tabRow->addWidget(refresh_, 0, Qt::AlignVCenter);
    column->addLayout(tabRow);
    connected_ = new QLabel(this);
    connected_->setObjectName(QStringLiteral("connectedPrinter"));
    auto* top = new QHBoxLayout;
    top->setContentsMargins(inset, 0, inset, 0);
    top->addWidget(connected_, 1);
    disconnect_ = widgets::newPushButton(l10n::uiText("Disconnect"), this);
    top->addWidget(disconnect_);
    column->addLayout(top);

    // The list as the program's other lists stand: on the dialog's white, no frame of its
    // own, and the program's empty view in its place while there is no printer.
    listPages_ = new QStackedWidget(this);
    list_ = new QListWidget(listPages_);
    list_->setObjectName(QStringLiteral("printerList"));
    list_->setFrameShape(QFrame::NoFrame);
    // Rows are neither selected nor focused; a tap acts at once, so there is no chosen row to keep
    // through a rebuild.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    empty_ = widgets::EmptyWidget::center(printerDialogsTx("No available printer"), listPages_);
    empty_->setObjectName(QStringLiteral("noAvailablePrinter"));
    listPages_->addWidget(list_);
    listPages_->addWidget(empty_);
    column->addWidget(listPages_, 1);

    network_ = new QWidget(this);
    network_->setObjectName(QStringLiteral("networkPanel"));
    auto* networkColumn = new QVBoxLayout(network_);
    networkColumn->setContentsMargins(inset, 0, inset, 0);
    auto* addTitle = widgets::newLabel(l10n::uiText("Add a network printer by address"), this);
    addTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    networkColumn->addWidget(addTitle);
    auto* form = new QGridLayout;
    model_ = new QComboBox(this);
    model_->setObjectName(QStringLiteral("printerModel"));
    model_->setEditable(true);
    // Text typed into the field is a search only. Without this, pressing Enter on it would add an
    // entry that belongs to no model.
    model_->setInsertPolicy(QComboBox::NoInsert);
    model_->setMinimumWidth(200);
    QStringList names;
    for (const auto& t : rj::templates::PrinterTemplatesUtil::printerInfoTemplates()) {
        const auto& f = t->fields();
        // The displayed name is used when it is set and not empty, otherwise the customer name.
        // The customer name is always stored as the entry's data, because chosenModel() looks the
        // template up by it.
        const QString shown = f.appDisplayedName && !f.appDisplayedName->isEmpty()
                                  ? *f.appDisplayedName
                                  : f.customerName;
        model_->addItem(shown, f.customerName);
        names << shown;
    }
    // Searchable: any part of the name, in any case.
    auto* search = new QCompleter(names, model_);
    search->setCaseSensitivity(Qt::CaseInsensitive);
    search->setFilterMode(Qt::MatchContains);
    search->setCompletionMode(QCompleter::PopupCompletion);
    model_->setCompleter(search);
    widgets::showText(model_->lineEdit(), "placeholderText", l10n::uiText("Search the model"));
    // No model is preselected, so the placeholder shows and an address is not tied to a model that
    // nobody chose.
    model_->setCurrentIndex(-1);
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("printerHost"));
    widgets::showText(host_, "placeholderText", l10n::uiText("IP address or host name"));
    port_ = new QLineEdit(QString::number(NetworkPrinterAddress::kDefaultPort), this);
    port_->setObjectName(QStringLiteral("printerPort"));
    port_->setMaximumWidth(80);
    auto* add = widgets::newPushButton(l10n::uiText("添加"), this);
    add->setObjectName(QStringLiteral("addByAddress"));
    // The fields are said by the titles over them.
    for (const auto& [field, title] : {std::pair<QWidget*, const char*>{model_, "Model"},
                                       {model_->lineEdit(), "Model"},
                                       {host_, "Address"},
                                       {port_, "Port"}})
        widgets::showText(field, "accessibleName", l10n::uiText(title));
    form->addWidget(widgets::newLabel(l10n::uiText("Model"), this), 0, 0);
    form->addWidget(widgets::newLabel(l10n::uiText("Address"), this), 0, 1);
    form->addWidget(widgets::newLabel(l10n::uiText("Port"), this), 0, 2);
    form->addWidget(model_, 1, 0);
    form->addWidget(host_, 1, 1);
    form->addWidget(port_, 1, 2);
    form->addWidget(add, 1, 3);
    form->setColumnStretch(1, 1);
    networkColumn->addLayout(form);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("addressError"));
    error_->setStyleSheet(QStringLiteral("color: #d33;"));
    error_->setWordWrap(true);
    networkColumn->addWidget(error_);
    column->addWidget(network_);
    // The first tab is the current one at the start, so the address form is hidden until the tab
    // handler shows it.
    network_->setVisible(false);

    // The kept addresses are read once, here. Later changes go from added_ to the store through
    // keepAdded(), and a dialog made without a load function simply starts with none.
    if (store_.load) {
        for (const auto& socket : store_.load()) {
            // An address whose device cannot be built is logged and left out, so each entry in
            // added_ is a full device that can be listed and connected.
            if (auto device = NetworkPrinterAddress::deviceOf(socket)) {
                added_.push_back(*device);
            } else {
                AppLogger::error(
                    QStringLiteral("🖨️ added printer of an unknown model skipped"),
                    socket.toString());
            }
        }
    }

    connect(add, &QPushButton::clicked, this, [this] { addByAddress(); });
    connect(refresh_, &QPushButton::clicked, this, [this] {
        if (!printers_) return;
        // One button starts and stops. An unset isBTScanning is not equal to true, so a click then
        // starts a scan.
        if (printers_->state().isBTScanning == std::optional<bool>(true)) {
            printers_->add(core::PrinterEventStopScan{});
        } else {
            // The network tab finds printers without Bluetooth: no word about it there.
            printers_->add(core::PrinterEventStartScan{
                .tellBluetoothOff = currentTab() == PrinterTab::bluetoothUsb});
        }
    });
    connect(disconnect_, &QPushButton::clicked, this, [this] {
        if (printers_) printers_->add(core::PrinterEventDisconnectPrinter{true});
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row number leads to the printer because render() fills list_ and shown_ in the same
        // order. The bounds check covers an item that no longer has a place in either.
        const int row = list_->row(item);
        if (row < 0 || row >= int(shown_.size())) return;
        tapPrinter(shown_[std::size_t(row)]);
    });
    // The steps follow the new tab: show or hide the address form, filter the list again for this
    // kind of printer, then scan if nothing is known.
    connect(tabs_, &QTabBar::currentChanged, this, [this] {
        network_->setVisible(currentTab() == PrinterTab::network);
        if (printers_) render(printers_->state());
        startScanIfIdle();
    });
    if (printers_) {
        connect(printers_, &core::PrinterBloc::stateChanged, this,
                [this](const core::PrinterBlocState& s) { render(s); });
        // The signal tells only of later changes, so the state that already holds is drawn once by
        // hand.
        render(printers_->state());
    }
    // Comes after the connection above, so the states that the scan brings are drawn.
    startScanIfIdle();
}

PrinterActionsDialog::PrinterTab PrinterActionsDialog::currentTab() const {
    // Any index other than 1, also -1 for no tab, counts as the Bluetooth and USB tab.
    return tabs_->currentIndex() == 1 ? PrinterTab::network : PrinterTab::bluetoothUsb;
}

void PrinterActionsDialog::setCurrentTab(PrinterTab tab) {
    // QTabBar emits currentChanged only when the index really changes, so choosing the tab already
    // shown neither redraws nor scans.
    tabs_->setCurrentIndex(tab == PrinterTab::network ? 1 : 0);
}

bool PrinterActionsDialog::belongsTo(const rj::models::PrinterDeviceModel& p, PrinterTab tab) {
    // The tabs can overlap: a printer with both a Bluetooth and an IPP model is listed on each of
    // them, while one with only a socket model is on the network tab alone.
    const bool network = p.socketDeviceModel || p.ippDeviceModel;
    if (tab == PrinterTab::network) return network;
    // A printer of no known link stays where printers are found.
    return !p.bluetoothDeviceModels.empty() || p.winUsbDeviceModel || p.macLibusbDeviceModel ||
           !network;
}

void PrinterActionsDialog::startScanIfIdle() {
    // Opening and every tab change look for printers when none is known yet.
    if (!printers_) return;
    const core::PrinterBlocState& now = printers_->state();
    // Unlike the refresh button, this treats an unset isBTScanning as not idle and starts nothing.
    // It also needs isBTOn and an empty result list, so going back and forth between tabs does not
    // start a scan over and over.
    if (now.scanResults->empty() && now.isBTScanning == std::optional<bool>(false) && now.isBTOn)
        printers_->add(core::PrinterEventStartScan{.tellBluetoothOff =
                                                       currentTab() == PrinterTab::bluetoothUsb});
}

// Decides from the bloc's state at the time of the call, not from the flags the row was drawn
// with, since a row's tap arrives queued and the state may have moved on.
void PrinterActionsDialog::tapPrinter(const rj::models::PrinterDeviceModel& p) {
    if (!printers_) return;
    const core::PrinterBlocState& s = printers_->state();
    const auto connected = s.connectedPrinterNow();
    // A second tap on the printer being connected is ignored. A tap on another printer is still
    // passed on.
    if (s.connectingPrinter && *s.connectingPrinter == p) return;
    // The connected printer is recognised by its unique id, so it is found even when other details
    // of the scanned model differ.
    if (connected && connected->deviceUniqueId() == p.deviceUniqueId()) {
        printers_->add(core::PrinterEventDisconnectPrinter{true});
    } else if (p.needConfigNetwork()) {
        // A printer whose network still has to be set up goes through its own event; the others
        // are connected directly.
        printers_->add(core::PrinterEventConnectApPrinterWithBT{p});
    } else {
        printers_->add(core::PrinterEventConnectPrinter{p, std::nullopt});
    }
}

rj::models::PrinterInfoTemplatePtr PrinterActionsDialog::chosenModel() const {
    // MatchFixedString compares the whole text without regard to case. For an entry "Abc 10",
    // typing " abc 10 " finds it after trimming, while "abc" does not.
    const int at = model_->findText(model_->currentText().trimmed(), Qt::MatchFixedString);
    // Typed text that names no entry gives null, and addByAddress() hands that to parse() as it
    // is.
    if (at < 0) return nullptr;
    return rj::templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
        model_->itemData(at).toString());
}

void PrinterActionsDialog::addByAddress() {
    auto parsed = NetworkPrinterAddress::parse(host_->text(), port_->text(), chosenModel());
    // parse() returns either a text with the reason or a device. With a reason, nothing is added,
    // stored or connected.
    if (const QString* reason = std::get_if<QString>(&parsed)) {
        error_->setText(*reason);
        return;
    }
    // Cleared before keepAdded(), which writes its own failure into the same label; clearing later
    // would wipe that message.
    error_->clear();
    const auto& device = std::get<rj::models::PrinterDeviceModel>(parsed);
    // One entry an address: adding it again changes its model.
    const auto same = std::find_if(added_.begin(), added_.end(), [&](const auto& p) {
        return p.deviceUniqueId() == device.deviceUniqueId();
    });
    if (same != added_.end()) {
        *same = device;
    } else {
        added_.push_back(device);
    }
    keepAdded();
    if (printers_) {
        // Adding an entry does not change the bloc's state, so no signal would redraw the list.
        // This shows the new row before the connection is even asked for.
        render(printers_->state());
        printers_->add(core::PrinterEventConnectPrinter{device, std::nullopt});
    }
}

void PrinterActionsDialog::removeAdded(const QString& deviceUniqueId) {
    const auto at = std::find_if(added_.begin(), added_.end(), [&](const auto& p) {
        return p.deviceUniqueId() == deviceUniqueId;
    });
    // The request arrives queued, so the entry may be gone by now, for example after a double
    // click on Remove.
    if (at == added_.end()) return;
    added_.erase(at);
    keepAdded();
    if (printers_) {
        // Only the printer being removed is disconnected; a connection to another one is left
        // alone.
        const auto connected = printers_->state().connectedPrinterNow();
        if (connected && connected->deviceUniqueId() == deviceUniqueId) {
            printers_->add(core::PrinterEventDisconnectPrinter{true});
        }
        render(printers_->state());
    } else {
        // Without a bloc there is no state to draw, so an empty one is used and the remaining
        // added printers are still listed.
        render(core::PrinterBlocState{});
    }
}

void PrinterActionsDialog::keepAdded() {
    if (!store_.save) return;
    std::vector<rj::models::SocketDeviceModel> records;
    // The whole list is written each time, not just the change. The dereference relies on every
    // entry of added_ having a socket model, so whatever fills added_ has to set one.
    for (const auto& p : added_) records.push_back(*p.socketDeviceModel);
    // A failed save only puts up the message; added_ keeps the change while the dialog is open.
    if (!store_.save(records)) widgets::showText(error_, "text", l10n::uiText("Save Failed"));
}

void PrinterActionsDialog::render(const core::PrinterBlocState& s) {
    // A connection in progress is named before an existing one, so a change of printer is visible
    // at once.
    if (s.connectingPrinter) {
        widgets::showText(connected_, "text",
                          l10n::uiText("Connecting") + QStringLiteral(": ") +
                              core::nameOrTemplateName(*s.connectingPrinter));
    } else if (const auto name = s.currentSelectOrConnectedPrinterName()) {
        widgets::showText(connected_, "text",
                          l10n::uiText("Connected") + QStringLiteral(": ") + *name);
    } else {
        widgets::showText(connected_, "text", l10n::uiText("Printer not connected"));
    }
    disconnect_->setVisible(s.connectedPrinterNow().has_value());
    // Printers added by address are listed after the ones found; each tab lists its kind.
    std::vector<rj::models::PrinterDeviceModel> all = *s.scanResults;
    for (const auto& p : added_) {
        // An added printer that the scan found as well is listed once, from the scan. The list is
        // a copy, so the bloc's own results are not touched.
        if (std::none_of(all.begin(), all.end(), [&](const auto& q) { return q == p; })) {
            all.push_back(p);
        }
    }
    const PrinterTab tab = currentTab();
    // shown_ and list_ are emptied and filled together; the click handler depends on their indexes
    // matching.
    shown_.clear();
    for (const auto& p : all)
        if (belongsTo(p, tab)) shown_.push_back(p);
    // This deletes the old items with their row widgets and buttons, which is why none of those
    // may lead here directly from its own event.
    list_->clear();
    const auto connected = s.connectedPrinterNow();
    for (const auto& p : shown_) {
        // The connected printer is matched by id, the other two by the full comparison of models.
        const bool isConnected = connected && connected->deviceUniqueId() == p.deviceUniqueId();
        const bool isConnecting = s.connectingPrinter && *s.connectingPrinter == p;
        const bool isDisconnecting = s.disconnectingPrinter && *s.disconnectingPrinter == p;
        // Within the loop this name hides the helper function printerDialogsTag(). The order of
        // the cases must stay that of PrinterListItem, because this text is what is read out and
        // that one is what is seen.
        const QString printerDialogsTag = isDisconnecting ? printerDialogsTx("Disconnecting")
                                          : isConnected   ? printerDialogsTx("Connected")
                                          : isConnecting  ? printerDialogsTx("Connecting")
                                                          : printerDialogsTx("Not Connect");
        // The links, joined by a space, make up the middle of the text: name, "USB BLE", then
        // "[Connected]" and the id on a line of its own.
        QStringList links;
        if (p.winUsbDeviceModel || p.macLibusbDeviceModel) links << QStringLiteral("USB");
        if (!p.bluetoothDeviceModels.empty()) links << QStringLiteral("BLE");
        if (p.socketDeviceModel) links << QStringLiteral("TCP");
        // The row's text is what assistive tools read; the row widget draws it.
        auto* item =
            new QListWidgetItem(core::nameOrTemplateName(p) + QStringLiteral("   ") +
                                links.join(QLatin1Char(' ')) + QStringLiteral("   [") +
                                printerDialogsTag + QStringLiteral("]\n") + p.deviceUniqueId());
        item->setForeground(Qt::transparent);
        list_->addItem(item);
        // The lambda holds its own copy of the printer, since shown_ may have been refilled by the
        // time a queued tap runs.
        auto* row = new PrinterListItem(
            p, isConnected, isConnecting, isDisconnecting, [this, p] { tapPrinter(p); }, list_);
        // Only the height matters: with a width of 0 the item asks for no room of its own, and the
        // list stretches it to its full width without scrolling sideways.
        item->setSizeHint(QSize(0, 64));
        // Any printer equal to an added entry gets the button, also when its row came from the
        // scan.
        const bool added =
            std::any_of(added_.begin(), added_.end(), [&](const auto& q) { return q == p; });
        if (added) {
            // A remove button at the row's right end; its click does not reach the row.
            auto* remove = widgets::newPushButton(l10n::uiText("Remove"), row);
            remove->setObjectName(QStringLiteral("removeAdded"));
            // Copied out because both the row and the printer it stands for are gone once the
            // queued removal redraws the list.
            const QString id = p.deviceUniqueId();
            connect(remove, &QPushButton::clicked, this, [this, id] {
                // The list is rebuilt inside; leave the button's own signal first.
                QMetaObject::invokeMethod(
                    this, [this, id] { removeAdded(id); }, Qt::QueuedConnection);
            });
            row->addTrailing(remove);
        }
        // p refers to an element of shown_, so comparing addresses finds the last row even if two
        // printers are equal. The last row gets no divider.
        row->setDividerBelow(&p != &shown_.back());
        // The item must already be in the list for this to work. From here on the list owns the
        // row widget.
        list_->setItemWidget(item, row);
    }
    // The cast gives both branches one type, as the two pages are of different classes.
    listPages_->setCurrentWidget(shown_.empty() ? static_cast<QWidget*>(empty_) : list_);
    const bool scanning = s.isBTScanning == std::optional<bool>(true);
    refreshIcon_->setRotating(scanning);
    // What a tap does now, for the eye and for assistive tools alike.
    const widgets::UiText action = l10n::uiText(scanning ? "Stop" : "Refresh");
    widgets::showText(refresh_, "accessibleName", action);
    widgets::showText(refresh_, "toolTip", action);
    // Outside access-point setup the button is always there. During setup it stays only while the
    // Bluetooth connection is being made.
    refresh_->setVisible(!s.apPrinterConfigState ||
                         *s.apPrinterConfigState == core::ApPrinterConfigState::btConnecting);
}

// Printer settings ---------------------------------------------------------------------------

PrinterSettingDialog::PrinterSettingDialog(core::PrinterBloc* printers, PrinterSettingStore store,
                                           QWidget* dialogContext, QWidget* parent)
    : QWidget(parent),
      printers_(printers),
      store_(std::move(store)),
      dialogContext_(dialogContext) {
    setObjectName(QStringLiteral("printerSettingDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);
    empty_ = widgets::EmptyWidget::center(std::nullopt, pages_);
    empty_->setObjectName(QStringLiteral("noPrinter"));
    content_ = new QWidget(pages_);
    pages_->addWidget(empty_);
    pages_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // The printer: its picture, name and id.
    auto* info = new QHBoxLayout;
    info->setSpacing(12);
    picture_ = new PrinterIconWidget(60, content_);
    info->addWidget(picture_);
    name_ = new QLabel(content_);
    info->addWidget(name_, 1);
    column->addLayout(info);
    form_ = new QFormLayout;
    density_ = new QSpinBox(content_);
    // A typed number is stored once it is complete, not at every key.
    density_->setKeyboardTracking(false);
    speed_ = new NumberField(content_);
    speed_->setSingleStep(0.5);
    speed_->setDecimals(1);
    paper_ = new QComboBox(content_);
    dotted_ = new QCheckBox(content_);
    offsetX_ = new NumberField(content_);
    offsetY_ = new NumberField(content_);
    offsetX_->setObjectName(QStringLiteral("offsetX"));
    offsetY_->setObjectName(QStringLiteral("offsetY"));
    // The offsets speak the application's unit; the row keeps millimetres.
    inches_ = core::GlobalParams::currentUnit() == core::SupportedUnit::inch;
    for (QDoubleSpinBox* offset : {offsetX_, offsetY_}) {
        // Inches need the finer setting: a step of 0.01 inch is about 0.25 mm, against 0.5 in
        // millimetres.
        offset->setDecimals(inches_ ? 2 : 1);
        offset->setRange(inches_ ? -kMaxOffsetInch : -kMaxOffsetMm,
                         inches_ ? kMaxOffsetInch : kMaxOffsetMm);
        offset->setSingleStep(inches_ ? 0.01 : 0.5);
    }
    form_->addRow(widgets::newLabel(l10n::uiText("Density")), density_);
    form_->addRow(widgets::newLabel(l10n::uiText("Speed")), speed_);
    form_->addRow(widgets::newLabel(l10n::uiText("Paper Type")), paper_);
    form_->addRow(widgets::newLabel(l10n::uiText("Line Dotted")), dotted_);
    const QString unitName =
        QStringLiteral("(") +
        core::unitName(inches_ ? core::SupportedUnit::inch : core::SupportedUnit::mm) +
        QLatin1Char(')');
    form_->addRow(widgets::newLabel(l10n::uiText("Horizontal offset") + unitName), offsetX_);
    form_->addRow(widgets::newLabel(l10n::uiText("Vertical offset") + unitName), offsetY_);
    column->addLayout(form_);
    column->addStretch(1);
    // Despite its name, save_ puts the defaults back. Saving has no button.
    save_ = widgets::newPushButton(l10n::uiText("Restore"), content_);
    save_->setObjectName(QStringLiteral("restoreSettings"));
    column->addWidget(save_, 0, Qt::AlignLeft);
    // Every change is stored at once.
    auto changed = [this] {
        // Filling the fields from code emits the same signals as typing. Without this check,
        // showing a row would store it again, half filled.
        if (loading_) return;
        // The task starts at once and is not awaited. saveNow() reads the fields before its first
        // await, so it takes the values of this very change.
        QCoro::Task<void> t = saveNow();
        Q_UNUSED(t);
    };
    connect(density_, &QSpinBox::valueChanged, this, changed);
    connect(speed_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(offsetX_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(offsetY_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(paper_, &QComboBox::currentIndexChanged, this, changed);
    connect(dotted_, &QCheckBox::toggled, this, changed);
    connect(save_, &QPushButton::clicked, this, [this] {
        const auto p = printers_ ? printers_->state().connectedPrinterNow() : std::nullopt;
        // Only the shown printer's defaults, and only over its own row.
        if (!p || !current_ || current_->printerId != p->deviceUniqueId()) return;
        // The defaults take the same way as a typed change, so they wait their turn behind a
        // running save and reach the screen only when stored.
        QCoro::Task<void> t = this->store(rj::models::PrinterSettingData::createDefault(
            p->deviceUniqueId(), p->printerInfoTemplate()));
        Q_UNUSED(t);
    });
    if (printers_) {
        connect(printers_, &core::PrinterBloc::stateChanged, this,
                [this](const core::PrinterBlocState& s) { follow(s); });
    }
    // Without a bloc, an empty state leads to the page for no printer.
    follow(printers_ ? printers_->state() : core::PrinterBlocState{});
}

bool PrinterSettingDialog::showsSettings() const {
    return pages_->currentWidget() == content_;
}

void PrinterSettingDialog::follow(const core::PrinterBlocState& s) {
    const auto printer = s.connectedPrinterNow();
    const std::optional<QString> id =
        printer ? std::optional<QString>(printer->deviceUniqueId()) : std::nullopt;
    // The bloc reports many changes that do not concern the printer. Reloading at each would
    // overwrite what is being edited, so the same printer returns early. With no printer, it
    // returns only if the empty page is already up, as it is when the dialog opens.
    if (id == shownPrinter_ && (printer.has_value() || !showsSettings())) return;
    shownPrinter_ = id;
    // Anything still waiting in load() or store() holds the old number and drops its result. If
    // the printer changes while a read runs under number 1, the number is now 2 and the late row
    // is ignored.
    ++printerGen_;
    // The old printer's values leave the screen with it; nothing is edited until the new
    // printer's row is read.
    current_.reset();
    if (!printer) {
        pages_->setCurrentWidget(empty_);
        content_->setEnabled(false);
        return;
    }
    // The ranges must be set before the row is shown, or the spin boxes would clamp the new
    // printer's values to the old printer's limits.
    showPrinter(*printer, s);
    QCoro::Task<void> t = load();
    Q_UNUSED(t);
}

void PrinterSettingDialog::showPrinter(const rj::models::PrinterDeviceModel& printer,
                                       const core::PrinterBlocState& s) {
    // New ranges can move a value, and refilling the paper list changes its index. Both emit
    // change signals, which must not be taken for edits.
    loading_ = true;
    picture_->setPrinter(printer);
    density_->setRange(s.minDensity(), s.maxDensity());
    speed_->setRange(s.minSpeed(), s.maxSpeed());
    const auto& f = printer.printerInfoTemplate().fields();
    static const std::pair<rj::models::PaperType, const char*> kNames[] = {
        {rj::models::PaperType::gap, "Gap"},
        {rj::models::PaperType::noGap, "Continuous"},
        {rj::models::PaperType::blackMark, "Black Mark"},
        {rj::models::PaperType::tattoo, "Tattoo"}};
    std::vector<rj::models::PaperType> types = f.supportedPaperType;
    // A model that lists no paper type is offered gap paper, so the box is not empty.
    if (types.empty()) types = {rj::models::PaperType::gap};
    paper_->clear();
    // The entries keep the model's order. A type without a name in the table is left out.
    for (const auto t : types) {
        for (const auto& [type, text] : kNames) {
            if (type == t) paper_->addItem(printerDialogsTx(text), int(t));
        }
    }
    // The kinds' names by their keys; the kind itself is the entry's data.
    if (!paperFollows_) {
        // This function runs for each new printer, but the callback must be registered once only.
        // It reads the entries present at the time, and kNames is static, so it stays valid after
        // this call.
        paperFollows_ = true;
        widgets::afterLanguageChange(paper_, [paper = paper_] {
            for (int i = 0; i < paper->count(); ++i)
                for (const auto& [type, text] : kNames)
                    if (int(type) == paper->itemData(i).toInt())
                        paper->setItemText(i, printerDialogsTx(text));
        });
    }
    // Rows the model does not offer are hidden.
    form_->setRowVisible(speed_, f.canAdjustSpeed);
    form_->setRowVisible(dotted_, f.supportLineDotted);
    name_->setText(printer.deviceName().value_or(QString()) + QStringLiteral("\n") +
                   printer.deviceUniqueId());
    loading_ = false;
    // Editable once the printer's row is read.
    content_->setEnabled(false);
    pages_->setCurrentWidget(content_);
}

QCoro::Task<void> PrinterSettingDialog::load() {
    // The dialog can be deleted while the read is awaited; the QPointer then turns null, whereas
    // this would not.
    QPointer<PrinterSettingDialog> self(this);
    const int gen = printerGen_;
    const auto printer = printers_ ? printers_->state().connectedPrinterNow() : std::nullopt;
    if (!printer || !store_.load) co_return;
    try {
        auto reading = store_.load(*printer);
        const rj::models::PrinterSettingData row = co_await std::move(reading);
        // self is tested first, because printerGen_ is itself a member of the dialog.
        if (!self || gen != printerGen_) co_return;
        current_ = row;
        showRow(row);
        // Last of all, so editing starts only when current_ and the fields hold the same row.
        content_->setEnabled(true);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("🖨️ printer settings not read"),
                         QString::fromUtf8(e.what()));
    }
}

void PrinterSettingDialog::showRow(const rj::models::PrinterSettingData& row) {
    loading_ = true;
    speed_->setValue(row.speed);
    density_->setValue(row.density);
    // Offsets are stored in millimetres: 2.54 mm is shown as 0.1 on an inch form and divided by 1
    // otherwise.
    const double perUnit = inches_ ? kMmPerInch : 1.0;
    offsetX_->setValue(row.offsetX / perUnit);
    offsetY_->setValue(row.offsetY / perUnit);
    // Read back from the field, not taken from the row, because the field rounds. 1 mm is 0.0394
    // inch and shows as 0.04; this is the value that saveNow() has to compare with.
    shownOffsetX_ = offsetX_->value();
    shownOffsetY_ = offsetY_->value();
    // findData() gives -1 for a type this model does not offer; the first entry is selected then.
    paper_->setCurrentIndex(std::max(0, paper_->findData(int(row.paperType))));
    // Every type other than off ticks the box.
    dotted_->setChecked(row.autoDottedType != rj::models::AutoDottedType::off);
    loading_ = false;
}

QCoro::Task<void> PrinterSettingDialog::saveNow() {
    if (!current_) co_return;
    // Starting from a copy of the stored row keeps the members that have no field in this form.
    rj::models::PrinterSettingData row = *current_;
    row.speed = speed_->value();
    row.density = density_->value();
    // An offset is taken from its field only once the field was changed: the field shows it
    // rounded, and storing that back would move it a little at every other change.
    const double perUnit = inches_ ? kMmPerInch : 1.0;
    // An exact comparison works here, since both numbers came from the same field's value(). Left
    // at 0.04 inch, a stored 1 mm stays 1 mm; converted back it would become 1.016 mm.
    if (offsetX_->value() != shownOffsetX_) row.offsetX = offsetX_->value() * perUnit;
    if (offsetY_->value() != shownOffsetY_) row.offsetY = offsetY_->value() * perUnit;
    // An empty box has no data and would yield 0 as a type, so the row's own type is kept.
    if (paper_->count() > 0) {
        row.paperType = static_cast<rj::models::PaperType>(paper_->currentData().toInt());
    }
    row.autoDottedType =
        dotted_->isChecked() ? rj::models::AutoDottedType::on : rj::models::AutoDottedType::off;
    co_await store(row);
}

QCoro::Task<void> PrinterSettingDialog::store(rj::models::PrinterSettingData row) {
    if (!current_ || !store_.save) co_return;
    QPointer<PrinterSettingDialog> self(this);
    const int gen = printerGen_;
    // The coroutine holds its own share of the mutex, so the mutex outlives the dialog if that
    // goes while this save waits.
    const std::shared_ptr<AsyncMutex> queue = saving_;
    // The guard is held until the coroutine ends, so two saves never overlap and an earlier one
    // cannot finish over a later one.
    AsyncMutex::Guard turn = co_await queue->lock();
    // The printer went (or another came) while this change waited: it is not stored.
    if (!self || gen != printerGen_) co_return;
    bool kept = false;
    try {
        auto saving = store_.save(row);
        kept = co_await std::move(saving);
    } catch (...) {
        // An exception from the store is treated just like a refused write, so both end in the
        // same message and the same return to the old values.
        kept = false;
    }
    // Checked again, as the write was awaited as well. The write itself is over by now; what is
    // skipped is showing its result for a printer that has left the form.
    if (!self || gen != printerGen_) co_return;
    if (!kept) {
        // The old values stay, on screen as in the store.
        widgets::AppToast::error(printerDialogsTx("Save Failed"));
        // current_ is certain to be set here: follow() resets it only together with a new
        // printerGen_, which was ruled out above.
        showRow(*current_);
        co_return;
    }
    // Moves on only after a confirmed write, so current_ holds what the store holds and can serve
    // as the way back.
    current_ = row;
    // Also renews the remembered offsets, so the next change is compared with the values just
    // stored.
    showRow(row);
}

// Both dialogs test their bloc for null, so a caller can hand them the result as it is.
core::PrinterBloc* printerBlocOf(QWidget* context) {
    return widgets::HolderScope::find<core::PrinterBloc>(context);
}

}  // namespace qm::pages
