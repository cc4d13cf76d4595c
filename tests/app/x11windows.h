#pragma once

#include <QList>
#include <QSize>
#include <QString>

struct _XDisplay;

namespace Travine::Testing {

// Looks at the top-level windows of the X server named by DISPLAY from outside the
// program that owns them, the way a window manager or the user would.
class X11Windows
{
public:
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows &) = delete;
    X11Windows &operator=(const X11Windows &) = delete;

    bool isOpen() const { return display != nullptr; }

    // Top-level windows that are mapped and viewable, with exactly this title.
    QList<quint64> viewableWindows(const QString &title);
    // The window holding the keyboard focus (0 when none).
    quint64 focusedWindow();
    // The process id the window's owner recorded in _NET_WM_PID (0 when unset).
    qint64 processId(quint64 window);
    QSize size(quint64 window);
    // Size limits from the window's size hints; invalid sizes when unset.
    QSize minimumSize(quint64 window);
    QSize maximumSize(quint64 window);
    // Asks the window to close, as the title-bar button of a window manager does.
    void requestClose(quint64 window);

private:
    _XDisplay *display = nullptr;
};

} // namespace Travine::Testing
