/*
 * Writes the per-user files that make a desktop open movies with this executable, working under
 * the two XDG homes it is given. registerFileType creates the folders, rewrites the desktop entry
 * around the current executable path, adds the type package and the icon where they are absent,
 * and sets a default only if none is found. The cache tools run last because they read the folders
 * filled before. Once the folders exist, the return value follows the desktop entry alone, and the
 * outcome of the other steps shows only in the result struct.
 */
#include "host/shell/file_type_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/shell/command_line.h"
#include "host/shell/desktop_files.h"
#include "host/shell/program_launcher.h"

namespace vexel::shell {
namespace {

constexpr char kDefaultSection[] = "[Default Applications]";

// A relative value counts as unset, as the XDG rules ask, so the HOME fallback applies. With
// HOME=/home/u and the suffix "/.config" the result is /home/u/.config; with neither usable it is
// empty, which registerFileType refuses.
std::string environmentOr(const char* name, const char* homeSuffix) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    return std::string(home) + homeSuffix;
}

// Creates one prefix after another: "/a/b" tries "/a", then "/a/b". Starting at 1 skips the empty
// prefix before the leading slash, and EEXIST passes because the upper folders are normally there
// already.
bool makeDirectories(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Written under a temporary name and renamed, so a reader never sees half a file.
bool writeText(const std::string& path, const std::string& text) {
    // The temporary file sits in the target's own folder, since rename cannot cross file systems.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed open or write leaves the stream in an error state that still shows after the
        // flush, so one check covers all three. The enclosing block closes the file before the
        // rename.
        if (!out.flush()) {
            ::unlink(partial.c_str());
            return false;
        }
    }
    if (::rename(partial.c_str(), path.c_str()) == 0) return true;
    ::unlink(partial.c_str());
    return false;
}

// Files registration owns but writes only once: what the user changed afterwards stays.
bool writeOnce(const std::string& path, const std::string& text) {
    // False also when the file is already there, so mimeTypeWritten and iconWritten mean "written
    // by this call".
    return ::access(path.c_str(), F_OK) != 0 && writeText(path, text);
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The desktop entry is rewritten on each request, so its icon is read first and carried over. The
// first Icon line with a non-blank value counts.
std::string existingIcon(const std::string& desktopPath) {
    std::string text;
    if (!readText(desktopPath, text)) return {};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Icon=", 0) == 0 && !trim(line.substr(5)).empty()) return trim(line.substr(5));
    }
    return {};
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the mark is not
    // expanded again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Only the path is quoted; an icon carried over from the old entry already has its written form.
std::string desktopEntryText(const std::string& executablePath, const std::string& icon) {
    std::string text = kDesktopEntryTemplate;
    replaceAll(text, "@VEXEL_EXEC@", quoteExecArgument(executablePath));
    replaceAll(text, "@VEXEL_ICON@", icon);
    return text;
}

// Adds "type=entry" to the [Default Applications] section, creating it when missing.
std::string withDefault(const std::string& text, const std::string& line) {
    const size_t section = text.find(kDefaultSection);
    if (section == std::string::npos) {
        std::string out = text;
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out + kDefaultSection + "\n" + line + "\n";
    }
    const size_t lineEnd = text.find('\n', section);
    if (lineEnd == std::string::npos) return text + "\n" + line + "\n";
    // The new line goes directly below the header, ahead of the section's other entries.
    // defaultApplicationIn takes the first match, so an empty entry for the type further down does
    // not hide it.
    return text.substr(0, lineEnd + 1) + line + "\n" + text.substr(lineEnd + 1);
}

// An entry with an empty value, like a list that cannot be read, does not count as a choice.
bool userChoseDefault(const RegistrationPaths& paths) {
    const std::string lists[] = {paths.configHome + "/mimeapps.list",
                                 paths.dataHome + "/applications/mimeapps.list"};
    for (const std::string& list : lists) {
        std::string text;
        if (readText(list, text) && !defaultApplicationIn(text, kMovieMimeType).empty()) return true;
    }
    return false;
}

// The user's own list in the config home is where a chosen default belongs.
bool setDefault(const RegistrationPaths& paths) {
    // registerFileType creates folders only under the data home, so the config home may still be
    // absent here.
    if (!makeDirectories(paths.configHome)) return false;
    const std::string list = paths.configHome + "/mimeapps.list";
    std::string text;
    readText(list, text);
    return writeText(list, withDefault(text, std::string(kMovieMimeType) + "=" + kDesktopEntryName));
}

// The caches are rebuilt from what was written, so desktops see the type at once.
bool updateDatabases(const RegistrationPaths& paths) {
    const std::string applications = paths.dataHome + "/applications";
    // update-mime-database takes the mime folder itself and finds the packages folder inside it.
    const std::string mime = paths.dataHome + "/mime";
    return runAndWait("update-desktop-database", &applications, 1) == 0 &&
           runAndWait("update-mime-database", &mime, 1) == 0;
}

}  // namespace

RegistrationPaths registrationPathsFromEnvironment() {
    return {environmentOr("XDG_DATA_HOME", "/.local/share"),
            environmentOr("XDG_CONFIG_HOME", "/.config")};
}

// Two escapes apply: the quoting of Exec arguments, then the backslash escape of every
// string value, so a quoted backslash is written as four.
std::string quoteExecArgument(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        // A dollar sign becomes two backslashes and the dollar: reading the string value leaves
        // one backslash, and unquoting the argument removes that one. A backslash gets one more in
        // the next step, which makes the four.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
        if (c == '\\') out += "\\";
        // Percent signs start field codes such as %f in an Exec line, so a literal one is doubled.
        out += c == '%' ? "%%" : std::string(1, c);
    }
    return out + "\"";
}

