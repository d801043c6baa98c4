#pragma once
// When the next request may go on a Modbus RTU line.
//
// Over RTU nothing in a reply names the request it answers (TCP has the transaction id):
// only time tells replies apart. A unit that answers after its request timed out would
// have its reply taken for the next request of the same unit, function and size. So a
// request goes out only once the line has been quiet long enough since the last byte heard
// or the last request that ended:
//   - after a reply taken: the 3.5 characters' silence that Modbus RTU asks for between
//     frames (11 bits a character; a fixed 1.75 ms above 19200 baud);
//   - after a request that ended without a reply it could take (a time-out, a broken
//     reply, one abandoned), after opening the line, and after bytes that no request asked
//     for: the guard, GuardMs of silence. A late reply that begins within it is thrown away
//     whole (each byte starts the silence again), and so is noise.
//
// GuardMs is 250 ms: a unit may be late by a quarter of the time it is given to answer
// (TMbaxp::RtuReplyTimeoutMs, 1 s beyond the line time) and its reply is still waited out;
// hubs seen answering late did so some 60 ms after the time-out. It costs a quarter second
// of idle line after each time-out only, which has itself taken over a second: with the
// hub's four links silent, the probes of the links cost the hub's general data (every
// 500 ms) about one run in a probe's time-out plus the guard. A longer guard would cost
// one more of those runs at each probe; a reply later than the guard still cannot be told
// from the next request's.
//
// Times are in nanoseconds on the caller's monotonic clock.
#include <QtGlobal>

class RtuLineGuard {
public:
    static constexpr int GuardMs = 250;

    explicit RtuLineGuard(int baud);

    // Bytes of the reply awaited came.
    void heard(qint64 nowNs) { lastNs_ = nowNs; }
    // Whatever comes next is nobody's reply: the line must be quiet for the guard, from
    // now and from every byte still to come.
    void guard(qint64 nowNs);
    // A reply was taken (its last byte came now): the silence between frames.
    void replied(qint64 nowNs);
    // The line is quiet enough from this time on for a request to go.
    qint64 clearAtNs() const { return lastNs_ + quietNs_; }

    // The silence between two frames at this baud rate.
    qint64 interFrameNs() const { return interFrameNs_; }
    // The longest a request may be held for a quiet line: the guard, a late reply of the
    // largest frame begun at its end, and the guard after it. A line busy for longer
    // carries something other than late replies (another master, noise).
    int maxHoldMs() const { return maxHoldMs_; }
    // The time `bytes` characters take on the line at `baud` (11 bits a character).
    static qint64 LineNs(int baud, int bytes);

private:
    qint64 interFrameNs_;
    int maxHoldMs_;
    qint64 lastNs_ = 0;
    qint64 quietNs_ = 0;
};
