// The Standalone app: the plug-in in a window of its own, with a player that stands in for
// a DAW (StandaloneHost, PlayerBar). It answers --help and --version without a display, and
// says in one line that it needs one when there is none, rather than waiting for a window
// nobody can see.

#include "StandaloneHost.h"
#include "StandaloneWindow.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace
{
/** What the user typed to start it: its name on the command line. */
std::string programName (const char* argv0)
{
    const char* slash = std::strrchr (argv0, '/');
    return slash != nullptr ? slash + 1 : argv0;
}

std::string usage (const std::string& program)
{
    return "usage: " + program + " [FILE]\n\n"
           "Opens " JucePlugin_Name " in a window of its own, with a player: an audio file (WAV, AIFF or\n"
           "FLAC; OPEN..., a file dropped on the window, or FILE here) plays on a loop through the\n"
           "plug-in, at a tempo you set, so that SYNC follows it; or the sound card's input does.\n"
           "Without a sound card the motion still runs and is shown. The window, the player's\n"
           "settings and the sound card's are kept in ~/.config/" JucePlugin_Name ".settings.\n\n"
           "  --version   the version\n"
           "  -h, --help  this text\n\n"
           "It needs a display (an X server, DISPLAY). To move files around the head without one,\n"
           "use spindrella-render.\n";
}

class StandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            std::cerr << getApplicationName() << ": cannot open a window: the display (" << (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "")
                      << ") cannot be reached\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
        auto* settings = properties.getUserSettings();

        processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
        juce::MemoryBlock state;
        if (state.fromBase64Encoding (settings->getValue ("filterState")) && state.getSize() > 0)
            processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        host = std::make_unique<StandaloneHost> (*processor, settings);
        host->setTempo (settings->getDoubleValue ("playerTempo", 120.0));
        host->setInput (settings->getIntValue ("playerInput", 0) == 1 ? StandaloneHost::Input::soundCard : StandaloneHost::Input::file);
        window = std::make_unique<StandaloneWindow> (getApplicationName(), *processor, *host);
        window->setVisible (true);

        // A file given, or the one played last (stopped until PLAY).
        const auto given = commandLine.unquoted().trim();
        if (given.isNotEmpty())
            window->player().play (juce::File::getCurrentWorkingDirectory().getChildFile (given));
        else if (const juce::File last (settings->getValue ("playerFile")); last.existsAsFile())
            host->open (last);
    }

    void shutdown() override
    {
        if (processor != nullptr && host != nullptr)
        {
            auto* settings = properties.getUserSettings();
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            settings->setValue ("filterState", state.toBase64Encoding());
            settings->setValue ("playerTempo", host->tempo());
            settings->setValue ("playerInput", host->inputChoice() == StandaloneHost::Input::soundCard ? 1 : 0);
            settings->setValue ("playerFile", host->file().getFullPathName());
            host->saveDeviceSettings();
        }
        window = nullptr;
        host = nullptr;
        processor = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override { quit(); }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<StandaloneHost> host;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }

int main (int argc, char* argv[])
{
    // Answered before the framework starts: no display, no sound card, no window needed.
    const auto program = programName (argv[0]);
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
        {
            std::cout << usage (program);
            return 0;
        }
        if (arg == "--version")
        {
            std::cout << program << " (" JucePlugin_Name ") " JucePlugin_VersionString "\n"
                      << "Copyright (C) 2026 Kelvaro.\n"
                         "License AGPLv3+: GNU Affero General Public License, version 3 or later.\n"
                         "This is free software: you are free to change and redistribute it.\n"
                         "There is NO WARRANTY, to the extent permitted by law.\n";
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-')
        {
            std::cerr << program << ": unknown option " << arg << " (see --help)\n";
            return 2;
        }
    }
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
    {
        std::cerr << program << ": no display to open a window on (DISPLAY is not set); spindrella-render renders files without one\n";
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
