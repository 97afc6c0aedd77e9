/*
 * Checks the JSON layer on top of nlohmann/json: typed readers, enum codes, number texts, the
 * bounded parser and the writer. Much of it is comparison: the same text goes through json::parse
 * and the library's Json::parse, or the same tree through json::dump and the library's dump, and
 * the results must agree. A bad text has to end in FormatError, a value of the wrong kind in
 * JsonTypeError. Texts of 5000 characters recur because the parser reads long plain texts on a
 * separate path, which has to keep the same rules.
 */
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/python_json.h"

using namespace qm;

namespace {

enum class Fruit { apple, pear, plum };
// The codes have gaps, so a code is not the enumerator's position: 2 is pear at index 1, and 3
// belongs to nothing.
constexpr std::array<json::EnumCode<Fruit>, 3> kFruit{
    {{Fruit::apple, 0}, {Fruit::pear, 2}, {Fruit::plum, 7}}};

TEST(JsonTest, IntegersAndRealsStayApart) {
    const Json j = Json::parse(R"({"a": 2, "b": 2.0, "c": 40.0, "d": 0.1})");
    EXPECT_TRUE(json::isInteger(j["a"]));
    EXPECT_TRUE(json::isReal(j["b"]));
    EXPECT_EQ(j.dump(), R"({"a":2,"b":2.0,"c":40.0,"d":0.1})");
    EXPECT_EQ(Json(json::real(1e21)).dump(), "1e+21");
    EXPECT_EQ(json::real(3).dump(), "3.0");
}

TEST(JsonTest, ReadingRules) {
    const Json j = Json::parse(
        R"({"b": true, "s": "x", "i": 3.9, "n": -3.9, "r": 2, "nul": null, "t": "1", "o": {}})");
    EXPECT_TRUE(json::readBool(j, "b", false));
    EXPECT_TRUE(json::readBool(j, "missing", true));
    EXPECT_FALSE(json::readBool(j, "nul", false));
    // Reals are cut towards zero: 3.9 gives 3 and -3.9 gives -3, not -4.
    EXPECT_EQ(json::readInt(j, "i", 0), 3);
    EXPECT_EQ(json::readInt(j, "n", 0), -3);
    EXPECT_DOUBLE_EQ(json::readReal(j, "r", 0), 2.0);
    EXPECT_EQ(json::readString(j, "s", {}), "x");

    // The fallback covers a missing or null member only; a value of the wrong kind throws, even
    // the text "1" for a number.
    EXPECT_THROW(json::readBool(j, "s", false), JsonTypeError);
    EXPECT_THROW(json::readReal(j, "t", 0), JsonTypeError);
    EXPECT_THROW(json::readInt(j, "t", 0), JsonTypeError);
    EXPECT_THROW(json::readString(j, "r", {}), JsonTypeError);
    EXPECT_THROW(json::readObject(j, "s"), JsonTypeError);
    EXPECT_EQ(json::readObject(j, "nul"), nullptr);
    EXPECT_NE(json::readObject(j, "o"), nullptr);
    EXPECT_THROW(json::requireString(j, "missing"), JsonTypeError);
    try {
        json::readBool(j, "s", false);
    } catch (const JsonTypeError& e) {
        EXPECT_EQ(e.key(), "s");
    }
}

TEST(JsonTest, EnumCodeLookup) {
    struct Case {
        const char* value;
        Fruit want;
    } cases[] = {
        {"null", Fruit::pear},  // default
        {"0", Fruit::apple},     {"2", Fruit::pear},     {"2.0", Fruit::pear},
        {"7", Fruit::plum},      {"3", Fruit::apple},  // unknown fallback
        {"\"2\"", Fruit::apple}, {"true", Fruit::apple},
    };
    for (const auto& c : cases) {
        // Two fallbacks, in order: pear for null, apple for a value that matches no code. 2.0
        // equals code 2, but the text "2" and true are not numbers and end in apple.
        EXPECT_EQ(
            json::enumFromValue<Fruit>(Json::parse(c.value), kFruit, Fruit::pear, Fruit::apple),
            c.want)
            << c.value;
    }
    // A missing member is treated as null, so the default plum comes back, not the unknown
    // fallback apple.
    EXPECT_EQ(json::readEnum<Fruit>(Json::object(), "k", kFruit, Fruit::plum, Fruit::apple),
              Fruit::plum);
}

TEST(JsonTest, ParseDecimal) {
    EXPECT_EQ(json::parseDecimal(" 40.5 "), 40.5);
    EXPECT_EQ(json::parseDecimal("1e3"), 1000.0);
    EXPECT_EQ(json::parseDecimal("-0.25"), -0.25);
    // strtod would take 0x10, inf and nan, so the reader has to refuse them itself; spaces around
    // a number are allowed.
    for (const char* bad : {"", "abc", "0x10", "inf", "nan", "1,5", "1.5x"})
        EXPECT_FALSE(json::parseDecimal(bad)) << bad;
}

TEST(JsonTest, ParseFailsClearly) {
    EXPECT_THROW(json::parse("{\"a\":"), FormatError);
    EXPECT_EQ(json::parse("[1]"), Json::parse("[1]"));
    // [1e999] is well formed but too large for a double, and is refused instead of becoming
    // infinity.
    for (const char* bad :
         {"", "{", "[1,]", "{\"a\" 1}", "{\"a\":1}x", "nul", "[1e999]", "{\"a\":'b'}"})
        EXPECT_THROW(json::parse(bad), FormatError) << bad;
}

TEST(JsonTest, ParseGivesTheLibraryReadersTree) {
    for (
        const char* text : {
            R"({"z":1,"a":[true,false,null,{"k":"v","b":[[],{}]}],"m":-5,"u":18446744073709551615,"r":2.5e-3})",
            R"([[[[[{"deep":[1,2,{"x":{}}]}]]]]])",
            R"("just text")",
            "12",
            R"({"b":1,"a":2,"b":3})",
        }) {
        const Json ours = json::parse(text);
        EXPECT_EQ(ours, Json::parse(text)) << text;
        // The library's equality takes 2 and 2.0 as equal; the written texts also show a number
        // that has changed kind.
        EXPECT_EQ(json::dump(ours), json::dump(Json::parse(text))) << text;
    }
    // Long plain texts (pictures) take a faster road; the tree is the same, also for
    // documents that try to look like its marks, and broken documents still fail.
    const std::string longText(5000, 'A');
    const std::string other = std::string(4999, 'b') + "/";
    const std::string docs[] = {
        R"({"a":")" + longText + R"(","b":[")" + other + R"(",1,"x"],"c":{"d":")" + longText +
            R"("}})",
        R"({")" + longText + R"(":1,"v":")" + other + R"("})",
        R"({"m":"\u0000qm-lifted-0","p":")" + longText + R"("})",
        R"({"m":"\u0000\u0071m-lifted-0","p":")" + longText + R"("})",
        R"({"m":"\u0000\u0071m-lifted-1","p":")" + longText + R"("})",
        R"(["\u0000\u0071m-lifted-7", ")" + longText + R"(", ")" + longText + R"("])",
        R"({"e":")" + longText + R"(\n", "u":")" + longText + "\xc3\xa9" + R"("})",
    };
    for (const std::string& text : docs) {
        const QByteArray bytes = QByteArray::fromStdString(text);
        EXPECT_EQ(json::dump(json::parse(bytes)), json::dump(Json::parse(text)))
            << text.substr(0, 40);
    }
    // Each break lies next to a long text: a trailing comma, no closing brace, no closing quote,
    // an escaped closing quote, a missing colon, a raw control character.
    for (const std::string& bad :
         {R"({"a":")" + longText + R"(",})", R"({"a":")" + longText + R"(")",
          R"({"a":")" + longText, R"({"a":")" + longText + R"(\"})",
          R"({"a" ")" + longText + R"("})", R"({"a":")" + longText + "\x01" + R"("})"}) {
        EXPECT_THROW(json::parse(QByteArray::fromStdString(bad)), FormatError) << bad.substr(0, 40);
    }
    // A repeated key keeps its first place and its last value.
    EXPECT_EQ(json::dump(json::parse(R"({"b":1,"a":2,"b":3})")), R"({"b":3,"a":2})");
}

