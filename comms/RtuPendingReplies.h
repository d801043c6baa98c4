#pragma once
// The replies a Modbus RTU line may still carry, and what each frame that comes is.
//
// Nothing in an RTU reply names the request it answers: only its unit, its function and
// its size (a read) or echo (a write); an exception reply only its unit, function and
// code. A unit may answer after its request timed out. A hub takes up one request at a
// time, in the order they came: a request that comes while it works on another waits its
// turn, so a hub slower than the time-out falls behind and answers each request later than
// the one before. So that no reply is ever taken for a request it does not answer, the
// requests whose replies may still come are kept here, in the order they went out:
//   - A request stays open after its time-out (or after it was given up) until its reply
//     comes, a reply to a later request comes (the unit answers in order: the earlier one
//     was lost and will never be answered), or its deadline passes: one time-out's length
//     after its time-out, or the time the hub has shown it needs when that is longer, and
//     the guard on top.
//   - A request to a unit with a function must wait while a request of the same unit and
//     function is open: a reply of either could not be told from the other's (two reads of
//     the same size; any two exception replies). Every other request may go: a probe of a
//     silent link and the hub's general data are never mistaken for each other.
//   - A frame is the reply of the request of its unit and function, if one is open. When
//     that request had timed out, the hub has fallen behind by the time it took (from when
//     it could take the request up: the request's end, or the reply before it). Then no
//     request goes until every request still open is answered or lost, or no reply has
//     come for that time; and each open request is kept that long after the reply before
//     it, in its turn.
//   - A frame that answers no open request and does not repeat the reply just taken (a hub
//     may send a reply twice) is the reply to a request given up, or something else talking
//     on the line: no request goes until no such frame has come for the guard, or for the
//     time the hub has shown it needs when that is longer. The same hold follows opening
//     the line: a reply to the master before us may still come.
//
// Times are in nanoseconds on the caller's monotonic clock.
#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <map>
#include <set>

class RtuPendingReplies {
public:
    enum class Verdict : quint8 {
        Awaited, // the reply of the request on the line
        Late,    // the reply of a request that had timed out: thrown away
        Repeat,  // the reply just taken, once more: thrown away
        Unknown, // answers no open request: thrown away, and the line is held
    };

    explicit RtuPendingReplies(qint64 guardNs) : guardNs_(guardNs) {}

    // The line was opened: nothing goes for the guard.
    void opened(qint64 nowNs);
    // A request went on the line at nowNs, to be answered within timeoutNs; its normal
    // reply takes replyLineNs on the line. A broadcast (unit 0) gets no reply.
    void sent(int unit, const QByteArray &pdu, qint64 nowNs, qint64 timeoutNs, qint64 replyLineNs);
    // The request on the line got no reply in time, or was given up: it stays open.
    void timedOut(qint64 nowNs);
    // The request on the line got a reply known to be broken: it was answered.
    void answeredBroken(qint64 nowNs);
    // A whole frame with a good CRC came; its last byte at nowNs.
    Verdict frame(const QByteArray &frame, qint64 nowNs);
    // Drops the requests whose deadline has passed and ends a hold that is over.
    void expire(qint64 nowNs);

    // Whether a request to the unit with the function must wait (see above).
    bool mustWait(int unit, int function, qint64 nowNs) const;
    // Whether the line is held after a frame that answered nothing, or after opening: a
    // request already handed to the line waits for it too.
    bool holding(qint64 nowNs) const { return nowNs < quietUntilNs_; }
    qint64 holdEndNs() const { return quietUntilNs_; }
    // The length of the reply frame that these bytes begin: 0 while too few have come to
    // tell, -1 when they cannot begin a reply frame: to a request sent on this line, or
    // while a request waits for its reply, of any unit.
    int replyLength(const QByteArray &head) const;
    // Whether these bytes begin a reply to the request on the line: its unit, its function
    // or the exception of it, and the length of its reply.
    bool fitsAwaited(const QByteArray &head) const;

    bool awaiting() const { return !open_.empty() && open_.back().onLine; }
    // When, after nowNs, something above changes by itself (a deadline, the end of a
    // hold); max when nothing will.
    qint64 nextChangeNs(qint64 nowNs) const;
    // How long from nowNs the requests open may still hold the line back (0: none).
    qint64 busyForNs(qint64 nowNs) const;
    // The longest time the hub has taken for a request, from when it could take it up to
    // its reply, as its late replies have shown (0 before the first).
    qint64 needNs() const { return needNs_; }

private:
    struct Request {
        int unit = 0;
        int function = 0;
        qint64 sentNs = 0;
        qint64 timeoutNs = 0;
        qint64 replyLineNs = 0;
        int replyLength = 0;   // of its normal reply frame
        qint64 deadlineNs = 0; // once it has timed out
        qint64 turnNs = 0;     // while the hub is behind: kept at least until then
        bool onLine = false;   // the request on the line, not timed out yet
    };

    void resolvedUpTo(std::deque<Request>::iterator answered, qint64 nowNs);
    void behind(qint64 nowNs);

    qint64 guardNs_;
    std::deque<Request> open_;           // in the order sent; the one on the line last
    std::map<int, std::set<int>> sent_;  // unit -> functions sent on this line
    qint64 needNs_ = 0;
    qint64 lastReplyNs_ = 0;             // the end of the last reply taken or thrown away
    QByteArray lastReply_;               // the last reply, until a request goes
    qint64 quietUntilNs_ = 0;            // held after an unknown frame or opening
    bool behind_ = false;                // a late reply came: held ...
    qint64 behindUntilNs_ = 0;           // ... until the open requests are settled or then
};
