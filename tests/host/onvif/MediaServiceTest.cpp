#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/onvif/MediaService.h"
#include "tests/host/onvif/MediaCamera.h"

namespace {

using qvhost::MediaControl;
using qvhost::MediaService;
using qvhost::OnvifCamera;
using qvhost::SoapEnvelope;
using qvhost::SoapRequest;
using qvhost::test::MediaCamera;

constexpr const char* kMedia1 = "http://www.onvif.org/ver10/media/wsdl";
constexpr const char* kMedia2 = "http://www.onvif.org/ver20/media/wsdl";

SoapEnvelope::Reply ask(const OnvifCamera& camera, MediaControl* control, const char* ns, const std::string& body)
{
    const std::string text = std::string(R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" )")
        + R"(xmlns:m=")" + ns + R"(" xmlns:tt="http://www.onvif.org/ver10/schema"><s:Body>)" + body
        + "</s:Body></s:Envelope>";
    std::string error;
    const auto request = SoapRequest::parse(text, error);
    EXPECT_TRUE(request) << error;
    return request ? MediaService(camera, control).answer(*request) : SoapEnvelope::Reply {};
}

std::string encoderConfiguration(const std::string& token, int width, int height, const std::string& rate = {})
{
    return "<m:Configuration token=\"" + token + "\"><tt:Name>x</tt:Name><tt:UseCount>1</tt:UseCount>"
        + "<tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>" + std::to_string(width) + "</tt:Width><tt:Height>"
        + std::to_string(height) + "</tt:Height></tt:Resolution><tt:Quality>5</tt:Quality>" + rate
        + "</m:Configuration>";
}

std::string setEncoder(const std::string& configuration)
{
    return "<m:SetVideoEncoderConfiguration>" + configuration
        + "<m:ForcePersistence>true</m:ForcePersistence></m:SetVideoEncoderConfiguration>";
}

std::string osd(const std::string& token, const std::string& position, const std::string& text)
{
    return "<m:OSD token=\"" + token
        + "\"><tt:VideoSourceConfigurationToken>video_source_config</tt:VideoSourceConfigurationToken>"
          "<tt:Type>Text</tt:Type><tt:Position><tt:Type>"
        + position + "</tt:Type></tt:Position><tt:TextString><tt:Type>Plain</tt:Type><tt:PlainText>" + text
        + "</tt:PlainText></tt:TextString></m:OSD>";
}

class MediaServiceTest : public ::testing::Test {
protected:
    MediaServiceTest()
        : control_(MediaControl::Options { [this](const MediaControl::Change& c) {
                                              // Told on each client's thread.
                                              std::lock_guard lock(changesMutex_);
                                              changes_.push_back(c);
                                          },
            std::chrono::milliseconds(2000), std::chrono::milliseconds(1) })
    {
    }
    ~MediaServiceTest() override { camera_->releaseRef(); }

    SoapEnvelope::Reply ask1(const std::string& body) { return ask(camera_->description(), &control_, kMedia1, body); }
    SoapEnvelope::Reply ask2(const std::string& body) { return ask(camera_->description(), &control_, kMedia2, body); }

