// The player's one top-level window: menu bar, accelerators, context menus, dialogs,
// full screen, the host commands movies send, and the start of the first movie.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QTimer>

#include "host/shell/engine_bridge.h"
#include "host/shell/shell_settings.h"
#include "host/shell/status_text.h"

class QAction;
class QLabel;
class QMenu;

namespace vexel::shell {

class MovieView;
class ShellHost;

class PlayerWindow : public QMainWindow {
    Q_OBJECT
public:
    using BridgeFactory = std::function<std::unique_ptr<EngineBridge>(HostServices&)>;

    struct Options {
        bool projector = false;
        std::string executablePath;
        QString settingsPath;  // "" keeps the settings for this run only
    };

    PlayerWindow(Options options, const BridgeFactory& makeBridge);
    ~PlayerWindow() override;

    EngineBridge& bridge() { return *bridge_; }
    ShellHost& host() { return *host_; }
    MovieView& view() { return *view_; }
    bool isProjector() const { return options_.projector; }

    // Loading; a failure is reported in a message box.
    bool openMovie(const QString& location);
    bool openProjectorMovie(const std::vector<uint8_t>& movie);
    const ShellSettings& settings() const { return settings_; }
    // The status line's text as it shows now; refreshed by a timer and after commands.
    QString statusLineText() const;
    bool isStatusLineShown() const;
    void refreshStatus();

    // Menu commands by id; the menu-bar action of an id, or null.
    void runCommand(int id);
    QAction* action(int id) const;
    // Refreshes enabling and check marks of the menu-bar items.
    void updateMenuState();
    // The context menu for a point of the client area (shown by showContextMenu).
    std::unique_ptr<QMenu> buildContextMenu(Point at);
    void showContextMenu(const QPoint& local, const QPoint& global);

    bool executeHostCommand(const char* command, const char* argument);
    void setFullScreen(bool on);
    bool isFullScreenMode() const { return fullScreen_; }
    void setClientSize(int width, int height);
    void showMenuBar(bool shown);
    bool isMenuBarShown() const { return menuShown_; }
    bool trapAllKeys() const { return trapAllKeys_; }
    int scaleMode() const { return scaleMode_; }

    bool askAbortSlowScript();
    void onTick();
    void onCaretTimer();

    // The projector of the current movie at `path`; a failure is reported.
    bool createProjector(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenuBar();
    void buildAccelerators();
    QAction* makeAction(int id, const QString& text);
    void fillContextMenu(QMenu& menu, int menuKind, Point at);
    void addContextItem(QMenu& menu, int id, const char* text, Point at);
    bool isEnabled(int id) const;
    bool isChecked(int id, bool* checkable) const;
    void showOpenDialog();
    void showCreateProjectorDialog();
    void showAbout();
    void showSettingsDialog();
    void closeMovie();
    void showMessage(const QString& text);
    void reportOpenFailure(const QString& location, const QString& reason);
    void rememberOpened(const QString& location);
    void fillRecentMenu();
    void openRecent(int index);
    void setStatusLineShown(bool shown);
    void saveSettingsNow();

    Options options_;
    MovieView* view_ = nullptr;
    std::unique_ptr<ShellHost> host_;
    std::unique_ptr<EngineBridge> bridge_;
    std::map<int, QAction*> actions_;
    bool fullScreen_ = false;
    QRect savedGeometry_;
    bool menuShownBeforeFullScreen_ = true;
    bool pendingResize_ = false;
    QSize pendingClientSize_;
    bool menuShown_ = true;
    bool trapAllKeys_ = false;
    int scaleMode_ = 0;
    Point contextPoint_;
    ShellSettings settings_;
    QString location_;  // what is playing, as opened; "" for none
    QLabel* statusLabel_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QTimer statusTimer_;
    FrameRateMeter meter_;
};

}  // namespace vexel::shell
