// The recording search and replay services through the server, over a
// folder the real recorder wrote: what they say of each camera's
// recordings, their searches from start to end, and every bad argument.

#include <gtest/gtest.h>
#include <httplib.h>

#include "host/base/UtcTime.h"
#include "host/onvif/OnvifServer.h"
#include "host/record/RecordingIndex.h"
#include "tests/host/TempFolder.h"
#include "tests/host/onvif/SoapCall.h"
#include "tests/host/record/RecordedFolder.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;

constexpr const char* kSearch = "http://www.onvif.org/ver10/search/wsdl";
constexpr const char* kReplay = "http://www.onvif.org/ver10/replay/wsdl";
constexpr const char* kDevice = "http://www.onvif.org/ver10/device/wsdl";

class RecordingServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        recordFrames(feed_, folder_ / "466/0", 0, feed_.loopSize() * 3, std::chrono::seconds(2));
        OnvifCamera a;
        a.id = "466";
        a.endpoint = "bd66059c-3b7a-423c-9694-86451f42cade";
        OnvifCamera b = a;
        b.id = "467";
        directory_.publish({ a, b });
        server_.offerRecordings(index_, [](const std::string& camera, int encoder) {
            return "rtsp://127.0.0.1:8554/replay/" + camera + "/" + std::to_string(encoder);
        });
        std::string error;
        ASSERT_TRUE(server_.start(error)) << error;
    }

    // The answer to a signed call (a fresh nonce each), or to an unsigned one.
    httplib::Result call(const std::string& camera, const char* service, const char* ns, const std::string& operation,
        const std::string& arguments = {}, bool sign = true)
    {
        const std::string body = "<" + operation + " xmlns=\"" + ns + "\">" + arguments + "</" + operation + ">";
        char nonce[32];
        std::snprintf(nonce, sizeof nonce, "nonce-%06d", ++nonces_);
        const std::string envelope = sign ? soapWithToken(body, nonce, "secret")
                                          : R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>)"
                + body + "</s:Body></s:Envelope>";
        httplib::Client client("127.0.0.1", server_.port());
        return client.Post("/onvif/" + camera + "/" + service, envelope, "application/soap+xml");
    }
    std::string at(double seconds) const { return UtcTime::format(frameTimeUs(feed_, 0) + int64_t(seconds * 1e6)); }

    TempFolder folder_;
    FixtureFeed feed_ { 0x111 };
    RecordingIndex index_ { folder_.path() };
    OnvifDirectory directory_;
    OnvifServer server_ { "127.0.0.1", 0, AuthFile::Credentials { "admin", "secret" }, directory_ };
    int nonces_ = 0;
};

