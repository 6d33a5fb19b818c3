// Loads the built module the way a host's scanner does, without any framework in between,
// and reads the factory: vendor, class list, categories and the class IDs that saved
// projects are matched by.

#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
// Owns the module for the length of a test. The constructor goes as far as it can and leaves the
// fields to tell how far that was; the destructor undoes just those steps, so the test can assert
// on each stage without cleaning up.
struct LoadedModule
{
    LoadedModule()
    {
        // RTLD_NOW resolves the module's undefined symbols at once, so a missing one fails here
        // and not in the middle of a later call.
        handle = dlopen (SPINDRELLA_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        exit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        // The entry call stands last, so it runs only when the three symbols were found. If it
        // returns false, entered stays false and ModuleExit is not called.
        if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (handle))
            return;
        entered = true;
        factory = getFactory();
    }

    ~LoadedModule()
    {
        // The order is the reverse of loading: release() and exit() run code inside the module, so
        // dlclose has to come last.
        if (factory != nullptr)
            factory->release();
        if (entered)
            exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    using Exit = bool (*)();
    void* handle = nullptr;
    // Within this struct the name hides the C library's exit, so the destructor's exit() calls the
    // module's function and does not end the process.
    Exit exit = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

std::string idBytes (const TUID id)
{
    // Holds 32 hex digits and the terminator. Each call writes two digits and a null that the next
    // one overwrites. The cast to unsigned char matters for bytes from 0x80 up: where char is
    // signed, 0xAB would widen to FFFFFFAB and be cut to "FF".
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf (text + 2 * i, 3, "%02X", static_cast<unsigned char> (id[i]));
    return text;
}
} // namespace

TEST (ModuleFactory, DescribesVendorAndClassesAsHostsExpect)
{
    LoadedModule module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered) << "ModuleEntry, ModuleExit and GetPluginFactory must be exported and succeed";
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Kelvaro");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16) << "Unicode class information";

    IPluginFactory2* factory2 = nullptr;
    // A successful query adds a reference, which the release() at the end of the test gives back.
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    // This framework release adds a third, "Plugin Compatibility Class"; the two that
    // hosts instantiate come first, with fixed IDs.
    const int count = module.factory->countClasses();
    ASSERT_GE (count, 2);
    struct Expected { const char* category; const char* cid; };
    const Expected expected[] = { { "Audio Module Class", "ABCDEF019182FAEB4B766C6F5370646C" },
                                  { "Component Controller Class", "ABCDEF011234ABCD4B766C6F5370646C" } };
    for (int i = 0; i < count; ++i)
    {
        PClassInfo2 c;
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), kResultOk);
        SCOPED_TRACE (c.category);
        EXPECT_STREQ (c.name, "Spindrella");
        EXPECT_STREQ (c.vendor, "Kelvaro");
        EXPECT_STREQ (c.version, "1.0.0");
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.cardinality, PClassInfo::kManyInstances);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test that leaves the minor version open.
        EXPECT_EQ (std::string (c.sdkVersion).rfind ("VST 3.", 0), 0u);
        // The last eight of the sixteen bytes are the same for each class; in the expected IDs
        // above they are the shared ending 4B766C6F5370646C.
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (c.cid) + 8, 8), "KvloSpdl");
        if (i < 2)
        {
            EXPECT_STREQ (c.category, expected[i].category);
            EXPECT_STREQ (c.subCategories, "Fx|Spatial");
            EXPECT_EQ (idBytes (c.cid), expected[i].cid);
        }
        else
        {
            EXPECT_STREQ (c.category, "Plugin Compatibility Class");
        }
    }
    EXPECT_LE (count, 3);
    factory2->release();
}
