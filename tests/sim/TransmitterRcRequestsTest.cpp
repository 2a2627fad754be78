// An emulated transmitter answers every request of the command table from
// its own state, reads every request body field by field, and refuses what a
// real one would: wrong credentials, a body off its layout, unknown codes.

#include <set>

#include <gtest/gtest.h>

#include "sim/RcReturnCodes.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RcExchange.h"
#include "tests/support/RcFieldFiller.h"

namespace {

using ite::test::Bytes;
using ite::test::padded;
using ite::test::RcExchange;
using ite::test::request;
namespace result = ite::sim::rcResult;

// Takes its argument by value, so the caller's bytes stay as they were and can serve other cases.
Bytes withZero(Bytes bytes)
{
    bytes.push_back(0);
    return bytes;
}

uint16_t replyCodeOf(uint16_t code)
{
    // Setting the top bit turns 0x0185 into 0x8185. Codes from 0xE000 up have that bit already and
    // get the whole top digit set, so 0xE001 would become 0xF001.
    return static_cast<uint16_t>(code >= 0xE000 ? code | 0xF000 : code | 0x8000);
}

TEST(TransmitterRcRequests, EveryRequestOfTheTableIsAnswered)
{
    const ite::test::ManualClock clock;
    for (const uint16_t code : rc::kRequestCodes) {
        SCOPED_TRACE(testing::Message() << std::hex << "request 0x" << code);
        // New for each code, so a change made by one request cannot decide how the next one is
        // answered.
        RcExchange exchange;
        TxRC record = exchange.engine().record();
        // Readies the record for codes that change something, as the transmitter checks some of
        // the values against what it has.
        ite::test::prepareChange(record, code);
        const auto reply = exchange.ask(code, record);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code, replyCodeOf(code));
        EXPECT_EQ(reply->returnCode, result::kOk);
        EXPECT_EQ(reply->userName, padded("userName")) << "the request's own";
        EXPECT_TRUE(reply->password.empty()) << "never on the air";
        // A general reply consists of its return code only; the other replies must bring data that
        // fills their layout exactly.
        if (rc::isGeneralReply(reply->code)) {
            EXPECT_TRUE(reply->body().empty());
        } else {
            TxRC parsed;
            EXPECT_TRUE(reply->readInto(parsed)) << "the reply layout ends where the body does";
            EXPECT_FALSE(reply->body().empty());
        }
    }
}

// Sections every field of which a request may set as it likes; the others
// are checked for what they refer to (see TransmitterRcChangesTest).
bool checksValues(uint16_t code)
{
    // Codes whose values the transmitter checks; arbitrary field values could get them refused, so
    // the field by field test leaves them out.
    static const std::set<uint16_t> checked
        = { 0x0082, 0x0183, 0x0281, 0x0440, 0x04C0, 0x0482, 0x0484, 0x0486, 0x0487, 0x0582 };
    return checked.count(code) != 0;
}

TEST(TransmitterRcRequests, EveryRequestBodyIsTakenInFieldByField)
{
    const ite::test::ManualClock clock;
    for (const uint16_t code : rc::kRequestCodes) {
        if (checksValues(code))
            continue;
        SCOPED_TRACE(testing::Message() << std::hex << "request 0x" << code);
        RcExchange exchange;
        TxRC sent;
        ite::test::RcFieldFiller filler;
        // Walks the layout of this code's body and lets the filler set each field, so the test
        // needs no list of fields of its own.
        rc::visitBody(filler, sent, code);
        const Bytes body = ite::test::requestBody(sent, code);
        const auto reply = exchange.ask(request(code, body));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->returnCode, result::kOk);
        TxRC kept = exchange.engine().record();
        // The engine's record is written out again in the layout of the same request. A field
        // stored in the wrong place or dropped would make these bytes differ from the ones sent.
        EXPECT_EQ(ite::test::requestBody(kept, code), body) << "every field where the request put it";
    }
}

TEST(TransmitterRcRequests, ATailBehindAFlagOtherThanOneIsNotTaken)
{
    RcExchange exchange;
    TxRC sent = exchange.engine().record();
    auto& advance = sent.transmission.advanceOptions;
    // Lies before the flag, so it has to be taken even though the tail is not.
    advance.overFlowSize = 77;
    advance.SIPSITableDuration = 999; // in the tail
    // Any value but 1 says that no tail is meant, so the 999 set above must not reach the
    // transmitter's record.
    advance.extensionFlag = 0;
    const auto reply = exchange.ask(0x0084, sent);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->returnCode, result::kOk);
    const auto kept = exchange.engine().record().transmission.advanceOptions;
    EXPECT_EQ(kept.overFlowSize, 77);
    EXPECT_EQ(kept.SIPSITableDuration, 100) << "its own value";
    EXPECT_EQ(kept.extensionFlag, 1) << "it still sends its tail";
}

