// Conversions between UTF-8, code page 932 (Shift-JIS with the NEC and IBM extensions), the other code
// pages of DXF headers, and \U+XXXX escapes.
#include "dxf/text_encoding.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "dxf/code_page_tables.h"

namespace umbrant {

namespace cp932 {
// Defined in the generated cp932_table.generated.cpp.
struct EncodePair {
    // The table has to be sorted by this field in ascending order, because EncodeCp932 finds its
    // entry by binary search.
    std::uint16_t unicode;
    // One byte when at most 0xFF, otherwise the lead byte in the high half and the trail byte in
    // the low half; Utf8ToCp932 splits it that way.
    std::uint16_t cp932;
};
// Indexed by byte - 0x80; consulted where kLeadRow holds 0, and a 0 here means the byte has no
// character.
extern const std::uint16_t kSingle[128];
// Indexed by byte - 0x80: 0 for a byte that stands alone, otherwise the row of kDouble plus one.
extern const std::uint8_t kLeadRow[128];
extern const int kTrailFirst;
extern const int kTrailLast;
extern const int kDoubleRows;
// The column is the trail byte less kTrailFirst, and a 0 entry is an unassigned pair. The width of
// 189 columns spans trail bytes 0x40 to 0xFC.
extern const std::uint16_t kDouble[][0xFC - 0x40 + 1];
extern const int kEncodeCount;
extern const EncodePair kEncode[];
}  // namespace cp932

namespace {

// Length of the well-formed UTF-8 sequence at bytes[i] (1..4) and its code point, or 0 when the
// bytes there are not well-formed (overlong forms, surrogates and values above U+10FFFF included).
int NextUtf8(std::string_view bytes, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    int len;
    char32_t min;
    // 0xC0 and 0xC1 are left out because they could begin nothing but overlong forms of ASCII
    // characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // The caller keeps i below bytes.size(), so the subtraction cannot wrap; a sequence cut off by
    // the end of the text counts as malformed.
    if (bytes.size() - i < static_cast<std::size_t>(len)) return 0;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E3 81 82 starts with c = 0x3, goes to 0xC1 and
        // ends as 0x3042.
        c = (c << 6) | (b & 0x3F);
    }
    // The lead byte does not exclude all bad values: E0 80 80 would give 0, below the minimum of
    // 0x800, and F4 90 80 80 would give 0x110000.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// The value of a \U+XXXX escape at text[i], or -1 when there is none.
long EscapeAt(std::string_view text, std::size_t i) {
    // An escape takes seven characters. The test of i against the size has to come first:
    // DecodeUnicodeEscapes asks about i + 7, and past the end the unsigned subtraction would wrap
    // to a huge length.
    if (i > text.size() || text.size() - i < 7 || text[i] != '\\' || text[i + 1] != 'U' || text[i + 2] != '+')
        return -1;
    long v = 0;
    // Exactly four digits are read, so in \U+00411 the last 1 stays ordinary text after the
    // decoded A.
    for (std::size_t k = 3; k < 7; ++k) {
        const int h = HexValue(text[i + k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

void AppendEscape(std::string& out, unsigned v) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\U+";
    // Writes the low 16 bits, highest digit first; larger values have to be split beforehand, as
    // AppendCharacterEscape does.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

// A character as \U+XXXX; beyond the basic plane a UTF-16 surrogate pair of escapes.
void AppendCharacterEscape(std::string& out, char32_t c) {
    if (c > 0xFFFF) {
        // The 20 bits left after the subtraction are shared between the two halves: U+1F600 gives
        // v = 0xF600, whose upper ten bits 0x3D make D83D and lower ten bits 0x200 make DE00.
        const char32_t v = c - 0x10000;
        AppendEscape(out, 0xD800 + static_cast<unsigned>(v >> 10));
        AppendEscape(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
    } else {
        AppendEscape(out, static_cast<unsigned>(c));
    }
}

// CP932 bytes of a character above U+007F, or 0 when the code page has none.
std::uint16_t EncodeCp932(char32_t c) {
    // The table keys are 16 bits wide, so nothing beyond the basic plane can match.
    if (c > 0xFFFF) return 0;
    const auto* first = cp932::kEncode;
    const auto* last = cp932::kEncode + cp932::kEncodeCount;
    const auto* it = std::lower_bound(first, last, c,
                                      [](const cp932::EncodePair& p, char32_t u) { return p.unicode < u; });
    return (it != last && it->unicode == c) ? it->cp932 : 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The prefix itself must be given in upper case, since only the text is converted before the
    // comparison.
    return text.size() >= prefix.size() && UpperAscii(text.substr(0, prefix.size())) == prefix;
}

// The number after a prefix ("ANSI_1252" after "ANSI_"), or -1.
int NumberAfter(std::string_view text, std::string_view prefix) {
    if (!StartsWithNoCase(text, prefix)) return -1;
    const std::string_view digits = text.substr(prefix.size());
    int v = -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The digits must run to the end of the text: "ANSI_1252X", an empty rest and a number too
    // large for int all give -1.
    return (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) ? v : -1;
}

const codepages::SingleBytePage* FindSingleBytePage(int codePage) {
    for (int i = 0; i < codepages::kSingleBytePageCount; ++i)
        if (codepages::kSingleBytePages[i].codePage == codePage) return &codepages::kSingleBytePages[i];
    return nullptr;
}

const codepages::DoubleBytePage* FindDoubleBytePage(int codePage) {
    for (int i = 0; i < codepages::kDoubleBytePageCount; ++i)
        if (codepages::kDoubleBytePages[i].codePage == codePage) return &codepages::kDoubleBytePages[i];
    return nullptr;
}

std::optional<std::string> DoubleByteToUtf8(std::string_view bytes, const codepages::DoubleBytePage& page) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    // The rows lie one after another in a flat array, so this width is the stride from one row to
    // the next.
    const int width = page.trailLast - page.trailFirst + 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        // Rows are numbered from 1 so that 0 can mark a byte that stands alone; the index below
        // subtracts one again.
        const int row = page.leadRow[b - 0x80];
        if (row == 0) {
            const char32_t c = page.single[b - 0x80];
            // One undefined byte rejects the whole text, which lets DecodeDxfString try another
            // reading of it.
            if (c == 0) return std::nullopt;
            AppendUtf8(out, c);
            continue;
        }
        if (i + 1 >= bytes.size()) return std::nullopt;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        if (t < page.trailFirst || t > page.trailLast) return std::nullopt;
        const char32_t c = page.rows[static_cast<std::size_t>(row - 1) * width + (t - page.trailFirst)];
        if (c == 0) return std::nullopt;
        AppendUtf8(out, c);
        // Skips the trail byte; the loop's own increment moves past the lead byte.
        ++i;
    }
    return out;
}

}  // namespace

int DxfCodePage(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
        name.remove_suffix(1);
    const std::string upper = UpperAscii(name);
    int number = NumberAfter(upper, "ANSI_");
    if (number < 0) number = NumberAfter(upper, "DOS");
    if (number < 0) {
        // Maps part n to 28590 + n, so "ISO8859-2" gives 28592; other part numbers leave the
        // result negative and end as 0.
        if (const int n = NumberAfter(upper, "ISO8859-"); n >= 1 && n <= 9) number = 28590 + n;
    }
    if (upper == "BIG5") number = 950;
    if (upper == "GB2312") number = 936;
    if (upper == "KSC5601") number = 949;
    if (upper == "MACINTOSH") number = 10000;
    // A number that parsed well is still refused unless there is a table for it, so callers can
    // pass a nonzero result straight to CodePageToUtf8.
    if (number == 932 || FindSingleBytePage(number) || FindDoubleBytePage(number)) return number;
    return 0;
}

bool IsDoubleByteCodePage(int codePage) {
    return codePage == 932 || FindDoubleBytePage(codePage) != nullptr;
}

std::optional<std::string> CodePageToUtf8(std::string_view bytes, int codePage) {
    // Page 932 has tables of its own and has to be handled before the searches in the shared page
    // lists.
    if (codePage == 932) return Cp932ToUtf8(bytes);
    if (const auto* page = FindDoubleBytePage(codePage)) return DoubleByteToUtf8(bytes, *page);
    const auto* page = FindSingleBytePage(codePage);
    if (!page) return std::nullopt;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
            continue;
        }
        const char32_t c = page->chars[b - 0x80];
        AppendUtf8(out, c == 0 ? 0xFFFD : c);
    }
    return out;
}

// Does not check c: a surrogate or a value above U+10FFFF would be written as malformed UTF-8, so
// callers pass valid code points.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::vector<char32_t> DecodeUtf8(std::string_view bytes) {
    std::vector<char32_t> out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const int len = NextUtf8(bytes, i, c);
        out.push_back(len == 0 ? 0xFFFD : c);
        // After a malformed lead byte only that byte is skipped, so that a good character right
        // behind it survives: E3 41 gives U+FFFD and then A.
        i += len == 0 ? 1 : static_cast<std::size_t>(len);
    }
    return out;
}

