#include "MidiTrackerForms.h"

#include "TrackerForms.h"

#include <cmath>

namespace midiforms
{
const juce::StringArray& schemeNames()
{
    static const juce::StringArray names { "YPR DIRECT", "YPR INVERSE", "QUATERNIONS" };
    return names;
}

gyrix::ListenerTurn turnOf (Scheme scheme, const std::array<double, 4>& v) noexcept
{
    if (scheme == Scheme::quaternions)
    {
        if (std::abs (v[0]) + std::abs (v[1]) + std::abs (v[2]) + std::abs (v[3]) < 1.0e-6)
            return {};
        return trackerforms::sceneQuaternionTurn (v[0], v[1], v[2], v[3]);
    }
    // The scene rotated by Rz(yaw) Ry(pitch) Rx(roll), roll first: SPARTA's sequence too.
    const auto undone = trackerforms::spartaTurn (v[0], v[1], v[2]);
    if (scheme == Scheme::yprInverse)
        return undone;
    // The tracker's own orientation: the head turned as the values say, not undone.
    return { undone.w, -undone.x, -undone.y, -undone.z };
}

std::optional<gyrix::ListenerTurn> Reader::read (std::uint8_t byte) noexcept
{
    if (byte >= 0xf8)
        return std::nullopt; // real time: between any bytes, changing nothing
    if (byte >= 0x80)
    {
        // A status byte: a channel message sets the running status; a system one ends it.
        status = byte < 0xf0 ? byte : 0;
        const auto kind = status & 0xf0;
        needed = kind == 0xc0 || kind == 0xd0 ? 1 : 2;
        got = 0;
        return std::nullopt;
    }
    if (status == 0)
        return std::nullopt;
    if (got == 0)
        firstData = byte;
    if (++got < needed)
        return std::nullopt;
    got = 0; // the next data byte starts the next message of the same status
    if ((status & 0xf0) != 0xb0)
        return std::nullopt;
    return controller (firstData, byte);
}

std::optional<gyrix::ListenerTurn> Reader::controller (int number, int value) noexcept
{
    const int parts = scheme == Scheme::quaternions ? 4 : 3;
    if (number >= 48 && number < 48 + parts)
    {
        fine[static_cast<std::size_t> (number - 48)] = value;
        ++read_;
        return std::nullopt;
    }
    if (number < 16 || number >= 16 + parts)
        return std::nullopt;
    const auto i = static_cast<std::size_t> (number - 16);
    values[i] = scheme == Scheme::quaternions ? partOf (value, fine[i]) : angleOf (value, fine[i]);
    ++read_;
    return turnOf (scheme, values);
}
} // namespace midiforms
