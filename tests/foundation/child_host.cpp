// Stands for the program in tests of how its children end: starts its arguments as a child
// program, passes the first line the child writes on its channel on to its own output, then
// waits to be killed.
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <cstdio>
#include <exception>
#include <string>

#include "foundation/process/child_process.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QList<QByteArray> args;
    for (int i = 2; i < argc; ++i) args.push_back(QByteArray(argv[i]));
    qm::ChildProcess child;
    try {
        child.start(QString::fromLocal8Bit(argv[1]), args);
    } catch (const std::exception& e) {
        std::printf("not started: %s\n", e.what());
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    std::string line;
    char c = 0;
    while (child.read(&c, 1, clock, 600'000, nullptr) == qm::ChildProcess::Got::all && c != '\n')
        line += c;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}
