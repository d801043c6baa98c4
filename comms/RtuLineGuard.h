#pragma once
// The times of a Modbus RTU line: when it is quiet enough for the next request, how long
// bytes of one frame may pause, and how long a request may be held for a quiet line.
//
// A request goes out only once no byte has come for the 3.5 characters' silence that
// Modbus RTU asks for between frames (11 bits a character; a fixed 1.75 ms above 19200
// baud). A byte that cannot begin a reply is dropped as it comes and costs only its own
// time and that silence (RtuPendingReplies tells which bytes may begin one).
//
// Bytes that may begin a reply are waited for while the rest of the frame comes. A USB
// serial adapter hands bytes on in packets (every 16 ms, some every 32 ms), so the pause
// between two parts of one frame may be longer than the silence between frames: a frame
// is given up only when no byte has come for that silence and FramePauseMs more.
//
// GuardMs is how long the line is held after a frame that answers no request, and after
// opening it (see RtuPendingReplies): hubs seen answering after their time-out did so some
// 60 ms late.
//
// Times are in nanoseconds on the caller's monotonic clock.
#include <QtGlobal>

class RtuLineGuard {
public:
    static constexpr int GuardMs = 250;
    static constexpr int FramePauseMs = 50;

    explicit RtuLineGuard(int baud);

    // Bytes came.
    void heard(qint64 nowNs) { lastByteNs_ = nowNs; }
    // When the last bytes came.
    qint64 lastByteNs() const { return lastByteNs_; }
    // The line is quiet from this time on, unless more bytes come.
    qint64 quietAtNs() const { return lastByteNs_ + interFrameNs_; }
    // Part of a frame is given up when no byte has come for this long.
    qint64 frameGapNs() const { return interFrameNs_ + qint64(FramePauseMs) * 1000000; }

    // The silence between two frames at this baud rate.
    qint64 interFrameNs() const { return interFrameNs_; }
    // The longest a request may be held for a quiet line: the guard, a frame of the largest
    // size that begins at its end, and the pause after it. A line busy for longer carries
    // something other than replies to this master (another master, noise without a pause):
    // the request is not sent.
    int maxHoldMs() const { return maxHoldMs_; }
    // The time `bytes` characters take on the line at `baud` (11 bits a character).
    static qint64 LineNs(int baud, int bytes);

private:
    qint64 interFrameNs_;
    int maxHoldMs_;
    qint64 lastByteNs_ = 0;
};
