// The plug-in the host makes: the same instrument through a measured head, for headphones.

#include "HeadphoneProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HeadphoneProcessor();
}
