#pragma once
// Tells whether each result of the window's blocks is the reply to its own request, over a
// hub simulator whose data it has made tell the blocks apart:
//   - the links' 100-register blocks (status, load, fault, types and command words), which
//     share unit, function and size link by link, get words of their own: a reply taken
//     for another block's shows that block's words;
//   - counters that only grow (the hub's watchdog, 4x606, +1 every 200 ms; each link's
//     transmissions, 4x1102..4x1103, +5 every 200 ms) must never go back: a stale reply
//     of an earlier run of the same block shows an older count.
#include "support/HubSimulator.h"
#include "support/WindowBlocks.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class ReplyCheck {
public:
    // Gives the tagged blocks their words; false when the simulator did not take them.
    bool tag(HubSimulator &sim)
    {
        for (const WindowBlock &b : windowBlocks()) {
            if (b.unit < 17 || b.quantity != 100)
                continue;
            QVector<int> words;
            for (int i = 0; i < b.quantity; ++i)
                words << TagWord(b.handle, i);
            if (!sim.set(b.unit, b.address + 1, words))
                return false;
            tagged_[b.handle] = true;
        }
        return !tagged_.empty();
    }

    // A result of the handle came; word(i) gives its word i.
    void result(int16_t handle, const std::function<int16_t(int)> &word)
    {
        if (tagged_.count(handle)) {
            for (int i = 0; i < 100; ++i) {
                if (word(i) != TagWord(handle, i)) {
                    note(mixedUp, QStringLiteral("handle %1 got the words of another block (%2)").arg(handle).arg(word(0)));
                    return;
                }
            }
            return;
        }
        if (handle == HubStatisticsBlock.handle) {
            grows(handle, quint16(word(6)), 16); // the watchdog wraps at 16 bits
            return;
        }
        for (const WindowBlock &b : windowBlocks()) {
            if (b.handle == handle && b.unit >= 17 && b.address == 1099) {
                grows(handle, quint32(quint16(word(2))) | (quint32(quint16(word(3))) << 16), 32);
                return;
            }
        }
    }

    int mixedUp = 0;  // results with another block's words
    int stale = 0;    // results older than one delivered before
    QStringList examples;

private:
    static int16_t TagWord(int16_t handle, int i) { return int16_t(handle * 100 + i); }

    void grows(int16_t handle, quint32 value, int bits)
    {
        const auto last = last_.find(handle);
        if (last != last_.end()) {
            const quint32 mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
            const quint32 back = (last->second - value) & mask;
            if (back != 0 && back < (mask >> 1))
                note(stale, QStringLiteral("handle %1 went back from %2 to %3").arg(handle).arg(last->second).arg(value));
        }
        last_[handle] = value;
    }

    void note(int &counter, const QString &what)
    {
        ++counter;
        if (examples.size() < 10)
            examples << what;
    }

    std::map<int16_t, bool> tagged_;
    std::map<int16_t, quint32> last_;
};
