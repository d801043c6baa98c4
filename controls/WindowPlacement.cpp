/*
 * Shrinks the wanted size to fit the available area less the frame; any shrinking opens the window
 * maximized there.
 */
#include "controls/WindowPlacement.h"

WindowPlacement PlaceWindow(const QSize &wanted, const QRect &available, const QMargins &frame)
{
    const QRect inside = available.marginsRemoved(frame);
    const QSize size = wanted.boundedTo(inside.size().expandedTo(QSize(0, 0)));
    if (size == wanted)
        return {false, QRect(QPoint(0, 0), wanted)};
    return {true, QRect(inside.topLeft(), size)};
}
