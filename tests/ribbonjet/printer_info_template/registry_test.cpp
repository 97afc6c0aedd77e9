/*
 * Exercises the registry of printer templates: filling it from a list of built-ins, merging other
 * templates into it, and finding one by Bluetooth name, customer name, network text or USB
 * identity. The registry is static state shared by the tests, so a test fills it with init()
 * before looking anything up, and the fixture empties it afterwards. Several models accept the
 * same device, so the order of the list decides many of the expected answers. Merges change that
 * order, which is why the cases watch who receives a device and not just which templates are
 * present.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ribbonjet/printer_info_template/printer_device_model_ext.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"

using namespace rj::templates;
using namespace rj::models;
using qm::Json;
using LSP = LocalSupportPrinter;
using Util = PrinterTemplatesUtil;

namespace {

QString nameOf(const PrinterInfoTemplatePtr& t) {
    return t ? t->customerName() : QStringLiteral("<none>");
}

// Only the name varies between devices; an empty optional stands for a device that sent no name,
// which is a different input from an empty string.
BluetoothDeviceModel ble(const std::optional<QString>& name) {
    return {QStringLiteral("aa:bb"), name, std::nullopt, rj::enums::BluetoothModel::ble,
            std::nullopt};
}

// A built-in's JSON with some keys changed, as the cloud might send it.
PrinterInfoTemplatePtr changed(LSP model, std::function<void(Json&)> change) {
    // The change is made on the JSON and read back through fromJson(), so the template under test
    // has passed the same reader as any other JSON template.
    Json j = qm::json::parse(LocalSupportPrinterExt::templateJson(model));
    change(j);
    return std::make_shared<const BasePrinterInfoTemplate>(BasePrinterInfoTemplate::fromJson(j));
}

class RegistryTest : public ::testing::Test {
protected:
    // Without this, templates merged by one test would still be registered when the next one
    // begins.
    void TearDown() override { Util::clear(); }
};

}  // namespace

TEST_F(RegistryTest, BluetoothNamesFindTheFirstModelInTheHostsOrder) {
    Util::init(LocalSupportPrinterExt::hostSupportPrinters());
    ASSERT_EQ(Util::printerInfoTemplates().size(), 25u);
    // The name is tried against the templates in list order and the first that accepts it wins.
    // Matching minds letter case, so "ka21-0001" finds nothing, and neither does an empty or
    // missing name.
    const struct {
        std::optional<QString> device;
        const char* model;
    } cases[] = {
        {"KX-47B-0001", "KV33"},  // only KV33's second alternative
        {"KV33-0001", "KV33"},    // KV33 and KV33-QX: KV33 comes first
        {"KC42-1234", "KC42"},   {"KC40-1234", "KC42-QX"},
        {"KC32ABC", "KC32"},                             // no hyphen in KC32's pattern
        {"KC32-QX-1", "KC32"},   {"KA21-0001", "KA21"},  // position 16, before KA21-TOVIX at 20
        {"KD11-77", "KD11"},     {"DRAVO-KEL_9", "KB10-DRAVO"},
        {"KB10_x", "KB10"},      {"KE02_1", "<none>"},  // a built-in, but not one the host supports
        {"ka21-0001", "<none>"}, {"Phone", "<none>"},
        {"", "<none>"},          {std::nullopt, "<none>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByBluetooth(ble(c.device))),
                  QString::fromLatin1(c.model))
            << c.device.value_or("<nameless>").toStdString();
    }
}

TEST_F(RegistryTest, MergesReplaceByCustomerNameAndAppend) {
    const auto kaTovix = [] { return changed(LSP::KA21_TOVIX, [](Json&) {}); };
    // The patterns of KA21 and KA21-TOVIX both accept KA21-0001, so the answer shows which usable
    // one comes first. A merged template is taken out of its old place and appended: a lone new
    // KA21 leaves position 16 for the end, and KA21-TOVIX then stands before it. KA99 has KA21's
    // pattern too, but at the end it loses to the built-in.
    const struct {
        const char* label;
        std::vector<PrinterInfoTemplatePtr> merged;
        const char* receives;  // what a device named KA21-0001 then gets
    } cases[] = {
        {"a newer KA21 goes to the end", {changed(LSP::KA21, [](Json&) {})}, "KA21-TOVIX"},
        {"both move, in the merged order", {changed(LSP::KA21, [](Json&) {}), kaTovix()}, "KA21"},
        {"the merged order decides", {kaTovix(), changed(LSP::KA21, [](Json&) {})}, "KA21-TOVIX"},
        {"a disabled KA21 removes the built-in",
         {changed(LSP::KA21, [](Json& j) { j["enable"] = false; })},
         "KA21-TOVIX"},
        {"a KA21 this build cannot drive is skipped",
         {changed(LSP::KA21, [](Json& j) { j["valueReplaceUtil"] = "swap2"; })},
         "KA21-TOVIX"},
        {"a new model goes after everything",
         {changed(LSP::KA21, [](Json& j) { j["customerName"] = "KA99"; })},
         "KA21"},
        {"null entries are skipped", {nullptr}, "KA21"},
    };
    for (const auto& c : cases) {
        // Starts again from the host's 25 models for each case, because a merge changes the
        // registry in place and the cases would otherwise build on one another.
        Util::init(LocalSupportPrinterExt::hostSupportPrinters());
        Util::addPrinterInfoTemplates(c.merged);
        EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByBluetooth(ble(QStringLiteral("KA21-0001")))),
                  QString::fromLatin1(c.receives))
            << c.label;
        // Customer names stay unique.
        QStringList names;
        for (const auto& t : Util::printerInfoTemplates()) names << t->customerName();
        // removeDuplicates() returns how many entries it dropped, so 0 means that no customer name
        // occurred twice.
        EXPECT_EQ(names.removeDuplicates(), 0) << c.label;
    }

    Util::init(LocalSupportPrinterExt::hostSupportPrinters());
    Util::addPrinterInfoTemplates(
        std::vector{changed(LSP::KA21, [](Json& j) { j["enable"] = false; })});
    // A disabled template is still stored, at the end of the list as the next check shows, but
    // lookups pass over it. It has taken the built-in's place, so the built-in does not come back.
    EXPECT_EQ(Util::getPrinterInfoTemplateByCustomerName(QStringLiteral("KA21")), nullptr);
    EXPECT_EQ(Util::printerInfoTemplates().back()->customerName(), QStringLiteral("KA21"));

    // One name twice in a list: the later one stays.
    Util::addPrinterInfoTemplates(std::vector{
        changed(LSP::KA21, [](Json& j) { j["dotsPerMM"] = 12; }),
        changed(LSP::KA21, [](Json& j) { j["dotsPerMM"] = 24; }),
    });
    const auto ka21 = Util::getPrinterInfoTemplateByCustomerName(QStringLiteral("KA21"));
    ASSERT_NE(ka21, nullptr);
    EXPECT_EQ(ka21->fields().dotsPerMM, 24);
    // Still 25: the disabled KA21 replaced the built-in, and the KA21 with 24 dots replaced the
    // disabled one.
    EXPECT_EQ(Util::printerInfoTemplates().size(), 25u);
}

TEST_F(RegistryTest, CustomerNamesAreExactAndAnEmptyRegistryFindsNothing) {
    Util::clear();
    EXPECT_EQ(Util::getPrinterInfoTemplateByBluetooth(ble(QStringLiteral("KA21-1"))), nullptr);
    EXPECT_EQ(Util::getPrinterInfoTemplateByCustomerName(QStringLiteral("KA21")), nullptr);
    // Without a list, init() registers all 62 built-ins, not just the host's models.
    Util::init();
    ASSERT_EQ(Util::printerInfoTemplates().size(), 62u);
    EXPECT_EQ(Util::printerInfoTemplates().front()->customerName(), QStringLiteral("VARRO26"));
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByCustomerName(QStringLiteral("machine : KP53"))),
              QStringLiteral("machine : KP53"));
    EXPECT_EQ(Util::getPrinterInfoTemplateByCustomerName(QStringLiteral("ka21")), nullptr);
    // The lookup takes the customer name and not the model name: this model's customer name is
    // "machine : KP53", so the bare "KP53" finds nothing.
    EXPECT_EQ(Util::getPrinterInfoTemplateByCustomerName(QStringLiteral("KP53")), nullptr);
    // With every built-in, models the host leaves out are found too.
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByBluetooth(ble(QStringLiteral("KE02_1")))),
              QStringLiteral("KE02"));
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByBluetooth(ble(QStringLiteral("KP14_1")))),
              QStringLiteral("KP14"));
}

TEST_F(RegistryTest, NetworkPrintersByTheirTyText) {
    // Sets nothing but the ty text, so a match can rest on that text alone.
    const auto ipp = [](const char* ty) {
        IppDeviceModel d;
        d.ty = QString::fromLatin1(ty);
        return d;
    };
    Util::init();
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByIpp(ipp("KORDA VARRO27 Pro"))),
              QStringLiteral("VARRO27"));
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByIpp(ipp("Quillmark KC33"))),
              QStringLiteral("KC33"));
    // The network lookup does not fall back on the Bluetooth pattern: this name finds KA21 over
    // Bluetooth but no model here.
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByIpp(ipp("KA21-0001"))),
              QStringLiteral("<none>"));
    // A second init() replaces the list. KC33 is then gone and its text finds nothing, while
    // KC33_TOVIX, which the host does support, is found by its own text.
    Util::init(LocalSupportPrinterExt::hostSupportPrinters());
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByIpp(ipp("Quillmark KC33"))),
              QStringLiteral("<none>"));
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByIpp(ipp("TOVIX KC33 A"))),
              QStringLiteral("KC33_TOVIX"));
}

TEST_F(RegistryTest, UsbIdentities) {
    Util::init();
    const auto win = [](const char* vid, const char* pid, const char* hw) {
        WinUSBPrinterDevice d;
        d.vid = QString::fromLatin1(vid);
        d.pid = QString::fromLatin1(pid);
        d.hardwareId = QString::fromLatin1(hw);
        return d;
    };
    // Vendor and product id alone do not settle the model: 6B4E and 0130 belong to KA21 and KA24
    // alike, and the hardware id tells them apart. Letter case is ignored in the vendor id but not
    // in the hardware id, and an empty hardware id matches nothing. Where two models share the
    // whole identity, the earlier one wins.
    const struct {
        WinUSBPrinterDevice device;
        const char* model;
    } windows[] = {
        {win("6B4E", "0041", "USBPRINT\\KD130DD2"), "KD13"},  // KD13-QZ shares it, later
        {win("6b4e", "0041", "USBPRINT\\KD130DD2"), "KD13"},
        {win("6B4E", "0041", "USBPRINT\\kd130dd2"), "<none>"},
        {win("6B4E", "0130", "USBPRINT\\KORV_KA210230"), "KA21"},
        {win("6B4E", "0130", "USBPRINT\\Printer_KA24645F"), "KA24"},  // before KA23
        {win("09C5", "0386", "USBPRINT\\KORV_KW39399D"), "KW39"},
        {win("6B4E", "0130", ""), "<none>"},
    };
    for (const auto& c : windows) {
        EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByWinUsbInfo(c.device)),
                  QString::fromLatin1(c.model))
            << c.device.toString().toStdString();
    }

    // The two texts differ only in the maker. The table expects the one with Tovix to give KA21
    // and the one with KORV to give KA21-TOVIX.
    const QString ka21Ieee = QStringLiteral("MFG:Tovix ;CMD: ;MODEL:KA21;DES:LabelPrinter;");
    const QString korvIeee = QStringLiteral("MFG:KORV ;CMD: ;MODEL:KA21;DES:LabelPrinter;");
    // Ids are trimmed, lose one leading 0x and are compared without regard to case, so " 0x6B4E "
    // equals "6b4e". Only one prefix goes: "0x0x6b4e" becomes "0x6b4e" and fails. The IEEE 1284
    // text is compared as it is, so a single trailing space is enough to miss. A missing id never
    // matches, not even a template that lacks the same id.
    const struct {
        std::optional<QString> vid, pid, ieee;
        const char* model;
    } libusb[] = {
        {QStringLiteral(" 0x6B4E "), QStringLiteral("0x0130"), ka21Ieee, "KA21"},
        {QStringLiteral("6b4e"), QStringLiteral("0130"), korvIeee, "KA21-TOVIX"},  // before QH
        {QStringLiteral("6b4e"), QStringLiteral("0130"),
         QStringLiteral("MFG:Tovix ;CMD: ;MODEL:KA21;DES:LabelPrinter; "), "<none>"},
        {QStringLiteral("0x0x6b4e"), QStringLiteral("0130"), ka21Ieee, "<none>"},
        {std::nullopt, QStringLiteral("0130"), ka21Ieee, "<none>"},
        // KB10 has an IEEE 1284 id but no vendor or product id: never found over libusb.
        {std::nullopt, std::nullopt,
         QStringLiteral("MFG:KORV ;CMD:QVR,XL;MDL:KB10;CLS:PRINTER;DES:LabelPrinter;"), "<none>"},
    };
    for (const auto& c : libusb) {
        EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByMacLibusbInfo(c.vid, c.pid, c.ieee)),
                  QString::fromLatin1(c.model))
            << c.vid.value_or("<none>").toStdString() << " " << c.ieee.value_or("").toStdString();
    }

    // The template's ids are normalised too.
    Util::addPrinterInfoTemplates(std::vector{changed(LSP::KA21, [](Json& j) {
        j["customerName"] = "KA21-USB";
        j["vid"] = " 0x6B4E ";
        // An id text of its own keeps the KA21 built-in, which has the same vendor and product id,
        // from answering first.
        j["ieee1284DeviceId"] = "MFG:Q;";
    })});
    EXPECT_EQ(nameOf(Util::getPrinterInfoTemplateByMacLibusbInfo(
                  QStringLiteral("6b4e"), QStringLiteral("0130"), QStringLiteral("MFG:Q;"))),
              QStringLiteral("KA21-USB"));
    // A template without an IEEE 1284 id never matches over libusb.
    Util::addPrinterInfoTemplates(std::vector{changed(LSP::KA21, [](Json& j) {
        // The same customer name as before makes this replace the earlier KA21-USB, so the
        // template with "MFG:Q;" is gone.
        j["customerName"] = "KA21-USB";
        j["ieee1284DeviceId"] = nullptr;
    })});
    EXPECT_EQ(Util::getPrinterInfoTemplateByMacLibusbInfo(QStringLiteral("6b4e"),
                                                          QStringLiteral("0130"), std::nullopt),
              nullptr);
}

TEST_F(RegistryTest, ADeviceIsOfABuiltinTypeByCustomerName) {
    Util::init(LocalSupportPrinterExt::hostSupportPrinters());
    const auto t = Util::getPrinterInfoTemplateByBluetooth(ble(QStringLiteral("KA21-0001")));
    ASSERT_NE(t, nullptr);
    const PrinterDeviceModel device(t, {rj::enums::ConnectType::ble});
    // The device carries the template it was found with, and its customer name is compared with
    // the built-in's. KA21_TOVIX would accept the same Bluetooth name, yet the device is not of
    // that type.
    EXPECT_TRUE(PrinterDeviceModelPaperExt::isPrinterType(device, LSP::KA21));
    EXPECT_FALSE(PrinterDeviceModelPaperExt::isPrinterType(device, LSP::KA21_TOVIX));
}
