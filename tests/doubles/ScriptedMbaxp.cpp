#include "ScriptedMbaxp.h"

#include "utilities/Exceptions.h"

#include <algorithm>

namespace {
// Indexes outside 0 to BufferWords-1 throw EListError, so -1 or BufferWords never reach a buffer.
void CheckIndex(int16_t index)
{
    if (index < 0 || index >= IMbaxp::BufferWords)
        throw EListError(QStringLiteral("Register index out of range (%1)").arg(index));
}
} // namespace

// A handle's buffer starts as zeros. Get_Register does not call this, so reading an unknown handle
// creates nothing and returns 0.
std::array<int16_t, IMbaxp::BufferWords> &ScriptedMbaxp::Buffer(int16_t handle)
{
    auto it = buffers_.find(handle);
    if (it == buffers_.end())
        it = buffers_.emplace(handle, std::array<int16_t, BufferWords>{}).first;
    return it->second;
}

void ScriptedMbaxp::ReadHoldingRegisters(int16_t Handle, int16_t SlaveID, int32_t Address, int16_t Quantity, int32_t UpdateRate)
{
    // Defining a handle again replaces its earlier definition.
    definitions[Handle] = {Kind::Read, SlaveID, Address, Quantity, UpdateRate};
    calls << QStringLiteral("Read(%1,%2,%3,%4,%5)").arg(Handle).arg(SlaveID).arg(Address).arg(Quantity).arg(UpdateRate);
}

void ScriptedMbaxp::PresetSingleRegister(int16_t Handle, int16_t SlaveID, int32_t Address, int32_t UpdateRate)
{
    // The quantity is 1, so a one-shot start of this handle copies only word 0.
    definitions[Handle] = {Kind::WriteSingle, SlaveID, Address, 1, UpdateRate};
    calls << QStringLiteral("Single(%1,%2,%3,%4)").arg(Handle).arg(SlaveID).arg(Address).arg(UpdateRate);
}

void ScriptedMbaxp::PresetMultipleRegisters(int16_t Handle, int16_t SlaveID, int32_t Address, int16_t Quantity, int32_t UpdateRate)
{
    definitions[Handle] = {Kind::WriteMultiple, SlaveID, Address, Quantity, UpdateRate};
    calls << QStringLiteral("Multi(%1,%2,%3,%4,%5)").arg(Handle).arg(SlaveID).arg(Address).arg(Quantity).arg(UpdateRate);
}

int16_t ScriptedMbaxp::Get_Register(int16_t Handle, int16_t Index) const
{
    CheckIndex(Index);
    auto it = buffers_.find(Handle);
    return it == buffers_.end() ? 0 : it->second[static_cast<size_t>(Index)];
}

int16_t ScriptedMbaxp::ResultCount(int16_t Handle) const
{
    auto it = resultCounts_.find(Handle);
    return it == resultCounts_.end() ? int16_t(0) : it->second;
}

void ScriptedMbaxp::Set_Register(int16_t Handle, int16_t Index, int16_t Value)
{
    CheckIndex(Index);
    Buffer(Handle)[static_cast<size_t>(Index)] = Value;
    calls << QStringLiteral("Set(%1,%2,%3)").arg(Handle).arg(Index).arg(Value);
}

void ScriptedMbaxp::UpdateEnable(int16_t Handle)
{
    enabled[Handle] = true;
    calls << QStringLiteral("Enable(%1)").arg(Handle);
    // A repeated start records no words, even for a write. operator[] gives a never-defined handle
    // a default Read definition.
    starts.push_back({Handle, true, definitions[Handle], {}});
}

void ScriptedMbaxp::UpdateOnce(int16_t Handle)
{
    calls << QStringLiteral("Once(%1)").arg(Handle);
    StartOnce(Handle, 0);
}

