#include "Divisions.h"

#include <cmath>
#include <cstring>

namespace gyrix
{
const std::vector<Division>& divisions()
{
    static const std::vector<Division> table {
        { "8 BARS", 0.0, 8 },
        { "4 BARS", 0.0, 4 },
        { "2 BARS", 0.0, 2 },
        { "1 BAR", 0.0, 1 },
        { "1/2", 0.5, 0 },
        { "1/2D", 0.75, 0 },
        { "1/3", 1.0 / 3.0, 0 },
        { "1/4", 0.25, 0 },
        { "1/4D", 0.375, 0 },
        { "1/6", 1.0 / 6.0, 0 },
        { "1/8", 0.125, 0 },
        { "1/8D", 0.1875, 0 },
        { "1/12", 1.0 / 12.0, 0 },
        { "1/16", 0.0625, 0 },
        { "1/16D", 0.09375, 0 },
        { "1/24", 1.0 / 24.0, 0 },
        { "1/32", 0.03125, 0 },
    };
    return table;
}

double cycleBeats (int index, double beatsPerBar) noexcept
{
    const auto& table = divisions();
    const int last = static_cast<int> (table.size()) - 1;
    const Division& d = table[static_cast<size_t> (index < 0 ? 0 : (index > last ? last : index))];

    if (d.bars > 0)
        return d.bars * (beatsPerBar > 0.0 && std::isfinite (beatsPerBar) ? beatsPerBar : 4.0);

    return d.wholeNotes * 4.0;
}

int divisionIndex (const char* name) noexcept
{
    if (name == nullptr)
        return defaultDivision;

    const auto& table = divisions();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::strcmp (table[i].name, name) == 0)
            return static_cast<int> (i);

    return defaultDivision;
}
} // namespace gyrix
