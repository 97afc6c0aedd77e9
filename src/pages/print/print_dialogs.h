#pragma once
// The printer and print dialogs' contents. Each is a plain widget over the printer holder; the
// program installs them as the navigator's dialog contents (installPrintDialogs).

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/state/printer_bloc.h"
#include "foundation/async/async_mutex.h"
#include "pages/print/network_printer_address.h"
#include "pages/print/print_progress_dialog.h"
#include "print_job/print_preview_bloc.h"
#include "print_job/print_progress_bloc.h"
#include "print_job/print_start.h"

class QLabel;
class QListWidget;
class QLineEdit;
class QComboBox;
class QSpinBox;
class QDoubleSpinBox;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QVBoxLayout;
class QTabBar;
class QStackedWidget;
class QFormLayout;

namespace qm::debug {
class DebugCacheFolderOpener;
}  // namespace qm::debug

namespace qm::widgets {
class AdaptiveSwitch;
class AppButton;
class EmptyWidget;
class FormNumberField;
class FormNumberRangeField;
class RotatingWidget;
}  // namespace qm::widgets

namespace qm::pages {

class PrinterIconWidget;

class CanvasSizePreview;

// Where the print dialogs read and keep the printer's stored settings.
struct PrinterSettingStore {
    std::function<QCoro::Task<rj::models::PrinterSettingData>(rj::models::PrinterDeviceModel)> load;
    // False when the row could not be kept.
    std::function<QCoro::Task<bool>(rj::models::PrinterSettingData)> save;
    // The user database's.
    static PrinterSettingStore program();
};

// The printers found, the connected one, search and connect, and a network printer added by
// its address and model.
// The printers added by address are remembered in the store and listed after the ones found.
class PrinterActionsDialog : public QWidget {
    Q_OBJECT
public:
    PrinterActionsDialog(core::PrinterBloc* printers, QWidget* dialogContext,
                         QWidget* parent = nullptr,
                         NetworkPrinterStore store = NetworkPrinterStore::program());

    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    // Editable: typing a part of a model's name offers the models that contain it.
    QComboBox* modelChoice() const { return model_; }
    QListWidget* list() const { return list_; }
    // The program's empty view, in the list's place while the tab has no printer.
    widgets::EmptyWidget* emptyView() const { return empty_; }
    const std::vector<rj::models::PrinterDeviceModel>& addedPrinters() const { return added_; }

    // The tabs by kind of connection; the list shows the printers of the current one.
    enum class PrinterTab { bluetoothUsb, network };
    QTabBar* tabBar() const { return tabs_; }
    // The refresh icon at the tab bar's end; it turns while a Bluetooth scan runs.
    widgets::RotatingWidget* refreshIcon() const { return refreshIcon_; }
    PrinterTab currentTab() const;
    void setCurrentTab(PrinterTab tab);
    static bool belongsTo(const rj::models::PrinterDeviceModel& p, PrinterTab tab);
    // A row's tap: nothing while it connects, a disconnect when connected, else a connect
    // (the network set-up first for an access-point printer found without its network).
    void tapPrinter(const rj::models::PrinterDeviceModel& p);
    // Validates the address and model; shows the reason when refused, else remembers the
    // printer (replacing one at the same address) and connects it.
    void addByAddress();
    // Forgets an added printer, disconnecting it first when it is the connected one.
    void removeAdded(const QString& deviceUniqueId);

private:
    void render(const core::PrinterBlocState& s);
    void startScanIfIdle();
    void keepAdded();
    // The model whose name the choice shows, or null.
    rj::models::PrinterInfoTemplatePtr chosenModel() const;

    QPointer<core::PrinterBloc> printers_;
    QPointer<QWidget> dialogContext_;
    QTabBar* tabs_;
    QWidget* network_;
    QLabel* connected_;
    QListWidget* list_;
    QStackedWidget* listPages_;
    widgets::EmptyWidget* empty_;
    QLineEdit* host_;
    QLineEdit* port_;
    QComboBox* model_;
    QLabel* error_;
    QPushButton* disconnect_;
    QPushButton* refresh_;
    widgets::RotatingWidget* refreshIcon_;
    std::vector<rj::models::PrinterDeviceModel> shown_;
    std::vector<rj::models::PrinterDeviceModel> added_;
    NetworkPrinterStore store_;
};

// Density, speed, paper type, dotted line and offsets of the connected printer, each change
// stored at once; Restore brings back the model's defaults. It follows the printer holder:
// another printer shows that printer's settings, no printer the empty view.
class PrinterSettingDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxOffsetMm = 15;
    static constexpr double kMaxOffsetInch = 0.59;
    static constexpr double kMmPerInch = 25.4;

