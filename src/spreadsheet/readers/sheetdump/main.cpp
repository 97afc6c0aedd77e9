// Prints the sheets a spreadsheet file parses to, as the program would show them, as JSON:
// a list of {"name", "data", "rowCount", "columnCount"}. Exit 1 with the parse's message on
// standard error when no reader can read the file, 2 on wrong use.

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <iostream>

#include "foundation/json.h"
#include "foundation/platform/allocator_tuning.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/excel_parse_pipeline.h"

int main(int argc, char** argv) {
    // Parses as the program does, with its memory settings.
    qm::AllocatorTuning::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || args[0].startsWith(u"-")) {
        std::fprintf(stderr, "usage: sheetdump FILE\n");
        return 2;
    }
    try {
        const auto sheets = qm::sheets::parseSource(qm::sheets::ExcelPathSource{args[0]});
        qm::Json out = qm::Json::array();
        for (const auto& s : sheets) out.push_back(s.toJson());
        std::cout << out.dump(1, ' ', false, qm::Json::error_handler_t::replace) << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
