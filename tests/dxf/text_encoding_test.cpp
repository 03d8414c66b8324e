// Text encodings: code page 932 against Python's cp932 codec, the other code pages of DXF headers,
// UTF-8 validity and \U+XXXX escapes.
#include "dxf/text_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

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

// Header values to code pages: the names CAD programs write, in any case.
TEST(DxfCodePage, NamesOfHeaders) {
    const std::pair<const char*, int> cases[] = {
        {"ANSI_1252", 1252},
        {"ansi_1250", 1250},
        {"ANSI_874", 874},
        {"ANSI_1258", 1258},
        {"DOS850", 850},
        {"dos866", 866},
        {"DOS437", 437},
        {"ANSI_932", 932},
        {"DOS932", 932},
        {"ANSI_936", 936},
        {"ANSI_949", 949},
        {"ANSI_950", 950},
        {"ISO8859-2", 28592},
        {"BIG5", 950},
        {"GB2312", 936},
        {"KSC5601", 949},
        {"MACINTOSH", 10000},
        {" ANSI_1251 ", 1251},
        // Names without a table: the reader falls back to UTF-8 and code page 932.
        {"", 0},
        {"ANSI_1200", 0},
        {"UTF8", 0},
        {"ANSI_", 0},
        {"DOS", 0},
        {"ISO8859-16", 0},
        {"ANSI_1252X", 0},
    };
    for (const auto& [name, page] : cases) EXPECT_EQ(DxfCodePage(name), page) << name;
}

// Bytes from the code charts of each page.
TEST(CodePageToUtf8, SingleAndDoubleBytePages) {
    struct Case {
        int page;
        std::string bytes;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        {1252, "Geb" + Bytes({0xE4}) + "ude", "Gebäude"},
        {1252, Bytes({0x80, 0x81}), "€\uFFFD"},  // 0x81 is undefined in 1252
        {1250, Bytes({0xB3, 0xF3, 'd', 0x9F}), "łódź"},
        {1251, Bytes({0xC7, 0xE4, 0xE0, 0xED, 0xE8, 0xE5}), "Здание"},
        {1253, Bytes({0xCA, 0xF4, 0xDF, 0xF1, 0xE9, 0xEF}), "Κτίριο"},
        {850, "Geb" + Bytes({0x84}) + "ude", "Gebäude"},
        {866, Bytes({0x87, 0xA4, 0xA0, 0xAD, 0xA8, 0xA5}), "Здание"},
        {28592, Bytes({0xB3, 0xF3, 'd', 0xBC}), "łódź"},
        {932, Bytes({0x8C, 0x9A, 0x95, 0xA8}), "建物"},
        {936, Bytes({0xBD, 0xA8, 0xD6, 0xFE}), "建筑"},
        {949, Bytes({0xB0, 0xC7, 0xB9, 0xB0}), "건물"},
        {950, Bytes({0xAB, 0xD8, 0xBF, 0x76, 0xAA, 0xAB}), "建築物"},
        {950, "A1", "A1"},
        // A lead byte at the end, or a trail byte outside the page's range: not valid there.
        {936, Bytes({'a', 0xBD}), std::nullopt},
        {949, Bytes({0xB0, 0x20}), std::nullopt},
        {0, "abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageToUtf8(c.bytes, c.page), c.utf8) << c.page << " " << c.bytes;
    EXPECT_TRUE(IsDoubleByteCodePage(949));
    EXPECT_FALSE(IsDoubleByteCodePage(1252));
}

// Texts for files of code pages other than 932: everything above ASCII as escapes, beyond the basic
// plane as a UTF-16 pair (U+20BB7 is D842 DFB7).
TEST(Utf8ToAsciiEscapes, EscapesAllButAscii) {
    EXPECT_EQ(Utf8ToAsciiEscapes("日影 a\\b"), "\\U+65E5\\U+5F71 a\\b");
    EXPECT_EQ(Utf8ToAsciiEscapes("Gebäude"), "Geb\\U+00E4ude");
    EXPECT_EQ(Utf8ToAsciiEscapes("\U00020BB7"), "\\U+D842\\U+DFB7");
    EXPECT_EQ(DecodeUnicodeEscapes(Utf8ToAsciiEscapes("Здание 𠮷")), "Здание 𠮷");
}

}  // namespace
}  // namespace umbrant
