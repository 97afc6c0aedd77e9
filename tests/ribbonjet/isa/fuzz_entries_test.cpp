// The fuzzing entry points on random and damaged printer bytes: nothing read past the
// buffer, nothing thrown. A smoke run until the fuzz build runs them for longer.

#include "ribbonjet/isa/fuzz_entries.h"

#include <gtest/gtest.h>

#include <random>

#include "isa_test_support.h"
#include "ribbonjet/isa/tessel/tessel_a4.h"
#include "ribbonjet/isa/vtl/vtl.h"
#include "ribbonjet/models/rj_logger.h"

namespace rj::isa {
namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

// Valid frames and answers of every language, to be cut and flipped.
std::vector<QByteArray> seeds() {
    const auto vtl = VTL::instance();
    std::vector<QByteArray> out = {
        vtl->getPrinterStatus_CMD(),
        VTLStruct::request(VTLResponseIOType::report, test::bytes({0, 5}), 15, 5, VTLVersion::v1)
            .cmdBytes,
        TesselFuncDefinesCommon{6, 1, 1, test::bytes({0, 0, 0, 0, 0x64, 1})}.requestBytes(),
        TesselFuncDefinesCommon{3, 3, 1, test::bytes({1, 1, 0, 4, 3, 3, 0, 0x6C, 0x61, 0x62})}
            .requestBytes(),
        TesselFuncDefinesCommon{3, 1, 1, R"({"wifilist":[{"ssid":"a","rssi":"1","flags":""}]})"}
            .requestBytes(),
        test::bytes({0x1F, 0xF0, 0x00, 0, 0, 0, 7, 0, 0, 0, 1}),
        QByteArray("123\r\n") + QByteArray(4, '\0'),
        "net1\nnet2\n",
    };
    return out;
}

TEST(FuzzEntries, SurviveCutFlippedAndRandomBytes) {
    const Entry entries[] = {fuzz::vtlAnswers, fuzz::tesselAnswers, fuzz::tsplAnswers,
                             fuzz::tlvPayload, fuzz::ssidList};
    std::mt19937 rng(2727);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<QByteArray> inputs;
    for (const QByteArray& s : seeds()) {
        for (qsizetype n = 0; n <= s.size(); ++n) inputs.push_back(s.left(n));
        for (int k = 0; k < 40; ++k) {
            QByteArray m = s;
            m[std::uniform_int_distribution<qsizetype>(0, m.size() - 1)(rng)] = char(byte(rng));
            inputs.push_back(m + s);
        }
    }
    for (int k = 0; k < 200; ++k) {
        QByteArray r;
        for (int n = std::uniform_int_distribution<int>(0, 64)(rng); n > 0; --n)
            r.append(char(byte(rng)));
        inputs.push_back(r);
    }
    // Damaged payloads are logged as errors; the run needs none of that.
    const models::RJLogger::Level level = models::RJLogger::level();
    models::RJLogger::setLevel(models::RJLogger::Level::off);
    for (const QByteArray& in : inputs) {
        // A copy of exactly the input's size, so a sanitizer build sees any read past it.
        std::vector<std::uint8_t> exact(in.begin(), in.end());
        for (Entry e : entries) EXPECT_EQ(e(exact.data(), exact.size()), 0);
    }
    models::RJLogger::setLevel(level);
    VTL::instance()->reset();
}

}  // namespace
}  // namespace rj::isa
