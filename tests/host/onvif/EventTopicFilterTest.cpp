#include <gtest/gtest.h>

#include "host/onvif/EventTopicFilter.h"

namespace {

using qvhost::EventTopicFilter;

TEST(EventTopicFilter, TopicExpressionsPassTheirTopicsWhateverPrefixTheRequestChose)
{
    const std::vector<std::string> topics { "tns1:VideoSource/SignalLoss", "tns1:Media/ProfileChanged",
        "tns1:Media/ConfigurationChanged", "qvh:Link/SignalLost" };
    struct Case {
        const char* what;
        const char* filter; // the Filter element's content
        std::vector<bool> passes; // per topic above
    };
    const Case cases[] = {
        { "no filter", nullptr, { true, true, true, true } },
        { "no topic expression", "<MessageContent>x</MessageContent>", { true, true, true, true } },
        { "one topic", "<w:TopicExpression>tns1:VideoSource/SignalLoss</w:TopicExpression>",
            { true, false, false, false } },
        { "another prefix for the namespace", "<w:TopicExpression>o:Media/ProfileChanged</w:TopicExpression>",
            { false, true, false, false } },
        { "the prefix repeated on each step", "<w:TopicExpression>o:Media/o:ProfileChanged</w:TopicExpression>",
            { false, true, false, false } },
        { "a topic and its descendants",
            "<w:TopicExpression> tns1:Media//. | tns1:VideoSource/SignalLoss</w:TopicExpression>",
            { true, true, true, false } },
        { "a topic node is not its descendants", "<w:TopicExpression>tns1:Media</w:TopicExpression>",
            { false, false, false, false } },
        { "the gateway's topics", "<w:TopicExpression>q:Link//.</w:TopicExpression>", { false, false, false, true } },
        { "an undeclared prefix", "<w:TopicExpression>x:Media//.</w:TopicExpression>", { false, false, false, false } },
        { "two expressions",
            "<w:TopicExpression>tns1:Media/ProfileChanged</w:TopicExpression>"
            "<w:TopicExpression>q:Link/SignalLost</w:TopicExpression>",
            { false, true, false, true } },
    };
    for (const Case& c : cases) {
        pugi::xml_document document;
        EventTopicFilter filter;
        if (c.filter) {
            const std::string xml = std::string(R"(<Filter xmlns:w="http://docs.oasis-open.org/wsn/b-2")")
                + R"( xmlns:tns1="http://www.onvif.org/ver10/topics" xmlns:o="http://www.onvif.org/ver10/topics")"
                + R"( xmlns:q="urn:qvhost:events:topics">)" + c.filter + "</Filter>";
            ASSERT_TRUE(document.load_string(xml.c_str())) << c.what;
            filter = EventTopicFilter::of(document.document_element());
        }
        for (std::size_t i = 0; i < topics.size(); ++i)
            EXPECT_EQ(filter.passes(topics[i]), c.passes[i]) << c.what << ": " << topics[i];
    }
}

} // namespace
