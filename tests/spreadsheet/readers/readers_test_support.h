#pragma once
// What the reader tests share: archives written in memory, sheets compared as JSON, and the
// Python peers (openpyxl, xlrd, odfpy, csv) run under a locale of their own.

#include <gtest/gtest.h>
#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "foundation/json.h"
#include "spreadsheet/readers/excel_parse_strategy.h"
#include "spreadsheet/readers/excel_sheet_builder.h"
#include "support/outside_tool.h"

namespace qm::sheets::test {

using Entries = std::vector<std::pair<std::string, QByteArray>>;

// A zip archive of the entries, deflated, as bytes.
inline QByteArray zipOf(const Entries& entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : entries) {
        auto* copy = static_cast<char*>(malloc(size_t(std::max<qsizetype>(data.size(), 1))));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The sheets as JSON: name, headers, rows; enough to compare two readers.
inline Json dataOf(const QList<ExcelSheetInfo>& sheets) {
    Json out = Json::array();
    for (const ExcelSheetInfo& s : sheets) out.push_back(s.toJson()["data"]);
    return out;
}

// Rows of one sheet as lists of texts, header keys first.
inline std::vector<std::vector<std::string>> tableOf(const ExcelSheetInfo& s) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> keys;
    for (const QString& h : s.headers) keys.push_back(h.toStdString());
    out.push_back(keys);
    for (const QStringList& row : s.rows) {
        std::vector<std::string> r;
        for (const QString& v : row) r.push_back(v.toStdString());
        out.push_back(r);
    }
    return out;
}

// Runs /usr/bin/python3 with the script and arguments; its standard output, or "" when it
// failed (the failure is added to the test).
inline QByteArray runPython(const QString& script, const QStringList& args = {},
                            const QByteArray& input = {}) {
    QProcess p;
    qm::test::useToolLocale(p);
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "python " << script.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

inline QString scriptPath(const char* name) {
    return QStringLiteral(QM_SOURCE_DIR "/tests/spreadsheet/readers/") + QLatin1String(name);
}

// A peer's cell as the readers would hold it: {"s": text} {"i": int} {"f": real} {"b": bool}
// {"d": serial} or null.
inline CellValue cellOfPeer(const Json& c) {
    if (c.is_null()) return std::monostate{};
    if (c.contains("s")) return QString::fromStdString(c["s"].get<std::string>());
    if (c.contains("i")) return c["i"].get<std::int64_t>();
    if (c.contains("f")) return c["f"].get<double>();
    if (c.contains("b")) return c["b"].get<bool>();
    if (c.contains("d")) return *SheetDateTime::fromSerial(c["d"].get<double>());
    return std::monostate{};
}

// The sheet a peer's rows give under the builder's header and text rules.
inline ExcelSheetInfo sheetOfPeer(const Json& sheet) {
    QList<QList<CellValue>> rows;
    for (const Json& r : sheet["rows"]) {
        QList<CellValue> row;
        for (const Json& c : r) row << cellOfPeer(c);
        rows << row;
    }
    ParseBudget budget;
    Grid g = gridOfRows(rows);
    for (auto& [i, row] : g.rows) row.length = g.width;  // peers give rectangular grids
    return sheetOf(QString::fromStdString(sheet["name"].get<std::string>()), g, budget);
}

}  // namespace qm::sheets::test
