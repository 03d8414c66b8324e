// Text encodings: code page 932 against Python's cp932 codec, UTF-8 validity and \U+XXXX escapes.
#include "dxf/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace umbrant {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Pairs as Python's codec gives them: "text".encode("cp932").
struct Cp932Case {
    const char* utf8;
    std::string cp932;
};

TEST(Cp932, KnownCharactersBothWays) {
    const Cp932Case cases[] = {
        {"建物", Bytes({0x8C, 0x9A, 0x95, 0xA8})},
        {"ｱｲｳ", Bytes({0xB1, 0xB2, 0xB3})},  // half-width katakana are single bytes
        {"①", Bytes({0x87, 0x40})},          // NEC special characters
        {"Ⅰ", Bytes({0x87, 0x54})},
        {"纊", Bytes({0xED, 0x40})},      // NEC-selected IBM extensions
        {"ABC\\xyz~", "ABC\\xyz~"},       // ASCII passes unchanged, backslash and tilde included
        {"\uE000", Bytes({0xF0, 0x40})},  // user-defined area
        {"\u0080", Bytes({0x80})},
        {"\uF8F0", Bytes({0xA0})},
    };
    for (const auto& c : cases) {
        bool escaped = true;
        EXPECT_EQ(Utf8ToCp932(c.utf8, &escaped), c.cp932) << c.utf8;
        EXPECT_FALSE(escaped) << c.utf8;
        const auto back = Cp932ToUtf8(c.cp932);
        ASSERT_TRUE(back.has_value()) << c.utf8;
        EXPECT_EQ(*back, c.utf8);
    }
}

TEST(Cp932, DuplicatesDecodeAlikeAndEncodeToOneForm) {
    // Python: b"\xfb\xfc" and b"\xee\xe0" both decode to U+9AD9; "髙".encode gives b"\xee\xe0".
    EXPECT_EQ(Cp932ToUtf8(Bytes({0xFB, 0xFC})), std::optional<std::string>("髙"));
    EXPECT_EQ(Cp932ToUtf8(Bytes({0xEE, 0xE0})), std::optional<std::string>("髙"));
    EXPECT_EQ(Utf8ToCp932("髙"), Bytes({0xEE, 0xE0}));
    // 0x8160 decodes to the full-width tilde; the wave dash encodes there too.
    EXPECT_EQ(Cp932ToUtf8(Bytes({0x81, 0x60})), std::optional<std::string>("～"));
    EXPECT_EQ(Utf8ToCp932("〜"), Bytes({0x81, 0x60}));
    EXPECT_EQ(Utf8ToCp932("¢"), Bytes({0x81, 0x91}));
}

TEST(Cp932, InvalidSequencesAreRejected) {
    const std::string cases[] = {
        Bytes({0x82}),              // lead byte at the end
        Bytes({0x82, 0x20}),        // trail byte below 0x40
        Bytes({0x82, 0x7F}),        // 0x7F is never a trail byte
        Bytes({0x85, 0x40}),        // lead byte without characters
        Bytes({0x41, 0x81, 0xFD}),  // trail byte above 0xFC
    };
    for (const auto& c : cases) EXPECT_FALSE(Cp932ToUtf8(c).has_value());
}

TEST(Cp932, TableCoversThePythonCodec) {
    // Python: 9604 lead/trail pairs decode (leads 0x81..0x9F, 0xE0..0xFC); every decoded character
    // encodes back to bytes that decode to the same character.
    int decodable = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (Cp932ToUtf8(Bytes({lead}))) continue;  // a single-byte character, not a lead byte
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const auto text = Cp932ToUtf8(Bytes({lead, trail}));
            if (!text) continue;
            ++decodable;
            bool escaped = true;
            const std::string again = Utf8ToCp932(*text, &escaped);
            ASSERT_FALSE(escaped) << lead << " " << trail;
            ASSERT_EQ(Cp932ToUtf8(again), text) << lead << " " << trail;
        }
    }
    EXPECT_EQ(decodable, 9604);
}

TEST(Utf8ToCp932, UnrepresentableCharactersBecomeEscapes) {
    bool escaped = false;
    EXPECT_EQ(Utf8ToCp932("a€b", &escaped), "a\\U+20ACb");
    EXPECT_TRUE(escaped);
    EXPECT_EQ(Utf8ToCp932("é建"), "\\U+00E9" + Bytes({0x8C, 0x9A}));
    // Outside the basic plane: a surrogate pair of escapes.
    EXPECT_EQ(Utf8ToCp932("\U0001F600"), "\\U+D83D\\U+DE00");
    // A stray byte that is not UTF-8 becomes the replacement character.
    EXPECT_EQ(Utf8ToCp932(Bytes({'x', 0xFF})), "x\\U+FFFD");
    // The decoder turns the escapes back.
    EXPECT_EQ(DecodeUnicodeEscapes("a\\U+20ACb"), "a€b");
    EXPECT_EQ(DecodeUnicodeEscapes("\\U+D83D\\U+DE00"), "\U0001F600");
}

TEST(IsValidUtf8, Cases) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"建物 ｱ", true},
        {"\U0010FFFF", true},
        {Bytes({0xC0, 0xAF}), false},              // overlong slash
        {Bytes({0xE0, 0x80, 0xAF}), false},        // overlong
        {Bytes({0xED, 0xA0, 0x80}), false},        // surrogate U+D800
        {Bytes({0xF4, 0x90, 0x80, 0x80}), false},  // above U+10FFFF
        {Bytes({0xE5, 0xBB}), false},              // cut short
        {Bytes({0x8C, 0x9A, 0x95, 0xA8}), false},  // "建物" in CP932
        {Bytes({0x80}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(ToValidUtf8, ReplacesEachStrayByte) {
    EXPECT_EQ(ToValidUtf8("建物"), "建物");
    EXPECT_EQ(ToValidUtf8(Bytes({'a', 0xC0, 0xAF, 'b'})), "a\uFFFD\uFFFDb");
    EXPECT_EQ(ToValidUtf8(Bytes({0xE5, 0xBB})), "\uFFFD\uFFFD");
    EXPECT_TRUE(IsValidUtf8(ToValidUtf8(Bytes({0xED, 0xA0, 0x80, 0xF8}))));
}

TEST(DecodeUnicodeEscapes, Cases) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\\U+5EFA\\U+7269", "建物"},
        {"\\U+5efa", "建"},  // lower-case digits as some writers emit them
        {"A\\U+0041B", "AAB"},
        {"\\U+12", "\\U+12"},        // too short
        {"\\U+12G4", "\\U+12G4"},    // not hexadecimal
        {"\\u+0041", "\\u+0041"},    // only the upper-case U is an escape
        {"\\U+0000", "\\U+0000"},    // a NUL is not put into a text
        {"\\U+D800x", "\\U+D800x"},  // lone surrogate kept as written
        {"\\U+DE00\\U+D83D", "\\U+DE00\\U+D83D"},
        {"\\\\U+0041", "\\A"},
        {"no escape", "no escape"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUnicodeEscapes(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace umbrant
