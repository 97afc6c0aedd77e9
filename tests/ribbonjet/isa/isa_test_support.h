#pragma once
// What the language tests share: byte literals, Python as an independent peer, and packed
// test images.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <random>

#include "ribbonjet/isa/bytes.h"
#include "support/outside_tool.h"

namespace rj::isa::test {

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v & 0xFF));
    return out;
}

inline QByteArray concat(std::initializer_list<QByteArray> parts) {
    QByteArray out;
    for (const QByteArray& p : parts) out += p;
    return out;
}

// Runs a Python snippet with input on its standard input; its standard output, or a text
// starting "python failed" with its error output.
inline QByteArray runPython(const QString& script, const QByteArray& input) {
    QProcess p;
    qm::test::useToolLocale(p);
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    if (!p.waitForStarted()) return "python failed: not started";
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return "python failed: " + p.readAllStandardError();
    }
    return p.readAllStandardOutput();
}

// Python's zlib inflating a stream with the given window bits.
inline QByteArray pythonInflate(const QByteArray& stream, int windowBits) {
    return runPython(QStringLiteral("import sys,zlib\n"
                                    "sys.stdout.buffer.write(zlib.decompress("
                                    "sys.stdin.buffer.read(), %1))")
                         .arg(windowBits),
                     stream);
}

// Packed rows of random dots, fill bits 0.
inline QByteArray randomImage(int width, int height, std::uint32_t seed, int darkPercent = 50) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pct(0, 99);
    const int perRow = (width + 7) / 8;
    QByteArray out(qsizetype(perRow) * height, '\0');
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (pct(rng) < darkPercent)
                out[r * perRow + c / 8] = char(out[r * perRow + c / 8] | (0x80 >> (c % 8)));
        }
    }
    return out;
}

}  // namespace rj::isa::test
