#include <dlfcn.h>

#include <gtest/gtest.h>

#include "host/session/PluginLibrary.h"
#include "sdk/InterfaceIds.h"

namespace {

TEST(PluginLibrary, EntryResolvesByItsPlainName)
{
    for (const char* path : { IT930X_PLUGIN_PATH, IT930X_SIM_PLUGIN_PATH }) {
        SCOPED_TRACE(path);
        void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        using Entry = qvpl::PluginInterface* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, "createQVPluginInstance"));
        ASSERT_NE(entry, nullptr);

        testing::internal::CaptureStdout();
        qvpl::PluginInterface* plugin = entry();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(plugin, nullptr);
        auto* discovery
            = static_cast<qvcip::CameraDiscoveryManager*>(plugin->queryInterface(qvcip::IID_CameraDiscoveryManager));
        ASSERT_NE(discovery, nullptr);
        char vendor[16] = {};
        discovery->getVendorName(vendor);
        EXPECT_STREQ(vendor, "it930x");
        EXPECT_EQ(discovery->releaseRef(), 1);
        EXPECT_EQ(plugin->releaseRef(), 0);
        ::dlclose(handle);
    }
}

TEST(PluginLibrary, ReportsALibraryThatCannotBeLoaded)
{
    const qvhost::PluginLibrary library("/nonexistent/libnothing.so");
    EXPECT_EQ(library.discovery(), nullptr);
    EXPECT_FALSE(library.error().empty());
}

} // namespace