    PrinterSettingDialog(core::PrinterBloc* printers, PrinterSettingStore store,
                         QWidget* dialogContext, QWidget* parent = nullptr);
    // Stores what the controls show; a save that fails puts the old values back.
    QCoro::Task<void> saveNow();
    const std::optional<rj::models::PrinterSettingData>& current() const { return current_; }
    // Whether the settings are shown (a printer is connected), not the empty view.
    bool showsSettings() const;

private:
    // The printer of the holder's state: its settings are read again when it is another one.
    void follow(const core::PrinterBlocState& s);
    void showPrinter(const rj::models::PrinterDeviceModel& printer,
                     const core::PrinterBlocState& s);
    QCoro::Task<void> load();
    QCoro::Task<void> store(rj::models::PrinterSettingData row);
    void showRow(const rj::models::PrinterSettingData& row);
    bool loading_ = false;
    // One save at a time, in the order of the changes: a save reads its row back, and a later
    // change written in between would look like a failed save. Shared, so that a save still
    // running when the dialog goes keeps its lock alive.
    std::shared_ptr<AsyncMutex> saving_ = std::make_shared<AsyncMutex>();
    // The application's unit when the dialog opened: inches or millimetres.
    bool inches_ = false;
    double shownOffsetX_ = 0;
    double shownOffsetY_ = 0;
    // The printer shown (its unique id), and a count that changes with it: a read or save of
    // a printer no longer shown leaves the screen alone.
    std::optional<QString> shownPrinter_;
    int printerGen_ = 0;

    QPointer<core::PrinterBloc> printers_;
    PrinterSettingStore store_;
    QPointer<QWidget> dialogContext_;
    std::optional<rj::models::PrinterSettingData> current_;
    QStackedWidget* pages_;
    QWidget* content_;
    QWidget* empty_;
    PrinterIconWidget* picture_;
    QFormLayout* form_;
    QLabel* name_;
    QDoubleSpinBox* speed_;
    QSpinBox* density_;
    QDoubleSpinBox* offsetX_;
    QDoubleSpinBox* offsetY_;
    QComboBox* paper_;
    bool paperFollows_ = false;
    QCheckBox* dotted_;
    QPushButton* save_;
};

// The preview: settings on the left, the page as it will print on the right, Print below.
class PrintPreviewDialog : public QWidget {
    Q_OBJECT
public:
    PrintPreviewDialog(print::ItemList items, core::PrinterBloc* printers,
                       PrinterSettingStore store, QWidget* dialogContext,
                       QWidget* parent = nullptr);
    ~PrintPreviewDialog() override;
    print::PrintPreviewBloc* preview() const { return preview_; }
    widgets::AppButton* printButton() const { return print_; }
    // What the Print button does.
    QCoro::Task<void> startPrint();
    // Set when a job's progress dialog is open (tests look at it).
    std::function<void(QWidget*)> onProgressOpened;

private:
    void render(const print::PrintPreviewState& s);
    QCoro::Task<void> showPreviewImage(std::shared_ptr<print::IpBaseItem> item, int turns);
    void onPrinterState(const core::PrinterBlocState& s);
    void showPrinter(const core::PrinterBlocState& s);
    void showRange(const print::PrintPreviewState& s);

    print::ItemList items_;
    QPointer<core::PrinterBloc> printers_;
    PrinterSettingStore store_;
    QPointer<QWidget> dialogContext_;
    print::PrintPreviewBloc* preview_;
    bool hadPrinter_ = false;
    QLabel* printerName_;
    QWidget* printerArrow_;
    widgets::AppButton* printerSettings_;
    std::vector<QPushButton*> directions_;
    QWidget* rangeRow_;
    widgets::FormNumberRangeField* range_ = nullptr;
    std::pair<bool, int> rangeKind_{false, 0};
    widgets::FormNumberField* count_;
    QWidget* collate_;
    widgets::AdaptiveSwitch* collateSwitch_;
    CanvasSizePreview* paper_ = nullptr;
    QLabel* image_;
    QWidget* pageInfo_;
    widgets::AppButton* print_;
    std::shared_ptr<print::IpBaseItem> shownItem_;
    // Developer builds: the picture cache folder, opened once per preview.
    std::unique_ptr<debug::DebugCacheFolderOpener> folderOpener_;
    int shownTurns_ = -1;
    std::uint64_t imageGeneration_ = 0;
};

// The printer holder reachable from a view.
core::PrinterBloc* printerBlocOf(QWidget* context);
// Makes the navigator's printer, settings and preview dialogs these.
void installPrintDialogs();
// Sends the print renders' canvas snapshots to the developer image saver.
void installCanvasSnapshots();

}  // namespace qm::pages

// The variants' type of print items is declared with the items (print_job).
