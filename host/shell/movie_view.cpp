/*
 * Sits between Qt and the engine: each input handler turns its event into device-pixel points or a
 * KeyInput and passes it to the window's bridge, while system keys are also reported to the
 * window's host. Painting runs the other way, with the host holding the painter while the bridge
 * draws the exposed area. The window's trap-all-keys setting is asked wherever the shell would
 * keep input for itself, that is for shortcuts, double clicks and Ctrl+wheel, and when it is set
 * the movie gets that input instead.
 */
#include "host/shell/movie_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

#include "host/shell/engine_bridge.h"
#include "host/shell/key_map.h"
#include "host/shell/menu_table.h"
#include "host/shell/player_window.h"
#include "host/shell/shell_host.h"

namespace vexel::shell {
namespace {

constexpr char kEmptyHint[] = "Open a movie with File > Open (Ctrl+O), or drop one here.";
// Fixed carries 16 fraction bits, so 0xC000 / 0x10000 is 0.75 and 0x15555 / 0x10000 is about
// 1.3333. One notch in and one out multiply to just under 1, so the view returns almost exactly to
// its scale.
constexpr Fixed kWheelZoomIn = 0xC000;   // three quarters: each notch shows a third more
constexpr Fixed kWheelZoomOut = 0x15555;

// Only the first UTF-16 unit is tested. This keeps control characters such as Backspace (0x08) and
// Enter (0x0D) out of the character input, so they reach the movie as key codes alone.
bool isPrintable(const QString& text) {
    return !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F;
}

}  // namespace

// The engine's points are device pixels.
Point MovieView::pointOf(const QPointF& p) const {
    // The casts cut off the fraction: at a ratio of 1.5 the point (10.5, 3) gives 15.75 and 4.5,
    // and so (15, 4).
    const double ratio = devicePixelRatioF();
    return {int32_t(p.x() * ratio), int32_t(p.y() * ratio)};
}

MovieView::MovieView(PlayerWindow& window) : QWidget(&window), window_(window) {
    // Qt clears nothing before a paint with these attributes, so paintEvent has to cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without this attribute Qt sends the widget no input method events, and composed text would
    // never reach inputMethodEvent.
    setAttribute(Qt::WA_InputMethodEnabled);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt reports moves only while a button is held, and the movie would miss
    // plain hovering.
    setMouseTracking(true);
    setMinimumSize(1, 1);
}

bool MovieView::event(QEvent* event) {
    if (event->type() == kTickEvent) {
        window_.onTick();
        return true;
    }
    // With trap-all-keys set no shortcut fires: every key reaches the movie.
    if (event->type() == QEvent::ShortcutOverride && window_.trapAllKeys()) {
        // Accepting the override makes Qt send the key on as an ordinary key press instead of
        // matching it against the shortcuts.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void MovieView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    ShellHost& host = window_.host();
    // The host is handed the address of a local painter, so every path through this method must
    // reach endPaint before the painter goes out of scope.
    host.beginPaint(&painter);
    const QRect clip = event->rect();
    const double ratio = devicePixelRatioF();
    if (!window_.bridge().isLoaded()) {
        painter.fillRect(clip, Qt::white);
        if (!window_.isProjector()) {
            painter.setPen(Qt::darkGray);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, kEmptyHint);
        }
    } else {
        // The clip is widened to whole device pixels so that no edge stays unpainted.
        // QRect::right() is the last column inside, hence the + 1: at a ratio of 1.5, left 1 and
        // width 2 give right() 2, and the span runs from floor(1.5) = 1 to ceil(4.5) = 5.
        window_.bridge().paint({int32_t(std::floor(clip.left() * ratio)), int32_t(std::floor(clip.top() * ratio)),
                                int32_t(std::ceil((clip.right() + 1) * ratio)),
                                int32_t(std::ceil((clip.bottom() + 1) * ratio))});
    }
    host.endPaint();
}

void MovieView::resizeEvent(QResizeEvent* event) {
    window_.bridge().sizeChanged();
    QWidget::resizeEvent(event);
}

void MovieView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    window_.bridge().mouseDown(pointOf(event->position()), MouseButton::left);
}

void MovieView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    window_.bridge().mouseUp(pointOf(event->position()), MouseButton::left);
}

void MovieView::mouseMoveEvent(QMouseEvent* event) {
    window_.bridge().mouseMove(pointOf(event->position()));
}

// A double click toggles full screen; the movie still sees the second press.
void MovieView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the double-click event in place of the second press, so without this call the movie
    // would get a release that has no press.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !window_.trapAllKeys()) window_.runCommand(kCmdFullScreen);
}

void MovieView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers().testFlag(Qt::ControlModifier) && !window_.trapAllKeys() &&
        window_.bridge().isLoaded() && event->angleDelta().y() != 0) {
        const Point at = pointOf(event->position());
        window_.bridge().zoomBy(event->angleDelta().y() > 0 ? kWheelZoomIn : kWheelZoomOut, &at);
        event->accept();
        return;
    }
    // The delta goes on unscaled, in Qt's eighths of a degree (120 for a usual notch), together
    // with the desktop's lines per notch.
    window_.bridge().mouseWheel(pointOf(event->position()), event->angleDelta().y(),
                                QApplication::wheelScrollLines());
    event->accept();
}

void MovieView::keyPressEvent(QKeyEvent* event) {
    const KeyInput key = translateKey(event->key(), event->modifiers(), event->text(),
                                      event->isAutoRepeat());
    // The host hears of the key before the bridge does, so it is already reported when the movie
    // handles the key down. The character follows last and does not depend on the key having a
    // code.
    if (key.systemKey != 0) window_.host().keyPressed(key.systemKey);
    if (key.code != 0) window_.bridge().keyDown(key);
    if (isPrintable(event->text())) window_.bridge().charInput(event->text().toStdString());
    event->accept();
}

void MovieView::keyReleaseEvent(QKeyEvent* event) {
    const KeyInput key = translateKey(event->key(), event->modifiers(), event->text(),
                                      event->isAutoRepeat());
    // Auto-repeat can arrive as release and press pairs while the key is still down. The host is
    // told only of the real release; the bridge gets the repeats too.
    if (key.systemKey != 0 && !event->isAutoRepeat()) window_.host().keyReleased(key.systemKey);
    if (key.code != 0) window_.bridge().keyUp(key);
    event->accept();
}

void MovieView::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is passed on; text still being composed is not shown to the movie.
    if (!event->commitString().isEmpty()) {
        window_.bridge().charInput(event->commitString().toStdString());
    }
    event->accept();
}

QVariant MovieView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) return true;
    if (query == Qt::ImCursorRectangle) return QRect(0, 0, 1, 16);
    return QWidget::inputMethodQuery(query);
}

void MovieView::focusInEvent(QFocusEvent* event) {
    window_.bridge().focusChanged(true);
    QWidget::focusInEvent(event);
}

void MovieView::focusOutEvent(QFocusEvent* event) {
    // A key let go after the focus has left sends its release elsewhere, so it would count as held
    // for good if the host's keys were not cleared here.
    window_.host().clearKeys();
    window_.bridge().focusChanged(false);
    QWidget::focusOutEvent(event);
}

void MovieView::contextMenuEvent(QContextMenuEvent* event) {
    // The first position is in the view's device pixels, like all points for the engine; the
    // second stays in Qt's screen coordinates.
    const Point at = pointOf(event->pos());
    window_.showContextMenu(QPoint(at.x, at.y), event->globalPos());
}

}  // namespace vexel::shell
