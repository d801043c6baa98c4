#pragma once
// The blocks the control sends at all. A block that no unit could accept (a unit outside
// 0 to 255, a count outside 1 to 125 for a read or 1 to 123 for a write, registers past
// the last of the 65536) is never sent: the control answers it itself, with the exception
// code a unit would give it. Whoever reports a failed run can tell from the block whether
// the code came from the unit or from the control.
#include <cstdint>

namespace BlockLimits {

constexpr int MaxReadQuantity = 125;
constexpr int MaxWriteQuantity = 123;

constexpr int16_t IllegalDataAddress = 2;
constexpr int16_t IllegalDataValue = 3;

// 0 when the control sends the block; otherwise the code it answers it with.
constexpr int16_t Refusal(bool write, int32_t slave, int32_t address, int32_t quantity)
{
    if (slave < 0 || slave > 255)
        return IllegalDataValue;
    if (quantity < 1 || quantity > (write ? MaxWriteQuantity : MaxReadQuantity))
        return IllegalDataValue;
    if (address < 0 || int64_t(address) + quantity - 1 > 65535)
        return IllegalDataAddress;
    return 0;
}

} // namespace BlockLimits
