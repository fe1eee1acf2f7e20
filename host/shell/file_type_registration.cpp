#include "host/shell/file_type_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/shell/program_launcher.h"

namespace vexel::shell {
namespace {

constexpr char kDefaultSection[] = "[Default Applications]";

std::string environmentOr(const char* name, const char* homeSuffix) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    return std::string(home) + homeSuffix;
}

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
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            ::unlink(partial.c_str());
            return false;
        }
    }
    if (::rename(partial.c_str(), path.c_str()) == 0) return true;
    ::unlink(partial.c_str());
    return false;
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string existingIcon(const std::string& desktopPath) {
    std::string text;
    if (!readText(desktopPath, text)) return {};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Icon=", 0) == 0 && !trim(line.substr(5)).empty()) return trim(line.substr(5));
    }
    return {};
}

std::string desktopEntryText(const std::string& executablePath, const std::string& icon) {
    return std::string("[Desktop Entry]\nType=Application\nName=Quorvadyne Vexel Player 7\n") +
           "Comment=Plays vector-animation movies\n" +
           "Exec=" + quoteExecArgument(executablePath) + " %f\n" + "Icon=" + icon + "\n" +
           "MimeType=" + kMovieMimeType + ";\nTerminal=false\nCategories=AudioVideo;Player;\n";
}

std::string mimePackageText() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
           "  <mime-type type=\"" + kMovieMimeType + "\">\n" +
           "    <comment>Vexel movie</comment>\n" + "    <glob pattern=\"*.vxm\"/>\n" +
           "  </mime-type>\n</mime-info>\n";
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
    return text.substr(0, lineEnd + 1) + line + "\n" + text.substr(lineEnd + 1);
}

bool userChoseDefault(const RegistrationPaths& paths) {
    const std::string lists[] = {paths.configHome + "/mimeapps.list",
                                 paths.dataHome + "/applications/mimeapps.list"};
    for (const std::string& list : lists) {
        std::string text;
        if (readText(list, text) && !defaultApplicationIn(text, kMovieMimeType).empty()) return true;
    }
    return false;
}

bool setDefault(const RegistrationPaths& paths) {
    const std::string list = paths.dataHome + "/applications/mimeapps.list";
    std::string text;
    readText(list, text);
    return writeText(list, withDefault(text, std::string(kMovieMimeType) + "=" + kDesktopEntryName));
}

void refreshMimeDatabase(const std::string& mimeDir) {
    const std::string tool = "/usr/bin/update-mime-database";
    if (::access(tool.c_str(), X_OK) == 0) launchDetached(tool, &mimeDir, 1, {});
}

}  // namespace

RegistrationPaths registrationPathsFromEnvironment() {
    return {environmentOr("XDG_DATA_HOME", "/.local/share"),
            environmentOr("XDG_CONFIG_HOME", "/.config")};
}

std::string quoteExecArgument(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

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

bool registerFileType(const RegistrationPaths& paths, const std::string& executablePath,
                      RegistrationResult* result) {
    RegistrationResult done;
    if (paths.dataHome.empty() || executablePath.empty()) return false;
    const std::string applications = paths.dataHome + "/applications";
    const std::string packages = paths.dataHome + "/mime/packages";
    if (!makeDirectories(applications) || !makeDirectories(packages)) return false;

    const std::string desktopPath = applications + "/" + kDesktopEntryName;
    std::string icon = existingIcon(desktopPath);
    if (icon.empty()) icon = "video-x-generic";
    done.desktopEntryWritten = writeText(desktopPath, desktopEntryText(executablePath, icon));

    const std::string packagePath = packages + "/vexel-movie.xml";
    if (::access(packagePath.c_str(), F_OK) != 0) {
        done.mimeTypeWritten = writeText(packagePath, mimePackageText());
        if (done.mimeTypeWritten) refreshMimeDatabase(paths.dataHome + "/mime");
    }
    if (!userChoseDefault(paths)) done.defaultSet = setDefault(paths);
    if (result != nullptr) *result = done;
    return done.desktopEntryWritten;
}

}  // namespace vexel::shell
