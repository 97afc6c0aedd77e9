/*
 * Checks the codec from three sides: values come back equal after encoding and decoding, damaged
 * bytes are refused with a reason, and a few encodings are pinned byte for byte. The first two run
 * as parameterized suites, with the rows listed after each test body and small builders for inputs
 * too long or too nested to write out. Calls and replies are built on the same value encoding, a
 * reply with an envelope byte in front, so the same inputs are fed to their decoders as well. The
 * tests share no state and need no order among themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugins/host/standard_codec.h"

namespace qm::plugins {
namespace {

// Uses a different kind of key in each place: text, a negative integer, null and a bool. The inner
// map appears twice, once directly and once a level deeper, so its real is encoded at two
// different offsets.
EncodableValue nestedMap() {
    EncodableMap inner = {{"深さ", EncodableList{1, 2.5, EncodableValue()}},
                          {int64_t{-7}, ByteArray{0, 255, 128}}};
    return EncodableMap{{"name", "标签打印"},
                        {"inner", inner},
                        {EncodableValue(), EncodableMap{{true, inner}}},
                        {"empty", EncodableMap{}}};
}

// The name becomes the last part of the test's name, so it has to be unique in its suite and made
// of letters, digits and underscores.
struct RoundTrip {
    const char* name;
    EncodableValue value;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
    const auto& value = GetParam().value;
    const auto bytes = encode(value);
    std::string why;
    const auto back = decode(bytes, &why);
    // ASSERT and not EXPECT, since the next line dereferences the result.
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, value);
    // The same value behind an envelope byte reads the same: reals align from the message
    // start on both sides.
    const auto envelope = encodeSuccess(value);
    // With 1.0 the tag now sits at byte 1, so six bytes of padding, not seven, bring the real to
    // byte 8.
    const auto reply = decodeReply(envelope.data(), envelope.size(), &why);
    ASSERT_TRUE(reply) << why;
    EXPECT_EQ(reply->kind, MethodReply::Kind::success);
    EXPECT_EQ(reply->value, value);
}

// Grows by whole three-byte characters, so the result may pass n by up to two bytes: 65536 gives
// 21846 characters, 65538 bytes.
std::string longText(size_t n) {
    std::string s;
    while (s.size() < n) s += "漢";
    return s;
}

// Many rows sit on both sides of a change in the encoding. Integers go from four to eight bytes
// past the int32 limits. A text size takes one byte up to 253, a marker and two bytes from 254,
// and a marker and four bytes from 65536.
INSTANTIATE_TEST_SUITE_P(
    Values, CodecRoundTrip,
    ::testing::Values(
        RoundTrip{"null", EncodableValue()}, RoundTrip{"true", true}, RoundTrip{"false", false},
        RoundTrip{"zero", 0}, RoundTrip{"int32_max", int64_t{INT32_MAX}},
        RoundTrip{"int32_min", int64_t{INT32_MIN}}, RoundTrip{"past_int32", int64_t{INT32_MAX} + 1},
        RoundTrip{"int64_max", std::numeric_limits<int64_t>::max()},
        RoundTrip{"int64_min", std::numeric_limits<int64_t>::min()},
        RoundTrip{"real", 3.141592653589793}, RoundTrip{"negative_zero", -0.0},
        RoundTrip{"real_max", std::numeric_limits<double>::max()},
        RoundTrip{"infinity", std::numeric_limits<double>::infinity()}, RoundTrip{"empty_text", ""},
        RoundTrip{"cjk_text", "标签ラベル라벨 🖨️"},
        RoundTrip{"text_253", std::string(253, 'a')}, RoundTrip{"text_254", std::string(254, 'a')},
        RoundTrip{"text_65535", std::string(65535, 'b')}, RoundTrip{"text_65536", longText(65536)},
        RoundTrip{"empty_bytes", ByteArray{}}, RoundTrip{"bytes", ByteArray{0, 1, 254, 255}},
        RoundTrip{"list_of_each", EncodableList{EncodableValue(), true, 1, int64_t{1} << 40, 0.5,
                                                "x", ByteArray{9}}},
        RoundTrip{"list_of_300", EncodableList(300, EncodableValue(1.25))},
        RoundTrip{"nested_map", nestedMap()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, WritesTheSmallestIntegerAndAlignsReals) {
    // Tag 3, then the value in four bytes, lowest first. The parentheses around the ByteArray keep
    // its commas from splitting the macro's arguments.
    EXPECT_EQ(encode(5), (ByteArray{3, 5, 0, 0, 0}));
    // One bit too large for int32, so tag 4 and eight bytes follow, with the 1 in the fifth of
    // them.
    EXPECT_EQ(encode(int64_t{1} << 32), (ByteArray{4, 0, 0, 0, 0, 1, 0, 0, 0}));
    // Tag, seven bytes of padding, then the eight bytes of 1.0.
    EXPECT_EQ(encode(1.0), (ByteArray{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
    // One byte of tag, three of size (the marker 254, then 300 in two bytes) and the text itself.
    EXPECT_EQ(encode(std::string(300, 'z')).size(), 1u + 3u + 300u);
}

// Stands apart from the round-trip rows because NaN does not compare equal to itself.
TEST(Codec, NanSurvivesAsNan) {
    const auto back = decode(encode(std::nan("")));
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(std::get<double>(*back)));
}

struct BadBytes {
    const char* name;
    ByteArray bytes;
    const char* reason;  // a part of the error text
};

class CodecRefuses : public ::testing::TestWithParam<BadBytes> {};

TEST_P(CodecRefuses, WithAReasonAndNoValue) {
    const auto& bad = GetParam();
    std::string why;
    EXPECT_FALSE(decode(bad.bytes, &why));
    // The reason is looked for anywhere in the message, so the text around it may change without
    // touching the rows.
    EXPECT_NE(why.find(bad.reason), std::string::npos) << why;
    // The same bytes as a call or a reply are refused as cleanly.
    std::string callWhy;
    EXPECT_FALSE(decodeMethodCall(bad.bytes.data(), bad.bytes.size(), &callWhy));
    EXPECT_FALSE(callWhy.empty());
}

// Each level is a list tag and a size of 1, around one single-byte value: two levels give 12, 1,
// 12, 1, 0.
ByteArray deepList(int levels) {
    ByteArray b;
    for (int i = 0; i < levels; ++i) b.insert(b.end(), {12, 1});
    b.push_back(0);
    return b;
}

// Needs n no greater than the size, as the unsigned subtraction would wrap round. The bytes are
// taken by value, so the caller's copy stays whole.
ByteArray withoutLast(ByteArray b, size_t n = 1) {
    b.resize(b.size() - n);
    return b;
}

// Rows with "exceeds" claim more than the bytes left can hold. Two map pairs need at least four
// bytes and three are there; 0, 0xca, 0x9a, 0x3b is 1,000,000,000 items with one byte left.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CodecRefuses,
    ::testing::Values(BadBytes{"empty", {}, "truncated"},
                      BadBytes{"int32_cut", {3, 1, 2}, "truncated"},
                      BadBytes{"int64_cut", withoutLast(encode(int64_t{1} << 40)), "truncated"},
                      BadBytes{"real_cut", withoutLast(encode(2.0)), "truncated"},
                      BadBytes{"real_padding_cut", {6, 0, 0}, "truncated"},
                      BadBytes{"text_cut", withoutLast(encode("标签")), "exceeds"},
                      BadBytes{"size_16_cut", {7, 254, 1}, "truncated"},
                      BadBytes{"size_32_cut", {8, 255, 1, 0}, "truncated"},
                      BadBytes{"map_value_missing", {13, 1, 0}, "exceeds"},
                      BadBytes{"nested_map_cut", withoutLast(encode(nestedMap()), 3), "at byte"},
                      BadBytes{"tag_5", {5}, "unknown type tag 5"},
                      BadBytes{"tag_200_in_list", {12, 1, 200}, "unknown type tag 200 at byte 2"},
                      BadBytes{"text_4_gib", {7, 255, 255, 255, 255, 255, 'a'}, "exceeds"},
                      BadBytes{"list_of_a_billion", {12, 255, 0, 0xca, 0x9a, 0x3b, 0}, "exceeds"},
                      BadBytes{"map_of_two_in_3_bytes", {13, 2, 0, 0, 0}, "exceeds"},
                      BadBytes{"too_deep", deepList(100), "nesting"},
                      BadBytes{"two_values", {0, 0}, "more than one value"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every prefix and every single-byte change of a rich message either reads or is refused with
// a reason; under the sanitizers this also proves no read strays past the bytes.
TEST(Codec, EveryCutAndEveryChangedByteIsReadOrRefused) {
    const auto whole = encode(EncodableList{nestedMap(), std::string(300, 'q'), 1.5,
                                            std::numeric_limits<int64_t>::min()});
    // Reading is a valid outcome here, as a changed byte may still form a message; a refusal by
    // decode must give its reason. The call and reply decoders run for their reads alone, with the
    // results dropped.
    const auto check = [](const ByteArray& bytes) {
        std::string why;
        if (!decode(bytes, &why)) {
            EXPECT_FALSE(why.empty());
        }
        decodeMethodCall(bytes.data(), bytes.size());
        decodeReply(bytes.data(), bytes.size());
    };
    // The leading size promises four items, so each shorter prefix lacks something and must be
    // refused. The loop stops before the full length, which does read.
    for (size_t n = 0; n < whole.size(); ++n) {
        // A vector of its own ends where the cut ends, so a sanitizer sees a read past it; a view
        // into the whole message would hide that.
        const ByteArray cut(whole.begin(), whole.begin() + n);
        std::string why;
        EXPECT_FALSE(decode(cut, &why)) << n;
        EXPECT_FALSE(why.empty());
    }
    for (size_t i = 0; i < whole.size(); ++i) {
        // Puts in a one-byte value, an unknown tag, the list and map tags and both size markers,
        // then flips the top bit. Where the byte already has that value the message is unchanged
        // and reads.
        for (const uint8_t b : {uint8_t{0}, uint8_t{5}, uint8_t{12}, uint8_t{13}, uint8_t{254},
                                uint8_t{255}, uint8_t(whole[i] ^ 0x80)}) {
            ByteArray changed = whole;
            changed[i] = b;
            check(changed);
        }
    }
}

// The limit counts lists, not the value inside the last one. The too_deep row uses 100 levels, so
// it relies on kMaxDepth staying below 100.
TEST(Codec, DeepestAllowedNestingReads) {
    EXPECT_TRUE(decode(deepList(codec::kMaxDepth)));
    EXPECT_FALSE(decode(deepList(codec::kMaxDepth + 1)));
}

TEST(MethodCodec, CallsAndRepliesRoundTrip) {
    const MethodCall call{"getPlatformVersion", EncodableMap{{"k", 1.5}}};
    const auto bytes = encodeMethodCall(call);
    const auto back = decodeMethodCall(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->method, call.method);
    EXPECT_EQ(back->arguments, call.arguments);

    const auto err = encodeError("E42", "went wrong", EncodableList{1, "x"});
    const auto reply = decodeReply(err.data(), err.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, MethodReply::Kind::error);
    EXPECT_EQ(reply->code, "E42");
    EXPECT_EQ(reply->message, "went wrong");
    EXPECT_EQ(reply->value, (EncodableValue(EncodableList{1, "x"})));

    // No bytes at all is a valid reply that means not implemented, so a null pointer with size 0
    // has to be accepted.
    const auto none = decodeReply(nullptr, 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind, MethodReply::Kind::notImplemented);
}

TEST(MethodCodec, RefusesMalformedCallsAndReplies) {
    std::string why;
    const auto emptyName = encodeMethodCall({"", 0});
    // An integer stands where the name belongs, with a complete value after it, so the name's type
    // is all that is wrong.
    ByteArray notText = encode(7);
    notText.push_back(0);
    EXPECT_FALSE(decodeMethodCall(notText.data(), notText.size(), &why));
    EXPECT_EQ(why, "the method name is not text");
    auto trailing = encodeMethodCall({"m", {}});
    trailing.push_back(1);
    EXPECT_FALSE(decodeMethodCall(trailing.data(), trailing.size(), &why));
    // An empty name is still text and reads; knowing the method is left to whoever handles the
    // call.
    EXPECT_TRUE(decodeMethodCall(emptyName.data(), emptyName.size()));

    const ByteArray unknownEnvelope = {2, 0};
    EXPECT_FALSE(decodeReply(unknownEnvelope.data(), unknownEnvelope.size(), &why));
    EXPECT_EQ(why, "unknown reply envelope 2");
    // Envelope byte 1 marks an error reply. The first value after it is the code, here an integer
    // in place of text.
    ByteArray codeNotText = {1};
    for (const auto& v : {EncodableValue(3), EncodableValue(), EncodableValue()}) {
        const auto b = encode(v);
        codeNotText.insert(codeNotText.end(), b.begin(), b.end());
    }
    EXPECT_FALSE(decodeReply(codeNotText.data(), codeNotText.size()));
    const auto errorCut = withoutLast(encodeError("c", "m"));
    EXPECT_FALSE(decodeReply(errorCut.data(), errorCut.size()));
}

}  // namespace
}  // namespace qm::plugins
