/*
 * Pins down, by exact input and output, how an older template document is brought forward to 1.1.0
 * and how loosely typed values are then coerced for parsing. Small JSON texts go through helpers
 * that apply the PC policy, and results are mostly compared as dumped text, so key order and the
 * difference between 10 and 10.0 count. Later tests take the value readers and the coercion step
 * on their own, then chain both steps in reading order: upgrade first, normalise second. The tests
 * share no state.
 */
#include "compat/template_upgrade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "compat/template_compat_normalize.h"
#include "compat/template_policies.h"

using namespace qm;
using namespace qm::compat;

namespace {

// Takes the document by const reference, so a test can still compare its input with the result.
// Tests about moving a document call TemplateUpgrade::upgrade directly instead.
Json upgrade(const Json& doc) {
    return TemplateUpgrade::upgrade(doc, pcTemplatePolicy()).document;
}

Json element(const char* jsonText) {
    return Json::parse(jsonText);
}

// Wraps one element in a document that has neither version nor writer, which is a case that gets
// migrated, and returns only that element. This lets the geometry tests ignore the version stamp.
Json migrate(const char* elementJson) {
    Json doc = {{"drawInfo", Json::array({element(elementJson)})}};
    return upgrade(doc)["drawInfo"][0];
}

// A document is migrated when its version is below 1.1.0, absent or not a full version, unless the
// writer is exactly "pebble"; the upper-case spelling gets no exemption. A pre-release such as
// 1.1.0-beta sorts before 1.1.0 and is migrated, while build metadata as in 1.1.0+7 does not make
// it older.
TEST(TemplateUpgradeTest, WhichDocumentsAreMigrated) {
    struct Case {
        const char* doc;
        bool migrated;
    } cases[] = {
        {R"({})", true},  // no version, no writer
        {R"({"version": "1.0.9"})", true},
        {R"({"version": "1.1.0-beta"})", true},
        {R"({"version": "1.1"})", true},  // not a version
        {R"({"version": 1})", true},      // the text "1"
        {R"({"version": 1.1})", true},
        {R"({"version": ""})", true},
        {R"({"version": "1.0.0", "writerApp": "label"})", true},
        {R"({"version": "1.0.0", "writerApp": "PEBBLE"})", true},
        {R"({"version": "1.0.0", "writerApp": "pebble"})", false},  // already 1.1.0 geometry
        {R"({"writerApp": "pebble"})", false},
        {R"({"version": "1.1.0"})", false},
        {R"({"version": "1.1.0+7"})", false},
        {R"({"version": "2.0.0"})", false},
    };
    for (const auto& c : cases) {
        const Json doc = Json::parse(c.doc);
        const Json out = upgrade(doc);
        if (c.migrated) {
            EXPECT_EQ(out["version"], "1.1.0") << c.doc;
        } else {
            // Compares the whole document, so a skipped one must not even gain a version:
            // {"writerApp": "pebble"} comes back without one.
            EXPECT_EQ(out, doc) << c.doc;
        }
        // Asks the policy for the same decision directly, with both values read through asString.
        // The upgrade and the policy must agree on every row, so a change to the rule in one place
        // alone shows up here.
        EXPECT_EQ(TemplateVersionPolicy::needsRotationMigration(
                      TemplateUpgrade::asString(json::at(doc, "version")),
                      TemplateUpgrade::asString(json::at(doc, "writerApp"))),
                  c.migrated)
            << c.doc;
    }
}

// An existing version is overwritten where it stands, and a missing one is appended as the last
// key. Comparing dumps rather than values makes the position part of the check.
TEST(TemplateUpgradeTest, MigratedVersionKeepsItsPlaceAndUnmigratedOneIsTheSameObject) {
    const Json doc = Json::parse(R"({"version": "1.0.0", "drawInfo": [], "z": 1})");
    EXPECT_EQ(json::dump(upgrade(doc)), R"({"version":"1.1.0","drawInfo":[],"z":1})");
    EXPECT_EQ(json::dump(upgrade(Json::parse(R"({"a": 1})"))), R"({"a":1,"version":"1.1.0"})");

    Json pebble = Json::parse(R"({"version": "1.0.0", "writerApp": "pebble", "drawInfo": []})");
    // The address is taken before the move. If the exempt document is passed on by moves alone,
    // its drawInfo keeps this address; a copy anywhere on the way would put it elsewhere.
    const Json* inner = &pebble["drawInfo"];
    const Json moved = TemplateUpgrade::upgrade(std::move(pebble), pcTemplatePolicy()).document;
    EXPECT_EQ(json::dump(moved), R"({"version":"1.0.0","writerApp":"pebble","drawInfo":[]})");
    EXPECT_EQ(&moved.at("drawInfo"), inner);  // handed through, not copied
}

// The 20 by 10 box at (2, 2) has its centre at (12, 7). After the swap to 10 by 20 the origin must
// be (12 - 5, 7 - 10) = (7, -3) for the centre to stay there. The scale mode goes from 1 to 2
// along with the sides.
TEST(TemplateUpgradeTest, QuarterTurnKeepsTheCentre) {
    const Json out = migrate(
        R"({"angle": 90, "size": {"width": 20, "height": 10}, "origin": {"x": 2, "y": 2},
            "scaleMode": 1})");
    EXPECT_EQ(
        json::dump(out),
        R"({"angle":90.0,"size":{"width":10.0,"height":20.0},"origin":{"x":7.0,"y":-3.0},"scaleMode":2})");
}

