// Opening pages and mail, news and telnet links in the user's programs through xdg-open.
#pragma once

#include <string>

namespace vexel {

// The program that opens URLs; "xdg-open" unless changed.
void setBrowserProgram(const std::string& program);
// The URL, with "?" and the query appended when one is given, is passed as one argument.
bool openUrlInBrowser(const char* url, const char* query);

}  // namespace vexel
