// Command-line text utilities on the documented examples.
#include "base/text_utils.h"

#include <gtest/gtest.h>

#include "geometry/acad_point.h"

namespace umbrant {
namespace {

// Checks the helpers that cut values out of command-line text and those that read coordinates from
// it. Where the opening marker occurs more than once the last one counts, and a marker that is not
// found gives an empty string. The coordinate parsers report success by their return value and
// deliver the numbers through their arguments.
TEST(TextBetween, Cases) {
    // The table stores a pointer into this string, so the string has to outlive cases.
    const std::string history =
        "コマンド: 認識された数: 3\r\nオブジェクトを選択: \r\nコマンド: 認識された数: "
        "12\r\nオブジェクトを選択: ";
    struct Case {
        const char *after, *before, *source, *expected;
    };
    const Case cases[] = {
        {"認識された数: ", "オブジェクトを選択", history.c_str(), "12"},  // the later selection
        {",", "°", "北海道,43°04′", "43"},
        {"′", "″", "北海道,43°04′", ""},  // no closing marker
        {"°", "′", "北海道,43°04′", "04"},
        {"<", ">", "LASTPOINT <123.0000,456.0000,789.0000>", "123.0000,456.0000,789.0000"},
        {"#", "x", "nothing here", ""},  // opening marker absent
    };
    for (const auto& c : cases) EXPECT_EQ(TextBetween(c.after, c.before, c.source), c.expected) << c.source;
}

TEST(TextAfterLast, Cases) {
    EXPECT_EQ(TextAfterLast("LASTPOINT", "LASTPOINT = 1,2 \r\n LASTPOINT = 3,4,5  "), "= 3,4,5");
    EXPECT_EQ(TextAfterLast("missing", "text"), "");
}

TEST(ParseCoordinates, Cases) {
    struct Case {
        const char* text;
        bool ok;
        double x, y, z;
    };
    const Case cases[] = {
        {"1.5,2", true, 1.5, 2, 0}, {"\"10,20,30\"", true, 10, 20, 30},       {",5", false, 0, 0, 0},
        {"abc", false, 0, 0, 0},    {"-3.25,4e2,0.5", true, -3.25, 400, 0.5}, {"1,x", false, 0, 0, 0},
        {"7", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from 9 shows that the parser itself writes z: "1.5,2" has no third number and
        // must still give 0.
        double x = 9, y = 9, z = 9;
        EXPECT_EQ(ParseCoordinates(c.text, x, y, z), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(x, c.x) << c.text;
            EXPECT_EQ(y, c.y) << c.text;
            EXPECT_EQ(z, c.z) << c.text;
        }
    }
    TAcadPoint p;
    ASSERT_TRUE(ParsePoint("123.0000,456.0000,789.0000", p));
    EXPECT_EQ(p.z, 789);
}

}  // namespace
}  // namespace umbrant
