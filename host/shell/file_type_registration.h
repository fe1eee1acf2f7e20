// Registers a copy of the player that is not installed as the handler of ".vxm" movies,
// when the user asks for it: a desktop entry in the XDG data home whose open command is
// refreshed on each request, the icon and the shared-mime-info type written only once,
// and a default-application entry made only when no default is chosen for the type. An
// installed player relies on its installed desktop entry instead.
#pragma once

#include <string>

namespace vexel::shell {

constexpr char kMovieMimeType[] = "application/x-vexel-movie";
constexpr char kDesktopEntryName[] = "vexel-player.desktop";
// The desktop entry's name without ".desktop": also the window's class, so that the
// desktop matches windows to the entry.
constexpr char kDesktopAppName[] = "vexel-player";

struct RegistrationPaths {
    std::string dataHome;    // $XDG_DATA_HOME or ~/.local/share
    std::string configHome;  // $XDG_CONFIG_HOME or ~/.config
};

struct RegistrationResult {
    bool desktopEntryWritten = false;
    bool mimeTypeWritten = false;
    bool iconWritten = false;
    bool defaultSet = false;
    bool databasesUpdated = false;  // update-desktop-database and update-mime-database ran
};

// Empty paths when neither the variables nor HOME are set.
RegistrationPaths registrationPathsFromEnvironment();

// False when the desktop entry could not be written.
bool registerFileType(const RegistrationPaths& paths, const std::string& executablePath,
                      RegistrationResult* result);

// True when `executablePath` sits in an installation prefix (PREFIX/bin/vexel) whose
// share/applications holds the player's desktop entry.
bool isInstalledCopy(const std::string& executablePath);

// The default handler of `mimeType` named in a mimeapps.list text, or "".
std::string defaultApplicationIn(const std::string& mimeappsText, const std::string& mimeType);

// A desktop entry cannot name a program whose path holds a line break.
bool isEntryWorthyPath(const std::string& path);

// Quotes a path for the Exec key of a desktop entry.
std::string quoteExecArgument(const std::string& path);

}  // namespace vexel::shell
