// Replays inputs through a fuzz target without the fuzzing engine, in any build: every
// file named, and every file in every folder named, once, in name order. An input that
// breaks a check aborts, as under the fuzzer; so every past find is checked again.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t);
/** Closes what the target keeps open, as a host closes a plug-in before it exits: no
    framework thread may outlive the statics it uses. */
extern "C" __attribute__ ((weak)) void FuzzTargetClose();

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        if (std::filesystem::is_directory (path))
            for (const auto& entry : std::filesystem::directory_iterator (path))
                inputs.push_back (entry.path());
        else
            inputs.push_back (path);
    }
    std::sort (inputs.begin(), inputs.end());

    for (const auto& input : inputs)
    {
        std::ifstream file (input, std::ios::binary);
        if (! file)
        {
            std::fprintf (stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        std::fprintf (stderr, "replaying %s\n", input.filename().c_str());
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }
    if (FuzzTargetClose != nullptr)
        FuzzTargetClose();
    std::printf ("replayed %zu inputs\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
