#pragma once
// Where a main window opens on a screen. It keeps the size it asks for where that size,
// with the window manager's frame around it, fits into the screen's available area (the
// screen less its panels); otherwise it fills that area, maximized, so that no part of it
// (the status strip along its bottom edge above all) lies off the screen. Its pages
// scroll where the area is smaller than their layout.
#include <QMargins>
#include <QRect>
#include <QSize>

struct WindowPlacement {
    // Maximized: the window fills the available area. Otherwise the system places it.
    bool maximized = false;
    // The window's client area: its size, and where it is maximized also its place (the
    // place it has where the system does not maximize it, and after the operator restores
    // it).
    QRect geometry;
};

// The frame a window manager puts around a window (title bar and borders), as far as it
// can be known before the window is shown: Qt learns the real frame only once the
// window manager has framed the window. Generous rather than small: a window taken for
// too large merely opens maximized.
inline constexpr QMargins TypicalWindowFrame{4, 36, 4, 4};

// `wanted` is the client size the window asks for, `available` the screen's available
// area, `frame` the window manager's frame around the client area.
WindowPlacement PlaceWindow(const QSize &wanted, const QRect &available, const QMargins &frame);