TEST(JsonTest, RepeatedKeysAmongManyKeepFirstPlaceAndLastValue) {
    // Enough keys that a reader indexes them; repeats near both ends and of the first key.
    std::string text = "{";
    for (int i = 0; i < 5000; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The repeats are k0, k4999 and k17 twice, and only new is a new key, so 5000 plus 1 members
    // remain.
    text += R"("k0":"last","k4999":[1],"k17":{"x":1},"k17":null,"new":true})";
    const Json ours = json::parse(QByteArray::fromStdString(text));
    EXPECT_EQ(json::dump(ours), json::dump(Json::parse(text)));
    ASSERT_EQ(ours.size(), 5001u);
    const auto& members = ours.get_ref<const Json::object_t&>();
    EXPECT_EQ(members.front().first, "k0");
    EXPECT_EQ(members.front().second, "last");
    EXPECT_EQ((members.begin() + 17)->second, nullptr);
    EXPECT_EQ(members.back().first, "new");
}

// Nesting is bounded: at the limit a tree reads, copies, compares and writes; one level more,
// or a great many (a stack overflow when copied), is a bad document, on every road in.
TEST(JsonTest, NestingPastTheLimitIsRefused) {
    auto lists = [](int levels) {
        return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']');
    };
    auto objects = [](int levels) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += R"({"a":)";
        return t + "1" + std::string(std::size_t(levels), '}');
    };
    // Even levels are objects and odd ones lists; each closer goes in front of the earlier ones so
    // that the pairs match. Three levels give {"k":[{"k":0}]}.
    auto mixed = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += i % 2 ? "[" : R"({"k":)";
            close.insert(0, i % 2 ? "]" : "}");
        }
        return open + "0" + close;
    };
    const std::string picture(5000, 'A');  // takes the road for long texts
    // The wrapping object is a level itself, so limit - 1 lists inside it just fit and limit lists
    // do not.
    auto withPicture = [&](const std::string& inner) {
        return R"({"p":")" + picture + R"(","v":)" + inner + "}";
    };
    const int limit = json::kMaxDepth;
    // Depth is the longest path, not the number of brackets: two branches of limit - 1 levels
    // under one list still read, though together they open nearly twice limit.
    const struct {
        std::string text;
        bool reads;
    } cases[] = {
        {lists(limit), true},
        {objects(limit), true},
        {mixed(limit), true},
        {withPicture(lists(limit - 1)), true},
        {lists(limit + 1), false},
        {objects(limit + 1), false},
        {mixed(limit + 1), false},
        {withPicture(lists(limit)), false},
        {lists(60'000), false},
        {withPicture(objects(60'000)), false},
        {"[" + lists(limit) + "," + lists(3) + "]", false},
        {"[" + lists(limit - 1) + "," + objects(limit - 1) + "]", true},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray::fromStdString(c.text);
        if (!c.reads) {
            EXPECT_THROW(json::parse(bytes), FormatError) << c.text.substr(0, 60);
            continue;
        }
        const Json tree = json::parse(bytes);
        const Json copy = tree;
        EXPECT_EQ(copy, Json::parse(c.text)) << c.text.substr(0, 60);
        EXPECT_EQ(json::dump(copy).toStdString(), Json::parse(c.text).dump());
    }
    try {
        json::parse(QByteArray::fromStdString(lists(limit + 1)));
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(limit)), std::string::npos) << e.what();
    }
}

// Limits count what a text makes, lists and objects included, on both roads in; the reading
// stops at the first value past them, and at the limits the tree is the library's.
TEST(JsonTest, ParseLimitsBoundValuesAndEntries) {
    const std::string picture(5000, 'A');  // takes the road for long texts
    // maxValues counts over the whole document, maxItems within one list or object.
    // [[1,2],[3,4],[5,6]] makes 1 + 3 + 6 = 10 values and reads; a seventh number makes 11 while
    // no list has more than 4 entries, so the kind is values.
    const json::ParseLimits limits{.maxValues = 10, .maxItems = 4};
    using Kind = json::LimitError::Kind;
    // An empty refused means that the text reads. The last row would reach 11 values, but its
    // fifth list entry is only the eighth value, so the items limit is met first.
    const struct {
        std::string text;
        std::optional<Kind> refused;
    } cases[] = {
        {"[1,2,3,4]", std::nullopt},                          // 5 values, 4 entries
        {"[1,2,3,4,5]", Kind::items},                         // a long list
        {R"({"a":1,"b":2,"c":3,"d":4})", std::nullopt},       // 4 keys
        {R"({"a":1,"b":2,"c":3,"d":4,"e":5})", Kind::items},  // one key too many
        {R"({"a":1,"a":2,"a":3,"a":4,"a":5})", Kind::items},  // repeated keys count as read
        {"[[1,2],[3,4],[5]]", std::nullopt},                  // 9 values
        {"[[1,2],[3,4],[5,6]]", std::nullopt},                // 10 values: the limit
        {"[[1,2],[3,4],[5,6,7]]", Kind::values},              // one more
        {"[[],[],[],{}]", std::nullopt},                      // empty lists are values too
        {"[[[[[[[[[[[]]]]]]]]]]]", Kind::values},             // 11 lists
        {R"(["p",")" + picture + R"(",3,4])", std::nullopt},  // a lifted text is one value
        {R"(["p",")" + picture + R"(",3,4,5])", Kind::items},
        {R"({"v":")" + picture + R"(","l":[1,2,3,4,5,6,7,8]})", Kind::items},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray::fromStdString(c.text);
        if (!c.refused) {
            EXPECT_EQ(json::dump(json::parse(bytes, limits)), json::dump(Json::parse(c.text)))
                << c.text.substr(0, 40);
            continue;
        }
        try {
            json::parse(bytes, limits);
            ADD_FAILURE() << "read: " << c.text.substr(0, 40);
        } catch (const json::LimitError& e) {
            EXPECT_EQ(e.kind(), *c.refused) << c.text.substr(0, 40);
            EXPECT_EQ(e.limit(), e.kind() == Kind::values ? 10u : 4u);
        }
        // Without limits the same text reads.
        EXPECT_EQ(json::parse(bytes), Json::parse(c.text));
    }
    // A list far past the limit stops at it: an error of its own kind, a bad document too.
    std::string zeros = "{\"x\":[";
    // 200,000 zeros here and one more below make 200,001 entries, exactly the maxItems of the last
    // call, which therefore reads.
    for (int i = 0; i < 200'000; ++i) zeros += "0,";
    zeros += "0]}";
    EXPECT_THROW(json::parse(QByteArray::fromStdString(zeros), {.maxItems = 1000}),
                 json::LimitError);
    EXPECT_THROW(json::parse(QByteArray::fromStdString(zeros), {.maxValues = 1000}), FormatError);
    EXPECT_EQ(json::parse(QByteArray::fromStdString(zeros), {.maxItems = 200'001})["x"].size(),
              200'001u);
}

// An integer field takes what fits 64 signed bits; an unsigned value past them is of the
// wrong kind, as a real past them is, instead of wrapping round to a negative number.
TEST(JsonTest, IntegersPastTheRangeAreTypeFailures) {
    // max and min are the ends of the signed 64-bit range. over is 2^63, one past max; all is 2^64
    // - 1, which would wrap to -1; big is a real beyond the range.
    const Json j = Json::parse(R"({"max": 9223372036854775807, "min": -9223372036854775808,
        "over": 9223372036854775808, "all": 18446744073709551615, "big": 1e19, "u": 7})");
    EXPECT_EQ(json::readInt(j, "max", 0), INT64_MAX);
    EXPECT_EQ(json::readInt(j, "min", 0), INT64_MIN);
    EXPECT_EQ(json::requireInt(j, "u"), 7);
    for (const char* key : {"over", "all", "big"}) {
        // A fallback or an optional result does not soften this: all three readers throw, whereas
        // int64Of below gives an empty result.
        EXPECT_THROW(json::readInt(j, key, 0), JsonTypeError) << key;
        EXPECT_THROW(json::readOptInt(j, key), JsonTypeError) << key;
        EXPECT_THROW(json::requireInt(j, key), JsonTypeError) << key;
    }
    EXPECT_EQ(json::int64Of(j["max"]), INT64_MAX);
    EXPECT_EQ(json::int64Of(j["u"]), 7);
    for (const char* key : {"over", "all", "big"}) EXPECT_FALSE(json::int64Of(j[key])) << key;
    EXPECT_FALSE(json::int64Of(Json("1")));
}

TEST(JsonTest, DumpWritesWhatTheLibraryWrites) {
    Json nested = Json::array();
    // at walks down: each round puts one object into the current list, gives it an empty list
    // under "in" and moves there. 200 rounds leave 401 containers inside one another. The pointer
    // stays valid because a list it has left is not changed again.
    Json* at = &nested;
    for (int i = 0; i < 200; ++i) {
        at->push_back(Json::object({{"k", i}}));
        (*at)[0]["in"] = Json::array();
        at = &(*at)[0]["in"];
    }
    const Json cases[] = {
        Json::parse(
            R"({"z":1,"a":[true,false,null,{"k":"v","b":[[],{}]}],"m":-5,"u":18446744073709551615})"),
        Json::parse(R"({"r":[0.1,1.0,-0.0,1e300,2.5e-7,20.0,123456789.125]})"),
        Json{{"quote\"key", "tab\there"},
             {"é", "ü ß 漢字"},
             {"ctl", std::string("a\x01\x1f\x7f b", 6)}},
        Json{{"bad", std::string("ok \xc3\x28 \xff end")}, {std::string("k\xfe"), 1}},
        Json("plain"),
        Json(""),
        Json(42),
        Json(nullptr),
        Json::object(),
        Json::array(),
        Json::binary({1, 2, 3}),
        nested,
    };
    for (const Json& j : cases) {
        // In the library's dump, -1 writes one line, false keeps non-ASCII characters unescaped,
        // and replace writes U+FFFD for broken UTF-8 instead of throwing.
        EXPECT_EQ(json::dump(j).toStdString(),
                  j.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

TEST(JsonTest, KeyOrderSurvivesIndependentReader) {
    Json j = Json::object();
    // The keys go in out of alphabetical order, so a writer that sorted them would give
    // alpha,mid,zeta and fail.
    j["zeta"] = 1;
    j["alpha"] = 2.0;
    j["mid"] = "é";
    EXPECT_EQ(test::pythonKeyOrder(json::dump(j)), "zeta,alpha,mid");
}

}  // namespace
