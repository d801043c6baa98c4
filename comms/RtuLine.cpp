#include "comms/RtuLine.h"

#include "comms/IMbaxp.h"
#include "comms/RtuFrame.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr qint64 Never = std::numeric_limits<qint64>::max();

} // namespace

RtuLine::RtuLine(int baud) : baud_(baud), guard_(baud), replies_(qint64(RtuLineGuard::GuardMs) * NsPerMs) {}

void RtuLine::opened(qint64 nowNs)
{
    rx_.clear();
    onLine_ = false;
    broken_ = false;
    discarded_ = 0;
    guard_.heard(nowNs);
    replies_.opened(nowNs);
}

std::optional<RtuLine::Answer> RtuLine::received(const QByteArray &bytes, qint64 nowNs)
{
    if (bytes.isEmpty())
        return std::nullopt;
    guard_.heard(nowNs);
    rx_ += bytes;
    std::optional<Answer> a = scan(nowNs);
    if (!a)
        a = failIfBroken(nowNs);
    return a;
}

// Frames what has come: bytes that cannot begin a reply are dropped, whole frames are
// given to RtuPendingReplies, and the beginning of a frame waits for the rest.
std::optional<RtuLine::Answer> RtuLine::scan(qint64 nowNs)
{
    std::optional<Answer> answer;
    while (!rx_.isEmpty()) {
        const int length = replies_.replyLength(rx_);
        if (length < 0) {
            rx_.remove(0, 1);
            continue;
        }
        if (length == 0 || rx_.size() < length)
            break;
        const QByteArray frame = rx_.left(length);
        if (!RtuFrame::CrcOk(frame)) {
            // The awaited reply, broken: its bytes are nothing to search. Anything else
            // (noise that looked like the beginning of a frame) is searched again from its
            // second byte.
            const bool awaited = onLine_ && replies_.fitsAwaited(frame);
            broken_ = broken_ || awaited;
            rx_.remove(0, awaited ? length : 1);
            continue;
        }
        rx_.remove(0, length);
        switch (replies_.frame(frame, nowNs)) {
        case RtuPendingReplies::Verdict::Awaited:
            if (onLine_) {
                Answer a;
                a.unit = quint8(frame.at(0));
                a.pdu = frame.mid(1, length - 3);
                answer = endRequest(a);
            }
            break;
        case RtuPendingReplies::Verdict::Unknown:
            if (onLine_ && unit_ != 0 && discarded_ == 0)
                discarded_ = MbaxpError::InvalidReply;
            break;
        case RtuPendingReplies::Verdict::Late:
        case RtuPendingReplies::Verdict::Repeat:
            break;
        }
    }
    return answer;
}

std::optional<RtuLine::Answer> RtuLine::tick(qint64 nowNs)
{
    std::optional<Answer> answer;
    while (!rx_.isEmpty() && nowNs >= guard_.lastByteNs() + guard_.frameGapNs()) {
        // The rest never came: this was not the beginning of a frame, or a broken one.
        if (onLine_ && replies_.fitsAwaited(rx_))
            broken_ = true;
        rx_.remove(0, 1);
        if (std::optional<Answer> a = scan(nowNs))
            answer = a;
    }
    replies_.expire(nowNs);
    if (!answer)
        answer = failIfBroken(nowNs);
    return answer;
}

// A reply to the request on the line came broken: it fails once the line is quiet (the
// broken reply has ended, and nothing that may still be its reply is coming).
std::optional<RtuLine::Answer> RtuLine::failIfBroken(qint64 nowNs)
{
    if (!onLine_ || !broken_ || !rx_.isEmpty() || nowNs < guard_.quietAtNs())
        return std::nullopt;
    replies_.answeredBroken(nowNs);
    Answer a;
    a.error = MbaxpError::CrcOrFraming;
    return endRequest(a);
}

void RtuLine::sent(int unit, const QByteArray &pdu, qint64 nowNs, qint64 timeoutNs)
{
    onLine_ = true;
    unit_ = unit;
    broken_ = false;
    discarded_ = 0;
    replies_.sent(unit, pdu, nowNs, timeoutNs, RtuLineGuard::LineNs(baud_, RtuFrame::NormalReplyLength(pdu)));
}

RtuLine::Answer RtuLine::timedOut(qint64 nowNs)
{
    Answer a;
    if (unit_ == 0) {
        a.broadcast = true;
    } else if (broken_) {
        a.error = MbaxpError::CrcOrFraming;
        replies_.answeredBroken(nowNs);
    } else {
        // Its reply may still come: it stays open.
        a.error = discarded_ != 0 ? discarded_ : MbaxpError::Timeout;
        replies_.timedOut(nowNs);
    }
    return endRequest(a);
}

void RtuLine::abandoned(qint64 nowNs)
{
    if (onLine_ && unit_ != 0)
        replies_.timedOut(nowNs);
    endRequest({});
}

RtuLine::Answer RtuLine::endRequest(Answer a)
{
    onLine_ = false;
    broken_ = false;
    discarded_ = 0;
    return a;
}

qint64 RtuLine::readyAtNs() const
{
    qint64 at = guard_.quietAtNs();
    if (!rx_.isEmpty())
        at = std::max(at, guard_.lastByteNs() + guard_.frameGapNs());
    return std::max(at, replies_.holdEndNs());
}

qint64 RtuLine::nextTickNs(qint64 nowNs) const
{
    qint64 next = replies_.nextChangeNs(nowNs);
    if (!rx_.isEmpty())
        next = std::min(next, guard_.lastByteNs() + guard_.frameGapNs());
    if (onLine_ && broken_)
        next = std::min(next, guard_.quietAtNs());
    return next == Never ? Never : std::max(next, nowNs);
}
