// Aligned and CSV text of a study's table.
#include "cli/text_table.h"

#include <algorithm>

namespace umbrant::cli {

namespace {

// The next code point of UTF-8 text; a byte that starts no valid sequence counts as one code point.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // The lead byte gives the number of bytes that follow and how many of its own bits count. E3
    // 81 82 has lead E3, so two follow: 3, then 3 * 64 + 1 = 193, then 193 * 64 + 2 = U+3042.
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (i + static_cast<std::size_t>(more) >= text.size()) more = 0;  // cut short at the end
    char32_t c = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
    for (int k = 1; k <= more; ++k) {
        // A byte without the 10xxxxxx pattern breaks the sequence. Stepping over the lead alone
        // means the next call starts at the byte after it, so a good character following a damaged
        // one is still counted.
        if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(more) + 1;
    return c;
}

// The East Asian wide and full-width ranges that a terminal draws two columns wide (half-width
// katakana, U+FF61 to U+FF9F, stay narrow).
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Quotes are added just where a separator, a quote or a line end would break the row: a"b becomes
// "a""b", while plain text and empty fields come back unchanged.
std::string CsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + CsvField(row[i]);
    out += "\r\n";
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    // NextCodePoint moves i forward by at least one byte on each call, so the loop ends on
    // malformed text too.
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) width += IsWide(NextCodePoint(text, i)) ? 2 : 1;
    return width;
}

std::string AlignedText(const TextTable& table) {
    // The header fixes the number of columns. Cells beyond it are neither measured nor printed
    // here, whereas CsvText writes rows at their full length.
    std::vector<std::size_t> widths(table.header.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    };
    measure(table.header);
    for (const auto& row : table.rows) measure(row);
    auto line = [&](const std::vector<std::string>& row) {
        std::string text;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::string cell = c < row.size() ? row[c] : std::string();
            // The subtraction cannot wrap below zero, because measure has already seen the header
            // and each row with the same DisplayWidth. A missing cell counts as empty and is
            // padded to the full column.
            const std::string pad(widths[c] - DisplayWidth(cell), ' ');
            const bool right = c < table.rightAligned.size() && table.rightAligned[c];
            text += (c ? "  " : "") + (right ? pad + cell : cell + pad);
        }
        // For a line of nothing but spaces the search returns npos, and npos + 1 is 0, so the
        // whole line is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        return text + "\n";
    };
    std::string out = line(table.header);
    std::size_t total = 0;
    // The rule spans the columns plus two for each gap: widths 5, 3 and 4 give 5 + 5 + 6 = 16
    // dashes.
    for (std::size_t c = 0; c < widths.size(); ++c) total += widths[c] + (c ? 2 : 0);
    out += std::string(total, '-') + "\n";
    for (const auto& row : table.rows) out += line(row);
    return out;
}

std::string CsvText(const TextTable& table) {
    std::string out;
    AppendCsvRow(out, table.header);
    for (const auto& row : table.rows) AppendCsvRow(out, row);
    return out;
}

}  // namespace umbrant::cli
