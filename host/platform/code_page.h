// The system code page in which the 8-bit text of movies before version 6 is kept, and
// conversions between it, UTF-8 and UTF-16.
#pragma once

#include <cstdint>
#include <string>

namespace vexel {

// The code page's iconv name; "WINDOWS-1252" unless changed.
const char* systemCodePageName();
void setSystemCodePage(const char* name);

// Each returns false, leaving `out` empty, when the text cannot be converted.
bool codePageToUtf8(const std::string& text, std::string& out);
bool utf8ToCodePage(const std::string& text, std::string& out);
bool utf8ToUtf16(const std::string& text, std::u16string& out);
bool utf16ToUtf8(const std::u16string& text, std::string& out);

}  // namespace vexel
