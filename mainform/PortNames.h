#pragma once
// The names of the port pages: one line of text each, as a tab shows it and as the
// settings file keeps it.
#include <QString>

namespace PortNames {

// The text as a port name: each run of line breaks and other control characters inside
// it becomes one blank, and those at its ends are dropped, so that a name pasted from
// several lines reads as one line with its words apart. Blanks typed by the operator
// stay as they are.
QString OneLine(const QString &text);

// A name the operator gave in the rename box: one line, of at most PortNameMaxLength
// characters (the first ones).
QString FromAnswer(const QString &answer);

} // namespace PortNames
