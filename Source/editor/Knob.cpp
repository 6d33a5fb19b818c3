#include "Knob.h"

#include "Units.h"

#include "theme/Fonts.h"
#include "theme/Palette.h"

namespace
{
constexpr int captionHeight = 14; // caption strip plus one empty row above the dial
}

Knob::Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& caption)
    : label (caption)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 16);
    addAndMakeVisible (slider);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);

    auto* parameter = tree.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    slider.setTextValueSuffix (units::suffixFor (parameter->getLabel()));

    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

void Knob::resized()
{
    auto bounds = getLocalBounds();
    bounds.removeFromTop (captionHeight);
    slider.setBounds (bounds);
}

// The caption dims with the knob, and it lies outside the dial that repaints itself.
void Knob::enablementChanged() { repaint(); }

void Knob::paint (juce::Graphics& g)
{
    g.setColour (isEnabled() ? theme::ink20 : theme::ink40);
    g.setFont (theme::mono (9.0f).withExtraKerningFactor (0.18f));
    g.drawText (label, getLocalBounds().withHeight (std::min (13, getHeight())), juce::Justification::centred, true);
}
