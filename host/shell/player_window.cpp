/*
 * Builds the player's window around the movie view and the engine bridge, and turns menu items and
 * shortcuts into calls on the two. An action carries a command id and ends in runCommand, which
 * asks isEnabled again, acts on the bridge or the window, and then refreshes check marks, status
 * line and title. The same isEnabled and isChecked serve the menu bar and the context menus, so
 * the two agree. A timer repeats the status refresh between commands, since the movie moves on by
 * itself. The view, the host and the bridge depend on one another, so construction and destruction
 * follow a fixed order.
 */
#include "host/shell/player_window.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <cstdio>

#include "host/shell/menu_table.h"
#include "host/shell/movie_view.h"
#include "host/shell/shell_host.h"

namespace vexel::shell {
namespace {

constexpr int kStatusRefreshMs = 250;
// Zooming in takes the smaller factor, so the factor acts on the extent of the movie in view and
// not on the size of the picture.
constexpr Fixed kZoomInFactor = 0x8000;
constexpr Fixed kZoomOutFactor = 0x20000;

// fillContextMenu takes the kind as a plain int, because the header cannot name an enum that is
// local to this file.
enum ContextMenuKind { kStandardMenu, kEditMenu, kLinkMenu };

}  // namespace

// The order matters: the host is given the view, the bridge is given the host, and updateMenuState
// asks the bridge. Settings are loaded from options_ and not from the parameter, which has been
// moved from by then; this relies on options_ being declared before settings_ in the class.
PlayerWindow::PlayerWindow(Options options, const BridgeFactory& makeBridge)
    : options_(std::move(options)), settings_(loadSettings(options_.settingsPath)) {
    setWindowTitle(kProductName);
    setAcceptDrops(!options_.projector);
    view_ = new MovieView(*this);
    setCentralWidget(view_);
    host_ = std::make_unique<ShellHost>(*this, *view_);
    host_->setMuted(settings_.muted);
    bridge_ = makeBridge(*host_);
    // The box waits for the event loop: the failure is reported from inside a delivery.
    bridge_->setLoadFailedHandler([this](const std::string& url, const std::string& reason) {
        // The text is made now because url and reason are references that may be gone when the
        // queued call runs. Passing both to one arg call fills the markers in a single pass, so a
        // "%2F" inside the URL is not taken for the second marker.
        const QString text = QString("The movie \"%1\" could not be opened: %2.")
                                 .arg(QString::fromStdString(url), QString::fromStdString(reason));
        std::fprintf(stderr, "vexel: %s: %s\n", url.c_str(), reason.c_str());
        // With the window as context object, a call still queued when the window is destroyed is
        // dropped.
        QMetaObject::invokeMethod(this, [this, text] {
            updateMenuState();
            refreshStatus();
            showMessage(text);
        }, Qt::QueuedConnection);
    });
    statusLabel_ = new QLabel(this);
    statusBar()->addWidget(statusLabel_, 1);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setVisible(settings_.statusLineShown);
    connect(&statusTimer_, &QTimer::timeout, this, &PlayerWindow::refreshStatus);
    statusTimer_.start(kStatusRefreshMs);
    buildMenuBar();
    // Comes after buildMenuBar, because it looks for the menu actions registered there and makes
    // hidden ones for the rest.
    buildAccelerators();
    updateMenuState();
    view_->setFocus();
    refreshStatus();
    // 550 by 400 is the room for the movie, so the heights of the two bars are added to it.
    resize(550, 400 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

// The view goes first: while it is destroyed it still reports focus changes to the engine.
PlayerWindow::~PlayerWindow() {
    // A tick uses the view, the bridge and the host, so ticks stop before the first of them goes.
    host_->stopTimer();
    // takeCentralWidget hands ownership to the caller. Left to the base class, the view would be
    // destroyed after the bridge it reports to.
    delete takeCentralWidget();
    view_ = nullptr;
    // The bridge goes before the host, to which it was given a reference.
    bridge_.reset();
    host_.reset();
}

// The entry in actions_ is what action() and updateMenuState find, so an id should get one action
// here; a second would take over the entry and leave the first without updates.
QAction* PlayerWindow::makeAction(int id, const QString& text) {
    auto* action = new QAction(text, this);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
    addAction(action);  // shortcuts work while the menu bar is hidden too
    actions_[id] = action;
    return action;
}

void PlayerWindow::buildMenuBar() {
    size_t count = 0;
    const MenuDefinition* menus = menuBarMenus(&count);
    for (size_t m = 0; m < count; ++m) {
        QMenu* menu = menuBar()->addMenu(menus[m].title);
        // Playing state and load progress change without a command, so the marks are brought up to
        // date as a menu opens.
        connect(menu, &QMenu::aboutToShow, this, &PlayerWindow::updateMenuState);
        for (size_t i = 0; i < menus[m].count; ++i) {
            const MenuItemEntry& item = menus[m].items[i];
            if (item.id == kSeparator) {
                menu->addSeparator();
            } else if (item.id == kCmdRecentMenu) {
                recentMenu_ = menu->addMenu(item.text);
                // The submenu's own action is registered too, so updateMenuState can grey it out
                // in a projector. It is not connected to runCommand.
                actions_[item.id] = recentMenu_->menuAction();
                connect(recentMenu_, &QMenu::aboutToShow, this, &PlayerWindow::fillRecentMenu);
            } else {
                menu->addAction(makeAction(item.id, item.text));
            }
        }
    }
}

// Each accelerator lands on the menu action of its command, or on a hidden action for
// commands without a menu-bar item, so no key sequence is bound twice.
void PlayerWindow::buildAccelerators() {
    size_t count = 0;
    const AcceleratorSpec* table = accelerators(&count);
    // setShortcuts replaces the whole list of an action, so the sequences are gathered by id
    // first: two table rows for one command become one list of two keys.
    std::map<int, QList<QKeySequence>> keys;
    for (size_t i = 0; i < count; ++i) keys[table[i].id].append(QKeySequence(table[i].keys));
    for (auto& [id, sequences] : keys) {
        QAction* target = action(id);
        if (target == nullptr) target = makeAction(id, QString());
        target->setShortcuts(sequences);
        target->setShortcutContext(Qt::WindowShortcut);
    }
}

QAction* PlayerWindow::action(int id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

// Decides both what is greyed out and what runCommand accepts. Commands that open or create files
// are refused in a projector, and the edit and link commands are left to the bridge.
bool PlayerWindow::isEnabled(int id) const {
    const bool loaded = bridge_->isLoaded();
    // The recent movies take a range of ids and have no case of their own, so they are tested
    // before the switch; otherwise they would fall to the default and need a loaded movie.
    if (id >= kCmdRecentFirst && id < kCmdRecentFirst + ShellSettings::kMaxRecent) return !options_.projector;
    switch (id) {
        case kCmdOpen: case kCmdRecentMenu: case kCmdClearRecent: return !options_.projector;
        case kCmdStatusLine: return true;
        case kCmdPrint: return false;  // printing is not offered yet
        case kCmdCreateProjector: return !options_.projector && bridge_->isFullyLoaded();
        case kCmdExit: case kCmdAbout: case kCmdAboutFromMenu: case kCmdClose:
        case kCmdFullScreen: case kCmdLeaveFullScreen: case kCmdSettings:
        case kCmdQualityLow: case kCmdQualityMedium: case kCmdQualityHigh:
            return true;
        case kCmdMovieNotLoaded: return false;
        case kCmdEditDelete: case kCmdEditCopy: case kCmdEditCut: case kCmdEditPaste:
        case kCmdEditSelectAll: case kCmdLinkOpen: case kCmdLinkCopy:
            return bridge_->canEdit(id);
        // Play, step, zoom and other commands not listed need a movie. A new command lands here
        // until it gets its own case.
        default: return loaded;
    }
}

// The listed commands are checkable and the default clears that flag, so a false result alone does
// not tell an unchecked item from one that has no mark.
bool PlayerWindow::isChecked(int id, bool* checkable) const {
    *checkable = true;
    switch (id) {
        case kCmdPlay: return bridge_->isPlaying();
        case kCmdLoop: return bridge_->isLooping();
        case kCmdQualityLow: return bridge_->quality() == 0;
        case kCmdQualityMedium: return bridge_->quality() == 1;
        case kCmdQualityHigh: return bridge_->quality() == 2;
        case kCmdFullScreen: return fullScreen_;
        case kCmdStatusLine: return settings_.statusLineShown;
        default: *checkable = false; return false;
    }
}

void PlayerWindow::updateMenuState() {
    for (auto& [id, act] : actions_) {
        bool checkable = false;
        const bool checked = isChecked(id, &checkable);
        act->setEnabled(isEnabled(id));
        // Checkable comes before checked, because a mark shows only on a checkable action. Setting
        // the mark does not emit triggered, so no command runs from here.
        act->setCheckable(checkable);
        act->setChecked(checked);
    }
}

void PlayerWindow::addContextItem(QMenu& menu, int id, const char* text, Point at) {
    QAction* item = menu.addAction(text);
    bool checkable = false;
    const bool checked = isChecked(id, &checkable);
    item->setData(id);
    item->setEnabled(isEnabled(id));
    item->setCheckable(checkable);
    item->setChecked(checked);
    // The point is captured with the item and stored before the command runs, because
    // kCmdZoomInAtPoint reads contextPoint_. This also holds for a menu made by buildContextMenu
    // alone, which does not store the point.
    connect(item, &QAction::triggered, this, [this, id, at] {
        contextPoint_ = at;
        runCommand(id);
    });
}

void PlayerWindow::fillContextMenu(QMenu& menu, int menuKind, Point at) {
    const MenuDefinition& entries = menuKind == kEditMenu   ? editContextMenu()
                                    : menuKind == kLinkMenu ? linkContextMenu()
                                                            : standardContextMenu();
    const bool loaded = bridge_->isLoaded();
    for (size_t i = 0; i < entries.count; ++i) {
        const MenuItemEntry& item = entries.items[i];
        const bool aboutOrSettings = item.id == kCmdAboutFromMenu || item.id == kCmdSettings;
        // The comparison keeps one side or the other. With a movie loaded the notice is dropped;
        // without one, Play gives false == false and is skipped, while the notice gives false ==
        // true and stays.
        if (menuKind == kStandardMenu && !aboutOrSettings && item.id != kSeparator &&
            loaded == (item.id == kCmdMovieNotLoaded)) {
            continue;  // without a movie only its notice, Settings and About remain
        }
        if (item.id == kSeparator) {
            // Skipped items can leave separators at the top or side by side, so one is added only
            // after a real item.
            if (!menu.isEmpty() && !menu.actions().last()->isSeparator()) menu.addSeparator();
        } else {
            addContextItem(menu, item.id, item.text, at);
        }
    }
}

// The caller owns the menu although the window is its parent; a deleted child takes itself off its
// parent's list, so it is not destroyed twice.
std::unique_ptr<QMenu> PlayerWindow::buildContextMenu(Point at) {
    auto menu = std::make_unique<QMenu>(this);
    const PointerTarget target = bridge_->pointerTarget(at);
    const int kind = target == PointerTarget::textField ? kEditMenu
                     : target == PointerTarget::link    ? kLinkMenu
                                                        : kStandardMenu;
    fillContextMenu(*menu, kind, at);
    return menu;
}

void PlayerWindow::showContextMenu(const QPoint& local, const QPoint& global) {
    contextPoint_ = {local.x(), local.y()};
    std::unique_ptr<QMenu> menu = buildContextMenu(contextPoint_);
    // exec returns once the menu has closed, so the menu outlives its use on screen.
    menu->exec(global);
}

void PlayerWindow::runCommand(int id) {
    EngineBridge& b = *bridge_;
    // Asked again here because an action's enabled state is as old as the last updateMenuState,
    // and because callers can pass an id directly.
    if (!isEnabled(id)) return;
    switch (id) {
        case kCmdOpen: showOpenDialog(); break;
        case kCmdExit: close(); break;
        case kCmdAbout: case kCmdAboutFromMenu: showAbout(); break;
        case kCmdRewind: b.rewind(); break;
        case kCmdZoomOut: b.zoomBy(kZoomOutFactor, nullptr); break;
        case kCmdZoomIn: b.zoomBy(kZoomInFactor, nullptr); break;
        case kCmdZoomInAtPoint: b.zoomBy(kZoomInFactor, &contextPoint_); break;
        case kCmdShowAll: b.resetZoom(); break;
        case kCmdActualSize: b.zoomActualSize(); break;
        case kCmdQualityLow: b.setQuality(0); break;
        case kCmdQualityMedium: b.setQuality(1); break;
        case kCmdQualityHigh: b.setQuality(2); break;
        case kCmdPlay: b.togglePlay(); break;
        case kCmdStepForward: b.stepForward(); break;
        case kCmdStepBack: b.stepBack(); break;
        case kCmdLoop: b.toggleLoop(); break;
        case kCmdCreateProjector: showCreateProjectorDialog(); break;
        case kCmdFullScreen: setFullScreen(!fullScreen_); break;
        case kCmdLeaveFullScreen: setFullScreen(false); break;
        case kCmdClose: closeMovie(); break;
        case kCmdPrint: b.print(); break;
        case kCmdSettings: showSettingsDialog(); break;
        case kCmdStatusLine: setStatusLineShown(!settings_.statusLineShown); break;
        case kCmdClearRecent:
            settings_.recentMovies.clear();
            saveSettingsNow();
            break;
        // Two groups arrive here: the range of recent movies, turned back into a list index, and
        // the edit and link commands, which isEnabled has already cleared with the bridge.
        default:
            if (id >= kCmdRecentFirst && id < kCmdRecentFirst + ShellSettings::kMaxRecent) {
                openRecent(id - kCmdRecentFirst);
            } else {
                b.editCommand(id);
            }
            break;
    }
    // Qt flips the mark of a checkable action when it is clicked. Choosing High while High is set
    // would clear the mark; this puts back the real state.
    updateMenuState();
    refreshStatus();
}

// In a projector, closing the movie means closing the window, and closeEvent then does the
// unloading. Otherwise the location and the rate samples go too, so title and status line do not
// describe the old movie.
void PlayerWindow::closeMovie() {
    if (options_.projector) {
        close();
        return;
    }
    bridge_->unload();
    location_.clear();
    meter_.reset();
    refreshStatus();
    view_->repaint();  // the stage empties at once, not at the next tick
}

bool PlayerWindow::isStatusLineShown() const { return statusBar()->isVisible(); }

QString PlayerWindow::statusLineText() const { return statusLabel_->text(); }

void PlayerWindow::refreshStatus() {
    const MovieStatus status = bridge_->status();
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The qualifier is needed because the member function of the same name hides the free one. The
    // rate is asked for with the same clock that onTick uses for its samples.
    const std::string line = shell::statusLineText(status, meter_.rate(now), bridge_->quality());
    statusLabel_->setText(QString::fromStdString(line));
    const std::string title = windowTitleText(location_.toStdString(), status);
    setWindowTitle(QString::fromStdString(title));
}

void PlayerWindow::setStatusLineShown(bool shown) {
    settings_.statusLineShown = shown;
    // In full screen the bar stays hidden and the choice is just stored; setFullScreen applies it
    // on the way back.
    if (!fullScreen_) statusBar()->setVisible(shown);
    saveSettingsNow();
}

void PlayerWindow::saveSettingsNow() { saveSettings(settings_, options_.settingsPath); }

// Movies that are gone are left out; they stay in the list in case their disk comes back.
void PlayerWindow::fillRecentMenu() {
    recentMenu_->clear();
    for (int i = 0; i < settings_.recentMovies.size(); ++i) {
        const QString& entry = settings_.recentMovies[i];
        const bool local = !entry.contains("://");
        if (local && !QFileInfo::exists(entry)) continue;
        QString text = local ? QFileInfo(entry).fileName() : entry;
        // A single & would mark a shortcut letter and vanish from the text, so "A&B" is passed as
        // "A&&B".
        QAction* item = recentMenu_->addAction(text.replace('&', "&&"));
        item->setToolTip(entry);
        // i is the position in the settings list and not the menu row: if the second of three
        // movies is gone, the third still sends kCmdRecentFirst + 2.
        connect(item, &QAction::triggered, this, [this, i] { runCommand(kCmdRecentFirst + i); });
    }
    // Tested before Clear List is added, which would make the menu count as filled.
    if (recentMenu_->isEmpty()) recentMenu_->addAction("(none)")->setEnabled(false);
    recentMenu_->addSeparator();
    connect(recentMenu_->addAction("&Clear List"), &QAction::triggered, this,
            [this] { runCommand(kCmdClearRecent); });
}

void PlayerWindow::openRecent(int index) {
    if (index < 0 || index >= settings_.recentMovies.size()) return;
    // A copy, because a successful open puts the movie into the same list and could invalidate a
    // reference to the entry.
    const QString location = settings_.recentMovies[index];
    bridge_->unload();
    openMovie(location);
}

}  // namespace vexel::shell
