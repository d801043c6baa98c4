#include "comms/RtuPendingReplies.h"

#include "comms/RtuFrame.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 Never = std::numeric_limits<qint64>::max();

} // namespace

void RtuPendingReplies::opened(qint64 nowNs)
{
    open_.clear();
    sent_.clear();
    needNs_ = 0;
    lastReplyNs_ = 0;
    lastReply_.clear();
    behind_ = false;
    behindUntilNs_ = 0;
    quietUntilNs_ = nowNs + guardNs_;
}

void RtuPendingReplies::sent(int unit, const QByteArray &pdu, qint64 nowNs, qint64 timeoutNs, qint64 replyLineNs)
{
    // A frame that comes from now on may be this request's reply: none is a repeat.
    lastReply_.clear();
    if (unit == 0 || pdu.isEmpty())
        return;
    Request r;
    r.unit = unit;
    r.function = quint8(pdu.at(0)) & 0x7F;
    r.sentNs = nowNs;
    r.timeoutNs = timeoutNs;
    r.replyLineNs = replyLineNs;
    r.replyLength = RtuFrame::NormalReplyLength(pdu);
    r.onLine = true;
    open_.push_back(r);
    sent_[unit].insert(r.function);
}

void RtuPendingReplies::timedOut(qint64 nowNs)
{
    if (!awaiting())
        return;
    Request &r = open_.back();
    r.onLine = false;
    r.deadlineNs = std::max(nowNs + std::max(r.timeoutNs, needNs_) + guardNs_, r.turnNs);
}

void RtuPendingReplies::answeredBroken(qint64 nowNs)
{
    if (!awaiting())
        return;
    resolvedUpTo(std::prev(open_.end()), nowNs);
    lastReply_.clear();
    if (behind_)
        behind(nowNs);
}

RtuPendingReplies::Verdict RtuPendingReplies::frame(const QByteArray &frame, qint64 nowNs)
{
    const int unit = quint8(frame.at(0));
    const int function = quint8(frame.at(1)) & 0x7F;
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [&](const Request &r) { return r.unit == unit && r.function == function; });
    if (it == open_.end()) {
        if (frame == lastReply_)
            return Verdict::Repeat;
        quietUntilNs_ = std::max(quietUntilNs_, nowNs + std::max(guardNs_, needNs_));
        return Verdict::Unknown;
    }
    const bool onLine = it->onLine;
    // The hub could take this request up once it had gone and the reply before it had.
    const qint64 takenUpNs = std::max(it->sentNs, lastReplyNs_);
    resolvedUpTo(it, nowNs);
    lastReply_ = frame;
    if (!onLine) {
        needNs_ = std::max(needNs_, nowNs - takenUpNs);
        behind_ = true;
    }
    if (behind_)
        behind(nowNs);
    return onLine ? Verdict::Awaited : Verdict::Late;
}

// The request at `answered` was answered at nowNs: it and every request sent before it are
// settled, those unanswered for good (the unit answers in order).
void RtuPendingReplies::resolvedUpTo(std::deque<Request>::iterator answered, qint64 nowNs)
{
    open_.erase(open_.begin(), std::next(answered));
    lastReplyNs_ = nowNs;
}

// The hub is behind: the requests still open are in its queue, each to be answered in its
// turn, within the time it needs after the one before.
void RtuPendingReplies::behind(qint64 nowNs)
{
    behind_ = !open_.empty();
    if (!behind_)
        return;
    behindUntilNs_ = nowNs + needNs_ + guardNs_;
    qint64 turn = nowNs;
    for (Request &r : open_) {
        turn += needNs_;
        r.turnNs = std::max(r.turnNs, turn + r.replyLineNs + guardNs_);
        if (!r.onLine)
            r.deadlineNs = std::max(r.deadlineNs, r.turnNs);
        behindUntilNs_ = std::max(behindUntilNs_, r.turnNs);
    }
}

void RtuPendingReplies::expire(qint64 nowNs)
{
    open_.erase(std::remove_if(open_.begin(), open_.end(),
                               [nowNs](const Request &r) { return !r.onLine && r.deadlineNs <= nowNs; }),
                open_.end());
    if (open_.empty() || nowNs >= behindUntilNs_)
        behind_ = false;
}

bool RtuPendingReplies::mustWait(int unit, int function, qint64 nowNs) const
{
    if (holding(nowNs))
        return true;
    if (behind_ && nowNs < behindUntilNs_ && !open_.empty())
        return true;
    return std::any_of(open_.begin(), open_.end(), [&](const Request &r) {
        return r.unit == unit && r.function == (function & 0x7F) && (r.onLine || r.deadlineNs > nowNs);
    });
}

int RtuPendingReplies::replyLength(const QByteArray &head) const
{
    if (head.isEmpty())
        return 0;
    // While a request waits for its reply, any frame is framed, so that one from another
    // unit or with another function is seen (and fails the request as an invalid reply).
    // Otherwise only a reply to a request sent on this line can begin: noise is dropped.
    const bool waiting = awaiting();
    const int unitId = quint8(head.at(0));
    const auto unit = sent_.find(unitId);
    if (unitId == 0 || (!waiting && unit == sent_.end()))
        return -1;
    if (head.size() < 2)
        return 0;
    const int code = quint8(head.at(1));
    if (!waiting && unit->second.count(code & 0x7F) == 0)
        return -1;
    // A read's byte count is even and not 0.
    if ((code == 3 || code == 4) && head.size() >= 3 && (head.at(2) == 0 || (quint8(head.at(2)) & 1) != 0))
        return -1;
    return RtuFrame::ReplyLength(head);
}

bool RtuPendingReplies::fitsAwaited(const QByteArray &head) const
{
    if (!awaiting() || head.size() < 2)
        return false;
    const Request &r = open_.back();
    const int code = quint8(head.at(1));
    if (quint8(head.at(0)) != r.unit || (code & 0x7F) != r.function)
        return false;
    const int length = RtuFrame::ReplyLength(head);
    return length <= 0 || (code & 0x80) != 0 || length == r.replyLength;
}

qint64 RtuPendingReplies::nextChangeNs(qint64 nowNs) const
{
    qint64 next = Never;
    const auto consider = [&](qint64 at) {
        if (at > nowNs)
            next = std::min(next, at);
    };
    for (const Request &r : open_)
        if (!r.onLine)
            consider(r.deadlineNs);
    if (behind_)
        consider(behindUntilNs_);
    consider(quietUntilNs_);
    return next;
}

qint64 RtuPendingReplies::busyForNs(qint64 nowNs) const
{
    qint64 until = quietUntilNs_;
    if (behind_)
        until = std::max(until, behindUntilNs_);
    for (const Request &r : open_) {
        const qint64 end = r.onLine ? r.sentNs + r.timeoutNs + std::max(r.timeoutNs, needNs_) + guardNs_ : r.deadlineNs;
        until = std::max({until, end, r.turnNs});
    }
    return std::max<qint64>(0, until - nowNs);
}
