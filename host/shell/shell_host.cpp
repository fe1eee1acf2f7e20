/*
 * Connects the engine's host requests to Qt. Two timers drive it: the frame clock posts tick
 * events to the view, and the caret timer calls the window. The engine draws into a pixel buffer
 * that shares the memory of image_, and present copies parts of it to the screen. Between
 * beginPaint and endPaint, present and fillBackground draw with the lent painter; outside a paint
 * they just ask the view for an update. Engine coordinates are device pixels and Qt's are logical,
 * so the methods convert between them with deviceRatio.
 */
#include "host/shell/shell_host.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <cmath>
#include <cstdio>

#include "core/host/window_limit.h"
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
    // Timed from here so that creating the image, the pixmap and the painter stays out of the
    // result.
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
        // A strict comparison, so on a tie the earlier candidate stays.
        if (time < bestTime) {
            bestTime = time;
            best = candidates[i];
        }
    }
    return best;
}

QRect toQRect(const PixelRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// The engine works in device pixels; Qt's widgets in logical ones.
QRect toLogical(const QRect& device, double ratio) {
    // Rounds outwards so no touched pixel is missed. At ratio 2, device x 3 and width 5 span 1.5
    // to 4 logically and become x 1, width 3.
    const QRectF r(device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio);
    return r.toAlignedRect();
}

}  // namespace

QImage::Format fastestImageFormat() {
    // Measured at the first call and kept for the rest of the run. The measurement draws on a
    // QPixmap, so the Qt application object must exist by then.
    static const QImage::Format format = measureFastestFormat();
    return format;
}

ShellHost::ShellHost(PlayerWindow& window, MovieView& view) : window_(window), view_(view) {
    clock_.start();
    // view_ is the connection's context object, so Qt drops the connection when the view is
    // destroyed.
    QObject::connect(&caretTimer_, &QTimer::timeout, &view_, [this] { window_.onCaretTimer(); });
}

ShellHost::~ShellHost() { stopTimer(); }

bool ShellHost::startTimer(int32_t tickIntervalMs, int32_t caretIntervalMs) {
    // Makes a second call a restart with the new intervals instead of a second set of ticks.
    stopTimer();
    // Raised to at least 1 ms: a QTimer with interval 0 fires on every pass of the event loop.
    caretTimer_.start(std::max(caretIntervalMs, 1));
    MovieView* view = &view_;
    const bool started = frameClock_.start(std::max(tickIntervalMs, 1), tickGate_, [view] {
        // postEvent may be called from any thread and takes ownership of the event; the view
        // handles it later in its own thread.
        QCoreApplication::postEvent(view, new QEvent(MovieView::kTickEvent));
    });
    return started && caretTimer_.isActive();
}

void ShellHost::stopTimer() {
    caretTimer_.stop();
    frameClock_.stop();
}

uint32_t ShellHost::milliseconds() { return uint32_t(clock_.elapsed()); }

void ShellHost::stageSizeKnown(int32_t width, int32_t height) {
    std::string clamped;
    if (clampWindowSize(width, height, kDefaultMaxWindowSide, clamped)) note(clamped.c_str());
    window_.setClientSize(width, height);
}

double ShellHost::deviceRatio() const { return view_.devicePixelRatioF(); }

PixelRect ShellHost::getClientRect() {
    const double ratio = deviceRatio();
    // Rounded to the nearest device pixel: 333 logical pixels at ratio 1.5 are 499.5 and give 500.
    return {0, 0, int32_t(std::lround(view_.width() * ratio)), int32_t(std::lround(view_.height() * ratio))};
}

void ShellHost::invalidate(const PixelRect& rect) {
    if (!rect.isEmpty()) view_.update(toLogical(toQRect(rect), deviceRatio()));
}

void ShellHost::fillBackground(Rgba colour) {
    const QColor qcolour(rgbaRed(colour), rgbaGreen(colour), rgbaBlue(colour));
    if (painter_ != nullptr) {
        // During a paint the fill covers the painter's clip area, not the whole view.
        painter_->fillRect(painter_->clipBoundingRect().toAlignedRect(), qcolour);
    } else {
        view_.update();
    }
}

