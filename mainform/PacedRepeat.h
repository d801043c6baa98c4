#pragma once
// When a one-shot read is asked again because its reply said "busy" (the hub is still
// gathering what was requested), and how that repeat gives way to a new request.
//
//  - The repeat starts the interval (the read's own update rate) after the busy reply
//    arrived. The read before it started no later than that, wherever the
//    communications control had to queue it behind other requests, so two reads are
//    never closer than the interval on the line: a unit that stays busy is read a little
//    less often than once per interval, for as long as it stays busy, and a unit that
//    answers slowly gets the interval to itself after each answer.
//  - At most one repeat waits at a time: several busy replies in a row (two reads of the
//    same request that overlapped) ask for one, the interval counted from the last.
//  - A new request takes over: the repeat that waits is dropped, and until the request's
//    own read has started no reply asks for one (a reply that arrives meanwhile is an
//    earlier request's).
//  - A reply that ends the exchange (data, a stop, a failed read) drops the repeat.
//
// The times are those of the window's clock. Should that clock be set back past the
// busy reply, the interval counts again from the moment that is noticed, so a repeat is
// held up by one interval at most, never for as long as the clock went back.
#include <QDateTime>

class PacedRepeat {
public:
    explicit PacedRepeat(int intervalMs) : intervalMs_(intervalMs) {}

    // A new request was made.
    void Requested();
    // A read of the current request started (its first or a repeat).
    void Started();
    // A reply that said busy arrived at `now`: a repeat is wanted, unless a new request
    // waits for its read.
    void Busy(const QDateTime &now);
    // A reply ended the exchange.
    void Ended();

    // Whether a repeat waits to be started.
    bool Waiting() const { return waiting_; }
    // How long the repeat that waits must still wait at `now`, in ms; 0 when it may
    // start now (or when none waits).
    int WaitMs(const QDateTime &now);

private:
    int intervalMs_;
    QDateTime busyAt_;         // the last busy reply that asked for the repeat
    bool readStarted_ = false; // the current request's read has started
    bool waiting_ = false;
};
