#pragma once
// What a Modbus RTU master makes of its line, without the device and without timers: the
// bytes that come, the request on the line and what it gets, and when the next request
// may go. ModbusRtuTransport feeds it bytes and times and acts on what it answers; the
// rules are RtuPendingReplies' (which reply may still come, and what a frame answers) and
// RtuLineGuard's (the line's times).
//
// Bytes are framed as they come: a byte that cannot begin a reply is dropped at once; a
// frame is delimited by its function code (RtuFrame::ReplyLength) and checked by its CRC.
// A frame with a bad CRC does not end the framing: the bytes after its first are searched
// again, so that noise before a reply costs nothing. The beginning of a frame waits for
// the rest until no byte has come for the pause a frame may make (RtuLineGuard); then its
// first byte is dropped and the rest searched again.
//
// The request on the line gets a frame of its unit and function (handed on: the control
// checks the rest); one that answers nothing is thrown away and the request goes on
// waiting, and at its time-out it fails with InvalidReply. A reply to it that came broken
// (its unit and function, a bad CRC, or its frame cut short) fails it with CrcOrFraming as
// soon as the line is quiet: no byte for the silence between frames, and nothing that may
// still be its reply coming. A broadcast (unit 0) gets no reply.
//
// Times are in nanoseconds on the caller's monotonic clock.
#include "comms/ModbusTransport.h"
#include "comms/RtuLineGuard.h"
#include "comms/RtuPendingReplies.h"

#include <QByteArray>

#include <optional>

class RtuLine {
public:
    using Answer = ModbusTransport::Answer;

    explicit RtuLine(int baud);

    // The line was opened: what came before is nobody's.
    void opened(qint64 nowNs);
    // Bytes came at nowNs: the answer of the request on the line, if they ended it.
    std::optional<Answer> received(const QByteArray &bytes, qint64 nowNs);
    // Bytes are on their way (waiting in the driver): the line is not quiet.
    void heard(qint64 nowNs) { guard_.heard(nowNs); }
    // Time has passed (see nextTickNs): the answer of the request on the line, if it ended.
    std::optional<Answer> tick(qint64 nowNs);

    // A request goes on the line at nowNs; unit 0 is a broadcast.
    void sent(int unit, const QByteArray &pdu, qint64 nowNs, qint64 timeoutNs);
    // Its time on the line is over: its answer (a broadcast is done; any other request
    // failed, and stays open: its reply may still come).
    Answer timedOut(qint64 nowNs);
    // It is given up without an answer; it stays open like one that timed out.
    void abandoned(qint64 nowNs);
    bool onLine() const { return onLine_; }

    // When a request handed over may go on the line: no byte for the silence between
    // frames, no frame coming in, no hold.
    qint64 readyAtNs() const;
    // Whether a request to the unit with the function must wait (RtuPendingReplies).
    bool mustWait(int unit, int function, qint64 nowNs) const { return replies_.mustWait(unit, function, nowNs); }
    // When tick() has something to do, after nowNs; max when nothing.
    qint64 nextTickNs(qint64 nowNs) const;
    qint64 busyForNs(qint64 nowNs) const { return replies_.busyForNs(nowNs); }
    const RtuLineGuard &guard() const { return guard_; }

private:
    std::optional<Answer> scan(qint64 nowNs);
    std::optional<Answer> failIfBroken(qint64 nowNs);
    Answer endRequest(Answer a);

    int baud_;
    RtuLineGuard guard_;
    RtuPendingReplies replies_;
    QByteArray rx_;           // bytes come and not yet framed: the beginning of a frame
    bool onLine_ = false;     // a request waits for its reply (or a broadcast for its time)
    int unit_ = 0;
    bool broken_ = false;     // a reply to it came broken
    int16_t discarded_ = 0;   // a frame that answered nothing came while it was on the line
};
