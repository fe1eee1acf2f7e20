#include "host/platform/browser.h"

#include <mutex>

#include "host/platform/process_launch.h"

namespace vexel {
namespace {

std::mutex programMutex;
std::string browserProgram = "xdg-open";

}  // namespace

void setBrowserProgram(const std::string& program) {
    std::lock_guard<std::mutex> hold(programMutex);
    browserProgram = program.empty() ? "xdg-open" : program;
}

// mailto:, news: and telnet: URLs go to the same opener, which picks the program
// registered for their scheme.
bool openUrlInBrowser(const char* url, const char* query) {
    if (!url || !*url) return false;
    std::string target = url;
    if (query && *query) target += std::string("?") + query;
    std::string program;
    {
        std::lock_guard<std::mutex> hold(programMutex);
        program = browserProgram;
    }
    return launchDetached({program, target});
}

}  // namespace vexel
