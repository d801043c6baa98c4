#include "comms/RtuLineGuard.h"

#include "comms/RtuFrame.h"

#include <algorithm>

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr int BitsPerCharacter = 11;
// Above this baud rate Modbus RTU fixes the silence between frames at 1.75 ms.
constexpr int FixedSilenceAboveBaud = 19200;
constexpr qint64 FixedSilenceNs = 1750000;

} // namespace

qint64 RtuLineGuard::LineNs(int baud, int bytes)
{
    baud = std::max(baud, 1);
    return (qint64(bytes) * BitsPerCharacter * 1000000000 + baud - 1) / baud;
}

RtuLineGuard::RtuLineGuard(int baud)
    : interFrameNs_(baud > FixedSilenceAboveBaud ? FixedSilenceNs : (LineNs(baud, 7) + 1) / 2) // 3.5 characters
{
    const qint64 holdNs = qint64(GuardMs) * NsPerMs + LineNs(baud, RtuFrame::MaxBytes) + frameGapNs();
    maxHoldMs_ = int((holdNs + NsPerMs - 1) / NsPerMs);
}
