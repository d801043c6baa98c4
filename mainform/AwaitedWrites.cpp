/*
 * Sorts a failed write's error code into a fate, builds the operator log line for it, and queues
 * the writes still awaiting results. FateOf checks codes meaning nothing left first, then
 * transport failures, then takes an exception code as the hub's refusal unless BlockLimits would
 * have kept the block back. WriteFailureLine ends with the words of that fate. Started only
 * appends and Take removes the first match, so writes on one handle come back oldest first.
 */
#include "mainform/AwaitedWrites.h"

#include "comms/BlockLimits.h"
#include "comms/IMbaxp.h"

#include <QStringList>

#include <algorithm>

WriteFate FateOf(const WriteRecord &write, int16_t error)
{
    if (MbaxpError::NotSent(error))
        return WriteFate::NotSent;
    switch (error) {
    case MbaxpError::Timeout:
    case MbaxpError::ConnectionLost:
    case MbaxpError::CrcOrFraming:
    case MbaxpError::InvalidReply:
        return WriteFate::Unknown;
    default:
        break;
    }
    // An exception code: the hub's, unless the control answered a block it does not send.
    if (BlockLimits::Refusal(true, write.unit, write.address, static_cast<int32_t>(write.values.size())) != 0)
        return WriteFate::NotSent;
    // Any remaining code that is not an exception, such as an unlisted one, is taken as Unknown.
    return MbaxpError::IsException(error) ? WriteFate::Refused : WriteFate::Unknown;
}

QString WriteFailureLine(const WriteRecord &write, int16_t error, const QString &errorText)
{
    QString line = QStringLiteral("Write to VKH station ") + QString::number(write.unit) + QStringLiteral(" Address: ") +
                   QString::number(write.address) + QStringLiteral(" (4x") + QString::number(int64_t{write.address} + 1) +
                   QLatin1Char(')');
    const size_t count = write.values.size();
    if (count != 1)
        line += QStringLiteral(" Count: ") + QString::number(count);
    // An empty block shows "Count: 0" and no values; 2 to 10 words show both parts; 11 or more
    // show the count only.
    if (count >= 1 && count <= static_cast<size_t>(AwaitedWrites::MaxValuesShown)) {
        QStringList values;
        for (const int16_t v : write.values)
            values << QString::number(v);
        line += QStringLiteral(" Val: ") + values.join(QLatin1Char(','));
    }
    if (!write.what.isEmpty())
        line += QStringLiteral(" (") + write.what + QLatin1Char(')');
    // Concatenated, not formatted: the text comes from a file and may hold "%1".
    line += QStringLiteral(" failed: ") + QString::number(error);
    if (!errorText.isEmpty())
        line += QStringLiteral(" : ") + errorText;
    // What became of the write, unless the code's text says it already (17's "the request
    // was not sent"): each fate by the words that say it.
    QLatin1String said;
    QLatin1String ending;
    switch (FateOf(write, error)) {
    case WriteFate::NotSent:
        said = QLatin1String("not sent");
        ending = QLatin1String("it was not sent");
        break;
    case WriteFate::Refused:
        said = QLatin1String("refused");
        ending = QLatin1String("the hub refused it");
        break;
    case WriteFate::Unknown:
        said = QLatin1String("may or may not");
        ending = QLatin1String("it may or may not have reached the hub");
        break;
    }
    // Case is ignored, so a text reading "Request Not Sent" ends the line there, without a second
    // statement of the fate.
    if (errorText.contains(said, Qt::CaseInsensitive))
        return line;
    return line + QStringLiteral(" : ") + ending;
}

void AwaitedWrites::Started(WriteRecord write, std::function<void()> answered)
{
    awaited_.push_back({std::move(write), std::move(answered)});
}

std::optional<AwaitedWrites::Awaited> AwaitedWrites::Take(int16_t handle)
{
    const auto it = std::find_if(awaited_.begin(), awaited_.end(), [handle](const Awaited &a) { return a.write.handle == handle; });
    if (it == awaited_.end())
        return std::nullopt;
    Awaited taken = std::move(*it);
    awaited_.erase(it);
    return taken;
}
