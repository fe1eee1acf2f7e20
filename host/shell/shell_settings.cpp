/*
 * Loads and saves the player's settings as an INI file and keeps the list of recent movies in
 * order. loadSettings starts from the defaults and passes the numbers, switches and recent list
 * through checks, so a damaged file still gives usable settings. saveSettings writes the same keys
 * back. An empty path, which settingsPathFromEnvironment returns when there is no config home,
 * turns both into no-ops.
 */
#include "host/shell/shell_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "host/shell/file_type_registration.h"

namespace vexel::shell {
namespace {

// A value out of range is replaced by the fallback, not moved to the nearest limit: a quality of 7
// with limits 0 to 2 and fallback 2 gives 2, and so does -1. A missing key fails the conversion
// and ends the same way.
int intIn(const QSettings& file, const char* key, int low, int high, int fallback) {
    bool ok = false;
    const int value = file.value(key).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

// Accepts just the two words QSettings writes for a bool. Anything else, "1" or a missing key
// included, gives the fallback.
bool boolOr(const QSettings& file, const char* key, bool fallback) {
    const QString text = file.value(key).toString();
    if (text == "true") return true;
    if (text == "false") return false;
    return fallback;
}

// Only entries a menu can show: no empty names, no line breaks.
QStringList cleanRecent(const QStringList& list) {
    QStringList out;
    for (const QString& entry : list) {
        // The first copy of a duplicate wins, which in a newest-first list is the most recent one.
        if (entry.isEmpty() || entry.contains('\n') || entry.contains('\r') || out.contains(entry)) continue;
        out << entry;
        if (out.size() == ShellSettings::kMaxRecent) break;
    }
    return out;
}

}  // namespace

void ShellSettings::addRecent(const QString& location) {
    QStringList list = recentMovies;
    // Removing before prepending moves a known movie to the front. cleanRecent then cuts the list
    // to kMaxRecent entries and drops an empty location.
    list.removeAll(location);
    list.prepend(location);
    recentMovies = cleanRecent(list);
}

QString settingsPathFromEnvironment() {
    const RegistrationPaths paths = registrationPathsFromEnvironment();
    if (paths.configHome.empty()) return {};
    return QString::fromStdString(paths.configHome) + "/vexel/vexel.conf";
}

ShellSettings loadSettings(const QString& path) {
    ShellSettings out;
    if (path.isEmpty() || !QFileInfo(path).isFile()) return out;
    const QSettings file(path, QSettings::IniFormat);
    out.recentMovies = cleanRecent(file.value("recent/movies").toStringList());
    out.lastFolder = file.value("recent/folder").toString();
    out.statusLineShown = boolOr(file, "view/statusLine", true);
    out.defaultQuality = intIn(file, "player/quality", 0, 2, 2);
    out.muted = boolOr(file, "player/muted", false);
    out.storageKilobytes = intIn(file, "storage/kilobytes", 0, 1 << 20, 100);
    // The limits 0 to 2 match the three enumerators, so the cast yields a named value.
    out.domainPrompt = ShellSettings::DomainPrompt(intIn(file, "security/domainPrompt", 0, 2, 0));
    return out;
}

bool saveSettings(const ShellSettings& settings, const QString& path) {
    // Creates the missing folders on the way to the file, as on a first run.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSettings file(path, QSettings::IniFormat);
    file.setValue("recent/movies", settings.recentMovies);
    file.setValue("recent/folder", settings.lastFolder);
    file.setValue("view/statusLine", settings.statusLineShown);
    file.setValue("player/quality", settings.defaultQuality);
    file.setValue("player/muted", settings.muted);
    file.setValue("storage/kilobytes", settings.storageKilobytes);
    file.setValue("security/domainPrompt", int(settings.domainPrompt));
    // Writes now instead of at destruction, so that status() can report a failed write to the
    // caller.
    file.sync();
    return file.status() == QSettings::NoError;
}

}  // namespace vexel::shell