    MediaCamera* camera_ = new MediaCamera;
    std::mutex changesMutex_;
    std::vector<MediaControl::Change> changes_;
    MediaControl control_;
};

// Every bad request answers its fault and reaches neither the camera nor the
// profiles.
TEST_F(MediaServiceTest, BadArgumentsAreAnsweredWithTheirFaultsAndChangeNothing)
{
    control_.profiles().adopt("467", nlohmann::json::parse(R"([{"token":"theirs","name":"other camera"}])"));
    const std::string longText(300, 'x');
    struct Case {
        const char* what;
        const char* ns;
        std::string body;
        const char* subcode;
        const char* detail;
    };
    const std::vector<Case> cases {
        { "unknown profile", kMedia1, "<m:GetProfile><m:ProfileToken>nope</m:ProfileToken></m:GetProfile>",
            "ter:InvalidArgVal", "ter:NoProfile" },
        { "another camera's profile", kMedia1,
            "<m:GetStreamUri><m:ProfileToken>theirs</m:ProfileToken></m:GetStreamUri>", "ter:InvalidArgVal",
            "ter:NoProfile" },
        { "another camera's profile deleted", kMedia1,
            "<m:DeleteProfile><m:ProfileToken>theirs</m:ProfileToken></m:DeleteProfile>", "ter:InvalidArgVal",
            "ter:NoProfile" },
        { "a fixed profile deleted", kMedia1,
            "<m:DeleteProfile><m:ProfileToken>profile_0</m:ProfileToken></m:DeleteProfile>", "ter:Action",
            "ter:DeletionOfFixedProfile" },
        { "a fixed profile deleted, media2", kMedia2, "<m:DeleteProfile><m:Token>profile_1</m:Token></m:DeleteProfile>",
            "ter:Action", "ter:DeletionOfFixedProfile" },
        { "a fixed profile's encoder removed", kMedia1,
            "<m:RemoveVideoEncoderConfiguration><m:ProfileToken>profile_0</m:ProfileToken>"
            "</m:RemoveVideoEncoderConfiguration>",
            "ter:Action", "ter:ConfigurationConflict" },
        { "the other encoder into a fixed profile", kMedia1,
            "<m:AddVideoEncoderConfiguration><m:ProfileToken>profile_0</m:ProfileToken>"
            "<m:ConfigurationToken>encoder_1</m:ConfigurationToken></m:AddVideoEncoderConfiguration>",
            "ter:Action", "ter:ConfigurationConflict" },
        { "a profile without a name", kMedia1, "<m:CreateProfile/>", "ter:InvalidArgs", "ter:MissingAttr" },
        { "a profile with a long name", kMedia1, "<m:CreateProfile><m:Name>" + longText + "</m:Name></m:CreateProfile>",
            "ter:InvalidArgVal", "ter:InvalidArgVal" },
        { "a fixed profile's token taken", kMedia1,
            "<m:CreateProfile><m:Name>x</m:Name><m:Token>profile_1</m:Token></m:CreateProfile>", "ter:InvalidArgVal",
            "ter:ProfileExists" },
        { "a token with a space", kMedia1,
            "<m:CreateProfile><m:Name>x</m:Name><m:Token>a b</m:Token></m:CreateProfile>", "ter:InvalidArgVal",
            "ter:InvalidArgVal" },
        { "unknown encoder's options", kMedia1,
            "<m:GetVideoEncoderConfigurationOptions><m:ConfigurationToken>encoder_7</m:ConfigurationToken>"
            "</m:GetVideoEncoderConfigurationOptions>",
            "ter:InvalidArgVal", "ter:NoConfig" },
        { "unknown encoder set", kMedia1, setEncoder(encoderConfiguration("encoder_7", 1280, 720)), "ter:InvalidArgVal",
            "ter:NoConfig" },
        { "no configuration", kMedia1, "<m:SetVideoEncoderConfiguration/>", "ter:InvalidArgs", "ter:MissingAttr" },
        { "a size not in the list", kMedia1, setEncoder(encoderConfiguration("encoder_0", 1920, 1080)),
            "ter:InvalidArgVal", "ter:ConfigModify" },
        { "a size of the other encoder's list", kMedia1, setEncoder(encoderConfiguration("encoder_1", 1280, 720)),
            "ter:InvalidArgVal", "ter:ConfigModify" },
        { "a width that is no number", kMedia1,
            setEncoder(encoderConfiguration("encoder_0", 0, 720))
                .replace(setEncoder(encoderConfiguration("encoder_0", 0, 720)).find("<tt:Width>0") + 10, 1, "wide"),
            "ter:InvalidArgVal", "ter:InvalidArgVal" },
        { "a frame rate above the range", kMedia1,
            setEncoder(encoderConfiguration(
                "encoder_0", 1280, 720, "<tt:RateControl><tt:FrameRateLimit>60</tt:FrameRateLimit></tt:RateControl>")),
            "ter:InvalidArgVal", "ter:ConfigModify" },
        { "a frame rate of zero, media2", kMedia2,
            setEncoder(encoderConfiguration(
                "encoder_0", 1280, 720, "<tt:RateControl><tt:FrameRateLimit>0</tt:FrameRateLimit></tt:RateControl>")),
            "ter:InvalidArgVal", "ter:ConfigModify" },
        { "a bit rate above the maximum", kMedia1,
            setEncoder(encoderConfiguration(
                "encoder_0", 1280, 720, "<tt:RateControl><tt:BitrateLimit>20000</tt:BitrateLimit></tt:RateControl>")),
            "ter:InvalidArgVal", "ter:ConfigModify" },
        { "a bit rate that is no number", kMedia1,
            setEncoder(encoderConfiguration(
                "encoder_0", 1280, 720, "<tt:RateControl><tt:BitrateLimit>fast</tt:BitrateLimit></tt:RateControl>")),
            "ter:InvalidArgVal", "ter:InvalidArgVal" },
        { "another encoding", kMedia1,
            setEncoder(encoderConfiguration("encoder_0", 1280, 720))
                .replace(setEncoder(encoderConfiguration("encoder_0", 1280, 720)).find("H264"), 4, "JPEG"),
            "ter:InvalidArgVal", "ter:ConfigModify" },
        { "another H.264 profile, media2", kMedia2,
            setEncoder(encoderConfiguration("encoder_0\" Profile=\"Baseline", 1280, 720)), "ter:InvalidArgVal",
            "ter:ConfigModify" },
        { "no on-screen text", kMedia1, "<m:SetOSD/>", "ter:InvalidArgs", "ter:MissingAttr" },
        { "no on-screen text to create", kMedia2, "<m:CreateOSD/>", "ter:InvalidArgs", "ter:MissingAttr" },
        { "unknown on-screen text", kMedia1, "<m:SetOSD>" + osd("osd_logo", "UpperLeft", "x") + "</m:SetOSD>",
            "ter:InvalidArgVal", "ter:NoConfig" },
        { "a text that is not shown", kMedia1, "<m:SetOSD>" + osd("osd_time", "UpperLeft", "x") + "</m:SetOSD>",
            "ter:InvalidArgVal", "ter:NoConfig" },
        { "a text with a control character", kMedia1,
            "<m:SetOSD>" + osd("osd_text", "UpperLeft", "a&#x7;b") + "</m:SetOSD>", "ter:InvalidArgVal",
            "ter:InvalidArgVal" },
        { "a text over the length", kMedia2, "<m:SetOSD>" + osd("osd_text", "UpperLeft", longText) + "</m:SetOSD>",
            "ter:InvalidArgVal", "ter:InvalidArgVal" },
        { "a position the transmitter lacks", kMedia1, "<m:SetOSD>" + osd("osd_text", "Somewhere", "x") + "</m:SetOSD>",
            "ter:InvalidArgVal", "ter:InvalidArgVal" },
        { "a second free text", kMedia1, "<m:CreateOSD>" + osd("", "UpperLeft", "x") + "</m:CreateOSD>", "ter:Action",
            "ter:MaxOSDs" },
        { "an image", kMedia2,
            "<m:CreateOSD>"
                + osd("", "UpperLeft", "x").replace(osd("", "UpperLeft", "x").find(">Text<") + 1, 4, "Image")
                + "</m:CreateOSD>",
            "ter:Action", "ter:MaxOSDs" },
        { "deleting a text that is not shown", kMedia1, "<m:DeleteOSD><m:OSDToken>osd_time</m:OSDToken></m:DeleteOSD>",
            "ter:InvalidArgVal", "ter:NoConfig" },
        { "unknown video source's options", kMedia1,
            "<m:GetOSDOptions><m:ConfigurationToken>vs</m:ConfigurationToken></m:GetOSDOptions>", "ter:InvalidArgVal",
            "ter:NoConfig" },
        { "unknown video source's encoders", kMedia2,
            "<m:GetVideoEncoderInstances><m:ConfigurationToken>vs</m:ConfigurationToken></m:GetVideoEncoderInstances>",
            "ter:InvalidArgVal", "ter:NoConfig" },
        { "an operation not offered", kMedia1, "<m:SetVideoSourceConfiguration/>", "ter:ActionNotSupported", "" },
    };
    for (const Case& c : cases) {
        const SoapEnvelope::Reply reply = ask(camera_->description(), &control_, c.ns, c.body);
        ASSERT_TRUE(reply.fault) << c.what << ": " << reply.body;
        EXPECT_EQ(reply.fault->subcode, c.subcode) << c.what << ": " << reply.fault->reason;
        EXPECT_EQ(reply.fault->detail, c.detail) << c.what << ": " << reply.fault->reason;
    }
    EXPECT_EQ(camera_->encoders[0].sets + camera_->encoders[1].sets, 0);
    EXPECT_TRUE(camera_->written.empty());
    EXPECT_EQ(camera_->commits, 0);
    EXPECT_TRUE(control_.profiles().list("466").empty());
    EXPECT_EQ(control_.profiles().list("467").size(), 1u);
    EXPECT_TRUE(changes_.empty());
}

TEST_F(MediaServiceTest, MadeProfilesAreListedConfiguredAndDeletedWhileTheFixedOnesStay)
{
    const auto made = ask1("<m:CreateProfile><m:Name>VMS</m:Name></m:CreateProfile>");
    ASSERT_FALSE(made.fault) << made.fault->reason;
    EXPECT_NE(made.body.find("token=\"profile_made_1\" fixed=\"false\""), std::string::npos) << made.body;
    for (const char* add : { "<m:AddVideoSourceConfiguration><m:ProfileToken>profile_made_1</m:ProfileToken>"
                             "<m:ConfigurationToken>video_source_config</m:ConfigurationToken>"
                             "</m:AddVideoSourceConfiguration>",
             "<m:AddVideoEncoderConfiguration><m:ProfileToken>profile_made_1</m:ProfileToken>"
             "<m:ConfigurationToken>encoder_1</m:ConfigurationToken></m:AddVideoEncoderConfiguration>" }) {
        const auto reply = ask1(add);
        EXPECT_FALSE(reply.fault) << reply.fault->reason;
    }
    const auto uri = ask1("<m:GetStreamUri><m:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport><tt:Protocol>"
                          "RTSP</tt:Protocol></tt:Transport></m:StreamSetup><m:ProfileToken>profile_made_1"
                          "</m:ProfileToken></m:GetStreamUri>");
    EXPECT_NE(uri.body.find("rtsp://127.0.0.1:8554/466/1"), std::string::npos) << uri.body;
    // Three profiles in both versions; encoder 1 is used twice now.
    const auto list1 = ask1("<m:GetProfiles/>");
    const auto list2 = ask2("<m:GetProfiles/>");
    for (const std::string& body : { list1.body, list2.body }) {
        EXPECT_NE(body.find("profile_0"), std::string::npos);
        EXPECT_NE(body.find("profile_1"), std::string::npos);
        EXPECT_NE(body.find("profile_made_1"), std::string::npos);
    }
    EXPECT_NE(ask1("<m:GetVideoEncoderConfiguration><m:ConfigurationToken>encoder_1</m:ConfigurationToken>"
                   "</m:GetVideoEncoderConfiguration>")
                  .body.find("<tt:UseCount>2</tt:UseCount>"),
        std::string::npos);
    EXPECT_EQ(control_.profiles().find("466", "profile_made_1")->encoder, 1);

    // Without its encoder the profile has no stream.
    EXPECT_FALSE(ask1("<m:RemoveVideoEncoderConfiguration><m:ProfileToken>profile_made_1</m:ProfileToken>"
                      "</m:RemoveVideoEncoderConfiguration>")
                     .fault);
    const auto none
        = ask1("<m:GetStreamUri><m:StreamSetup><tt:Transport><tt:Protocol>RTSP</tt:Protocol>"
               "</tt:Transport></m:StreamSetup><m:ProfileToken>profile_made_1</m:ProfileToken></m:GetStreamUri>");
    ASSERT_TRUE(none.fault);
    EXPECT_EQ(none.fault->detail, "ter:IncompleteConfiguration");

    // Media2 makes one with its configurations at once, and deletes both.
    const auto made2 = ask2("<m:CreateProfile><m:Name>second</m:Name><m:Configuration><m:Type>VideoSource</m:Type>"
                            "</m:Configuration><m:Configuration><m:Type>VideoEncoder</m:Type><m:Token>encoder_0"
                            "</m:Token></m:Configuration></m:CreateProfile>");
    ASSERT_FALSE(made2.fault) << made2.fault->reason;
    EXPECT_NE(made2.body.find("<tr2:Token>profile_made_2</tr2:Token>"), std::string::npos) << made2.body;
    EXPECT_EQ(control_.profiles().find("466", "profile_made_2")->encoder, 0);
    EXPECT_FALSE(ask2("<m:DeleteProfile><m:Token>profile_made_2</m:Token></m:DeleteProfile>").fault);
    EXPECT_FALSE(ask1("<m:DeleteProfile><m:ProfileToken>profile_made_1</m:ProfileToken></m:DeleteProfile>").fault);
    EXPECT_TRUE(control_.profiles().list("466").empty());
    EXPECT_EQ(ask1("<m:GetProfiles/>").body.find("profile_made"), std::string::npos);
    EXPECT_FALSE(changes_.empty());
}

TEST_F(MediaServiceTest, MadeProfilesAreBoundedPerCamera)
{
    for (std::size_t i = 0; i < qvhost::MediaProfiles::kMaxPerCamera; ++i)
        ASSERT_FALSE(ask1("<m:CreateProfile><m:Name>p</m:Name></m:CreateProfile>").fault);
    const auto full = ask1("<m:CreateProfile><m:Name>p</m:Name></m:CreateProfile>");
    ASSERT_TRUE(full.fault);
    EXPECT_EQ(full.fault->detail, "ter:MaxNVTProfiles");
    // Another camera has its own.
    EXPECT_FALSE(
        ask(camera_->description("467"), &control_, kMedia1, "<m:CreateProfile><m:Name>p</m:Name></m:CreateProfile>")
            .fault);
}

TEST_F(MediaServiceTest, TheOptionsOfferTheEncodersSizesRatesAndBitrate)
{
    const auto options1 = ask1("<m:GetVideoEncoderConfigurationOptions><m:ConfigurationToken>encoder_0"
                               "</m:ConfigurationToken></m:GetVideoEncoderConfigurationOptions>");
    for (const char* part :
        { "<tt:Width>1280</tt:Width><tt:Height>720</tt:Height>", "<tt:Width>640</tt:Width><tt:Height>360</tt:Height>",
            "<tt:FrameRateRange><tt:Min>1</tt:Min><tt:Max>30</tt:Max></tt:FrameRateRange>",
            "<tt:BitrateRange><tt:Min>1</tt:Min><tt:Max>12000</tt:Max></tt:BitrateRange>",
            "<tt:GovLengthRange><tt:Min>10</tt:Min><tt:Max>10</tt:Max></tt:GovLengthRange>",
            "<tt:H264ProfilesSupported>High</tt:H264ProfilesSupported>" })
        EXPECT_NE(options1.body.find(part), std::string::npos) << part << " in " << options1.body;
    const auto options2 = ask2("<m:GetVideoEncoderConfigurationOptions><m:ProfileToken>profile_1"
                               "</m:ProfileToken></m:GetVideoEncoderConfigurationOptions>");
    EXPECT_NE(options2.body.find("ProfilesSupported=\"High\""), std::string::npos) << options2.body;
    EXPECT_NE(options2.body.find("<tt:Width>640</tt:Width>"), std::string::npos);
    EXPECT_EQ(options2.body.find("<tt:Width>1280</tt:Width>"), std::string::npos);
    // Every configuration carries the whole set of elements.
    const auto configuration = ask1("<m:GetVideoEncoderConfigurations/>").body;
    for (const char* part : { "<tt:Encoding>H264</tt:Encoding>", "<tt:FrameRateLimit>25</tt:FrameRateLimit>",
             "<tt:BitrateLimit>900</tt:BitrateLimit>", "<tt:EncodingInterval>1</tt:EncodingInterval>",
             "<tt:GovLength>10</tt:GovLength>", "<tt:H264Profile>High</tt:H264Profile>", "<tt:Quality>5</tt:Quality>",
             "<tt:Multicast>", "<tt:SessionTimeout>PT60S</tt:SessionTimeout>" })
        EXPECT_NE(configuration.find(part), std::string::npos) << part;
    EXPECT_NE(ask1("<m:GetGuaranteedNumberOfVideoEncoderInstances><m:ConfigurationToken>video_source_config"
                   "</m:ConfigurationToken></m:GetGuaranteedNumberOfVideoEncoderInstances>")
                  .body.find("<trt:TotalNumber>2</trt:TotalNumber>"),
        std::string::npos);
    EXPECT_NE(ask2("<m:GetVideoEncoderInstances><m:ConfigurationToken>video_source_config</m:ConfigurationToken>"
                   "</m:GetVideoEncoderInstances>")
                  .body.find("<tr2:Total>2</tr2:Total>"),
        std::string::npos);
}

TEST_F(MediaServiceTest, SetEncoderAnswersOnceTheCameraReportsTheChange)
{
    camera_->encoders[0].looksBeforeReport = 3;
    const auto reply = ask1(setEncoder(encoderConfiguration("encoder_0", 640, 360,
        "<tt:RateControl><tt:FrameRateLimit>15</tt:FrameRateLimit><tt:EncodingInterval>1</tt:EncodingInterval>"
        "<tt:BitrateLimit>2000</tt:BitrateLimit></tt:RateControl>")));
    ASSERT_FALSE(reply.fault) << reply.fault->reason;
    EXPECT_EQ(camera_->encoders[0].reported.width, 640);
    EXPECT_EQ(camera_->encoders[0].fps, 15.0f);
    EXPECT_EQ(camera_->encoders[0].kbps, 2000);
    EXPECT_EQ(camera_->encoders[1].sets, 0);
    // What was applied is what the configuration tells from now on.
    const auto configuration = ask1("<m:GetVideoEncoderConfiguration><m:ConfigurationToken>encoder_0"
                                    "</m:ConfigurationToken></m:GetVideoEncoderConfiguration>")
                                   .body;
    EXPECT_NE(configuration.find("<tt:Width>640</tt:Width>"), std::string::npos) << configuration;
    EXPECT_NE(configuration.find("<tt:FrameRateLimit>15</tt:FrameRateLimit>"), std::string::npos);
    EXPECT_NE(configuration.find("<tt:BitrateLimit>2000</tt:BitrateLimit>"), std::string::npos);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0].kind, "VideoEncoderConfiguration");
    EXPECT_EQ(changes_[0].token, "encoder_0");
    EXPECT_TRUE(changes_[0].persist);

    // Values equal to the current ones are not sent again.
    const int sets = camera_->encoders[0].sets;
    EXPECT_FALSE(ask1(setEncoder(encoderConfiguration("encoder_0", 640, 360))).fault);
    EXPECT_EQ(camera_->encoders[0].sets, sets);
}

