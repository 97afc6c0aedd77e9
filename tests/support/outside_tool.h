#pragma once
// Outside tools run by tests get a UTF-8 locale of their own. A bare machine has no LANG at
// all, and under the C locale some tools refuse non-ASCII arguments (hb-shape) or read and
// write text as ASCII; the test's own process keeps whatever locale it was given.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qm::test {

// The test's environment with C.UTF-8, which every Debian has, in charge of every category.
inline QProcessEnvironment toolEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    return env;
}

inline void useToolLocale(QProcess& p) {
    p.setProcessEnvironment(toolEnvironment());
}

// QProcess::execute under the tool's locale: the exit code, -2 when the tool could not be
// started, -1 when it crashed or did not end in time.
inline int executeTool(const QString& program, const QStringList& args, int timeoutMs = 30000) {
    QProcess p;
    useToolLocale(p);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForStarted()) return -2;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitCode();
}

}  // namespace qm::test
