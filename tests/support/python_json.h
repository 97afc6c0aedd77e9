#pragma once
// Reads JSON text with Python's json module as an independent check of what we write.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/outside_tool.h"

namespace qm::test {

// Runs a Python snippet with the JSON text on standard input; returns its standard output.
inline QString runPythonOnJson(const QByteArray& jsonText, const QString& script) {
    QProcess p;
    useToolLocale(p);
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    p.write(jsonText);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Key order of the top-level object, as Python reads it, comma separated.
inline QString pythonKeyOrder(const QByteArray& jsonText) {
    return runPythonOnJson(
        jsonText,
        QStringLiteral("import json,sys,collections\n"
                       "d=json.load(sys.stdin,object_pairs_hook=collections.OrderedDict)\n"
                       "print(','.join(d.keys()))"));
}

}  // namespace qm::test
