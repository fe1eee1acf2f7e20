// The client area of the player window: shows the pixel buffer and turns Qt input into
// engine input. The background is never erased, so repaints do not flicker.
#pragma once

#include <QEvent>
#include <QWidget>

#include "core/base/geometry.h"

namespace vexel::shell {

class PlayerWindow;

class MovieView : public QWidget {
    Q_OBJECT
public:
    static constexpr QEvent::Type kTickEvent = QEvent::Type(QEvent::User + 1);

    explicit MovieView(PlayerWindow& window);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Point pointOf(const QPointF& p) const;

    PlayerWindow& window_;
};

}  // namespace vexel::shell