// The angle is brought into the range from 0 up to 360 and rounded down to a multiple of 90, so
// 359 becomes 270 and 540 becomes 180. For 90 and 270 the sides swap about the centre: 4 by 2 at
// (0, 0) has its centre at (2, 1), which gives 2 by 4 at (1, -1). An angle of 0 or 180 that is
// already exact keeps its written form, so 180 does not turn into 180.0. An unreadable angle
// stays, but the text "NaN" becomes 0.0.
TEST(TemplateUpgradeTest, AngleCases) {
    struct Case {
        const char* element;
        const char* want;
    } cases[] = {
        // -90 and the text "270" are both a 270 turn.
        {R"({"angle": -90, "size": {"width": 4, "height": 2}, "origin": {"x": 0, "y": 0}})",
         R"({"angle":270.0,"size":{"width":2.0,"height":4.0},"origin":{"x":1.0,"y":-1.0}})"},
        {R"({"angle": "270", "size": {"width": 4, "height": 2}, "origin": {"x": 0, "y": 0}})",
         R"({"angle":270.0,"size":{"width":2.0,"height":4.0},"origin":{"x":1.0,"y":-1.0}})"},
        // 450 is 90; 135 rounds down to 90; sizes given as texts are read.
        {R"({"angle": 450, "size": {"width": "4", "height": 2}, "origin": {"x": 0, "y": "0"}})",
         R"({"angle":90.0,"size":{"width":2.0,"height":4.0},"origin":{"x":1.0,"y":-1.0}})"},
        {R"({"angle": 135, "size": {"width": 4, "height": 2}, "origin": {"x": 0, "y": 0}})",
         R"({"angle":90.0,"size":{"width":2.0,"height":4.0},"origin":{"x":1.0,"y":-1.0}})"},
        // Below a quarter turn: only the angle changes.
        {R"({"angle": 45, "size": {"width": 4, "height": 2}, "origin": {"x": 0, "y": 0}})",
         R"({"angle":0.0,"size":{"width":4,"height":2},"origin":{"x":0,"y":0}})"},
        {R"({"angle": 359, "size": {"width": 4, "height": 2}, "origin": {"x": 0, "y": 0}})",
         R"({"angle":270.0,"size":{"width":2.0,"height":4.0},"origin":{"x":1.0,"y":-1.0}})"},
        {R"({"angle": 180})", R"({"angle":180})"},
        {R"({"angle": 180.0})", R"({"angle":180.0})"},
        {R"({"angle": 0})", R"({"angle":0})"},
        {R"({"angle": 540})", R"({"angle":180.0})"},
        {R"({"size": {"width": 4, "height": 2}})", R"({"size":{"width":4,"height":2}})"},
        {R"({"angle": "x"})", R"({"angle":"x"})"},
        {R"({"angle": "NaN"})", R"({"angle":0.0})"},
        // A turned element whose box cannot be read is left entirely as it was.
        {R"({"angle": 90, "size": {"width": 4, "height": 2}, "scaleMode": 1})",
         R"({"angle":90,"size":{"width":4,"height":2},"scaleMode":1})"},
        {R"({"angle": 90, "size": {"width": 4, "height": "abc"}, "origin": {"x": 0, "y": 0}})",
         R"({"angle":90,"size":{"width":4,"height":"abc"},"origin":{"x":0,"y":0}})"},
        {R"({"angle": 90, "size": [4, 2], "origin": {"x": 0, "y": 0}})",
         R"({"angle":90,"size":[4,2],"origin":{"x":0,"y":0}})"},
        // Extra keys of size and origin are dropped; the key order of the element stays.
        {R"({"origin": {"x": 0, "y": 0, "z": 9}, "angle": 90, "size": {"height": 2, "width": 4}})",
         R"({"origin":{"x":1.0,"y":-1.0},"angle":90.0,"size":{"width":2.0,"height":4.0}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::dump(migrate(c.element)), c.want) << c.element;
    }
}

// Modes 1 and 2 trade places when the sides do; other values stay. The mode is read as an integer,
// so 1.5 is cut to 1 and becomes 2, and the text "2" becomes 1. What cannot be read as an integer
// keeps its original form, as "x" and null show.
TEST(TemplateUpgradeTest, ScaleModeSwapsOnQuarterTurns) {
    struct Case {
        const char* scaleMode;
        const char* want;
    } cases[] = {
        {"1", "2"}, {"2", "1"}, {"1.5", "2"},       {"\"2\"", "1"},
        {"0", "0"}, {"3", "3"}, {"\"x\"", "\"x\""}, {"null", "null"},
    };
    for (const auto& c : cases) {
        // The mode is spliced in as raw JSON so that texts and null can be tried as well as
        // numbers. The box must be readable, since a turned element without one is left alone,
        // scale mode included.
        const std::string el = std::string(R"({"angle": 270, "size": {"width": 1, "height": 1},
            "origin": {"x": 0, "y": 0}, "scaleMode": )") +
                               c.scaleMode + "}";
        EXPECT_EQ(migrate(el.c_str())["scaleMode"].dump(), c.want) << c.scaleMode;
    }
}

// Only objects inside the drawInfo array are treated as elements. The array [90] is passed over,
// while the object beside it has its 45 rounded down to 0.0.
TEST(TemplateUpgradeTest, EntriesThatAreNotObjectsStay) {
    const Json doc = Json::parse(R"({"drawInfo": [1, "x", null, [90], {"angle": 45}]})");
    EXPECT_EQ(json::dump(upgrade(doc)),
              R"({"drawInfo":[1,"x",null,[90],{"angle":0.0}],"version":"1.1.0"})");
    // Hostile roots come back as they are.
    for (const char* text : {"null", "[1,2]", "\"x\"", "3"}) {
        EXPECT_EQ(upgrade(Json::parse(text)), Json::parse(text));
    }
    // A drawInfo that is an object is not taken for a single element, so its angle of 90 stays an
    // integer. The version, being an array, cannot be read as text; it counts as missing and is
    // replaced in its place.
    const Json bad = Json::parse(R"({"drawInfo": {"angle": 90}, "version": ["1.0.0"]})");
    EXPECT_EQ(json::dump(upgrade(bad)), R"({"drawInfo":{"angle":90},"version":"1.1.0"})");
}

// asInt cuts fractions towards zero, so -7.9 gives -7, but a text must hold a whole number once
// its outer spaces are gone, so "1.5" gives nothing. Numbers outside the signed 64-bit range also
// give nothing instead of wrapping round. Booleans are never taken for numbers.
TEST(TemplateUpgradeTest, ValueConversions) {
    struct IntCase {
        const char* json;
        std::optional<std::int64_t> want;
    } ints[] = {
        {"7", 7},
        {"-7", -7},
        {"7.9", 7},
        {"-7.9", -7},
        {"\" 12 \"", 12},
        {"\"1.5\"", std::nullopt},
        {"\"x\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"1e300", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"9223372036854775807", INT64_MAX},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(TemplateUpgrade::asInt(Json::parse(c.json)), c.want) << c.json;
    }
    // A number keeps its JSON spelling when read as text: 1.0 gives "1.0" and not "1", which
    // matters for versions. An empty text counts as no value.
    struct StringCase {
        const char* json;
        std::optional<QString> want;
    } strings[] = {
        {"\"abc\"", QStringLiteral("abc")},
        {"\"\"", std::nullopt},
        {"2", QStringLiteral("2")},
        {"1.0", QStringLiteral("1.0")},
        {"1.1", QStringLiteral("1.1")},
        {"-3", QStringLiteral("-3")},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : strings) {
        EXPECT_EQ(TemplateUpgrade::asString(Json::parse(c.json)), c.want) << c.json;
    }
    using TemplateCompatNormalize::asDouble;
    // Texts are read more freely here than by asInt: exponents, "Infinity" and "NaN" are accepted,
    // so callers must expect values that are not finite.
    EXPECT_EQ(asDouble(Json(3)), 3.0);
    EXPECT_EQ(asDouble(Json(2.5)), 2.5);
    EXPECT_EQ(asDouble(Json(" 12.5 ")), 12.5);
    EXPECT_EQ(asDouble(Json("1e3")), 1000.0);
    EXPECT_EQ(asDouble(Json("Infinity")), INFINITY);
    // NaN is unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(*asDouble(Json("NaN"))));
    EXPECT_EQ(asDouble(Json("abc")), std::nullopt);
    EXPECT_EQ(asDouble(Json(true)), std::nullopt);
    EXPECT_EQ(asDouble(Json()), std::nullopt);
}

// Coercion goes by field, not by type. Numbers become texts in version, minReaderVersion, author
// and locale, but modifyAuthor keeps its 5. Number texts become doubles in sizes, origins and
// angles, while "x" in canvasInfo and "other" in an element stay texts. A value that cannot be
// converted, such as "abc" or [], is kept as it came.
TEST(TemplateCompatNormalizeTest, CoercesTheUsualSuspects) {
    const Json doc = Json::parse(R"({
        "version": 1.1, "minReaderVersion": 2, "appVersion": "3.0", "author": 12,
        "description": true, "systemVersion": null, "locale": 1.0, "modifyAuthor": 5,
        "canvasInfo": {"size": {"width": " 12.5 ", "height": "abc"}, "x": "1"},
        "drawInfo": [
            {"size": {"width": 40, "height": "30"}, "origin": {"x": "1.5", "y": []},
             "angle": "90", "other": "7"},
            {"angle": "x"},
            {"size": "12"},
            "not an element"
        ]})");
    const Json out = TemplateCompatNormalize::forParse(doc);
    EXPECT_EQ(json::dump(out),
              R"({"version":"1.1","minReaderVersion":"2","appVersion":"3.0","author":"12",)"
              R"("description":true,"systemVersion":null,"locale":"1.0","modifyAuthor":5,)"
              R"("canvasInfo":{"size":{"width":12.5,"height":"abc"},"x":"1"},)"
              R"("drawInfo":[{"size":{"width":40.0,"height":30.0},"origin":{"x":1.5,"y":[]},)"
              R"("angle":90.0,"other":"7"},{"angle":"x"},{"size":"12"},"not an element"]})");
    // The given object is not changed.
    EXPECT_EQ(doc["author"], 12);
    // Wrongly shaped roots and sections pass through unchanged, so the parser that follows still
    // meets them as they were.
    for (const char* text : {"null", "[]", "\"x\"", R"({"drawInfo": 3, "canvasInfo": []})"}) {
        EXPECT_EQ(TemplateCompatNormalize::forParse(Json::parse(text)), Json::parse(text));
    }
}

TEST(TemplateUpgradeTest, DeeplyNestedDocumentIsNotCopied) {
    // A hostile document nested far deeper than any stack could copy recursively.
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    Json doc = Json::parse(R"({"drawInfo": [{"angle": 90}], "version": "1.0.0"})");
    // The nested part is hung below an element that gets visited, so copying that element on its
    // own would already recurse through it. From here on the document is handed over only with
    // std::move.
    doc["drawInfo"][0]["extra"] = Json::parse(deep);
    Json up = TemplateUpgrade::upgrade(std::move(doc), pcTemplatePolicy()).document;
    Json norm = TemplateCompatNormalize::forParse(std::move(up));
    EXPECT_EQ(norm["version"], "1.1.0");
    // Only single values are compared, since dumping or comparing the whole document would itself
    // recurse through the nested arrays.
    EXPECT_EQ(norm["drawInfo"][0]["angle"], 90);
}

}  // namespace

namespace {

// The number 1.1 reads as the text "1.1", which is not a full version, so the label document is
// migrated and stamped "1.1.0". The pebble document skips the upgrade with its number intact, and
// normalising then turns that number into the text "1.1".
TEST(TemplateUpgradeTest, ReadingChainOfANumericVersion) {
    // Upgrade first, then normalise: 1.1 is older than 1.1.0 unless its writer is exempt.
    for (const auto& [writer, want] : {std::pair{"label", "1.1.0"}, std::pair{"pebble", "1.1"}}) {
        Json doc = {{"version", 1.1}, {"writerApp", writer}, {"drawInfo", Json::array()}};
        Json up = TemplateUpgrade::upgrade(std::move(doc), pcTemplatePolicy()).document;
        EXPECT_EQ(TemplateCompatNormalize::forParse(std::move(up))["version"], want) << writer;
    }
}

}  // namespace
