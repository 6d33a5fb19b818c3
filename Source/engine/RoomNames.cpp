#include "RoomNames.h"

namespace gyrix
{
const char* roomName (int index) noexcept
{
    static const char* const names[numRooms] = { "OFF", "VOCAL BOOTH", "STUDIO", "LIVING ROOM", "CLUB", "CONCERT HALL" };
    return index >= 0 && index < numRooms ? names[index] : "?";
}
} // namespace gyrix