TEST(TransmitterRcRequests, ABodyOffItsLayoutIsRefusedAndChangesNothing)
{
    TxRC record;
    // A well-formed body to spoil: the cases take one byte off it or add one.
    const Bytes osd = ite::test::requestBody(record, 0x0185);
    Bytes channel = ite::test::requestBody(record, 0x0082);
    channel.back() = 1; // the zero byte after the parameters
    // Each body breaks the layout in one way. In the string case the count says 9 while only one
    // byte follows it.
    const struct {
        const char* name;
        uint16_t code;
        Bytes body;
    } cases[] = {
        { "one byte short", 0x0185, Bytes(osd.begin(), osd.end() - 1) },
        { "one byte over", 0x0185, withZero(osd) },
        { "a bare query with a body", 0x0101, Bytes { 0 } },
        { "a string count past the end", 0x0182, Bytes { 0, 0, 0, 9, 'a' } },
        { "a zero byte that is not zero", 0x0082, channel },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RcExchange exchange;
        // A copy taken before the request, since the engine's own record is what might change.
        const TxRC before = exchange.engine().record();
        const auto reply = exchange.ask(request(c.code, c.body));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code, replyCodeOf(c.code));
        EXPECT_EQ(reply->returnCode, result::kMalformed);
        EXPECT_TRUE(reply->body().empty());
        TxRC after = exchange.engine().record();
        TxRC unchanged = before;
        // Both records are written out in the layout of the refused request, which compares just
        // the fields it could have changed.
        EXPECT_EQ(ite::test::requestBody(after, c.code), ite::test::requestBody(unchanged, c.code));
    }
}

TEST(TransmitterRcRequests, OnlyItsOwnAccountIsAnswered)
{
    using ite::test::command;
    const ite::sim::RcAccount own { "operator", "s3cret" };
    // The user name and password are compared as whole padded fields: a different letter case,
    // missing padding or an extra byte is enough for a refusal. An empty account in the table
    // stands for the default one.
    const struct {
        const char* name;
        ite::sim::RcAccount account;
        Bytes userName;
        Bytes password;
        uint8_t returnCode;
    } cases[] = {
        { "the default account", {}, padded("userName"), padded("qetvbmzx"), result::kOk },
        { "a wrong password", {}, padded("userName"), padded("qetvbmzy"), result::kAccessDenied },
        { "a wrong user name", {}, padded("username"), padded("qetvbmzx"), result::kAccessDenied },
        { "unpadded", {}, Bytes { 'u', 's', 'e', 'r', 'N', 'a', 'm', 'e' }, padded("qetvbmzx"), result::kAccessDenied },
        { "one byte too long", {}, padded("userName"), withZero(padded("qetvbmzx")), result::kAccessDenied },
        { "empty", {}, {}, {}, result::kAccessDenied },
        { "an account of its own", own, padded("operator"), padded("s3cret"), result::kOk },
        { "the default where it has its own", own, padded("userName"), padded("qetvbmzx"), result::kAccessDenied },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RcExchange exchange(466, 15, c.account);
        TxRC record = exchange.engine().record();
        // A mark that shows up in the engine's record only if the change was really carried out,
        // whatever the return code says.
        record.system.osd.text = RCString("changed");
        const auto reply
            = exchange.ask(command(0x0185, 0xFF, c.userName, c.password, ite::test::requestBody(record, 0x0185)));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code, 0x8185);
        EXPECT_EQ(reply->returnCode, c.returnCode);
        EXPECT_EQ(reply->userName, c.userName) << "the asker's own name, nothing it did not know";
        EXPECT_TRUE(reply->password.empty());
        // Compares two truth values, so it fails both when a refused change was made and when an
        // accepted one was not.
        EXPECT_EQ(exchange.engine().record().system.osd.text.view() == "changed", c.returnCode == result::kOk);

        // The same credentials once more with a query, as a refusal there must also hold back the
        // data and not only report an error.
        const auto query = exchange.ask(command(0x0101, 0xFF, c.userName, c.password, {}));
        ASSERT_TRUE(query);
        EXPECT_EQ(query->returnCode, c.returnCode);
        EXPECT_EQ(query->body().empty(), c.returnCode != result::kOk) << "no data for a stranger";
    }
}

