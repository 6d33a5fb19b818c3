/*
 * Copies a rectangle of the X root window into an image pixel by pixel, over a display connection
 * opened and closed within each call.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support
{
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::Image shot (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    // If this gives null, the caller still gets a valid image of the full size, black because it
    // was created cleared.
    if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), static_cast<unsigned> (area.getWidth()),
                             static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int i = 0; i < area.getWidth(); ++i)
            {
                // Takes red from the top of a 24-bit value: 0x336699 gives 0x33, 0x66 and 0x99.
                const auto pixel = XGetPixel (x, i, y);
                shot.setPixelAt (i, y, juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xff),
                                                     static_cast<juce::uint8> ((pixel >> 8) & 0xff),
                                                     static_cast<juce::uint8> (pixel & 0xff)));
            }
        XDestroyImage (x);
    }
    XCloseDisplay (display);
    return shot;
}
} // namespace testing_support
