#pragma once
// The writes the window has started and whose results have not come, and the operator
// log's line for a write that ended in an error.
//
// The control answers the runs of write blocks in the order they were started, over all
// write handles; a result of a handle belongs to the oldest write awaited on that handle.
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// One write as it was sent: handle, unit, first register (zero-based address) and words,
// and what it does, for a reader of the log who would not know it from its register.
struct WriteRecord {
    int16_t handle = 0;
    int16_t unit = 0;
    int32_t address = 0;
    std::vector<int16_t> values;
    QString what;
};

// What an error code says of a write.
enum class WriteFate : uint8_t {
    NotSent, // it never left: no connection (17), the unit set aside (18), the unit or
             // port not reached (13), the serial line busy (19), or a block the control
             // does not send (BlockLimits.h)
    Refused, // the hub answered with an exception (1 to 11): not done
    Unknown, // sent, but no fitting answer came back: no reply (12), the connection lost
             // with it on the wire (14), a damaged reply (15) or one that does not fit
             // the request (16): it may or may not have been done
};
WriteFate FateOf(const WriteRecord &write, int16_t error);

// The line the operator log gets for a write that ended in an error, errorText being
// the code's text (empty when there is none):
//   "Write to VKH station 16 Address: 110 (4x111) Val: 3000 failed: 12 : <text> : it may
//    or may not have reached the hub"
// The last part says what became of the write (its fate); where the code's text already
// says it ("not sent", "refused", "may or may not"), the line ends with the text.
// The address is zero-based, as the settings writes log it, followed by the register's
// number. Up to MaxValuesShown words are shown ("Count: 2 Val: 7,3" for several);
// longer blocks show their count only. The description follows in parentheses.
QString WriteFailureLine(const WriteRecord &write, int16_t error, const QString &errorText);

class AwaitedWrites {
public:
    static constexpr int MaxValuesShown = 10;

    struct Awaited {
        WriteRecord write;
        // What to do when its result comes (done or failed); may be empty.
        std::function<void()> answered;
    };

    void Started(WriteRecord write, std::function<void()> answered = {});
    // The oldest write awaited on the handle, taken out; nothing when none is.
    std::optional<Awaited> Take(int16_t handle);
    size_t Size() const { return awaited_.size(); }

private:
    std::deque<Awaited> awaited_;
};
