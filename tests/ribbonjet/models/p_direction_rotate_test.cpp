/*
 * Checks the mapping from a stored print direction to a print rotation, first value by value and
 * then against the direction's own isFlipped flag. The two tests together keep the rotation and
 * the flag from drifting apart.
 */
#include "ribbonjet/models/p_direction_rotate.h"

#include <gtest/gtest.h>

namespace {

using qm::PDirectionType;
using rj::models::PrintRotateType;
using rj::models::toPrintRotateType;

TEST(PDirectionRotateTest, EachDirectionGivesItsRotation) {
    const struct {
        PDirectionType direction;
        PrintRotateType expected;
    } cases[] = {
        {PDirectionType::d0(), PrintRotateType::rotate0},
        {PDirectionType::d90(), PrintRotateType::rotate90},
        {PDirectionType::d180(), PrintRotateType::rotate180},
        {PDirectionType::d270(), PrintRotateType::rotate270},
        // A stored integer outside 0 to 3 turns the preview by 3π/2 but prints as designed.
        {PDirectionType::fromValue(7), PrintRotateType::rotate0},
        {PDirectionType::fromValue(-1), PrintRotateType::rotate0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toPrintRotateType(c.direction), c.expected) << c.direction.value();
}

TEST(PDirectionRotateTest, FlippedDirectionsAreTheQuarterTurns) {
    for (const PDirectionType& d : PDirectionType::values()) {
        const PrintRotateType r = toPrintRotateType(d);
        // Comparing the two booleans tests both ways: a flipped direction must give 90 or 270
        // degrees, and an unflipped one must give neither.
        EXPECT_EQ(d.isFlipped(), r == PrintRotateType::rotate90 || r == PrintRotateType::rotate270);
    }
}

}  // namespace
