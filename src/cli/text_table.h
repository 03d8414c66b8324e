// A study's table of figures as umbrant-cli shows it: aligned columns on a terminal, or CSV.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace umbrant::cli {

struct TextTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // Columns aligned to the right (numbers); the others align to the left.
    std::vector<bool> rightAligned;
};

// Columns a terminal shows the UTF-8 text in: wide (East Asian) characters take two.
std::size_t DisplayWidth(std::string_view text);

// The table in columns padded to the widest cell, two spaces apart, one row a line, with a rule
// under the header; trailing spaces are left off.
std::string AlignedText(const TextTable& table);

// The table as RFC 4180 CSV: the header row, then the rows, fields separated by commas and lines
// ended by CRLF; a field holding a comma, a double quote, CR or LF is quoted, its quotes doubled.
std::string CsvText(const TextTable& table);

}  // namespace umbrant::cli