// Only the default section counts; the same type under another header is passed over. The value
// comes back whole, so "a.desktop;b.desktop" is not split.
std::string defaultApplicationIn(const std::string& mimeappsText, const std::string& mimeType) {
    std::istringstream lines(mimeappsText);
    bool inDefaults = false;
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        if (!line.empty() && line.front() == '[') {
            inDefaults = line == kDefaultSection;
        } else if (inDefaults && line.find('=') != std::string::npos &&
                   trim(line.substr(0, line.find('='))) == mimeType) {
            return trim(line.substr(line.find('=') + 1));
        }
    }
    return {};
}

// A break would end the Exec line early and turn the rest of the path into a line of its own.
bool isEntryWorthyPath(const std::string& path) {
    return !path.empty() && path.find_first_of("\n\r") == std::string::npos;
}

bool isInstalledCopy(const std::string& executablePath) {
    const std::string bin = directoryOf(executablePath);
    const std::string entry = directoryOf(bin) + "/share/applications/" + kDesktopEntryName;
    // Requiring more than four characters keeps the subtraction from wrapping and leaves out
    // "/bin" itself, which has no prefix in front.
    return bin.size() > 4 && bin.compare(bin.size() - 4, 4, "/bin") == 0 &&
           ::access(entry.c_str(), R_OK) == 0;
}

bool registerFileType(const RegistrationPaths& paths, const std::string& executablePath,
                      RegistrationResult* result) {
    // Outcomes gather here and are copied out only at the end, so the early refusals leave the
    // caller's struct untouched.
    RegistrationResult done;
    if (paths.dataHome.empty() || paths.configHome.empty() || !isEntryWorthyPath(executablePath)) return false;
    const std::string applications = paths.dataHome + "/applications";
    const std::string packages = paths.dataHome + "/mime/packages";
    const std::string icons = paths.dataHome + "/icons/hicolor/scalable/apps";
    if (!makeDirectories(applications) || !makeDirectories(packages) || !makeDirectories(icons)) return false;

    const std::string desktopPath = applications + "/" + kDesktopEntryName;
    // This must come before the entry is written, or the icon named in the old one would be lost.
    std::string icon = existingIcon(desktopPath);
    if (icon.empty()) icon = kDesktopAppName;
    done.desktopEntryWritten = writeText(desktopPath, desktopEntryText(executablePath, icon));
    done.mimeTypeWritten = writeOnce(packages + "/vexel-movie.xml", kMimePackageText);
    // The file name matches the fallback Icon value above, which is how the icon theme lookup
    // finds it.
    done.iconWritten = writeOnce(icons + "/" + kDesktopAppName + ".svg", kIconSvgText);
    if (!userChoseDefault(paths)) done.defaultSet = setDefault(paths);
    if (done.desktopEntryWritten) done.databasesUpdated = updateDatabases(paths);
    if (result != nullptr) *result = done;
    return done.desktopEntryWritten;
}

}  // namespace vexel::shell
