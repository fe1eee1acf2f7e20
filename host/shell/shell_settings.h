// What the player remembers between runs: recent movies, the last folder browsed, whether
// the status line shows, and the choices of the settings dialog. Kept in an INI file
// under the XDG config home; a file the program did not write, or values of the wrong
// kind, fall back to the defaults.
#pragma once

#include <QString>
#include <QStringList>

namespace vexel::shell {

struct ShellSettings {
    static constexpr int kMaxRecent = 8;
    enum class DomainPrompt { ask, allow, deny };

    QStringList recentMovies;  // newest first
    QString lastFolder;
    bool statusLineShown = true;
    int defaultQuality = 2;  // 0 low, 1 medium, 2 high
    bool muted = false;
    int storageKilobytes = 100;  // what a domain may keep on disk without asking
    DomainPrompt domainPrompt = DomainPrompt::ask;

    // Puts `location` first, dropping an older copy and anything beyond the limit.
    void addRecent(const QString& location);
};

// "$XDG_CONFIG_HOME/vexel/vexel.conf" (or under ~/.config); "" without either.
QString settingsPathFromEnvironment();

// Empty `path`: the defaults, and nothing is written.
ShellSettings loadSettings(const QString& path);
bool saveSettings(const ShellSettings& settings, const QString& path);

}  // namespace vexel::shell
