// Registers the player as the handler of ".vxm" movies in the user's XDG data home: a
// desktop entry whose open command is refreshed on every run, a shared-mime-info type
// written only once, and a default-application entry made only when the user has not
// chosen a default for the type.
#pragma once

#include <string>

namespace vexel::shell {

constexpr char kMovieMimeType[] = "application/x-vexel-movie";
constexpr char kDesktopEntryName[] = "vexel-player.desktop";

struct RegistrationPaths {
    std::string dataHome;    // $XDG_DATA_HOME or ~/.local/share
    std::string configHome;  // $XDG_CONFIG_HOME or ~/.config
};

struct RegistrationResult {
    bool desktopEntryWritten = false;
    bool mimeTypeWritten = false;
    bool defaultSet = false;
};

// Empty paths when neither the variables nor HOME are set.
RegistrationPaths registrationPathsFromEnvironment();

// False when the desktop entry could not be written.
bool registerFileType(const RegistrationPaths& paths, const std::string& executablePath,
                      RegistrationResult* result);

// The default handler of `mimeType` named in a mimeapps.list text, or "".
std::string defaultApplicationIn(const std::string& mimeappsText, const std::string& mimeType);

// Quotes a path for the Exec key of a desktop entry.
std::string quoteExecArgument(const std::string& path);

}  // namespace vexel::shell
