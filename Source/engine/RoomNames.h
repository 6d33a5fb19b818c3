#pragma once

namespace gyrix
{
/** The rooms a head may place its sources in, by the "room" parameter's choice index: no
    room, then shoeboxes from small to large (the measured head's Rooms describes each). */
constexpr int numRooms = 6;

/** A room's name as the window and the renderer show it: "OFF", "VOCAL BOOTH", "STUDIO",
    "LIVING ROOM", "CLUB", "CONCERT HALL". */
const char* roomName (int index) noexcept;
} // namespace gyrix
