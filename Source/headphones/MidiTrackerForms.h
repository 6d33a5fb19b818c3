#pragma once

#include "ListenerTurn.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

/** What a head tracker speaking MIDI sends, read as the IEM scene rotator reads it
    (SceneRotator/Source/PluginProcessor.cpp of the IEM Plug-in Suite): MrHeadTracker's
    schemes, each value a 14-bit controller, its fine part (CC 48 and on) sent before its
    coarse part (CC 16 and on), which completes it, on any channel:

    - YPR: yaw, pitch and roll on CC 16, 17, 18 (fine on 48, 49, 50), each (128 coarse +
      fine) / 16384 of the way from -180 to 180 degrees; the scene rotated roll, then pitch,
      then yaw, the sequence the scene rotator sets for them. In the INVERSE form (what the
      tracker sends for the scene rotator to undo the head) the scene's rotation; in the
      DIRECT form the tracker's own orientation, the head's.
    - QUATERNIONS: w, x, y, z on CC 16 to 19 (fine on 48 to 51), each from -1 to 1: the
      scene's rotation. */
namespace midiforms
{
enum class Scheme
{
    yprDirect = 0,
    yprInverse,
    quaternions
};
constexpr int numSchemes = 3;

/** "YPR DIRECT", "YPR INVERSE", "QUATERNIONS": the window's and the state's names. */
const juce::StringArray& schemeNames();

/** A 14-bit controller's value, coarse and fine (each 0 to 127), as a fraction of its range. */
constexpr double joined (int coarse, int fine) noexcept { return (128.0 * (coarse & 127) + (fine & 127)) / 16384.0; }
/** An angle's degrees, -180 to 180. */
constexpr double angleOf (int coarse, int fine) noexcept { return -180.0 + 360.0 * joined (coarse, fine); }
/** A quaternion's part, -1 to 1. */
constexpr double partOf (int coarse, int fine) noexcept { return -1.0 + 2.0 * joined (coarse, fine); }

/** The head's turn the values of a scheme make (yaw, pitch, roll in degrees, or w, x, y, z). */
gyrix::ListenerTurn turnOf (Scheme, const std::array<double, 4>& values) noexcept;

/** Reads a MIDI byte stream, whatever it holds: running status, real-time bytes between a
    message's bytes, system messages, controllers of other numbers and other messages pass
    by; a coarse value heard before any fine one takes the fine part as 0, as the scene
    rotator does. Neither allocates nor locks. */
class Reader
{
public:
    /** Ahead until the tracker says otherwise: angles of 0, the quaternion 1. */
    explicit Reader (Scheme s = Scheme::yprInverse) noexcept : scheme (s), values { s == Scheme::quaternions ? 1.0 : 0.0, 0.0, 0.0, 0.0 } {}

    /** One byte; the head's turn when it completes a coarse controller of the scheme. */
    std::optional<gyrix::ListenerTurn> read (std::uint8_t byte) noexcept;

    /** Controllers of the scheme read so far. */
    std::uint64_t controllersRead() const noexcept { return read_; }

private:
    std::optional<gyrix::ListenerTurn> controller (int number, int value) noexcept;

    Scheme scheme;
    std::uint8_t status = 0;     ///< the running status: 0 where none applies
    int needed = 0, got = 0;     ///< data bytes of the current message
    std::uint8_t firstData = 0;
    std::array<int, 4> fine {};
    std::array<double, 4> values;
    std::uint64_t read_ = 0;
};
} // namespace midiforms
