#pragma once
// How long the Modbus control waits before it tries to connect again.
//
// The first attempt after a loss waits FirstDelayMs; each attempt that fails doubles the
// wait for the next, up to MaxDelayMs, and the control keeps trying at that pace. A
// connection that the unit accepts but that is lost before any request on it completed
// counts as a failed attempt too: a hub that closes every connection at once (as one whose
// client ranges refuse this computer may) is tried every MaxDelayMs, not four times a
// second for ever. The wait starts short again only once a request has completed (the
// unit answered it, an exception reply included): the connection worked.
class ReconnectBackoff {
public:
    static constexpr int FirstDelayMs = 250;
    static constexpr int MaxDelayMs = 2000;

    // The connection is opened afresh (by the caller, not by a reconnect): the first
    // attempt after its loss waits FirstDelayMs again.
    void Reset() { delayMs_ = FirstDelayMs; }
    // A request completed on the connection.
    void Answered() { delayMs_ = FirstDelayMs; }
    // An attempt failed, or the connection was lost: how long to wait before the next
    // attempt. The one after waits twice as long, unless a request completes meanwhile.
    int Failed();

private:
    int delayMs_ = FirstDelayMs;
};
