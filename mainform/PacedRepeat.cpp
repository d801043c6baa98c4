/*
 * Holds the pacing of a busy read's repeat: Requested and Started decide whether a busy reply may
 * ask for one, Busy records its time, and WaitMs counts what remains of the interval.
 */
#include "mainform/PacedRepeat.h"

#include <algorithm>

void PacedRepeat::Requested()
{
    readStarted_ = false;
    waiting_ = false;
}

void PacedRepeat::Started()
{
    readStarted_ = true;
    waiting_ = false;
}

void PacedRepeat::Busy(const QDateTime &now)
{
    if (!readStarted_)
        return;
    waiting_ = true;
    busyAt_ = now;
}

void PacedRepeat::Ended() { waiting_ = false; }

int PacedRepeat::WaitMs(const QDateTime &now)
{
    if (!waiting_)
        return 0;
    qint64 elapsed = busyAt_.msecsTo(now);
    if (elapsed < 0) {
        // The clock went back: count the interval from now.
        busyAt_ = now;
        elapsed = 0;
    }
    // With an interval of 1000 ms and a busy reply 300 ms ago this gives 700; once 1000 ms or more
    // have passed it clamps to 0.
    return static_cast<int>(std::max<qint64>(intervalMs_ - elapsed, 0));
}
