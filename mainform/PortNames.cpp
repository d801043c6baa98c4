#include "mainform/PortNames.h"

#include "mainform/ConfigConst.h"

namespace PortNames {

namespace {
// What cannot stand in a one-line name: control characters (CR, LF, tab, NUL, ...) and
// the line and paragraph separators.
bool BreaksLine(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}
} // namespace

QString OneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pendingBreak = false;
    for (QChar c : text) {
        if (BreaksLine(c)) {
            pendingBreak = !out.isEmpty();
            continue;
        }
        if (pendingBreak)
            out += QLatin1Char(' ');
        pendingBreak = false;
        out += c;
    }
    return out;
}

QString FromAnswer(const QString &answer) { return OneLine(answer).left(ConfigConst::PortNameMaxLength); }

} // namespace PortNames