TEST_F(MediaServiceTest, SetEncoderNamesWhatTheCameraRefusedOrNeverReported)
{
    // The plug-in's own answer: not supported.
    camera_->encoders[1].result = qvcip::NotImplemented;
    const auto refused = ask2(setEncoder(encoderConfiguration(
        "encoder_1", 640, 360, "<tt:RateControl><tt:FrameRateLimit>10</tt:FrameRateLimit></tt:RateControl>")));
    ASSERT_TRUE(refused.fault);
    EXPECT_EQ(refused.fault->detail, "ter:ConfigModify");
    EXPECT_EQ(refused.fault->reason, "the encoder refused the frame rate 10: not supported (-21)");

    MediaControl patient(MediaControl::Options { {}, std::chrono::milliseconds(50), std::chrono::milliseconds(1) });
    camera_->encoders[0].looksBeforeReport = 1000000;
    const auto silent
        = ask(camera_->description(), &patient, kMedia1, setEncoder(encoderConfiguration("encoder_0", 640, 360)));
    ASSERT_TRUE(silent.fault);
    EXPECT_EQ(silent.fault->reason, "the camera did not report the resolution 640x360 within 50 ms");
    EXPECT_TRUE(changes_.empty());
}

TEST_F(MediaServiceTest, ChangesReachACameraOneAtATime)
{
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([this, t] {
            for (int i = 0; i < 5; ++i)
                ask1(setEncoder(encoderConfiguration("encoder_0", 1280, 720,
                    "<tt:RateControl><tt:FrameRateLimit>" + std::to_string(10 + t * 5 + i)
                        + "</tt:FrameRateLimit></tt:RateControl>")));
        });
    for (std::thread& c : clients)
        c.join();
    EXPECT_GT(camera_->encoders[0].sets, 1);
    EXPECT_EQ(camera_->encoders[0].mostInFlight, 1);
}

