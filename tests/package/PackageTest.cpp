// The Debian package as an administrator gets it: its files and links, its
// control data, the example configuration against qvhost's options, the
// unit and the udev rule, and qvhost run from the unpacked files over the
// sim library.

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "host/app/GStreamerNeeds.h"
#include "host/base/ExitCode.h"
#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace qvhost::test;
using namespace std::chrono_literals;

const std::string kExe = "/usr/libexec/qvhost/qvhost";
const std::string kUnit = "/lib/systemd/system/qvhost.service";
const std::string kRule = "/lib/udev/rules.d/60-it930x.rules";
const std::string kConfig = "/etc/qvhost/qvhost.toml";

std::string packageFile()
{
    for (const auto& entry : std::filesystem::directory_iterator(QVHOST_PACKAGE_DIR))
        if (entry.path().extension() == ".deb")
            return entry.path();
    return {};
}

// The standard output of a program that must succeed.
std::string outputOf(const std::string& program, const std::vector<std::string>& args)
{
    HostProcess process(program, args);
    const auto code = process.wait(60s);
    EXPECT_EQ(code, 0) << program << ": " << process.output();
    return process.output();
}

// The package unpacked as dpkg would install it, under a folder.
class Unpacked {
public:
    Unpacked() { outputOf("/usr/bin/dpkg", { "-x", packageFile(), root_.path() }); }
    std::string operator/(const std::string& path) const { return root_.path() + path; }

private:
    TempFolder root_;
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

TEST(Package, HoldsTheProductionFilesAndNothingOfTheEmulator)
{
    ASSERT_FALSE(packageFile().empty()) << "no package in " << QVHOST_PACKAGE_DIR;
    std::set<std::string> files;
    for (const std::string& line : lines(outputOf("/usr/bin/dpkg-deb", { "--contents", packageFile() }))) {
        if (line[0] == 'd')
            continue; // folders
        // "-rw-r--r-- root/root 1664 2026-12-25 22:32 ./path[ -> target]"
        std::string path = line.substr(line.find(" ./") + 2);
        files.insert(path);
    }
    const std::set<std::string> expected = {
        "/etc/qvhost/it930.conf",
        "/etc/qvhost/qvhost.toml",
        kUnit,
        kRule,
        "/usr/bin/it930x-tool -> ../libexec/qvhost/it930x-tool",
        "/usr/bin/qvhost -> ../libexec/qvhost/qvhost",
        "/usr/lib/x86_64-linux-gnu/qvhost/libit930x.so",
        // The plug-in reads it930.conf beside its host's executable.
        "/usr/libexec/qvhost/it930.conf -> /etc/qvhost/it930.conf",
        "/usr/libexec/qvhost/it930x-tool",
        kExe,
        "/usr/share/doc/qvhost/README.md",
        "/usr/share/doc/qvhost/changelog.gz",
        "/usr/share/doc/qvhost/copyright",
        "/usr/share/doc/qvhost/examples/qvhost.toml",
        "/usr/share/doc/qvhost/examples/prometheus.yml",
        "/usr/share/qvhost/prometheus/qvhost-alerts.yml",
        "/usr/share/doc/qvhost/examples/on-event-webhook",
    };
    EXPECT_EQ(files, expected);

    const std::string control = outputOf("/usr/bin/dpkg-deb", { "--info", packageFile() });
    for (const char* part : { "conffiles", "postinst", "prerm", "postrm", "Package: qvhost", "adduser",
             "libc6 (>=", "libsystemd0", "libqt5core5a" })
        EXPECT_NE(control.find(part), std::string::npos) << part << " missing from\n" << control;
    EXPECT_EQ(control.find("sim"), std::string::npos) << control;

    Unpacked root;
    // The production library alone: what the tool links is found where the
    // package puts it.
    const std::string needed = outputOf("/usr/bin/readelf", { "-d", root / "/usr/libexec/qvhost/it930x-tool" });
    EXPECT_NE(needed.find("[libit930x.so]"), std::string::npos);
    EXPECT_NE(needed.find("[/usr/lib/x86_64-linux-gnu/qvhost]"), std::string::npos) << needed;
    // Unpacked, the library is found through the loader's path instead.
    HostProcess tool(root / "/usr/bin/it930x-tool", { "list" },
        { { "LD_LIBRARY_PATH", root / "/usr/lib/x86_64-linux-gnu/qvhost" } });
    EXPECT_EQ(tool.wait(30s), 3) << tool.output();
    EXPECT_NE(tool.output().find("no usb-it930x node in /dev"), std::string::npos) << tool.output();
}

// The Debian package that installs a file, as dpkg knows it.
std::string packageOwning(const std::string& path)
{
    HostProcess search("/usr/bin/dpkg", { "-S", path });
    if (search.wait(60s) != 0)
        return {};
    const std::string& line = search.output();
    const std::string name = line.substr(0, line.find(':'));
    return name;
}

// The elements named in a pipeline description of the sources: the first
// word of each part between "!", "(" and ")", caps left out.
std::set<std::string> launchElements(const std::string& source)
{
    std::set<std::string> names;
    const std::string text = contentOf(source);
    const auto at = text.find("kLaunch = ");
    if (at == std::string::npos)
        return names;
    std::string launch;
    const std::regex literal(R"re("([^"]*)")re");
    const std::string statement = text.substr(at, text.find(';', at) - at);
    for (auto it = std::sregex_iterator(statement.begin(), statement.end(), literal); it != std::sregex_iterator();
         ++it)
        launch += (*it)[1].str();
    std::string part;
    std::istringstream parts(std::regex_replace(launch, std::regex("[()]"), "!"));
    while (std::getline(parts, part, '!')) {
        std::istringstream words(part);
        std::string first;
        if (words >> first && first.find('/') == std::string::npos)
            names.insert(first);
    }
    return names;
}

TEST(Package, DependsOnThePackagesOfEveryGStreamerElementQvhostUses)
{
    std::vector<qvhost::GStreamerNeeds::Element> elements = qvhost::GStreamerNeeds::rtsp();
    const auto& live = qvhost::GStreamerNeeds::liveView();
    elements.insert(elements.end(), live.begin(), live.end());

    // The pipelines of the sources name no element the list leaves out.
    std::set<std::string> listed;
    for (const auto& element : elements)
        listed.insert(element.name);
    for (const char* source : { "host/rtsp/StreamMount.cpp", "host/live/Mp4Fragmenter.cpp" }) {
        const std::set<std::string> used = launchElements(std::string(QVHOST_SOURCE_DIR) + "/" + source);
        EXPECT_FALSE(used.empty()) << source;
        for (const std::string& name : used)
            EXPECT_TRUE(listed.count(name)) << name << " of " << source << " is not in GStreamerNeeds";
    }

    const std::string depends = outputOf("/usr/bin/dpkg-deb", { "--field", packageFile(), "Depends" });
    std::set<std::string> named;
    for (const std::string& entry : lines(std::regex_replace(depends, std::regex(R"(\s*[,|]\s*)"), "\n")))
        named.insert(entry.substr(0, entry.find(' ')));
    // Each element is where the list says, and the package depends on it.
    gst_init(nullptr, nullptr);
    for (const auto& element : elements) {
        SCOPED_TRACE(element.name);
        GstElementFactory* factory = gst_element_factory_find(element.name);
        ASSERT_NE(factory, nullptr);
        GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory));
        ASSERT_NE(plugin, nullptr);
        // Where dpkg put it, not through the /lib link of a merged /usr.
        const std::string file = std::filesystem::canonical(gst_plugin_get_filename(plugin));
        gst_object_unref(plugin);
        gst_object_unref(factory);
        EXPECT_EQ(packageOwning(file), element.package) << file;
        EXPECT_TRUE(named.count(element.package)) << element.package << " missing from Depends: " << depends;
    }
    EXPECT_TRUE(named.count(qvhost::GStreamerNeeds::kTlsPackage)) << depends;
    EXPECT_EQ(
        packageOwning("/usr/lib/x86_64-linux-gnu/gio/modules/libgiognutls.so"), qvhost::GStreamerNeeds::kTlsPackage);
}

TEST(Package, ControlFilesNameTheConffilesAndParse)
{
    TempFolder dir;
    outputOf("/usr/bin/dpkg-deb", { "--control", packageFile(), dir.path() });
    EXPECT_EQ(lines(contentOf(dir / "conffiles")),
        (std::vector<std::string> { "/etc/qvhost/it930.conf", "/etc/qvhost/qvhost.toml" }));
    for (const char* script : { "postinst", "prerm", "postrm" }) {
        SCOPED_TRACE(script);
        EXPECT_EQ(outputOf("/bin/sh", { "-n", dir / script }), "");
        EXPECT_NE(std::filesystem::status(dir / script).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
    }
    // The service's user, the receivers' group and the rule and unit read again.
    const std::string postinst = contentOf(dir / "postinst");
    for (const char* part : { "adduser --quiet --system", "addgroup --quiet --system it930x",
             "udevadm control --reload-rules", "daemon-reload" })
        EXPECT_NE(postinst.find(part), std::string::npos) << part;
}

TEST(Package, ExampleConfigurationSetsEveryOptionOfRun)
{
    Unpacked root;
    const std::string example = contentOf(root / kConfig);
    EXPECT_EQ(example, contentOf(root / "/usr/share/doc/qvhost/examples/qvhost.toml"));
    // check-config looks for the files it names: the plug-in where the
    // package was unpacked.
    const std::string plugin = "/usr/lib/x86_64-linux-gnu/qvhost/libit930x.so";
    std::string unpacked = example;
    ASSERT_NE(unpacked.find("plugin = \"" + plugin + "\""), std::string::npos) << example;
    unpacked.replace(unpacked.find(plugin), plugin.size(), root / plugin);
    TempFolder dir;
    std::ofstream(dir / "qvhost.toml") << unpacked;
    HostProcess check(root / "/usr/bin/qvhost", { "check-config", dir / "qvhost.toml" });
    EXPECT_EQ(check.wait(30s), qvhost::kExitOk) << check.output();

    HostProcess help(root / "/usr/bin/qvhost", { "run", "--help" });
    ASSERT_EQ(help.wait(30s), qvhost::kExitOk);
    const std::regex option(R"(^\s+(?:-\w,)?--([a-z][a-z-]*))");
    std::set<std::string> names;
    for (const std::string& line : lines(help.output()))
        if (std::smatch m; std::regex_search(line, m, option))
            names.insert(m[1]);
    names.erase("help");
    names.erase("config");
    ASSERT_TRUE(names.count("rtsp")) << help.output();
    for (const std::string& name : names)
        EXPECT_TRUE(std::regex_search(example, std::regex("(^|\n)" + name + " = ")))
            << "the example configuration lacks " << name;
}

TEST(Package, UnpackedQvhostRunsWithTheExampleConfiguration)
{
    Unpacked root;
    // The plug-in's settings through the link, as installed.
    const std::string settings = root / "/usr/libexec/qvhost/it930.conf";
    std::filesystem::remove(settings);
    std::filesystem::create_symlink(root / "/etc/qvhost/it930.conf", settings);
    TempFolder dir;
    const int http = freeLoopbackPort();
    // The example's plug-in, folders and ports are the service's: the command
    // line points them at this test's.
    HostProcess host(root / "/usr/bin/qvhost",
        { "run", "--config", root / kConfig, "--plugin", kSimPlugin, "--out", dir / "out", "--state",
            dir / "cameras.json", "--rtsp", std::to_string(freeLoopbackPort()), "--http", std::to_string(http),
            "--seconds", "5" },
        simEnvironment(dir / "report"));
    ASSERT_EQ(host.wait(60s), qvhost::kExitOk) << host.output();
    const std::string& out = host.output();
    EXPECT_NE(out.find("REZ930_INFO: trying to use config file: " + settings), std::string::npos) << out;
    // The shipped settings are read, not passed over as a file of comments.
    EXPECT_NE(out.find("REZ930_INFO: successfully parsed minStrength value: 70"), std::string::npos) << out;
    EXPECT_EQ(out.find("No config settings have been parsed"), std::string::npos) << out;
    EXPECT_NE(out.find("qvhost: console at http://127.0.0.1:" + std::to_string(http)), std::string::npos) << out;
    EXPECT_NE(out.find("qvhost: camera 466 ready"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir / "out/summary.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "cameras.json"));
}

// The value of the first line "Key=..." of a unit or "KEY==" / "KEY=" of a rule.
std::string valueOf(const std::string& text, const std::string& key)
{
    std::smatch m;
    if (std::regex_search(text, m, std::regex("(?:^|\n|, )" + key + "=+\"?([^\"\n,]*)")))
        return m[1];
    return {};
}

TEST(Package, UnitVerifiesAndMatchesTheRuleAndTheFiles)
{
    Unpacked root;
    const std::string unit = contentOf(root / kUnit);
    const std::string rule = contentOf(root / kRule);
    EXPECT_EQ(valueOf(unit, "ExecStart"), kExe + " run --config " + kConfig);
    EXPECT_TRUE(std::filesystem::exists(root / kExe));
    EXPECT_EQ(valueOf(unit, "Type"), "notify");
    EXPECT_FALSE(valueOf(unit, "WatchdogSec").empty());
    // Soft and hard alike: the system call filter keeps qvhost from raising
    // the soft limit itself, and the default 1024 is a flood's to take.
    const std::string files = valueOf(unit, "LimitNOFILE");
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.find(':'), std::string::npos) << files;
    EXPECT_GE(std::stoi(files), 16384);
    EXPECT_EQ(valueOf(unit, "User"), "qvhost");
    // The service's group owns the receivers' nodes.
    EXPECT_EQ(valueOf(rule, "KERNEL"), "usb-it930x*");
    EXPECT_EQ(valueOf(rule, "GROUP"), valueOf(unit, "SupplementaryGroups"));
    EXPECT_EQ(valueOf(rule, "MODE"), "0660");

    // systemd-analyze checks the command it starts on this machine: the
    // unpacked one stands in for the installed one.
    TempFolder dir;
    std::string copy = unit;
    copy.replace(copy.find("ExecStart=" + kExe), 10 + kExe.size(), "ExecStart=" + root / kExe);
    std::ofstream(dir / "qvhost.service") << copy;
    HostProcess verify("/usr/bin/systemd-analyze", { "verify", "--man=no", dir / "qvhost.service" });
    EXPECT_EQ(verify.wait(30s), 0);
    EXPECT_EQ(verify.output(), "") << "systemd-analyze verify found:\n" << verify.output();

    // The hardening keeps the exposure at 3.0 or below (it is 1.6 now).
    HostProcess security(
        "/usr/bin/systemd-analyze", { "security", "--offline=yes", "--threshold=30", dir / "qvhost.service" });
    EXPECT_EQ(security.wait(30s), 0) << security.output();
}

} // namespace
