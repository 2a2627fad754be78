#include <gtest/gtest.h>

#include "host/onvif/SoapRequest.h"

namespace {

using qvhost::SoapRequest;

constexpr const char* kRequest = R"(<?xml version="1.0"?>
<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope">
 <s:Header>
  <Security s:mustUnderstand="1" xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">
   <UsernameToken><Username>admin</Username>
    <Password Type="urn:digest">ZGlnZXN0</Password><Nonce>bm9uY2U=</Nonce>
    <Created xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">2026-12-25T22:10:00Z</Created>
   </UsernameToken>
  </Security>
 </s:Header>
 <s:Body><m:GetStreamUri xmlns:m="http://www.onvif.org/ver10/media/wsdl"><m:ProfileToken>profile_1</m:ProfileToken></m:GetStreamUri></s:Body>
</s:Envelope>)";

TEST(SoapRequest, ReadsTheOperationItsNamespaceArgumentsAndToken)
{
    std::string error;
    const auto request = SoapRequest::parse(kRequest, error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->operation(), "GetStreamUri");
    EXPECT_EQ(request->operationNamespace(), "http://www.onvif.org/ver10/media/wsdl");
    EXPECT_EQ(request->argument("ProfileToken"), "profile_1");
    ASSERT_TRUE(request->token());
    EXPECT_EQ(request->token()->username, "admin");
    EXPECT_EQ(request->token()->passwordType, "urn:digest");
    EXPECT_EQ(request->token()->password, "ZGlnZXN0");
    EXPECT_EQ(request->token()->nonce, "bm9uY2U=");
    EXPECT_EQ(request->token()->created, "2026-12-25T22:10:00Z");
}

TEST(SoapRequest, ASecurityHeaderOfAnotherNamespaceIsNoToken)
{
    std::string error;
    const auto request = SoapRequest::parse(R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope">
        <e:Header><Security xmlns="urn:other"><UsernameToken><Username>admin</Username></UsernameToken></Security></e:Header>
        <e:Body><GetScopes xmlns="http://www.onvif.org/ver10/device/wsdl"/></e:Body></e:Envelope>)",
        error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->operation(), "GetScopes");
    EXPECT_FALSE(request->token());
}

TEST(SoapRequest, RefusesWhatIsNoSoap12Request)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        { "", "malformed XML" },
        { "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>", "malformed XML" },
        { "GetDeviceInformation", "malformed XML" },
        { "<Envelope><Body><GetScopes/></Body></Envelope>", "not a SOAP 1.2 envelope" },
        { "<s:Envelope "
          "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><GetScopes/></s:Body></s:Envelope>",
            "not a SOAP 1.2 envelope" },
        { "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"/>", "the envelope has no body" },
        { "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body> </s:Body></s:Envelope>",
            "the body names no operation" },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SoapRequest::parse(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
    }
}

} // namespace
