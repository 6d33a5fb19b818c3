#include "SofaFile.h"

#include "Angles.h"

#include <mysofa.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace gyrix
{
namespace
{
    using Loaded = std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)>;

    const char* attribute (MYSOFA_ATTRIBUTE* attributes, const char* name)
    {
        return mysofa_getAttribute (attributes, const_cast<char*> (name));
    }

    /** What the head needs, copied out of libmysofa's structures, which stay as they were read. */
    std::shared_ptr<const MeasuredSet> copiedSet (const MYSOFA_HRTF& hrtf, const std::string& name, std::string& why)
    {
        const std::size_t count = hrtf.M, taps = hrtf.N;
        if (hrtf.R != 2 || hrtf.C != 3 || hrtf.SourcePosition.elements != count * 3 || hrtf.DataIR.elements != count * 2 * taps
            || hrtf.DataSamplingRate.elements < 1)
        {
            why = "is not a set of two ears' responses libmysofa can read";
            return nullptr;
        }

        // Directions in the head's terms: clockwise from the front, degrees, and metres away.
        const char* type = attribute (hrtf.SourcePosition.attributes, "Type");
        const bool cartesian = type != nullptr && std::strcmp (type, "cartesian") == 0;
        std::vector<float> azimuths (count), elevations (count), distances (count);
        for (std::size_t m = 0; m < count; ++m)
        {
            const float* p = hrtf.SourcePosition.values + 3 * m;
            double azimuth = p[0], elevation = p[1], distance = p[2];
            if (cartesian)
            {
                azimuth = std::atan2 (static_cast<double> (p[1]), static_cast<double> (p[0])) * 180.0 / pi;
                elevation = std::atan2 (static_cast<double> (p[2]), std::hypot (static_cast<double> (p[0]), static_cast<double> (p[1]))) * 180.0 / pi;
                distance = std::sqrt (static_cast<double> (p[0]) * p[0] + static_cast<double> (p[1]) * p[1] + static_cast<double> (p[2]) * p[2]);
            }
            // SOFA turns the other way: its azimuth 90 is to the left.
            azimuths[m] = std::isfinite (azimuth) ? wrap360 (static_cast<float> (-azimuth)) : static_cast<float> (azimuth);
            elevations[m] = static_cast<float> (elevation);
            distances[m] = static_cast<float> (distance);
        }

        auto set = std::make_shared<MeasuredSet>();
        set->name = name;
        set->sampleRate = hrtf.DataSamplingRate.values[0];
        set->taps = static_cast<int> (taps);
        const bool delayPerMeasurement = hrtf.DataDelay.elements == count * 2;
        const bool oneDelay = hrtf.DataDelay.elements == 2;
        const auto distance = chosenDistance (distances, elevations);
        set->distance = std::isfinite (distance) && distance > 0.0f && distance < 100.0f ? distance : 0.0f;
        for (std::size_t m = 0; m < count; ++m)
        {
            if (! (std::abs (distances[m] - distance) <= 0.01f))
                continue;
            set->azimuths.push_back (azimuths[m]);
            set->elevations.push_back (elevations[m]);
            const float* pair = hrtf.DataIR.values + m * 2 * taps;
            set->responses.insert (set->responses.end(), pair, pair + 2 * taps);
            for (std::size_t ear = 0; ear < 2; ++ear)
                set->delays.push_back (delayPerMeasurement ? hrtf.DataDelay.values[m * 2 + ear] : oneDelay ? hrtf.DataDelay.values[ear] : 0.0f);
        }

        if (const auto problem = problemWith (*set); ! problem.empty())
        {
            why = problem;
            return nullptr;
        }
        normalise (*set);
        return set;
    }

    /** A string attribute libmysofa lists without a value: one stored as a variable-length
        string (as h5py writes a Python str), which it cannot read. Empty if there is none. */
    std::string unreadableAttribute (const MYSOFA_HRTF& hrtf)
    {
        const auto unread = [] (MYSOFA_ATTRIBUTE* a, const char* name) {
            for (; a != nullptr; a = a->next)
                if (a->name != nullptr && std::strcmp (a->name, name) == 0)
                    return a->value == nullptr;
            return false;
        };
        for (const char* name : { "Conventions", "SOFAConventions", "DataType" })
            if (unread (hrtf.attributes, name))
                return std::string ("its ") + name + " attribute";
        const std::pair<const char*, const MYSOFA_ARRAY*> variables[] = {
            { "SourcePosition", &hrtf.SourcePosition },     { "ListenerView", &hrtf.ListenerView },
            { "ListenerUp", &hrtf.ListenerUp },             { "ReceiverPosition", &hrtf.ReceiverPosition },
            { "EmitterPosition", &hrtf.EmitterPosition },   { "ListenerPosition", &hrtf.ListenerPosition },
        };
        for (const auto& [variable, array] : variables)
            for (const char* name : { "Type", "Units" })
                if (unread (array->attributes, name))
                    return std::string ("its ") + variable + " " + name + " attribute";
        return {};
    }

    std::shared_ptr<const MeasuredSet> fromLoaded (Loaded hrtf, int error, const std::string& path, std::string& problem)
    {
        if (hrtf == nullptr)
        {
            // libmysofa passes on the system's error when the file will not open, its own (from 10000) otherwise.
            problem = error == ENOENT             ? "cannot read " + path + ": no such file"
                      : error > 0 && error < 10000 ? "cannot read " + path + ": " + std::strerror (error)
                                                   : "cannot read " + path + ": not a SOFA file libmysofa can read (error " + std::to_string (error) + ")";
            return nullptr;
        }
        if (const auto unread = unreadableAttribute (*hrtf); ! unread.empty())
        {
            problem = path + " cannot be played: " + unread
                      + " is stored as a variable-length string, which libmysofa cannot read; store it as a fixed-length string, as netCDF tools write it";
            return nullptr;
        }
        const char* convention = attribute (hrtf->attributes, "SOFAConventions");
        if (convention == nullptr || std::string (convention) != "SimpleFreeFieldHRIR")
        {
            problem = path + " holds " + (convention != nullptr ? std::string (convention) : std::string ("no SOFA convention"))
                      + "; the measured head reads SimpleFreeFieldHRIR";
            return nullptr;
        }
        if ((error = mysofa_check (hrtf.get())) != MYSOFA_OK)
        {
            problem = path + " is not a usable SimpleFreeFieldHRIR set (libmysofa error " + std::to_string (error) + ")";
            return nullptr;
        }
        const auto slash = path.find_last_of ('/');
        std::string why;
        auto set = copiedSet (*hrtf, slash == std::string::npos ? path : path.substr (slash + 1), why);
        if (set == nullptr)
            problem = path + " cannot be played: " + why;
        return set;
    }
} // namespace

// Always from a file: libmysofa's reader of bytes in memory runs off the end of a cut file.
std::shared_ptr<const MeasuredSet> readSofaFile (const std::string& path, std::string& problem)
{
    // Only a regular file can hold a set: a folder, a FIFO (whose open waits for a writer)
    // or a device is refused before libmysofa opens it, in the system's words.
    struct stat s {};
    if (::stat (path.c_str(), &s) != 0)
    {
        problem = "cannot read " + path + ": " + (errno == ENOENT ? std::string ("no such file") : std::string (std::strerror (errno)));
        return nullptr;
    }
    if (! S_ISREG (s.st_mode))
    {
        problem = "cannot read " + path + ": "
                  + (S_ISDIR (s.st_mode) ? "it is a folder" : "not a regular file; a set is read from a file, not a pipe or a device");
        return nullptr;
    }
    int error = 0;
    Loaded hrtf (mysofa_load (path.c_str(), &error), mysofa_free);
    return fromLoaded (std::move (hrtf), error, path, problem);
}
} // namespace gyrix