std::string UpperAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool IsValidUtf8(std::string_view bytes) {
    char32_t c;
    for (std::size_t i = 0; i < bytes.size();) {
        const int len = NextUtf8(bytes, i, c);
        if (len == 0) return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

std::string ToValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    char32_t c;
    for (std::size_t i = 0; i < bytes.size();) {
        const int len = NextUtf8(bytes, i, c);
        if (len == 0) {
            AppendUtf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(bytes.substr(i, static_cast<std::size_t>(len)));
            i += static_cast<std::size_t>(len);
        }
    }
    return out;
}

// Strict like DoubleByteToUtf8: a missing, out-of-range or unassigned trail byte fails the whole
// text, and nothing decoded so far is returned.
std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        const int row = cp932::kLeadRow[b - 0x80];
        if (row == 0) {
            const char32_t c = cp932::kSingle[b - 0x80];
            if (c == 0) return std::nullopt;
            AppendUtf8(out, c);
            continue;
        }
        if (i + 1 >= bytes.size()) return std::nullopt;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        if (t < cp932::kTrailFirst || t > cp932::kTrailLast) return std::nullopt;
        const char32_t c = cp932::kDouble[row - 1][t - cp932::kTrailFirst];
        if (c == 0) return std::nullopt;
        AppendUtf8(out, c);
        ++i;
    }
    return out;
}

