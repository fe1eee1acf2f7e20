// The window's side of the host: host commands, full screen, sizing, ticks, dialogs,
// dropping files and Create Projector.
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <cerrno>
#include <cstdio>

#include "core/movie/version.h"
#include "host/shell/command_line.h"
#include "host/shell/host_command.h"
#include "host/shell/load_failure.h"
#include "host/shell/movie_view.h"
#include "host/shell/open_dialog.h"
#include "host/shell/platform_services.h"
#include "host/shell/player_window.h"
#include "host/shell/program_launcher.h"
#include "host/shell/projector_file.h"
#include "host/shell/settings_dialog.h"
#include "host/shell/shell_host.h"

namespace vexel::shell {
namespace {

constexpr char kSlowScriptText[] =
    "A script in this movie is causing Quorvadyne Vexel Player 7 to run slowly.  If it "
    "continues to run, your computer may become unresponsive.  Do you want to abort the "
    "script?";
// Linux programs carry no extension, so the dialog offers every file and keeps the name.
constexpr char kProjectorFilter[] = "All Files (*)";
// How long the exit waits for the shutdown page's reply before it gives up.
constexpr int32_t kShutdownWaitMs = 5000;

}  // namespace

// The result says whether the command is known, not whether it had an effect: exec with a refused
// program name still returns true.
bool PlayerWindow::executeHostCommand(const char* command, const char* argument) {
    const bool flag = parseBooleanArgument(argument);
    switch (parseHostCommand(command)) {
        // Closing waits for the event loop, so the engine is never torn down inside its
        // own call (a movie may quit while it is still loading).
        case HostCommand::quit: QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); return true;
        case HostCommand::fullscreen: setFullScreen(flag); return true;
        case HostCommand::allowscale:
            // The window keeps 0 or 3 for scaleMode(), while the bridge gets the flag itself; both
            // are set here so that they agree.
            scaleMode_ = flag ? 0 : 3;
            bridge_->allowScale(flag);
            return true;
        case HostCommand::showmenu:
            showMenuBar(flag);
            bridge_->setShowMenu(flag);
            return true;
        case HostCommand::exec:
            // The name must pass the check first, and the launcher is given the directory of the
            // player's own executable along with it.
            if (argument != nullptr && isValidProgramName(argument)) {
                launchCommandProgram(directoryOf(options_.executablePath), argument);
            }
            return true;
        case HostCommand::trapallkeys: trapAllKeys_ = flag; return true;
        case HostCommand::unknown: return false;
    }
    return false;
}

void PlayerWindow::setFullScreen(bool on) {
    // Without this return, a second request for full screen would overwrite savedGeometry_ with
    // the full-screen geometry, and the old window size would be lost.
    if (on == fullScreen_) return;
    fullScreen_ = on;
    if (on) {
        // Saved before the bars are hidden and the window grows, so it is the geometry to go back
        // to.
        savedGeometry_ = geometry();
        menuShownBeforeFullScreen_ = menuShown_;
        menuBar()->setVisible(false);
        statusBar()->setVisible(false);
        showFullScreen();
    } else {
        showNormal();
        menuBar()->setVisible(menuShownBeforeFullScreen_);
        statusBar()->setVisible(settings_.statusLineShown);
        setGeometry(savedGeometry_);
        // A size the movie asked for during full screen is applied after the saved geometry, so it
        // wins. fullScreen_ is already false here; otherwise setClientSize would merely store the
        // request again.
        if (pendingResize_) setClientSize(pendingClientSize_.width(), pendingClientSize_.height());
    }
    pendingResize_ = false;
    updateMenuState();
}

// The client area is the movie view; the frame and menu bar are measured again after the
// first resize because a wrapping menu bar changes the client height.
void PlayerWindow::setClientSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    // A full-screen window keeps its size; the latest request replaces an earlier one and waits
    // for the return.
    if (fullScreen_) {
        pendingResize_ = true;
        pendingClientSize_ = QSize(width, height);
        return;
    }
    const int menuHeight = menuShown_ ? menuBar()->heightForWidth(width) : 0;
    // isHidden tells whether the bar itself was hidden, so it is counted correctly even before the
    // window is first shown, when isVisible would be false.
    const int statusHeight = statusBar()->isHidden() ? 0 : statusBar()->sizeHint().height();
    resize(width, height + std::max(menuHeight, 0) + statusHeight);
    // Makes the layout place the widgets at once; otherwise view_->size() below could still be the
    // old size.
    layout()->activate();
    // If 550 by 400 was asked for and the menu bar came out 20 higher than measured, the view is
    // 550 by 380. The error is 0 by 20, and the second resize adds it to the window.
    const QSize error = QSize(width, height) - view_->size();
    if (!error.isNull()) {
        resize(size() + error);
        layout()->activate();
    }
}

void PlayerWindow::showMenuBar(bool shown) {
    menuShown_ = shown;
    if (!fullScreen_) menuBar()->setVisible(shown);
}

bool PlayerWindow::askAbortSlowScript() {
    QMessageBox box(QMessageBox::Warning, kProductName, kSlowScriptText,
                    QMessageBox::Yes | QMessageBox::No, this);
    // Closing the box without choosing counts as No, so the script goes on unless the user picks
    // Yes.
    const bool abort = box.exec() == QMessageBox::Yes;
    view_->repaint();  // the box may have covered the movie
    return abort;
}

