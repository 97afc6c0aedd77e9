/*
 * Holds the built-in printer templates to the JSON data file in the source tree and to a set of
 * values spelled out by hand. The first test walks the file and the list of built-ins side by
 * side, so both their order and their bytes must agree. The second pins fields of single models,
 * and the third pins the order of the host's models and the settings a new printer starts with.
 * The tests keep no state between them, since each lookup builds its template anew.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "ribbonjet/models/printer_setting_data.h"
#include "ribbonjet/printer_info_template/local_support_printer.h"

using namespace rj::templates;
using namespace rj::models;
using namespace rj::enums;
using qm::Json;
using LSP = LocalSupportPrinter;

namespace {
// Gives a null value when the file cannot be opened, which the caller catches by asserting an
// object before it reads sizes or items.
Json dataFile() {
    QFile f(QStringLiteral(QM_SOURCE_DIR "/data/ribbonjet/printer_templates.json"));
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return qm::json::parse(f.readAll());
}
}  // namespace

// The program reads each built-in through the one JSON reader; writing it back must give the
// very bytes it read, and those must be the data file's template.
TEST(BuiltinTemplatesTest, EveryBuiltinWritesBackTheJsonItWasReadFrom) {
    const Json data = dataFile();
    ASSERT_TRUE(data.is_object());
    // Both counts are asserted before the loop, because the loop indexes all() with a counter that
    // follows the file's items and would run past the end if the file had more of them.
    ASSERT_EQ(LocalSupportPrinterExt::all().size(), 62u);
    ASSERT_EQ(data.size(), 62u);
    std::size_t i = 0;
    for (const auto& [name, json] : data.items()) {
        const LSP p = LocalSupportPrinterExt::all()[i++];
        // The list of built-ins has to follow the order in which the file's items come, as the two
        // are paired by position and not looked up by name.
        EXPECT_EQ(LocalSupportPrinterExt::name(p).toStdString(), name);
        EXPECT_EQ(LocalSupportPrinterExt::fromName(LocalSupportPrinterExt::name(p)), p);
        const QByteArray text = LocalSupportPrinterExt::templateJson(p);
        const auto t = LocalSupportPrinterExt::printerTemplate(p);
        // Two comparisons with the same text: the first shows that reading into a template and
        // writing it back loses nothing, the second that the embedded text is the file's entry.
        EXPECT_EQ(qm::json::dump(t->toJson()), text) << name;
        EXPECT_EQ(qm::json::dump(json), text) << name;
        EXPECT_TRUE(t->fields().enable && t->hasEnabledParams()) << name;
    }
    EXPECT_FALSE(LocalSupportPrinterExt::fromName(QStringLiteral("KA99")).has_value());
    // Every call builds a new object.
    EXPECT_NE(LocalSupportPrinterExt::printerTemplate(LSP::KA21),
              LocalSupportPrinterExt::printerTemplate(LSP::KA21));
}

TEST(BuiltinTemplatesTest, ModelsThatDifferFromTheirFamily) {
    // The lambda's return type is deduced as a plain value, so the fields are copied out before
    // the temporary template is destroyed.
    const auto f = [](LSP p) { return LocalSupportPrinterExt::printerTemplate(p)->fields(); };
    EXPECT_EQ(f(LSP::KP53).customerName, QStringLiteral("machine : KP53"));
    EXPECT_EQ(f(LSP::KP53).factoryName, QStringLiteral("KP53"));
    EXPECT_FALSE(f(LSP::KP53).canzip);
    EXPECT_EQ(f(LSP::KV33).printerNameRegExp, QStringLiteral("^KV33-.*|^KX-47B-.*"));
    EXPECT_EQ(f(LSP::KG06).type, QStringLiteral("8_Document,8_Label,8_Tattoo"));
    EXPECT_EQ(f(LSP::KS02).maxPaperHeightInDots, 80);
    EXPECT_EQ(f(LSP::KA24).isas, (std::vector<DeviceISA>{DeviceISA::TSPL, DeviceISA::VTL}));
    EXPECT_EQ(f(LSP::KP14).headDirection, PrinterHeadDirection::reverse);
    EXPECT_EQ(f(LSP::KP14_PEBBLE).headDirection, PrinterHeadDirection::normal);
    EXPECT_EQ(f(LSP::KJ71).dotsPerMM, 12);
    EXPECT_EQ(f(LSP::KJ71).headMaxDots, 1200.0);
    // Head length is a field of its own and not headMaxDots divided by dotsPerMM: 1200 / 12 would
    // give 100 mm, while 101.6 mm is 4 inches, or 1200 dots at 300 dpi.
    EXPECT_EQ(f(LSP::KJ71).headLengthInMM, 101.6);
    EXPECT_EQ(f(LSP::ColorPrinter).appDisplayedName, QStringLiteral("KY7"));
    EXPECT_EQ(f(LSP::ColorPrinter).bleWriteCharacteristic, kDefaultBleWriteCharacteristic);
    EXPECT_EQ(f(LSP::KS23).bleWriteCharacteristic,
              QStringLiteral("0000ff02-0000-1000-8000-00805f9b34fb"));
    EXPECT_EQ(f(LSP::BelvaA4).connectTypes,
              (std::vector<ConnectType>{ConnectType::ble, ConnectType::socket}));
    EXPECT_EQ(f(LSP::KD11_TOVIX).ieee1284DeviceId,
              QStringLiteral("MFG:Tovix ;CMD: ;MDL:KD11;DES:LabelPrinter"));
    EXPECT_EQ(f(LSP::CKW39).ieee1284DeviceId,
              QStringLiteral("MFG:KORV ;CMD: ;MODEL:KW39 ;DES:LabelPrinter;"));
    EXPECT_EQ(f(LSP::KH61).localIconPath, QStringLiteral("assets/printer_icons/KA23.png"));
}

TEST(BuiltinTemplatesTest, HostListAndTheDefaultsOfNewSettings) {
    // The order matters as well as the content, since Bluetooth lookup gives the first match in
    // it. Index 15 is position 16, so KA21 comes before KA21_TOVIX at index 19.
    const auto& host = LocalSupportPrinterExt::hostSupportPrinters();
    ASSERT_EQ(host.size(), 25u);
    EXPECT_EQ(host.front(), LSP::KV33);
    EXPECT_EQ(host[15], LSP::KA21);
    EXPECT_EQ(host[19], LSP::KA21_TOVIX);
    EXPECT_EQ(host.back(), LSP::KC33_TOVIX);

    const struct {
        LSP model;
        double speed;
        PaperType paper;
    } cases[] = {{LSP::KC42, 4.5, PaperType::gap},
                 {LSP::KU18, 4, PaperType::tattoo},
                 {LSP::KP14, 0, PaperType::noGap},
                 {LSP::KJ71, 3.5, PaperType::gap}};
    for (const auto& c : cases) {
        const auto t = LocalSupportPrinterExt::printerTemplate(c.model);
        // Speed and paper are what differ by model here; the two zeros, the 8 and the dotted type
        // are expected to be the same for the four models.
        EXPECT_EQ(PrinterSettingData::createDefault(QStringLiteral("id"), *t),
                  (PrinterSettingData{QStringLiteral("id"), 0, 0, 8, c.speed, AutoDottedType::off,
                                      c.paper}))
            << LocalSupportPrinterExt::name(c.model).toStdString();
    }
}