std::string DecodeDxfString(std::string_view raw, bool utf8File, int codePage) {
    bool plain = true;
    for (char c : raw) {
        // Text of plain ASCII without a backslash reads the same in each encoding handled here and
        // can hold no escape, so it is returned without any decoding.
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(raw);
    std::string s;
    if (utf8File || codePage == 0) {
        // UTF-8; an older file without a code page this program knows may still hold Shift-JIS.
        if (IsValidUtf8(raw))
            s = std::string(raw);
        else if (auto sj = Cp932ToUtf8(raw))
            s = std::move(*sj);
        else
            s = ToValidUtf8(raw);
    } else if (IsDoubleByteCodePage(codePage)) {
        // Here the header's page is tried before UTF-8, the reverse of the single-byte case below,
        // because a double-byte page can reject bytes that do not fit it.
        if (auto decoded = CodePageToUtf8(raw, codePage))
            s = std::move(*decoded);
        else
            s = IsValidUtf8(raw) ? std::string(raw) : ToValidUtf8(raw);
    } else {
        // Some programs write UTF-8 whatever the header says. Text of a single-byte code page with
        // letters above 0x7F almost never forms valid UTF-8 sequences, so valid UTF-8 is taken as such.
        s = IsValidUtf8(raw) ? std::string(raw) : CodePageToUtf8(raw, codePage).value_or(ToValidUtf8(raw));
    }
    // Escapes are decoded last, on UTF-8. In the raw bytes a double-byte character may have 0x5C,
    // the backslash, as its trail byte, and a search there could take it for the start of an
    // escape.
    return DecodeUnicodeEscapes(s);
}

std::string Utf8ToAsciiEscapes(std::string_view utf8) {
    // A byte that is not UTF-8 stands for the replacement character.
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : DecodeUtf8(utf8)) {
        // Backslashes are copied unchanged, so escapes already in the text stay as they are and
        // DecodeUnicodeEscapes will decode them along with the new ones.
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            AppendCharacterEscape(out, c);
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8, bool* escaped) {
    // Cleared at the start, so a flag left over from an earlier call does not linger.
    if (escaped) *escaped = false;
    std::string out;
    out.reserve(utf8.size());
    // A byte that is not UTF-8 stands for the replacement character.
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (const std::uint16_t code = EncodeCp932(c); code != 0) {
            // U+3042 has code 0x82A0 and gives the bytes 82 A0, while half-width katakana such as
            // U+FF71, code 0xB1, take a single byte.
            if (code > 0xFF) out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            continue;
        }
        if (escaped) *escaped = true;
        AppendCharacterEscape(out, c);
    }
    return out;
}

// Works in one pass and does not look at its own output again: \U+005CU+0041 becomes the literal
// text \U+0041, not A.
std::string DecodeUnicodeEscapes(std::string_view utf8) {
    if (utf8.find("\\U+") == std::string_view::npos) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const long v = EscapeAt(utf8, i);
        if (v < 0 || v == 0) {
            // Not an escape, or \U+0000, which would put a NUL into the text: kept as written.
            out += utf8[i++];
            continue;
        }
        if (v >= 0xD800 && v <= 0xDBFF) {
            // A high surrogate counts only together with the low surrogate escape that follows it.
            const long low = EscapeAt(utf8, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Reverses the split in AppendCharacterEscape: D83D and DE00 give 0x10000 + 0xF400
                // + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(v) - 0xD800) << 10) +
                                    (static_cast<char32_t>(low) - 0xDC00));
                // Steps over both escapes of seven characters, so the low half is not met again as
                // a lone surrogate.
                i += 14;
                continue;
            }
        }
        if (v >= 0xD800 && v <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form. Its backslash is copied here, and
            // the rest of the escape follows as ordinary text in the next rounds.
            out += utf8[i++];
            continue;
        }
        AppendUtf8(out, static_cast<char32_t>(v));
        i += 7;
    }
    return out;
}

}  // namespace umbrant