TEST(TransmitterRcRequests, WhatIsNotARequestOfTheTable)
{
    RcExchange exchange;
    // A code outside the table still gets a reply, under its own code with the top bit set, so the
    // asker can tell what was not understood.
    const auto unknown = exchange.ask(request(0x0999));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code, 0x8999);
    EXPECT_EQ(unknown->returnCode, result::kUnknownCommand);

    const auto reply = exchange.ask(ite::test::command(0x0101, 0x00, padded("userName"), padded("qetvbmzx"), {}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->returnCode, result::kMalformed) << "a request carries 0xFF";

    Bytes badChecksum = request(0x0101);
    // Spoils only the last byte, the checksum, so the command is dropped before any of its content
    // counts.
    badChecksum.back() ^= 1;
    EXPECT_TRUE(exchange.send(badChecksum).empty()) << "not a command at all: nobody to answer";
    Bytes overrun = request(0x0101);
    overrun[10] = 60; // the user name runs past the end
    // Sealed again after the change, so the checksum is right and the length running past the end
    // is the only thing wrong.
    ite::test::seal(overrun);
    EXPECT_TRUE(exchange.send(overrun).empty());
}

TEST(TransmitterRcRequests, PacketsAreJoinedPerReceiverInOrderOnly)
{
    using ite::sim::RcFrame;
    TxRC record;
    record.system.osd.text = RCString(std::string(200, 'x')); // a request of two packets
    const Bytes twoPackets = request(0x0185, ite::test::requestBody(record, 0x0185));
    RcExchange exchange;
    // Each receiver's packets come from a framer of their own, carrying the same command under
    // different receiver ids.
    const auto fromA = ite::sim::RcFramer(466).split(twoPackets, 1);
    const auto fromB = ite::sim::RcFramer(466).split(twoPackets, 2);
    ASSERT_EQ(fromA.size(), 2u);
    auto& engine = exchange.engine();
    auto& tx = exchange.transmitter();

    // Goes to the engine directly, because the test has to decide in which order the packets
    // arrive.
    EXPECT_TRUE(engine.receive(tx, 1, fromA[0]).empty());
    EXPECT_TRUE(engine.receive(tx, 2, fromB[0]).empty());
    const auto a = ite::test::joinReply(engine.receive(tx, 1, fromA[1]), 466, 1);
    const auto b = ite::test::joinReply(engine.receive(tx, 2, fromB[1]), 466, 2);
    ASSERT_TRUE(a && b) << "interleaved, each receiver's command is whole";
    EXPECT_EQ(a->returnCode, result::kOk);
    EXPECT_EQ(b->returnCode, result::kOk);

    // The finished command has left nothing behind for receiver 1, so its second packet alone
    // completes nothing.
    EXPECT_TRUE(engine.receive(tx, 1, fromA[1]).empty()) << "a last packet without its first";
    EXPECT_TRUE(engine.receive(tx, 1, fromA[0]).empty());
    EXPECT_TRUE(engine.receive(tx, 1, fromA[0]).empty()) << "a new first packet starts over";
    // Had the two first packets been strung together, the command would not be whole; an answer
    // shows that the earlier one was thrown away.
    EXPECT_FALSE(engine.receive(tx, 1, fromA[1]).empty());

    RcFrame repeated = fromA[0];
    EXPECT_TRUE(engine.receive(tx, 1, fromA[0]).empty());
    repeated.setField(RcFrame::kPacketIndex, 2); // the first payload again as the second packet
    // Without a new seal the packet would fail its own checksum and never get as far as the
    // command's, which is the one tested here.
    repeated.seal();
    EXPECT_TRUE(engine.receive(tx, 1, repeated).empty()) << "fails the command's checksum";
    // The failed command must not linger either: a new first packet is taken without an answer,
    // and its second completes it.
    EXPECT_EQ(ite::test::joinReply(engine.receive(tx, 1, fromA[0]), 466, 1), std::nullopt);
    EXPECT_TRUE(ite::test::joinReply(engine.receive(tx, 1, fromA[1]), 466, 1)) << "and the next one is whole";
}

} // namespace
