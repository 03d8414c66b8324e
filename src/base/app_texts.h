// The program's name and the captions of message boxes that more than one command shows.
#pragma once

namespace umbrant {

// Caption of the program's own message boxes.
inline constexpr const char* kAppTitle = "Umbrant";

// Captions and message the window shows when a DXF file cannot be read.
inline constexpr const char* kDxfReportCaption = "DxfReport";
inline constexpr const char* kDxfBusyCaption = "DxfRead";
inline constexpr const char* kDxfBusyMessage = "DXFファイルは使用中です．";

}  // namespace umbrant
