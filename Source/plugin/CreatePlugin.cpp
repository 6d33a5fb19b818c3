// The plug-in the host makes: the one with its own head model.

#include "PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SpindrellaProcessor();
}
