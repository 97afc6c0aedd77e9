// The name patterns of the templates are ECMAScript regular expressions. Node's own RegExp
// judges every built-in pattern against a set of device names, and our matching must agree.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include "ribbonjet/printer_info_template/local_support_printer.h"

using namespace rj::templates;
using namespace rj::models;
using qm::Json;

namespace {

// Runs the script with the JSON on standard input; its JSON answer, or null when node fails.
Json runNode(const Json& input, const QString& script) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("node"), {QStringLiteral("-e"), script});
    // A node that is not installed ends here with a null answer, which the test reports through
    // its is_array() check.
    if (!p.waitForStarted(30000)) return Json();
    p.write(qm::json::dump(input));
    // The script answers on the end of its input, so without closing the channel node would keep
    // waiting until the timeout below runs out.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // With exceptions turned off, output that is not JSON gives a discarded value instead of a
    // throw, and that is no array either.
    return Json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
}

// Sets just a customer name and the pattern under test and leaves the other fields at their
// defaults, so patterns for network names can go through the same Bluetooth matcher.
BasePrinterInfoTemplate withPattern(const QString& pattern) {
    PrinterInfoTemplateFields f;
    f.customerName = QStringLiteral("peer");
    f.printerNameRegExp = pattern;
    return BasePrinterInfoTemplate(std::move(f));
}

}  // namespace

TEST(PatternPeerTest, OurMatchingAgreesWithNodesRegExp) {
    QStringList patterns;
    // Fixed names for cases the patterns do not yield themselves: an empty name, text before the
    // model, letters outside ASCII, and a line break, which the dot of an ECMAScript pattern does
    // not match.
    QSet<QString> names{QStringLiteral(""),          QStringLiteral("KC32ABC"),
                        QStringLiteral("KC40-1234"), QStringLiteral("DRAVO-KEL_1"),
                        QStringLiteral("Phone"),     QStringLiteral("KORDA VARRO27 Pro"),
                        QStringLiteral("x KA21-1"),  QStringLiteral("KA21-\u00e9\u4e2d"),
                        QStringLiteral("KA21\n-1")};
    for (LocalSupportPrinter p : LocalSupportPrinterExt::all()) {
        const auto t = LocalSupportPrinterExt::printerTemplate(p);
        const auto& f = t->fields();
        for (const QString& pattern : {f.printerNameRegExp, f.ippPrinterNameRegExp.value_or("")}) {
            if (pattern.isEmpty() || patterns.contains(pattern)) continue;
            patterns << pattern;
            // A name each alternative accepts, and near misses.
            for (QString alt : pattern.split(QLatin1Char('|'))) {
                // For "^KV33-.*|^KX-47B-.*" the first alternative becomes "KV33-0001". From it
                // come "kv33-0001" for letter case, "KV33" with the last five characters cut,
                // hyphen included, and "_KV33-0001" for the anchor.
                alt.remove(QLatin1Char('^')).replace(QStringLiteral(".*"), QStringLiteral("0001"));
                names << alt << alt.toLower() << alt.left(alt.size() - 5)
                      << QStringLiteral("_") + alt;
            }
        }
    }
    // A QSet has no steady order, so the names are sorted once and this list then serves both node
    // and our matcher; index k means the same name on both sides.
    QStringList nameList = names.values();
    nameList.sort();

    Json input = Json::object();
    input["patterns"] = Json::array();
    for (const QString& p : patterns) input["patterns"].push_back(qm::json::toStd(p));
    input["names"] = Json::array();
    for (const QString& n : nameList) input["names"].push_back(qm::json::toStd(n));
    // The script returns one row for each pattern and one boolean for each name, read below as
    // answer[i][k].
    const Json answer = runNode(
        input, QStringLiteral("let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{"
                              "const q=JSON.parse(s);console.log(JSON.stringify(q.patterns.map("
                              "p=>q.names.map(n=>new RegExp(p).test(n)))));});"));
    ASSERT_TRUE(answer.is_array()) << "node did not answer; is nodejs installed?";
    ASSERT_EQ(answer.size(), std::size_t(patterns.size()));

    int accepted = 0;
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const BasePrinterInfoTemplate t = withPattern(patterns[i]);
        for (qsizetype k = 0; k < nameList.size(); ++k) {
            BluetoothDeviceModel device;
            device.name = nameList[k];
            const bool ours = t.isThisTypePrinter(device);
            EXPECT_EQ(ours, answer[i][k].get<bool>())
                << patterns[i].toStdString() << " on " << nameList[k].toStdString();
            accepted += ours;
        }
    }
    // Guards against empty agreement: if both sides refused every name, the comparisons above
    // would pass without showing anything.
    EXPECT_GT(accepted, patterns.size());  // every pattern accepted at least its own sample
}