void ScriptedMbaxp::UpdateOncePaced(int16_t Handle, int32_t GapMs)
{
    calls << QStringLiteral("Paced(%1,%2)").arg(Handle).arg(GapMs);
    StartOnce(Handle, GapMs);
}

void ScriptedMbaxp::StartOnce(int16_t Handle, int32_t GapMs)
{
    // A handle that was never defined gets the default Read definition with quantity 0, so its
    // start carries no words.
    Start start{Handle, false, definitions[Handle], {}, GapMs};
    if (start.definition.kind != Kind::Read) {
        const auto &buffer = Buffer(Handle);
        // Clamping at 0 keeps a negative quantity from making a reversed range. A Multi with
        // quantity 8 copies words 0 to 7.
        start.words.assign(buffer.begin(), buffer.begin() + std::max<int16_t>(0, start.definition.quantity));
    }
    starts.push_back(start);
}

IMbaxp::WriteFlush ScriptedMbaxp::SendWaitingWrites(const std::function<void(int Waiting)> &progress)
{
    calls << QStringLiteral("Flush");
    // With flushProgress {3,1}, the calls run progress(3), the hook, progress(1), then the hook
    // again.
    for (const int waiting : flushProgress) {
        if (progress)
            progress(waiting);
        if (onFlushProgress)
            onFlushProgress();
    }
    return flushResult;
}

void ScriptedMbaxp::UpdateDisable(int16_t Handle)
{
    enabled[Handle] = false;
    calls << QStringLiteral("Disable(%1)").arg(Handle);
}

void ScriptedMbaxp::OpenConnection()
{
    open = true;
    calls << QStringLiteral("Open");
}

void ScriptedMbaxp::CloseConnection()
{
    open = false;
    calls << QStringLiteral("Close");
}

void ScriptedMbaxp::DeliverOk(int16_t handle, const std::vector<int16_t> &words)
{
    auto &buffer = Buffer(handle);
    // Words past the buffer's end are dropped, and buffer words past those given keep their
    // earlier values.
    for (size_t i = 0; i < words.size() && i < buffer.size(); ++i)
        buffer[i] = words[i];
    int16_t count = static_cast<int16_t>(std::min(words.size(), buffer.size()));
    // With no words, a read counts its defined quantity clamped to 0..BufferWords, so 31 stays 31.
    // A write or an undefined handle counts 0.
    if (words.empty()) {
        const auto it = definitions.find(handle);
        if (it != definitions.end() && it->second.kind == Kind::Read)
            count = std::clamp<int16_t>(it->second.quantity, 0, BufferWords);
    }
    resultCounts_[handle] = count;
    if (OnResultOk)
        OnResultOk(handle);
}

void ScriptedMbaxp::DeliverError(int16_t handle, int16_t code)
{
    if (OnResultError)
        OnResultError(handle, code);
}

void ScriptedMbaxp::DeliverLinkChange(bool up)
{
    if (OnLinkChange)
        OnLinkChange(up);
}

std::vector<ScriptedMbaxp::Start> ScriptedMbaxp::Writes() const
{
    std::vector<Start> writes;
    for (const Start &s : starts)
        if (s.definition.kind != Kind::Read)
            writes.push_back(s);
    return writes;
}

QStringList ScriptedMbaxp::WriteTexts() const
{
    QStringList out;
    for (const Start &start : Writes()) {
        QStringList words;
        for (int16_t v : start.words)
            words << QString::number(v);
        // A WriteMultiple to slave 16 at 8999 with words 65 and 66 gives "F16 16:8999=65,66".
        out << QStringLiteral("%1 %2:%3=%4")
                   .arg(start.definition.kind == Kind::WriteSingle ? "F6" : "F16")
                   .arg(start.definition.slave)
                   .arg(start.definition.address)
                   .arg(words.join(QLatin1Char(',')));
    }
    return out;
}

void ScriptedMbaxp::Clear()
{
    // Definitions, buffers, result counts, enabled flags and the open flag are kept.
    calls.clear();
    starts.clear();
}
