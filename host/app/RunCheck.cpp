#include "host/app/RunCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/app/GStreamerNeeds.h"
#include "host/base/AuthFile.h"
#include "host/base/ExitCode.h"
#include "host/base/PrivateFile.h"
#include "host/hook/EventCommand.h"

namespace qvhost {

namespace {

class Checker {
public:
    explicit Checker(const RunCommand::Options& options)
        : options_(options)
    {
    }

    bool fromFile(const std::string& key) const { return options_.places.count(key) > 0; }
    // "--auth" on the command line, "key "auth"" in a file.
    std::string named(const std::string& key) const { return fromFile(key) ? "key \"" + key + "\"" : "--" + key; }

    void refuse(const std::string& key, const std::string& text, int exitCode = kExitUsage)
    {
        const auto place = options_.places.find(key);
        problems_.push_back({ place == options_.places.end() ? text : place->second + ": " + text, exitCode });
    }
    // A file an option names: given its key, refused unless it is a readable
    // regular file.
    bool readable(
        const std::string& key, const std::string& path, int exitCode = kExitUsage, const std::string& what = {})
    {
        struct stat info { };
        std::string why;
        if (::stat(path.c_str(), &info) != 0) {
            why = std::strerror(errno);
        } else if (!S_ISREG(info.st_mode)) {
            why = "not a regular file";
        } else if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
            why = std::strerror(errno);
        } else {
            ::close(fd);
            return true;
        }
        refuse(key, (fromFile(key) ? named(key) + ": " : std::string()) + what + path + ": " + why, exitCode);
        return false;
    }
    // A secret's file (PrivateFile), after it was found readable.
    void secret(const std::string& key, const std::string& error)
    {
        refuse(key, (fromFile(key) ? named(key) + ": " : std::string()) + error);
    }
    void needs(const std::string& key, const char* server, const std::vector<GStreamerNeeds::Element>& elements)
    {
        for (const GStreamerNeeds::Element& element : GStreamerNeeds::missing(elements))
            refuse(key,
                std::string(server) + " (" + named(key) + ") needs the GStreamer element " + element.name
                    + ", which is missing: install the package " + element.package,
                kExitLibrary);
    }

    std::vector<RunCheck::Problem> take()
    {
        // The configuration's mistakes first: a run stops with the first
        // problem's exit code.
        std::stable_sort(
            problems_.begin(), problems_.end(), [](const RunCheck::Problem& a, const RunCheck::Problem& b) {
                return (a.exitCode == kExitUsage) > (b.exitCode == kExitUsage);
            });
        return std::move(problems_);
    }

private:
    const RunCommand::Options& options_;
    std::vector<RunCheck::Problem> problems_;
};

} // namespace

std::vector<RunCheck::Problem> RunCheck::check(const RunCommand::Options& options)
{
    Checker c(options);
    if (options.onvifPort && !options.rtspPort)
        c.refuse("onvif",
            c.named("onvif") + " needs the RTSP gateway (" + (c.fromFile("onvif") ? "rtsp = PORT" : "--rtsp PORT")
                + ")");
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        c.refuse(options.tlsKey.empty() ? "tls-cert" : "tls-key",
            c.fromFile("tls-cert") || c.fromFile("tls-key") ? "keys \"tls-cert\" and \"tls-key\" go together"
                                                            : "--tls-cert and --tls-key go together");
    if (options.onvifAcceptRepeatedTokens && (!options.onvifPort || options.authFile.empty()))
        c.refuse("onvif-accept-repeated-tokens",
            c.named("onvif-accept-repeated-tokens") + " needs "
                + (c.fromFile("onvif-accept-repeated-tokens") ? "onvif and auth" : "--onvif and --auth")
                + ": it loosens the check of the ONVIF tokens they ask for");
    const bool allowsHosts = std::any_of(
        options.allowHosts.begin(), options.allowHosts.end(), [](const std::string& name) { return !name.empty(); });
    if (allowsHosts && options.authFile.empty())
        c.refuse("allow-host",
            c.named("allow-host") + " needs " + (c.fromFile("allow-host") ? "auth" : "--auth")
                + ": without credentials the console answers only for its own address");

    std::string error;
    if (!options.authFile.empty() && c.readable("auth", options.authFile) && !AuthFile::load(options.authFile, error))
        c.secret("auth", error);
    if (!options.tlsCertificate.empty())
        c.readable("tls-cert", options.tlsCertificate);
    if (!options.tlsKey.empty() && c.readable("tls-key", options.tlsKey) && !PrivateFile::check(options.tlsKey, error))
        c.secret("tls-key", error);

    // What loads code into the process: present, and no other user's to
    // change.
    // (A bare name is the loader's to find.)
    struct stat plugin { };
    if (options.plugin.find('/') != std::string::npos
        && c.readable("plugin", options.plugin, kExitLibrary, "cannot load ")
        && ::stat(options.plugin.c_str(), &plugin) == 0 && (plugin.st_mode & S_IWOTH))
        c.refuse("plugin",
            (c.fromFile("plugin") ? c.named("plugin") + ": " : std::string()) + "cannot load " + options.plugin
                + ": it is writable by every user; chmod o-w it first",
            kExitLibrary);

    if (!options.onEvent.empty()) {
        std::string why;
        const std::string program = EventCommand::resolve(options.onEvent, std::getenv("PATH"), why);
        struct stat info { };
        const std::string named = c.fromFile("on-event") ? c.named("on-event") + ": " : std::string();
        if (program.empty())
            c.refuse("on-event", named + "cannot run " + options.onEvent + ": " + why);
        else if (::stat(program.c_str(), &info) == 0 && (info.st_mode & S_IWOTH))
            c.refuse(
                "on-event", named + "cannot run " + program + ": it is writable by every user; chmod o-w it first");
    } else if (!options.onEventArgs.empty()) {
        c.refuse("on-event-arg",
            c.named("on-event-arg") + " needs " + (c.fromFile("on-event-arg") ? "on-event" : "--on-event"));
    }

    if (options.rtspPort)
        c.needs("rtsp", "the RTSP gateway", GStreamerNeeds::rtsp());
    if (options.httpPort)
        c.needs("http", "the console's live view", GStreamerNeeds::liveView());
    if (options.rtspPort && !options.tlsCertificate.empty() && !GStreamerNeeds::tlsAvailable())
        c.refuse("tls-cert",
            "RTSPS (" + c.named("tls-cert") + " with " + c.named("rtsp")
                + ") needs GLib's TLS backend, which is missing: install the package " + GStreamerNeeds::kTlsPackage,
            kExitLibrary);
    return c.take();
}

} // namespace qvhost
