/*
 * Hands out the current wait, doubling the next up to MaxDelayMs.
 */
#include "comms/ReconnectBackoff.h"

#include <algorithm>

int ReconnectBackoff::Failed()
{
    const int delayMs = delayMs_;
    delayMs_ = std::min(delayMs_ * 2, MaxDelayMs);
    return delayMs;
}