TEST_F(RecordingServices, EachCallAnswersFromTheRecordedSegmentsOrWithItsFault)
{
    const auto spans = index_.spans("466", "0", 0, INT64_MAX);
    ASSERT_TRUE(spans && spans->size() == 1);
    const std::string end = UtcTime::format(spans->back().endUs);
    struct Case {
        const char* camera;
        const char* service;
        const char* ns;
        const char* operation;
        std::string arguments;
        int status;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        { "466", "search_service", kSearch, "GetRecordingSummary", "", 200,
            { "<tt:DataFrom>" + at(0) + "</tt:DataFrom>", "<tt:DataUntil>" + end + "</tt:DataUntil>",
                "<tt:NumberRecordings>1</tt:NumberRecordings>" } },
        { "467", "search_service", kSearch, "GetRecordingSummary", "", 200,
            { "<tt:NumberRecordings>0</tt:NumberRecordings>" } },
        { "466", "search_service", kSearch, "GetRecordingInformation", "<RecordingToken>recording_0</RecordingToken>",
            200,
            { "<tt:RecordingToken>recording_0</tt:RecordingToken>",
                "<tt:EarliestRecording>" + at(0) + "</tt:EarliestRecording>",
                "<tt:LatestRecording>" + end + "</tt:LatestRecording>", "<tt:TrackType>Video</tt:TrackType>",
                "<tt:RecordingStatus>Stopped</tt:RecordingStatus>",
                "<tt:SourceId>urn:uuid:bd66059c-3b7a-423c-9694-86451f42cade</tt:SourceId>" } },
        { "466", "search_service", kSearch, "GetRecordingInformation", "<RecordingToken>recording_1</RecordingToken>",
            400, { "ter:NoRecording" } },
        { "466", "search_service", kSearch, "GetRecordingInformation",
            "<RecordingToken>recording_0/../../0</RecordingToken>", 400, { "ter:NoRecording" } },
        { "466", "search_service", kSearch, "GetRecordingInformation", "<RecordingToken>recording_00</RecordingToken>",
            400, { "ter:NoRecording" } },
        { "467", "search_service", kSearch, "GetRecordingInformation", "<RecordingToken>recording_0</RecordingToken>",
            400, { "ter:NoRecording" } },
        { "466", "search_service", kSearch, "FindRecordings", "<KeepAliveTime>soon</KeepAliveTime>", 400,
            { "ter:InvalidArgVal", "KeepAliveTime" } },
        { "466", "search_service", kSearch, "FindRecordings", "<MaxMatches>-1</MaxMatches>", 400,
            { "ter:InvalidArgVal", "MaxMatches" } },
        { "466", "search_service", kSearch, "GetRecordingSearchResults", "<SearchToken>search-99</SearchToken>", 400,
            { "ter:InvalidToken" } },
        { "466", "search_service", kSearch, "EndSearch", "<SearchToken>search-99</SearchToken>", 400,
            { "ter:InvalidToken" } },
        { "466", "search_service", kSearch, "FindEvents", "", 500, { "ter:ActionNotSupported" } },
        { "466", "search_service", kReplay, "GetReplayUri", "", 500, { "ter:ActionNotSupported" } },
        { "466", "replay_service", kReplay, "GetReplayUri", "<RecordingToken>recording_0</RecordingToken>", 200,
            { "<trp:Uri>rtsp://127.0.0.1:8554/replay/466/0</trp:Uri>" } },
        { "466", "replay_service", kReplay, "GetReplayUri",
            "<StreamSetup><Stream>RTP-Multicast</Stream></StreamSetup><RecordingToken>recording_0</RecordingToken>",
            400, { "ter:InvalidStreamSetup" } },
        { "467", "replay_service", kReplay, "GetReplayUri", "<RecordingToken>recording_0</RecordingToken>", 400,
            { "ter:NoRecording" } },
        { "466", "replay_service", kReplay, "GetReplayConfiguration", "", 200,
            { "<tt:SessionTimeout>PT60S</tt:SessionTimeout>" } },
        { "466", "replay_service", kReplay, "GetServiceCapabilities", "", 200,
            { "ReversePlayback=\"false\"", "SessionTimeoutRange=\"60 60\"", "qvh:Scales=\"1\"" } },
        { "466", "search_service", kSearch, "GetServiceCapabilities", "", 200, { "MetadataSearch=\"false\"" } },
    };
    for (const Case& c : cases) {
        const auto answer = call(c.camera, c.service, c.ns, c.operation, c.arguments);
        ASSERT_TRUE(answer) << c.operation;
        EXPECT_EQ(answer->status, c.status) << c.camera << " " << c.operation << " " << c.arguments << "\n"
                                            << answer->body;
        for (const std::string& s : c.says)
            EXPECT_NE(answer->body.find(s), std::string::npos)
                << c.camera << " " << c.operation << " says no " << s << ":\n"
                << answer->body;
    }
}

