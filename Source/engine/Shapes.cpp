#include "Shapes.h"

namespace gyrix
{
const char* shapeName (int index) noexcept
{
    static const char* const names[numShapes] = { "OFF", "SPIN", "SWING", "PING-PONG",
                                                  "TRIANGLE", "RANDOM", "DRAW" };
    return static_cast<unsigned> (index) < static_cast<unsigned> (numShapes) ? names[index] : "?";
}
} // namespace gyrix
