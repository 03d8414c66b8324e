// The decoding tables of the code pages other than 932 that a DXF header may name, generated into
// code_page_tables.generated.cpp by scripts/gen_code_page_tables.py.
#pragma once

#include <cstdint>

namespace umbrant::codepages {

// A code page of one byte per character: the characters of bytes 0x80..0xFF (0: undefined).
struct SingleBytePage {
    int codePage;  // the Windows number (ISO 8859-n: 28590 + n, Mac Roman: 10000)
    std::uint16_t chars[128];
};

// A code page of one or two bytes per character.
struct DoubleBytePage {
    int codePage;
    const std::uint16_t* single;  // bytes 0x80..0xFF read alone (0: undefined or a lead byte)
    const std::uint8_t* leadRow;  // bytes 0x80..0xFF: 1 + their row in rows, 0 when they lead nothing
    int trailFirst;               // the trail bytes each row covers
    int trailLast;
    const std::uint16_t* rows;  // (trailLast - trailFirst + 1) characters per row (0: undefined)
};

extern const SingleBytePage kSingleBytePages[];
extern const int kSingleBytePageCount;
extern const DoubleBytePage kDoubleBytePages[];
extern const int kDoubleBytePageCount;

}  // namespace umbrant::codepages
