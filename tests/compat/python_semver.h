#pragma once
// Runs Python's semver package (Debian python3-semver) as an independent judge of version
// parsing and precedence. The system interpreter is used: that is where Debian installs it.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "foundation/json.h"
#include "support/outside_tool.h"

namespace qm::test {

// Feeds `input` as JSON to the script's standard input and reads its JSON answer.
inline Json runPythonSemver(const Json& input, const QString& script) {
    QProcess p;
    useToolLocale(p);
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-W"), QStringLiteral("ignore"), QStringLiteral("-c"),
             QStringLiteral("import json,sys,semver\n") + script});
    p.write(QByteArray::fromStdString(input.dump()));
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    return Json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
}

}  // namespace qm::test
