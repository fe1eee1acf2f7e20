#include "host/headless/headless_host.h"

#include <cstring>

namespace vexel {

bool HeadlessHost::hostCommand(const char* command, const char* argument) {
    ++hostCommandCount;
    std::strncpy(lastCommand, command ? command : "", sizeof lastCommand - 1);
    return true;
}

}  // namespace vexel
