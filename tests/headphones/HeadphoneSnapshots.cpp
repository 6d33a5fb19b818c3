#include "HeadphoneSnapshots.h"

#include "EditorRig.h"
#include "HeadPanel.h"
#include "HeadSets.h"
#include "HeadphoneProcessor.h"
#include "PathPanel.h"
#include "TrackingPanel.h"
#include "OscLoopback.h"
#include "Presets.h"


namespace headphone_snapshots
{
std::vector<juce::String> stateNames()
{
    return { "headphones-slow-orbit", "headphones-refused-file", "headphones-above", "headphones-plane-only-set", "headphones-tracking",
             "headphones-over-the-head", "headphones-tracking-midi" };
}

juce::Image render (const juce::String& name)
{
    EditorRigFor<HeadphoneProcessor> rig;
    auto& editor = *rig.editor;
    bool tracked = false;
    double quietFrom = 0.0; ///< when the tracker's last message had been read, in the window's clock
    rig.useTransport (120.0, true);
    rig.processor.applyPreset (gyrix::presetIndex ("SLOW ORBIT"));
    if (name == "headphones-refused-file")
    {
        // A fixed path: the picture shows the message, which names the file.
        const juce::File text ("/tmp/spindrella-snapshot/notes.sofa");
        text.getParentDirectory().createDirectory();
        text.replaceWithText ("this is not SOFA");
        rig.processor.loadSofaFile (text);
        rig.processor.waitForLoading();
        text.getParentDirectory().deleteRecursively();
    }
    if (name == "headphones-above")
        rig.processor.setParam (ids::elevation, 35.0f);
    if (name == "headphones-over-the-head")
    {
        // An ellipse tilted up on its right side, near: the path drawn in the radar and on the
        // sphere; in the club, its reflections louder than its own.
        rig.processor.setParam (ids::room, 4.0f);
        rig.processor.setParam (ids::roomMix, 150.0f);
        rig.processor.setParam (ids::path, 1.0f);
        rig.processor.setParam (ids::distance, 0.8f);
        rig.processor.setParam (ids::reach, 4.0f);
        rig.processor.setParam (ids::tilt, 60.0f);
        rig.processor.setParam (ids::doppler, 1.0f);
    }
    if (name == "headphones-plane-only-set")
    {
        // A set measured on the plane alone, kept in a state as a project keeps it.
        std::string problem;
        const auto set = headsets::defaultSet (problem);
        auto plane = std::make_shared<gyrix::MeasuredSet>();
        plane->sampleRate = set->sampleRate;
        plane->taps = set->taps;
        for (std::size_t m = 0; m < set->size(); ++m)
            if (set->elevations[m] == 0.0f)
            {
                plane->azimuths.push_back (set->azimuths[m]);
                plane->elevations.push_back (0.0f);
                for (int ear = 0; ear < 2; ++ear)
                {
                    plane->responses.insert (plane->responses.end(), set->response (m, ear), set->response (m, ear) + set->taps);
                    plane->delays.push_back (set->delay (m, ear));
                }
            }
        juce::MemoryBlock state;
        rig.processor.getStateInformation (state);
        auto xml = rig.processor.getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        xml->deleteAllChildElementsWithTagName ("HEAD");
        auto* head = xml->createNewChildElement ("HEAD");
        head->setAttribute ("name", "ring-only.sofa");
        const auto bytes = headsets::encode (*plane);
        head->addTextElement (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
        juce::MemoryBlock edited;
        rig.processor.copyXmlToBinary (*xml, edited);
        rig.processor.setStateInformation (edited.getData(), static_cast<int> (edited.getSize()));
    }
    if (name == "headphones-tracking")
    {
        // Following a tracker on a port of its own, which has turned the head and sent a
        // message of no form; the panel open.
        TrackingSettings tracking;
        tracking.on = true;
        tracking.port = 9000;
        tracking.flipRoll = true;
        rig.processor.headTracking().apply (tracking);
        testing_support::LoopbackTracker tracker (tracking.port);
        tracker.send (juce::OSCMessage ("/adm/lis/ypr", -30.0f, 10.0f, 0.0f));
        tracker.send (juce::OSCMessage ("/rotationvector", 0.0f, 0.0f, 0.0f, 1.0f));
        testing_support::waitFor ([&] { return rig.processor.headTracking().status().ignored == 1; });
        tracked = true;
        quietFrom = juce::Time::getMillisecondCounterHiRes();
        if (auto* panel = dynamic_cast<HeadPanel*> (editor.findChildWithID ("headPanel")))
            panel->openTracking();
    }
    if (name == "headphones-tracking-midi")
    {
        // Following a MIDI tracker whose device is not plugged in: the panel open, saying so.
        TrackingSettings tracking;
        tracking.on = true;
        tracking.source = TrackingSettings::Source::midi;
        tracking.midiDevice = "MrHeadTracker";
        tracking.midiScheme = midiforms::Scheme::yprInverse;
        rig.processor.headTracking().apply (tracking);
        if (auto* panel = dynamic_cast<HeadPanel*> (editor.findChildWithID ("headPanel")))
            panel->openTracking();
    }
    rig.run (1.1);
    auto* panel = dynamic_cast<HeadPanel*> (editor.findChildWithID ("headPanel"));
    if (panel != nullptr)
        panel->refresh();
    if (auto* path = dynamic_cast<PathPanel*> (editor.findChildWithID ("pathPanel")))
        path->refresh();
    if (tracked && panel != nullptr)
    {
        // The rates the window shows count the last second of the wall clock: drawn once
        // that second has passed and both say the tracker has gone quiet, however fast or
        // slow the run went.
        auto* button = dynamic_cast<juce::Button*> (panel->findChildWithID ("tracking"));
        const auto openPanel = [] (juce::Component& in, auto& self) -> TrackingPanel* {
            if (auto* p = dynamic_cast<TrackingPanel*> (&in))
                return p;
            for (auto* c : in.getChildren())
                if (auto* p = self (*c, self))
                    return p;
            return nullptr;
        };
        const auto quiet = [&] {
            auto* open = openPanel (editor, openPanel);
            if (open != nullptr)
                open->refresh();
            panel->refresh();
            return juce::Time::getMillisecondCounterHiRes() - quietFrom > 1000.0 && button != nullptr && button->getButtonText() == "TRACKING: WAITING"
                   && (open == nullptr || open->statusLine().endsWith ("no messages this last second"));
        };
        testing_support::waitFor (quiet, 20.0); // the audio stands still meanwhile: the picture shows 1.1 s of it
    }
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}
} // namespace headphone_snapshots
