#include "host/shell/shell_host.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <cstdio>

#include "host/shell/movie_view.h"
#include "host/shell/player_window.h"

namespace vexel::shell {
namespace {

// Nanoseconds to copy a 200 x 200 image of `format` to a screen-compatible pixmap.
qint64 measureCopy(QImage::Format format) {
    QImage image(200, 200, format);
    image.fill(Qt::gray);
    QPixmap target(200, 200);
    QPainter painter(&target);
    QElapsedTimer timer;
    timer.start();
    painter.drawImage(0, 0, image);
    return timer.nsecsElapsed();
}

QImage::Format measureFastestFormat() {
    const QImage::Format candidates[] = {QImage::Format_RGB32,
                                         QImage::Format_ARGB32_Premultiplied};
    measureCopy(candidates[0]);  // warms up the drawing path
    QImage::Format best = candidates[0];
    qint64 bestTime = measureCopy(candidates[0]);
    for (size_t i = 1; i < sizeof candidates / sizeof candidates[0]; ++i) {
        const qint64 time = measureCopy(candidates[i]);
        if (time < bestTime) {
            bestTime = time;
            best = candidates[i];
        }
    }
    return best;
}

QRect toQRect(const PixelRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

}  // namespace

QImage::Format fastestImageFormat() {
    static const QImage::Format format = measureFastestFormat();
    return format;
}

ShellHost::ShellHost(PlayerWindow& window, MovieView& view) : window_(window), view_(view) {
    clock_.start();
    QObject::connect(&caretTimer_, &QTimer::timeout, &view_, [this] { window_.onCaretTimer(); });
}

ShellHost::~ShellHost() { stopTimer(); }

bool ShellHost::startTimer(int32_t tickIntervalMs, int32_t caretIntervalMs) {
    stopTimer();
    caretTimer_.start(std::max(caretIntervalMs, 1));
    MovieView* view = &view_;
    const bool started = frameClock_.start(std::max(tickIntervalMs, 1), tickGate_, [view] {
        QCoreApplication::postEvent(view, new QEvent(MovieView::kTickEvent));
    });
    return started && caretTimer_.isActive();
}

void ShellHost::stopTimer() {
    caretTimer_.stop();
    frameClock_.stop();
}

uint32_t ShellHost::milliseconds() { return uint32_t(clock_.elapsed()); }

void ShellHost::stageSizeKnown(int32_t width, int32_t height) { window_.setClientSize(width, height); }

PixelRect ShellHost::getClientRect() { return {0, 0, view_.width(), view_.height()}; }

void ShellHost::invalidate(const PixelRect& rect) {
    if (!rect.isEmpty()) view_.update(toQRect(rect));
}

void ShellHost::fillBackground(Rgba colour) {
    const QColor qcolour(rgbaRed(colour), rgbaGreen(colour), rgbaBlue(colour));
    if (painter_ != nullptr) {
        painter_->fillRect(painter_->clipBoundingRect().toAlignedRect(), qcolour);
    } else {
        view_.update();
    }
}

PixelBuffer* ShellHost::createPixelBuffer(int32_t width, int32_t height) {
    discardPixelBuffer();
    if (width <= 0 || height <= 0) return nullptr;
    image_ = QImage(width, height, fastestImageFormat());
    if (image_.isNull()) return nullptr;
    image_.fill(Qt::white);
    pixelBuffer_.attach(image_.bits(), width, height, int32_t(image_.bytesPerLine()),
                        kFormatBgra32, false);
    return &pixelBuffer_;
}

void ShellHost::discardPixelBuffer() {
    pixelBuffer_.reset();
    image_ = QImage();
}

void ShellHost::present(int32_t x, int32_t y, int32_t width, int32_t height) {
    const QRect area = QRect(x, y, width, height).intersected(image_.rect());
    if (area.isEmpty()) return;
    if (painter_ != nullptr) {
        painter_->drawImage(area.topLeft(), image_, area);
    } else {
        view_.update(area);
    }
}

bool ShellHost::askAbortSlowScript() { return window_.askAbortSlowScript(); }

bool ShellHost::hostCommand(const char* command, const char* argument) {
    return window_.executeHostCommand(command, argument);
}

Point ShellHost::getCursorPosition() {
    const QPoint p = view_.mapFromGlobal(QCursor::pos());
    return {std::clamp(p.x(), 0, std::max(view_.width() - 1, 0)),
            std::clamp(p.y(), 0, std::max(view_.height() - 1, 0))};
}

bool ShellHost::setCursor(CursorKind kind) {
    static const Qt::CursorShape kShapes[kCursorKindCount] = {Qt::BlankCursor, Qt::ArrowCursor,
                                                              Qt::PointingHandCursor,
                                                              Qt::OpenHandCursor, Qt::IBeamCursor};
    if (kind >= kCursorKindCount) return false;
    view_.setCursor(kShapes[kind]);
    return true;
}

bool ShellHost::isKeyDown(int keyCode) { return view_.hasFocus() && keysDown_.count(keyCode) > 0; }

bool ShellHost::hasFocus() { return view_.hasFocus(); }

void ShellHost::setClientSize(int32_t width, int32_t height) { window_.setClientSize(width, height); }

void ShellHost::showMenuBar(bool shown) { window_.showMenuBar(shown); }

bool ShellHost::openInBrowser(const char* url, const char* query) {
    if (url == nullptr) return false;
    QString text = QString::fromUtf8(url);
    if (query != nullptr && query[0] != '\0') text += "?" + QString::fromUtf8(query);
    return QDesktopServices::openUrl(QUrl(text));
}

void ShellHost::trace(const char* text) {
    if (!traceEnabled_ || text == nullptr) return;
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace vexel::shell
