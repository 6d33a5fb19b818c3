// A user's SOFA file as the headphone plug-in reads it, inside the host's process: any bytes,
// as a file, through libmysofa and the checks after it, and a set that passes them made into
// a head that renders. Nothing may crash, hang, or render anything but finite samples.

#include "MeasuredHead.h"
#include "SofaFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A file in memory, read by its path as a user's file is.
    const int fd = ::memfd_create ("fuzzed.sofa", MFD_CLOEXEC);
    if (fd < 0 || ::write (fd, data, size) != static_cast<ssize_t> (size))
        std::abort();
    std::string problem;
    auto set = gyrix::readSofaFile ("/proc/self/fd/" + std::to_string (fd), problem);
    ::close (fd);
    if (set == nullptr)
    {
        if (problem.empty() || problem.find ('\n') != std::string::npos)
        {
            std::fprintf (stderr, "a refused file without one line saying why: '%s'\n", problem.c_str());
            std::abort();
        }
        return 0;
    }

    gyrix::MeasuredHead head (set);
    head.prepare (48000.0);
    gyrix::Frames f {};
    for (int i = 0; i < gyrix::chunkSize; ++i)
    {
        f.xL[i] = f.xR[i] = std::sin (0.1f * static_cast<float> (i));
        f.theta[i] = 7.0f * static_cast<float> (i);
        f.mix[i] = f.output[i] = 1.0f;
    }
    for (int chunk = 0; chunk < 8; ++chunk)
    {
        head.render (f, gyrix::chunkSize, true, false);
        for (int i = 0; i < gyrix::chunkSize; ++i)
            if (! std::isfinite (f.outL[i]) || ! std::isfinite (f.outR[i]))
            {
                std::fprintf (stderr, "a set it took renders samples that are not finite\n");
                std::abort();
            }
    }
    return 0;
}