TEST_F(RecordingServices, ASearchIsFetchedInBatchesUntilEndedAndOnlyItsCapabilitiesAreOpen)
{
    const auto found = call("466", "search_service", kSearch, "FindRecordings",
        "<Scope></Scope><MaxMatches>10</MaxMatches><KeepAliveTime>PT10S</KeepAliveTime>");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->status, 200) << found->body;
    const std::string token = between(found->body, "<tse:SearchToken>", "</tse:SearchToken>");
    ASSERT_FALSE(token.empty()) << found->body;
    // Another camera's search is not this one's.
    const auto other = call(
        "467", "search_service", kSearch, "GetRecordingSearchResults", "<SearchToken>" + token + "</SearchToken>");
    ASSERT_TRUE(other);
    EXPECT_NE(other->body.find("ter:InvalidToken"), std::string::npos) << other->body;

    const auto results = call("466", "search_service", kSearch, "GetRecordingSearchResults",
        "<SearchToken>" + token + "</SearchToken><MaxResults>5</MaxResults><WaitTime>PT1S</WaitTime>");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->status, 200) << results->body;
    EXPECT_NE(results->body.find("<tt:SearchState>Completed</tt:SearchState>"), std::string::npos) << results->body;
    EXPECT_NE(results->body.find("<tt:RecordingToken>recording_0</tt:RecordingToken>"), std::string::npos);

    // A scope naming another recording finds none.
    const auto none = call("466", "search_service", kSearch, "FindRecordings",
        "<Scope><IncludedRecordings>recording_7</IncludedRecordings></Scope><KeepAliveTime>PT10S</KeepAliveTime>");
    ASSERT_TRUE(none);
    const std::string noneToken = between(none->body, "<tse:SearchToken>", "</tse:SearchToken>");
    const auto empty = call(
        "466", "search_service", kSearch, "GetRecordingSearchResults", "<SearchToken>" + noneToken + "</SearchToken>");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->body.find("RecordingInformation"), std::string::npos) << empty->body;

    const auto ended = call("466", "search_service", kSearch, "EndSearch", "<SearchToken>" + token + "</SearchToken>");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 200) << ended->body;
    EXPECT_NE(ended->body.find("<tse:Endpoint>"), std::string::npos);
    const auto gone = call(
        "466", "search_service", kSearch, "GetRecordingSearchResults", "<SearchToken>" + token + "</SearchToken>");
    ASSERT_TRUE(gone);
    EXPECT_NE(gone->body.find("ter:InvalidToken"), std::string::npos) << gone->body;

    // Unsigned: the services' capabilities answer, nothing else does.
    const auto bare = call("466", "search_service", kSearch, "FindRecordings", "", false);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 401);
    const auto bareUri
        = call("466", "replay_service", kReplay, "GetReplayUri", "<RecordingToken>recording_0</RecordingToken>", false);
    ASSERT_TRUE(bareUri);
    EXPECT_EQ(bareUri->status, 401);
    for (const auto& [service, ns] :
        { std::pair { "search_service", kSearch }, std::pair { "replay_service", kReplay } }) {
        const auto open = call("466", service, ns, "GetServiceCapabilities", "", false);
        ASSERT_TRUE(open);
        EXPECT_EQ(open->status, 200) << service << open->body;
    }
    // The device lists both services where they are served.
    const auto services
        = call("466", "device_service", kDevice, "GetServices", "<IncludeCapability>true</IncludeCapability>", false);
    ASSERT_TRUE(services);
    for (const char* s : { "/onvif/466/search_service</tds:XAddr>", "/onvif/466/replay_service</tds:XAddr>",
             "ReversePlayback=\"false\"", "MetadataSearch=\"false\"" })
        EXPECT_NE(services->body.find(s), std::string::npos) << s << "\n" << services->body;
    const auto capabilities = call("466", "device_service", kDevice, "GetCapabilities", "", false);
    ASSERT_TRUE(capabilities);
    EXPECT_NE(capabilities->body.find("<tt:Search><tt:XAddr>http://127.0.0.1:" + std::to_string(server_.port())
                  + "/onvif/466/search_service</tt:XAddr>"),
        std::string::npos)
        << capabilities->body;
}

} // namespace
