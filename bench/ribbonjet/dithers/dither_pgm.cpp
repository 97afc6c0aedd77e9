// rj_dither_pgm ALGORITHM IN.pgm OUT.pbm [--time]
//
// Dithers a raw PGM picture into a raw PBM with one catalogue entry, given by its type code
// (6 is Floyd-Steinberg) or as a whole stored setting ({"type": 0, "config": {...}}). PBM's
// raw rows are the printer's 1-bit rows, so the output is exactly what a printer receives.
// --time prints the time from reading the input to the written output (start-up excluded).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <exception>
#include <opencv2/core.hpp>
#include <stdexcept>

#include "ribbonjet/dithers/dither_types.h"
#include "support/program_setup.h"

using namespace rj::dithers;

namespace {

// A raw 8-bit PGM ("P5", maxval up to 255); comments in the header are skipped. The pixels
// are read straight into the matrix, the one copy of them the tool makes.
cv::Mat readPgm(QFile& in) {
    const QByteArray b = in.peek(4096);  // the header is far shorter
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < b.size()) {
            if (b[i] == '#') {
                while (i < b.size() && b[i] != '\n') ++i;
            } else if (QChar(b[i]).isSpace()) {
                ++i;
            } else {
                break;
            }
        }
    };
    auto number = [&] {
        skipSpace();
        long long v = 0;
        const qsizetype start = i;
        while (i < b.size() && b[i] >= '0' && b[i] <= '9' && v < 1000000)
            v = v * 10 + (b[i++] - '0');
        if (i == start) throw std::runtime_error("the input is not a raw PGM");
        return v;
    };
    if (!b.startsWith("P5")) throw std::runtime_error("the input is not a raw PGM");
    i = 2;
    const long long w = number(), h = number(), maxval = number();
    ++i;  // the one whitespace after maxval
    if (w <= 0 || h <= 0 || w > 100000 || h > 100000 || maxval <= 0 || maxval > 255 ||
        i > b.size() || in.size() - i < w * h) {
        throw std::runtime_error("the input is not an 8-bit raw PGM");
    }
    cv::Mat m(int(h), int(w), CV_8UC1);
    if (!in.seek(i) || in.read(reinterpret_cast<char*>(m.data), w * h) != w * h)
        throw std::runtime_error("cannot read the input");
    if (maxval != 255) m.convertTo(m, CV_8UC1, 255.0 / double(maxval));
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    const bool showTime = argc == 5 && QByteArray(argv[4]) == "--time";
    if (argc != 4 && !showTime) {
        std::fprintf(stderr, "usage: %s ALGORITHM IN.pgm OUT.pbm [--time]\n", argv[0]);
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        cv::setNumThreads(1);
        const QByteArray layoutSpec(argv[1]);
        std::unique_ptr<DitherAlg> alg;
        if (layoutSpec.trimmed().startsWith('{')) {
            alg = DitherSerializableUtil::fromModelJson(qm::json::parse(layoutSpec));
        } else {
            bool ok = false;
            const int code = layoutSpec.toInt(&ok);
            if (!ok) throw std::runtime_error("ALGORITHM must be a type code or a stored setting");
            alg = DitherTypesExt::createDefault(DitherTypesExt::fromValue(code));
        }
        QFile in(QString::fromLocal8Bit(argv[2]));
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw std::runtime_error("cannot read the input");
        cv::Mat grey = readPgm(in);
        const int cols = grey.cols, rows = grey.rows;

        // The picture is the tool's own: the algorithm may dither in its pixels.
        const QByteArray packed = alg->filterInPlace(std::move(grey)).potsBytesSync();

        // A plain write: a benchmark output needs no sync to disk, which would be timed too.
        QFile out(QString::fromLocal8Bit(argv[3]));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write the output");
        }
        out.write("P4\n" + QByteArray::number(cols) + " " + QByteArray::number(rows) + "\n");
        out.write(packed);
        out.close();
        if (out.error() != QFileDevice::NoError)
            throw std::runtime_error("cannot write the output");
        if (showTime) std::printf("%.2f ms\n", double(timer.nsecsElapsed()) / 1e6);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rj_dither_pgm: %s\n", e.what());
        return 1;
    }
    return 0;
}