PixelBuffer* ShellHost::createPixelBuffer(int32_t width, int32_t height) {
    // Dropped first, so a failure below leaves no buffer of the old size behind.
    discardPixelBuffer();
    if (width <= 0 || height <= 0) return nullptr;
    image_ = QImage(width, height, fastestImageFormat());
    if (image_.isNull()) return nullptr;
    image_.fill(Qt::white);
    image_.setDevicePixelRatio(deviceRatio());  // drawn one buffer pixel to one device pixel
    // pixelBuffer_ points into image_'s memory and uses its row length, so image_ must not be
    // replaced or resized while the buffer is attached.
    pixelBuffer_.attach(image_.bits(), width, height, int32_t(image_.bytesPerLine()),
                        kFormatBgra32, false);
    return &pixelBuffer_;
}

void ShellHost::discardPixelBuffer() {
    // Reset before the image goes, since the buffer refers to the image's memory.
    pixelBuffer_.reset();
    image_ = QImage();
}

void ShellHost::present(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Limits the request to the buffer: x -5 with width 20 becomes x 0 with width 15. Without a
    // buffer the area is empty and nothing happens.
    const QRect area = QRect(x, y, width, height).intersected(image_.rect());
    if (area.isEmpty()) return;
    const double ratio = deviceRatio();
    if (painter_ != nullptr) {
        // The target point is in logical units while `area` selects image pixels. The image
        // carries the same ratio, so its pixels are not scaled.
        painter_->drawImage(QPointF(area.x() / ratio, area.y() / ratio), image_, area);
    } else {
        view_.update(toLogical(area, ratio));
    }
}

bool ShellHost::askAbortSlowScript() { return window_.askAbortSlowScript(); }

bool ShellHost::hostCommand(const char* command, const char* argument) {
    return window_.executeHostCommand(command, argument);
}

Point ShellHost::getCursorPosition() {
    const QPoint p = view_.mapFromGlobal(QCursor::pos());
    const PixelRect client = getClientRect();
    const double ratio = deviceRatio();
    // Keeps the point inside the client area even when the pointer is outside. The inner max holds
    // the upper bound at 0 for an empty view, because std::clamp needs its bounds in order.
    return {std::clamp(int32_t(p.x() * ratio), 0, std::max(client.right - 1, 0)),
            std::clamp(int32_t(p.y() * ratio), 0, std::max(client.bottom - 1, 0))};
}

bool ShellHost::setCursor(CursorKind kind) {
    // Indexed by the CursorKind value, so the order here must follow that enum.
    static const Qt::CursorShape kShapes[kCursorKindCount] = {Qt::BlankCursor, Qt::ArrowCursor,
                                                              Qt::PointingHandCursor,
                                                              Qt::OpenHandCursor, Qt::IBeamCursor};
    if (kind >= kCursorKindCount) return false;
    view_.setCursor(kShapes[kind]);
    return true;
}

// The focus test matters because a key released while another window has the focus may never be
// reported here and would still be in the set.
bool ShellHost::isKeyDown(int keyCode) { return view_.hasFocus() && keysDown_.count(keyCode) > 0; }

bool ShellHost::hasFocus() { return view_.hasFocus(); }

void ShellHost::setClientSize(int32_t width, int32_t height) { window_.setClientSize(width, height); }

void ShellHost::showMenuBar(bool shown) { window_.showMenuBar(shown); }

bool ShellHost::openInBrowser(const char* url, const char* query) {
    if (url == nullptr) return false;
    QString text = QString::fromUtf8(url);
    // The question mark is added here, so `query` comes without one; a null or empty query leaves
    // the address as it is.
    if (query != nullptr && query[0] != '\0') text += "?" + QString::fromUtf8(query);
    return QDesktopServices::openUrl(QUrl(text));
}

void ShellHost::trace(const char* text) {
    if (!traceEnabled_ || text == nullptr) return;
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    // Standard output to a pipe or file is buffered in blocks; flushing makes each trace line
    // appear at once.
    std::fflush(stdout);
}

void ShellHost::note(const char* text) {
    if (text != nullptr) std::fprintf(stderr, "note: %s\n", text);
}

}  // namespace vexel::shell
