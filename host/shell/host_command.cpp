/*
 * Recognizes host command URLs and checks their pieces without running anything. splitCommandUrl
 * strips the prefix, parseHostCommand looks the name up in a table, and the remaining functions
 * deal with arguments: a boolean, or a program name for exec and the folder it belongs in. No
 * state is kept, and the public functions that take a pointer answer null with false or unknown.
 */
#include "host/shell/host_command.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vexel::shell {
namespace {

constexpr char kCommandPrefix[] = "MDCommand:";

struct CommandName {
    const char* name;
    HostCommand command;
};

constexpr CommandName kCommands[] = {
    {"quit", HostCommand::quit},           {"fullscreen", HostCommand::fullscreen},
    {"allowscale", HostCommand::allowscale}, {"showmenu", HostCommand::showmenu},
    {"exec", HostCommand::exec},           {"trapallkeys", HostCommand::trapallkeys},
};

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
           c == ' ' || c == '\t';
}

// Decimal text only: the C library would also accept "nan", "inf" and hexadecimal forms.
bool readsAsNonZeroNumber(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (!isNumberCharacter(*p)) return false;
    }
    // The whole text must be one number apart from blanks around it: " 2.5 " is true, while "1 2"
    // and "1-" stop early and are false.
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0' && !std::isnan(value) && value != 0.0;
}

}  // namespace

bool splitCommandUrl(const char* url, std::string& command) {
    // sizeof counts the terminating zero, so 11 - 1 gives the 10 characters to compare.
    const size_t prefixLength = sizeof kCommandPrefix - 1;
    if (url == nullptr || strncasecmp(url, kCommandPrefix, prefixLength) != 0) return false;
    command.assign(url + prefixLength);
    return true;
}

HostCommand parseHostCommand(const char* command) {
    if (command == nullptr) return HostCommand::unknown;
    for (const CommandName& entry : kCommands) {
        if (strcasecmp(command, entry.name) == 0) return entry.command;
    }
    return HostCommand::unknown;
}

bool parseBooleanArgument(const char* argument) {
    if (argument == nullptr) return false;
    if (strcasecmp(argument, "true") == 0 || strcasecmp(argument, "yes") == 0) return true;
    return readsAsNonZeroNumber(argument);
}

bool isValidProgramName(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    // Stays true only while nothing but dots is seen, so ".." is refused and "a.b" passes.
    bool onlyDots = true;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '_') return false;
        if (c != '.') onlyDots = false;
    }
    return !onlyDots;
}

std::string commandFolder(const std::string& executableDir) {
    std::string folder = executableDir;
    // The slash is added only when needed, so "/opt/v" and "/opt/v/" give the same folder.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + "mdcommand";
}

}  // namespace vexel::shell
