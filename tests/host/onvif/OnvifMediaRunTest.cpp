#include <chrono>
#include <csignal>
#include <future>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using qvhost::test::HostProcess;

constexpr const char* kScenario = "pacing realtime\n"
                                  "receiver 0\n"
                                  "transmitter 466 channel 0\n"
                                  "  heard-by 0 strength 92 quality 100\n";

class Host {
public:
    Host(const qvhost::test::TempFolder& folder, const std::string& out)
        : onvif_(qvhost::test::freeLoopbackPort())
        , process_(qvhost::test::kQvhost,
              { "run", "--plugin", qvhost::test::kSimPlugin, "--out", folder / out, "--state", folder / "cameras.json",
                  "--rtsp", std::to_string(qvhost::test::freeLoopbackPort()), "--onvif", std::to_string(onvif_),
                  "--seconds", "120" },
              { { "IT930X_SIM_SCENARIO", folder / "air.scenario" },
                  { "IT930X_SIM_REPORT", folder / (out + ".report") } })
    {
    }

    // The answer to a media request, read while qvhost's output is drained
    // (the plug-in's lines would fill the pipe and hold qvhost up).
    httplib::Result media(const char* service, const std::string& body)
    {
        auto answer = std::async(std::launch::async, [&] {
            httplib::Client client("127.0.0.1", onvif_);
            client.set_read_timeout(30s);
            return client.Post(std::string("/onvif/466/") + service,
                std::string(R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" )")
                    + R"(xmlns:tt="http://www.onvif.org/ver10/schema"><s:Body>)" + body + "</s:Body></s:Envelope>",
                "application/soap+xml");
        });
        while (answer.wait_for(0s) != std::future_status::ready)
            process_.waitForOutput("\x01", 50ms);
        return answer.get();
    }

    // Asks until the answer holds text, for up to limit.
    bool mediaUntil(const char* service, const std::string& body, const std::string& text, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const auto answer = media(service, body);
            if (answer && answer->body.find(text) != std::string::npos)
                return true;
            process_.waitForOutput("\x01", 250ms);
        }
        return false;
    }

    std::optional<int> stop()
    {
        process_.signal(SIGTERM);
        return process_.wait(60s);
    }
    const std::string& output() const { return process_.output(); }

private:
    const int onvif_;
    HostProcess process_;
};

constexpr const char* kMedia = R"( xmlns="http://www.onvif.org/ver10/media/wsdl")";

std::string op(const char* name, const std::string& arguments = {})
{
    return std::string("<") + name + kMedia + ">" + arguments + "</" + name + ">";
}

// The whole road over the emulated transmitter: the configuration tells
// what the stream is, the on-screen text reaches the transmitter, the
// encoder's refusal is named, and a made profile is there after a restart.
TEST(OnvifMediaRun, TheEmulatedTransmitterHoldsTheNewTextAndAMadeProfileOutlivesARestart)
{
    qvhost::test::TempFolder folder;
    std::ofstream(folder / "air.scenario") << kScenario;
    {
        Host host(folder, "first");
        // The demo stream: High profile at 25 frames a second, under 2 Mbit/s.
        ASSERT_TRUE(host.mediaUntil(
            "media_service", op("GetVideoEncoderConfigurations"), "<tt:FrameRateLimit>25</tt:FrameRateLimit>", 60s))
            << qvhost::test::qvhostLines(host.output());
        const auto configurations = host.media("media_service", op("GetVideoEncoderConfigurations"));
        ASSERT_TRUE(configurations);
        EXPECT_NE(configurations->body.find("<tt:H264Profile>High</tt:H264Profile>"), std::string::npos)
            << configurations->body;
        EXPECT_EQ(configurations->body.find("<tt:BitrateLimit>12000</tt:BitrateLimit>"), std::string::npos);

        const auto osd = host.media("media_service",
            op("SetOSD",
                "<OSD token=\"osd_text\"><tt:VideoSourceConfigurationToken>video_source_config"
                "</tt:VideoSourceConfigurationToken><tt:Type>Text</tt:Type><tt:Position><tt:Type>UpperRight"
                "</tt:Type></tt:Position><tt:TextString><tt:Type>Plain</tt:Type><tt:PlainText>Gate 3</tt:PlainText>"
                "</tt:TextString></OSD>"));
        ASSERT_TRUE(osd);
        EXPECT_EQ(osd->status, 200) << osd->body;
        EXPECT_TRUE(host.mediaUntil("media_service", op("GetOSDs"), "<tt:PlainText>Gate 3</tt:PlainText>", 10s));

        // The plug-in's encoders take no new frame rate: the fault says so.
        const auto encoder = host.media("media_service",
            op("SetVideoEncoderConfiguration",
                "<Configuration token=\"encoder_1\"><tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>640"
                "</tt:Width><tt:Height>360</tt:Height></tt:Resolution><tt:RateControl><tt:FrameRateLimit>10"
                "</tt:FrameRateLimit></tt:RateControl></Configuration><ForcePersistence>true</ForcePersistence>"));
        ASSERT_TRUE(encoder);
        EXPECT_EQ(encoder->status, 400);
        EXPECT_NE(encoder->body.find("<s:Value>ter:ConfigModify</s:Value>"), std::string::npos) << encoder->body;
        EXPECT_NE(encoder->body.find("not supported (-21)"), std::string::npos) << encoder->body;

        const auto made = host.media("media_service", op("CreateProfile", "<Name>VMS</Name><Token>vms_1</Token>"));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->status, 200) << made->body;
        EXPECT_EQ(host.media("media_service",
                          op("AddVideoEncoderConfiguration",
                              "<ProfileToken>vms_1</ProfileToken><ConfigurationToken>encoder_1</ConfigurationToken>"))
                      ->status,
            200);
        EXPECT_EQ(host.stop(), 0) << qvhost::test::qvhostLines(host.output());
    }
    const std::string report = qvhost::test::contentOf(folder / "first.report");
    EXPECT_NE(report.find("transmitter 466 channel 0 osd-text Gate 3\n"), std::string::npos) << report;
    EXPECT_NE(qvhost::test::contentOf(folder / "cameras.json").find("\"mediaProfiles\""), std::string::npos);

    Host again(folder, "second");
    EXPECT_TRUE(again.mediaUntil("media2_service", R"(<GetProfiles xmlns="http://www.onvif.org/ver20/media/wsdl"/>)",
        "token=\"vms_1\" fixed=\"false\"", 60s));
    const auto uri = again.media("media_service",
        op("GetStreamUri",
            "<StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport><tt:Protocol>RTSP</tt:Protocol>"
            "</tt:Transport></StreamSetup><ProfileToken>vms_1</ProfileToken>"));
    ASSERT_TRUE(uri);
    EXPECT_NE(uri->body.find("/466/1</tt:Uri>"), std::string::npos) << uri->body;
    EXPECT_EQ(again.stop(), 0);
}

} // namespace
