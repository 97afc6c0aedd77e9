#pragma once
// Fonts and independent font tools for text tests: DejaVu files, HarfBuzz's hb-shape for
// advance widths and fontconfig's fc-scan for the family inside a file.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <optional>
#include <vector>

#include "foundation/json.h"
#include "support/outside_tool.h"

namespace qm::test {

inline QString dejaVuPath(const QString& file) {
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + file;
}

inline QByteArray readFontFile(const QString& file) {
    QFile f(dejaVuPath(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline std::optional<QString> runTool(const QString& tool, const QStringList& args);

// The family fontconfig reads inside a font file.
inline std::optional<QString> fcScanFamily(const QString& fontFile) {
    const auto out = runTool(QStringLiteral("fc-scan"),
                             {QStringLiteral("--format"), QStringLiteral("%{family}"), fontFile});
    if (!out) return std::nullopt;
    return out->trimmed();
}

inline std::optional<QString> runTool(const QString& tool, const QStringList& args) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) return std::nullopt;
    QProcess p;
    useToolLocale(p);
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        // Present but failing: say why, not that the tool is missing.
        ADD_FAILURE() << tool.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The advance of the shaped text as a fraction of the em (hb-shape reports advances in
// units of its --font-size, so an em of 1000 units is asked for).
// Each glyph's advance as a fraction of the em, in order.
inline std::vector<double> hbShapeGlyphAdvancesPerEm(const QString& fontFile, const QString& text) {
    std::vector<double> out;
    const auto json =
        runTool(QStringLiteral("hb-shape"),
                {QStringLiteral("--output-format=json"), QStringLiteral("--font-size=1000"),
                 QStringLiteral("--no-glyph-names"), fontFile, text});
    if (!json) return out;
    const Json glyphs = Json::parse(json->toStdString(), nullptr, false);
    if (!glyphs.is_array()) return out;
    for (const Json& g : glyphs) out.push_back(g.value("ax", 0.0) / 1000.0);
    return out;
}

inline std::optional<double> hbShapeAdvancePerEm(const QString& fontFile, const QString& text) {
    const auto out =
        runTool(QStringLiteral("hb-shape"),
                {QStringLiteral("--output-format=json"), QStringLiteral("--font-size=1000"),
                 QStringLiteral("--no-glyph-names"), fontFile, text});
    if (!out) return std::nullopt;
    const Json glyphs = Json::parse(out->toStdString(), nullptr, false);
    if (!glyphs.is_array()) return std::nullopt;
    double sum = 0;
    for (const Json& g : glyphs) sum += g.value("ax", 0.0);
    return sum / 1000.0;
}

}  // namespace qm::test
