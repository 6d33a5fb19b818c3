#pragma once

#include <juce_core/juce_core.h>

/** How units are written wherever a value is shown: the window, the host and the command line. */
namespace units
{
/** The degree sign, UTF-8 encoded. */
constexpr const char* degreeSignUtf8 = "\xc2\xb0";

inline juce::String degreeSign() { return juce::String::fromUTF8 (degreeSignUtf8); }

/** The multiplication sign, UTF-8 encoded: a factor ("3×"). */
constexpr const char* timesSignUtf8 = "\xc3\x97";

/** What follows a number to give its unit: "%" and "°" sit on the number ("50%", "90°"),
    other units follow a space ("8 ms"); nothing for no unit. */
inline juce::String suffixFor (const juce::String& unit)
{
    if (unit.isEmpty())
        return {};
    return unit == "%" || unit == degreeSign() || unit == juce::String::fromUTF8 (timesSignUtf8) ? unit : " " + unit;
}
} // namespace units