TEST_F(MediaServiceTest, OnScreenTextsAreWrittenThroughTheParametersAndCommitted)
{
    const auto before = ask1("<m:GetOSDs/>").body;
    EXPECT_NE(before.find("token=\"osd_date\""), std::string::npos);
    EXPECT_EQ(before.find("token=\"osd_time\""), std::string::npos) << "the time is not shown";
    EXPECT_NE(before.find("<tt:PlainText>Camera 466</tt:PlainText>"), std::string::npos);
    EXPECT_NE(before.find("<tt:Type>LowerLeft</tt:Type>"), std::string::npos);

    const auto set = ask1("<m:SetOSD>" + osd("osd_text", "UpperRight", "Gate &lt;3&gt; ä") + "</m:SetOSD>");
    ASSERT_FALSE(set.fault) << set.fault->reason;
    EXPECT_EQ(camera_->params["osdText"], "Gate <3> ä");
    EXPECT_EQ(camera_->params["osdTextPos"], "4");
    EXPECT_EQ(camera_->commits, 1);

    // The time is added with its format, then taken off again.
    const auto created
        = ask2("<m:CreateOSD><m:OSD token=\"\"><tt:VideoSourceConfigurationToken>video_source_config"
               "</tt:VideoSourceConfigurationToken><tt:Type>Text</tt:Type><tt:Position><tt:Type>Custom"
               "</tt:Type><tt:Pos x=\"0.8\" y=\"0\"/></tt:Position><tt:TextString><tt:Type>Time</tt:Type>"
               "<tt:TimeFormat>hh:mm:ss tt</tt:TimeFormat></tt:TextString></m:OSD></m:CreateOSD>");
    ASSERT_FALSE(created.fault) << created.fault->reason;
    EXPECT_NE(created.body.find("<tr2:OSDToken>osd_time</tr2:OSDToken>"), std::string::npos);
    EXPECT_EQ(camera_->params["osdTimePos"], "5");
    EXPECT_EQ(camera_->params["osdTimeFmt"], "0");
    EXPECT_FALSE(ask1("<m:DeleteOSD><m:OSDToken>osd_time</m:OSDToken></m:DeleteOSD>").fault);
    EXPECT_EQ(camera_->params["osdTimePos"], "0");
    EXPECT_EQ(camera_->commits, 3);
    EXPECT_EQ(changes_.size(), 3u);

    // A text as it is already is not written again.
    const std::size_t written = camera_->written.size();
    EXPECT_FALSE(ask1("<m:SetOSD>" + osd("osd_text", "UpperRight", "Gate &lt;3&gt; ä") + "</m:SetOSD>").fault);
    EXPECT_EQ(camera_->written.size(), written);
    EXPECT_EQ(camera_->commits, 3);
}

TEST_F(MediaServiceTest, WithoutControlEveryChangeIsNotSupported)
{
    const OnvifCamera description = camera_->description();
    for (const std::string& body : { setEncoder(encoderConfiguration("encoder_0", 640, 360)),
             std::string("<m:CreateProfile><m:Name>x</m:Name></m:CreateProfile>"),
             "<m:SetOSD>" + osd("osd_text", "UpperRight", "x") + "</m:SetOSD>" }) {
        const auto reply = ask(description, nullptr, kMedia1, body);
        ASSERT_TRUE(reply.fault) << body;
        EXPECT_EQ(reply.fault->subcode, "ter:ActionNotSupported");
    }
    EXPECT_EQ(camera_->encoders[0].sets, 0);
    EXPECT_TRUE(camera_->written.empty());
}

} // namespace
