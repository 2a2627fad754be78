/*
 * Builds the default state of a transmitter record. The constructor first gives the lists their
 * starting elements, then fills in one default rule per rule type, and finally walks the bodies of
 * the request and reply codes with a visitor that writes "NONE" into the strings it meets. The
 * order matters: the visitor reaches only elements that exist, so a list sized after the walk
 * would keep strings that were never set.
 */
#include "rc/TxRC.h"

#include <array>
#include <cstdint>

#include "rc/CommandBodies.h"
#include "rc/RcCommand.h"

namespace {

// Sets every string it reaches to "NONE", the elements of lists included;
// numbers keep what they hold.
class NoneStrings : public rc::FieldVisitor<NoneStrings> {
public:
    template <class T> void scalar(const char*, T&, rc::Show) { }
    template <std::size_t N> void bytes(const char*, std::array<std::uint8_t, N>&, rc::Show = rc::Show::Dec) { }
    void string(const char*, RCString& s, rc::Show = rc::Show::Text) { s = none_; }
    void zeros(unsigned) { }
    // Visits the elements present and does not resize, so an empty list stays empty.
    template <class T> void list(const char* name, rc::RcList<T>& list, rc::Show show = rc::Show::Dec)
    {
        for (T& element : list)
            rc::visitElement(*this, name, element, show);
    }
    void listCount(const char*, rc::RcList<std::uint8_t>&) { }
    void countedBytes(const char*, const char*, rc::RcList<std::uint8_t>&) { }
    // Runs the tail without looking at the flag, so strings in an optional part are set even while
    // that part is marked absent.
    template <class Tail> void extension(const char*, std::uint8_t&, Tail&& tail) { tail(); }
    template <class T> void listExtension(const char*, std::uint8_t&, rc::RcList<T>& list, const char*)
    {
        for (T& element : list)
            describeExtension(*this, element);
    }
    void ruleParameters(const char*, std::uint8_t&, rc::RuleParameters& parameters, rc::Show = rc::Show::Dec)
    {
        std::visit(
            [this](auto& record) {
                // std::monostate stands for a rule without parameters and has no fields to
                // describe, so it is skipped at compile time.
                if constexpr (!std::is_same_v<std::decay_t<decltype(record)>, std::monostate>)
                    describe(*this, record);
            },
            parameters);
    }

private:
    const RCString none_ { "NONE" };
};

// Makes a rule whose parameter record matches its type, since the variant's alternative is chosen
// from that type.
rc::Rule defaultRule(std::uint8_t type)
{
    rc::Rule rule;
    rule.type = type;
    rc::resetRuleParameters(rule.parameters, type);
    std::visit(
        [](auto& record) {
            // Only some parameter records have a polygon; the test is made at compile time for
            // each alternative, and those without one are left as they are.
            if constexpr (requires { record.polygon; })
                record.polygon.reset(2);
        },
        rule.parameters);
    return rule;
}

} // namespace

TxRC::TxRC()
{
    transmission.eit.events.reset(2);
    io.digitalInputs.reset(2);
    io.relayOutputs.reset(2);
    media.audioEncConfigs.reset(1);
    media.audioSrcConfigs.reset(1);
    media.audioSources.reset(2);
    media.profiles.list.reset(2);
    media.videoEncConfigs.list.reset(1);
    media.videoSrcConfigs.list.reset(1);
    media.videoSources.reset(1);
    media.videoSrcConfigOptions.videoSrcTokensAvailableList.reset(2);
    media.videoEncConfigOptions.resolutionsAvailableList.reset(2);
    media.videoEncConfigOptions.aspectRatioList.reset(2);
    media.audioSrcConfigOptions.audioSrcTokensAvailableList.reset(2);
    media.audioEncConfigOptions.list.reset(2);
    // The inner lists can be sized only once the outer reset has created the options that hold
    // them.
    for (rc::AudioEncoderOption& option : media.audioEncConfigOptions.list)
        option.sampleRateAvailableList.reset(2);
    media.privateArea.polygon.reset(2);
    ptz.configs.list.reset(2);
    ptz.presets.list.reset(1);

    constexpr std::uint8_t kFirstRule = rc::kRuleLineDetector;
    // Both ends are included, hence the + 1: types 3 to 5 would give 3 rules. The loop relies on
    // the type values being consecutive.
    constexpr std::uint8_t kRuleCount = rc::kRuleCellMotionDetector - kFirstRule + 1;
    rules.supportedRules.reset(kRuleCount);
    rules.rules.list.reset(kRuleCount);
    for (std::uint8_t i = 0; i < kRuleCount; ++i) {
        const auto type = static_cast<std::uint8_t>(kFirstRule + i);
        rules.supportedRules[i] = type;
        rules.rules.list[i] = defaultRule(type);
    }

    // Every string that any body carries, and those of the metadata stream.
    NoneStrings none;
    userName = RCString("NONE");
    password = RCString("NONE");
    // Request and reply bodies are both walked, because a string may occur in only one of the two.
    for (std::uint16_t code : rc::kRequestCodes) {
        rc::visitBody(none, *this, code);
        rc::visitBody(none, *this, ite::RcCommand::in2outID(code));
    }
    rc::describe(none, metadata.stream);
}

TxRC::~TxRC() = default;
