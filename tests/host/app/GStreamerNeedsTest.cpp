// Without a GStreamer plug-in package a server needs, qvhost says at start
// which element of which package is missing, instead of starting a server
// that serves nothing; without that server it runs.

#include <filesystem>
#include <fstream>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "host/base/ExitCode.h"
#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The file of the plug-in that holds an element.
std::string pluginFileOf(const char* element)
{
    gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find(element);
    if (!factory)
        return {};
    GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory));
    const std::string file = plugin ? gst_plugin_get_filename(plugin) : "";
    if (plugin)
        gst_object_unref(plugin);
    gst_object_unref(factory);
    return file;
}

TEST(GStreamerNeeds, AMissingElementIsNamedWithItsPackageWhenAServerNeedsIt)
{
    const std::string parser = pluginFileOf("h264parse");
    ASSERT_FALSE(parser.empty());
    // GStreamer's plug-ins less the one of h264parse, in a registry of
    // their own.
    TempFolder dir;
    fs::create_directories(dir / "plugins");
    for (const auto& file : fs::directory_iterator(fs::path(parser).parent_path()))
        if (file.path() != parser && file.path().extension() == ".so")
            fs::create_symlink(file.path(), dir / "plugins" / file.path().filename());
    auto env = simEnvironment(dir / "report");
    env["GST_PLUGIN_SYSTEM_PATH_1_0"] = dir / "plugins";
    env["GST_PLUGIN_PATH_1_0"] = "";
    env["GST_REGISTRY_1_0"] = dir / "registry.bin";

    const std::string message = "qvhost: the console's live view (--http) needs the GStreamer element h264parse, "
                                "which is missing: install the package gstreamer1.0-plugins-bad\n";
    HostProcess console(kQvhost, { "run", "--out", dir / "out", "--http", std::to_string(freeLoopbackPort()) }, env);
    EXPECT_EQ(console.wait(120s), qvhost::kExitLibrary) << console.output();
    EXPECT_EQ(qvhostLines(console.output()), message);

    std::ofstream(dir / "qvhost.toml") << "http = " << freeLoopbackPort() << "\n";
    HostProcess check(kQvhost, { "check-config", dir / "qvhost.toml" }, env);
    EXPECT_EQ(check.wait(60s), qvhost::kExitUsage) << check.output();
    EXPECT_NE(check.output().find("qvhost: " + dir / "qvhost.toml"
                  + ":1: the console's live view (key \"http\") "
                    "needs the GStreamer element h264parse"),
        std::string::npos)
        << check.output();

    // RTSP needs no parser.
    HostProcess rtsp(
        kQvhost, { "run", "--out", dir / "out", "--rtsp", std::to_string(freeLoopbackPort()), "--seconds", "1" }, env);
    EXPECT_EQ(rtsp.wait(60s), qvhost::kExitOk) << rtsp.output();
}

} // namespace
