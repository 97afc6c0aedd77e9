/*
 * Checks the text windowsVersionText returns by handing it a fake for the question "is the system
 * at least this version". One suite compares the text for whole version numbers; the other records
 * the questions, so their order and the early stop are held too.
 */
#include "plugins/platform_version/platform_version.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qm::plugins {
namespace {

struct System {
    int major;
    int minor;
    const char* text;
};

class WindowsVersionText : public ::testing::TestWithParam<System> {};

// The fake answers as a system of that version would: at least (major, minor) or not.
TEST_P(WindowsVersionText, NamesTheNewestVersionReached) {
    const auto system = GetParam();
    const auto atLeast = [&](int major, int minor) {
        // Pairs compare by major first, then minor: 6.3 reaches 6.2, while 5.1 does not reach 6.1.
        return std::pair(system.major, system.minor) >= std::pair(major, minor);
    };
    EXPECT_EQ(windowsVersionText(atLeast), system.text);
}

// Below 6.1 no question holds, and the text stays "Windows " with its trailing space.
INSTANTIATE_TEST_SUITE_P(Systems, WindowsVersionText,
                         ::testing::Values(System{10, 0, "Windows 10+"},
                                           System{11, 0, "Windows 10+"}, System{6, 3, "Windows 8"},
                                           System{6, 2, "Windows 8"}, System{6, 1, "Windows 7"},
                                           System{6, 0, "Windows "}, System{5, 1, "Windows "}));

TEST(WindowsVersionText, TestsInOrderAndStopsAtTheFirstThatHolds) {
    std::vector<std::pair<int, int>> asked;
    const auto probe = [&](int major, int minor) {
        asked.emplace_back(major, minor);
        // Holds for 6.2 alone, so the search must end at its second question.
        return major == 6 && minor == 2;
    };
    EXPECT_EQ(windowsVersionText(probe), "Windows 8");
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{10, 0}, {6, 2}}));

    asked.clear();
    EXPECT_EQ(windowsVersionText([&](int major, int minor) {
                  asked.emplace_back(major, minor);
                  return false;
              }),
              "Windows ");
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{10, 0}, {6, 2}, {6, 1}}));
}

}  // namespace
}  // namespace qm::plugins
