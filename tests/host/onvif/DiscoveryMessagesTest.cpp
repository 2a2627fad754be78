/*
 * Checks the WS-Discovery messages in both directions: reading a client's Probe, deciding whether
 * a camera answers it, and writing the ProbeMatch that does. The probe helper builds the incoming
 * XML and the camera helper the device it is compared with, so a table row needs to state only
 * types, scopes and matching rule. The written answer is parsed again with pugixml and compared by
 * element, which leaves its layout and prefixes free to change.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "host/onvif/DiscoveryMessages.h"

namespace {

using qvhost::DiscoveryMessages;
using qvhost::OnvifCamera;

// The envelope declares the prefixes dn, tds and other, and the cases rely on that: a type with
// one of these is compared by namespace as well as by name. An empty matchBy leaves the attribute
// out altogether, so that the default scope rule applies.
std::string probe(const std::string& types, const std::string& scopes, const std::string& matchBy = {})
{
    return R"(<Envelope xmlns="http://www.w3.org/2003/05/soap-envelope" xmlns:dn="http://www.onvif.org/ver10/network/wsdl"
        xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:other="urn:other"><Header>
        <wsa:MessageID xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing">urn:uuid:probe-1</wsa:MessageID></Header>
        <Body><Probe xmlns="http://schemas.xmlsoap.org/ws/2005/04/discovery"><Types>)"
        + types + "</Types><Scopes" + (matchBy.empty() ? "" : " MatchBy=\"" + matchBy + "\"") + ">" + scopes
        + "</Scopes></Probe></Body></Envelope>";
}

OnvifCamera camera()
{
    OnvifCamera c;
    c.id = "466";
    c.endpoint = "bd66059c-3b7a-423c-9694-86451f42cade";
    c.model = "HD Camera";
    return c;
}

TEST(DiscoveryMessages, AProbeMatchesByTypeAndScope)
{
    // Listed types must all fit, and so must listed scopes: Profile/Streaming alone matches, but
    // adding Profile/G makes the row fail. By default a scope matches as a prefix that ends at a
    // segment, so "name" finds "name/camera%20466" while "camera%2046" does not. With strcmp0 only
    // the whole string counts, and an unknown rule matches nothing.
    const struct {
        std::string types;
        std::string scopes;
        std::string matchBy;
        bool matches;
    } cases[] = {
        { "", "", "", true },
        { "dn:NetworkVideoTransmitter", "", "", true },
        { "tds:Device dn:NetworkVideoTransmitter", "", "", true },
        { "NetworkVideoTransmitter", "", "", true }, // no prefix: by name alone
        { "nd:NetworkVideoTransmitter", "", "", true }, // undeclared prefix: by name alone
        { "other:NetworkVideoTransmitter", "", "", false },
        { "dn:Printer", "", "", false },
        { "", "onvif://www.onvif.org/name/camera%20466", "", true },
        { "", "onvif://www.onvif.org/name", "", true },
        { "", "onvif://www.onvif.org/name/", "", true },
        { "", "onvif://www.onvif.org/hardware/HD%20Camera onvif://www.onvif.org/Profile/Streaming", "", true },
        { "", "onvif://www.onvif.org/name/camera%2046", "", false }, // not at a segment's end
        { "", "onvif://www.onvif.org/name/camera%20467", "", false },
        { "", "onvif://www.onvif.org/Profile/Streaming onvif://www.onvif.org/Profile/G", "", false },
        { "", "onvif://www.onvif.org/name", "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0", false },
        { "", "onvif://www.onvif.org/name/camera%20466", "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0",
            true },
        { "", "onvif://www.onvif.org/name", "urn:unknown-rule", false },
    };
    for (const auto& c : cases) {
        // The probe is parsed afresh for each row, so the rows do not depend on one another.
        const auto parsed = DiscoveryMessages::parseProbe(probe(c.types, c.scopes, c.matchBy));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->messageId, "urn:uuid:probe-1");
        EXPECT_EQ(DiscoveryMessages::matches(*parsed, camera()), c.matches) << c.types << " | " << c.scopes;
    }
}

TEST(DiscoveryMessages, OnlyAProbeIsReadAsOne)
{
    // In turn: an empty datagram, XML that breaks off, another discovery message, and an element
    // called Probe in a foreign namespace. The last one shows that the name alone is not enough.
    for (const std::string& datagram : { std::string(), std::string("<Envelope"),
             std::string("<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\"><Body><Hello "
                         "xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"/></Body></Envelope>"),
             std::string("<Envelope><Body><Probe xmlns=\"urn:not-discovery\"/></Body></Envelope>") })
        EXPECT_FALSE(DiscoveryMessages::parseProbe(datagram)) << datagram;
}

TEST(DiscoveryMessages, AProbeMatchNamesTheEndpointTheAddressAndAnswersTheProbe)
{
    OnvifCamera c = camera();
    // These characters have a meaning in XML or are not allowed in a URI, so the scope made from
    // the model must encode them.
    c.model = "A<B & \"C\"";
    // Of the pair at the end, 3 must come back as the MessageNumber checked below.
    const std::string text = DiscoveryMessages::probeMatch(
        c, "http://127.0.0.1:8000/onvif/466/device_service", "urn:uuid:probe-1", { 7, 3 });
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str())) << text;
    // The queries go by local-name() because pugixml does not resolve namespaces, and a plain name
    // would tie the test to the prefixes in use.
    const pugi::xml_node match = doc.select_node("//*[local-name()='ProbeMatch']").node();
    ASSERT_TRUE(match);
    // The camera holds the bare identifier; the message has to put "urn:uuid:" before it.
    EXPECT_STREQ(match.select_node(".//*[local-name()='Address']").node().text().get(),
        "urn:uuid:bd66059c-3b7a-423c-9694-86451f42cade");
    EXPECT_STREQ(match.select_node("*[local-name()='XAddrs']").node().text().get(),
        "http://127.0.0.1:8000/onvif/466/device_service");
    EXPECT_NE(std::string(match.select_node("*[local-name()='Scopes']").node().text().get())
                  .find("onvif://www.onvif.org/hardware/A%3CB%20%26%20%22C%22"),
        std::string::npos);
    EXPECT_STREQ(doc.select_node("//*[local-name()='RelatesTo']").node().text().get(), "urn:uuid:probe-1");
    EXPECT_STREQ(doc.select_node("//*[local-name()='AppSequence']").node().attribute("MessageNumber").value(), "3");
}

} // namespace