void PlayerWindow::onTick() {
    if (!bridge_->isMouseOutside()) {
        const QPoint p = view_->mapFromGlobal(QCursor::pos());
        // Makes up for a leave the engine has not heard of, before the tick so that this frame
        // sees it. While a button is held the pointer may be outside in the middle of a drag, so
        // nothing is reported then.
        if (!view_->rect().contains(p) && QGuiApplication::mouseButtons() == Qt::NoButton) {
            bridge_->mouseLeave();
        }
    }
    bridge_->tick();
    // Sampled after the tick, so the meter sees the frame the movie has just reached.
    meter_.sample(bridge_->status().currentFrame, QDateTime::currentMSecsSinceEpoch());
    // Comes last, so the gate hears of the tick when its work is finished.
    host_->tickGate().tickHandled();
}

void PlayerWindow::onCaretTimer() { bridge_->caretBlink(); }

void PlayerWindow::showMessage(const QString& text) {
    QMessageBox::warning(this, kProductName, text);
}

void PlayerWindow::reportOpenFailure(const QString& location, const QString& reason) {
    std::fprintf(stderr, "vexel: %s: %s\n", location.toLocal8Bit().constData(), reason.toLocal8Bit().constData());
    showMessage(QString("The movie \"%1\" could not be opened: %2.").arg(location, reason));
}

void PlayerWindow::rememberOpened(const QString& location) {
    const bool url = location.contains("://");
    // A relative path is made absolute, so the recent list still works when the player is started
    // from another folder.
    location_ = url ? location : QFileInfo(location).absoluteFilePath();
    meter_.reset();
    // A projector stops here: it has a location for its title but adds nothing to the recent list
    // or the saved folder.
    if (options_.projector) return;
    settings_.addRecent(location_);
    if (!url) settings_.lastFolder = QFileInfo(location_).absolutePath();
    saveSettingsNow();
}

// A typed URL may hold spaces and other characters a request line cannot carry; they are
// percent-encoded before the fetch sees them.
bool PlayerWindow::openMovie(const QString& location) {
    const QFileInfo info(location);
    // Refused before the bridge is touched, so a movie that is playing goes on when a folder is
    // dropped on the window.
    if (info.isDir()) {
        reportOpenFailure(location, "it is a folder, not a movie");
        return false;
    }
    const bool network = isNetworkUrl(location.toStdString());
    const std::string target = network ? QUrl(location, QUrl::TolerantMode).toEncoded().toStdString()
                                       : location.toStdString();
    // For a network URL, success can mean no more than that the transfer has begun; a later
    // failure comes through the handler set in the constructor. The location is remembered as it
    // was given, not in its encoded form.
    if (bridge_->openUrl(target)) {
        bridge_->setQuality(settings_.defaultQuality);
        rememberOpened(location);
        view_->update();
        updateMenuState();
        refreshStatus();
        return true;
    }
    location_.clear();
    refreshStatus();
    reportOpenFailure(location, QString::fromStdString(openFailureReason(location.toStdString())));
    return false;
}

bool PlayerWindow::openProjectorMovie(const std::vector<uint8_t>& movie) {
    // The movie sits inside the executable, so the file URL of the executable serves as the
    // movie's own URL.
    const std::string url = QUrl::fromLocalFile(QString::fromStdString(options_.executablePath))
                                .toString().toStdString();
    const bool opened = bridge_->openBytes(movie, url);
    if (opened) location_ = QString::fromStdString(options_.executablePath);
    updateMenuState();
    refreshStatus();
    return opened;
}

void PlayerWindow::showOpenDialog() {
    OpenDialog dialog(this, settings_.lastFolder);
    if (dialog.exec() == QDialog::Accepted && !dialog.location().isEmpty()) {
        // The old movie goes before the new one is tried, so a failed open leaves an empty stage.
        bridge_->unload();
        openMovie(dialog.location());
    }
}

// Mute applies at once, the quality to the next movie opened; both are saved at once.
void PlayerWindow::showSettingsDialog() {
    SettingsDialog dialog(this, settings_);
    if (dialog.exec() != QDialog::Accepted) return;
    settings_ = dialog.chosen(settings_);
    host_->setMuted(settings_.muted);
    saveSettingsNow();
}

void PlayerWindow::showAbout() {
    QMessageBox::about(this, QString("About ") + kProductName,
                       QString("%1\nVersion %2").arg(kProductName, kVersionText));
}

bool PlayerWindow::createProjector(const QString& path) {
    std::vector<uint8_t> movie;
    // Asked before anything is written: without movie bytes no file is started at that path.
    if (!bridge_->movieData(movie)) {
        showMessage(projectorStatusText(ProjectorStatus::emptyMovie));
        return false;
    }
    const ProjectorStatus status =
        writeProjector(options_.executablePath, movie.data(), movie.size(), path.toStdString());
    if (status == ProjectorStatus::ok) return true;
    showMessage(QString::fromStdString(projectorFailureText(status, path.toStdString(), errno)));
    return false;
}

void PlayerWindow::showCreateProjectorDialog() {
    QFileDialog dialog(this, "Create Projector", settings_.lastFolder, kProjectorFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        createProjector(dialog.selectedFiles().first());
    }
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!options_.projector && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (options_.projector || urls.isEmpty()) return;
    event->acceptProposedAction();
    // Of several dropped items the first is opened. A local file is passed as a plain path,
    // because openMovie checks for folders by path and rememberOpened takes "://" as the sign of a
    // network address.
    const QUrl& first = urls.first();
    openMovie(first.isLocalFile() ? first.toLocalFile() : first.toString());
}

// The shutdown page is read while the movie is still loaded, and requested once it is gone.
void PlayerWindow::closeEvent(QCloseEvent* event) {
    // The timer stops first, so no tick reaches the engine while the movie is unloaded or while
    // the shutdown request waits for its reply.
    host_->stopTimer();
    const std::string shutdownUrl = bridge_->shutdownUrl();
    bridge_->unload();
    if (!shutdownUrl.empty()) host_->platform().sendShutdownRequest(shutdownUrl, kShutdownWaitMs);
    event->accept();
}

}  // namespace vexel::shell
