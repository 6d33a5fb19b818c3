// The Standalone app as a user starts it on a machine with no sound card: it must come
// up, show the plug-in's window, and quit cleanly when asked.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
/** The first window, at any depth, whose class names the application. */
Window findWindowNamed (Display* display, Window window, const char* name)
{
    XClassHint hint {};
    if (XGetClassHint (display, window, &hint) != 0)
    {
        const bool match = hint.res_name != nullptr && std::strcmp (hint.res_name, name) == 0;
        XFree (hint.res_name);
        XFree (hint.res_class);
        if (match)
            return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindowNamed (display, children[i], name);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

/** The share of a window's pixels in the editor's background colour. */
double shareOfEditorBackground (Display* display, Window window)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return 0.0;
    auto* image = XGetImage (display, window, 0, 0, static_cast<unsigned> (attributes.width), static_cast<unsigned> (attributes.height),
                             AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0.0;
    long matching = 0;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            matching += (XGetPixel (image, x, y) & 0xffffff) == 0x180D17 ? 1 : 0;
    XDestroyImage (image);
    return static_cast<double> (matching) / (static_cast<double> (attributes.width) * attributes.height);
}

/** Waits up to a time for the process to end; its wait status, or nothing. */
std::optional<int> waitForExit (pid_t pid, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            return status;
        juce::Thread::sleep (20);
    }
    return std::nullopt;
}
} // namespace

TEST (Standalone, ComesUpWithoutASoundCardShowsTheWindowAndQuitsCleanly)
{
    // Its own home, so the app's settings file lands in a scratch folder.
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    std::vector<std::string> environment { "HOME=" + home.getFile().getFullPathName().toStdString() };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "HOME=", 5) != 0)
            environment.emplace_back (*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string program = SPINDRELLA_STANDALONE;
    char* argv[] = { program.data(), nullptr };
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // Whatever fails below, the app does not outlive the test: it would hold the runner's output open.
    struct Reaper
    {
        pid_t pid;
        bool reaped = false;
        ~Reaper()
        {
            if (! reaped)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }
    } reaper { pid };

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    double painted = 0.0;
    bool exitedEarly = false;
    for (int waited = 0; waited < 20000 && painted < 0.2; waited += 100)
    {
        juce::Thread::sleep (100);
        if (waitForExit (pid, 0))
        {
            exitedEarly = true;
            break;
        }
        if (const auto window = findWindowNamed (display, DefaultRootWindow (display), "Spindrella"))
            painted = shareOfEditorBackground (display, window);
    }
    XCloseDisplay (display);
    EXPECT_FALSE (exitedEarly) << "the app ended on its own";
    EXPECT_GE (painted, 0.2) << "no window showing the plug-in's editor within 20 s";

    kill (pid, SIGINT); // what a user's Ctrl-C or a desktop's quit request amounts to
    const auto status = waitForExit (pid, 10000);
    reaper.reaped = status.has_value();
    ASSERT_TRUE (status.has_value()) << "did not quit within 10 s";
    EXPECT_TRUE (WIFEXITED (*status)) << "ended by signal " << (WIFSIGNALED (*status) ? WTERMSIG (*status) : 0);
    if (WIFEXITED (*status))
        EXPECT_EQ (WEXITSTATUS (*status), 0);
    home.getFile().deleteRecursively();
}

TEST (Standalone, AnswersHelpAndVersionAndSaysItNeedsADisplayAtOnce)
{
    // Each app, as a user tries it in a terminal or over ssh: the answer on standard output
    // and exit 0, or without a display one line and a failure, within seconds either way.
    struct Case
    {
        std::vector<std::string> args;
        bool withDisplay;
        int status;
        const char* says; ///< what its output begins with or holds
        bool onStandardOutput;
    };
    const Case cases[] = {
        { { "--help" }, true, 0, "usage: ", true },
        { { "-h" }, false, 0, "usage: ", true },
        { { "--version" }, false, 0, " 1.", true },
        { {}, false, 1, "no display to open a window on (DISPLAY is not set)", false },
        { { "--frobnicate" }, false, 2, "unknown option --frobnicate", false },
    };
    for (const auto* program : { SPINDRELLA_STANDALONE, SPINDRELLA_HEADPHONES_STANDALONE })
        for (const auto& c : cases)
        {
            const juce::TemporaryFile out, err;
            std::string command = "exec \"" + std::string (program) + "\"";
            for (const auto& a : c.args)
                command += " " + a;
            command += " >\"" + out.getFile().getFullPathName().toStdString() + "\" 2>\"" + err.getFile().getFullPathName().toStdString() + "\"";
            if (! c.withDisplay)
                command = "unset DISPLAY; " + command;
            std::string shell = "/bin/sh";
            char dashC[] = "-c";
            char* argv[] = { shell.data(), dashC, command.data(), nullptr };
            pid_t pid = 0;
            ASSERT_EQ (posix_spawn (&pid, shell.c_str(), nullptr, nullptr, argv, environ), 0);
            const auto status = waitForExit (pid, 10000);
            if (! status)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
            ASSERT_TRUE (status.has_value()) << program << " " << (c.args.empty() ? "" : c.args[0]) << ": still running after 10 s";
            EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == c.status) << program << " " << (c.args.empty() ? "" : c.args[0]);
            const auto said = (c.onStandardOutput ? out : err).getFile().loadFileAsString();
            EXPECT_TRUE (said.contains (c.says)) << program << ": " << said;
            if (! c.onStandardOutput)
                EXPECT_EQ (said.trimEnd().indexOfChar ('\n'), -1) << "one line: " << said;
        }
}
