#pragma once
// One camera transmitter as this receiver sees it: its TxRC record and the
// protocol state around it — reassembly of incoming commands, numbering of
// outgoing packets, the one request awaiting its reply, the replies received,
// and the preparation of the requests this system sends. Sending is the
// receiver's job; this class builds commands and digests replies.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>

#include "platform/Mutex.h"

#include "rc/RcCommand.h"
#include "rc/RcPacket.h"
#include "rc/Security.h"
#include "rc/SendSequence.h"
#include "rc/TxRC.h"

namespace qvcip {
struct LiveStreamConfig;
}

namespace ite {

class TxDevice : public TxRC {
public:
    // A request in flight for longer than this no longer blocks the next one.
    static constexpr std::chrono::nanoseconds kWantedExpiry { 4'000'999'999 };

    // The record with its defaults and the configured credentials; frequency
    // (kHz) is where the transmitter was found.
    explicit TxDevice(unsigned short txID = 0, unsigned int frequency = 0);
    TxDevice(const TxDevice&) = delete;
    TxDevice& operator=(const TxDevice&) = delete;

    std::uint16_t txID() const { return sendSequence_.txID(); }

    // Set once the start-up sequence has completed; never cleared.
    bool isConfigured() const { return configured_.load(); }
    void setConfigured() { configured_.store(true); }

    // The in-flight slot. setWanted claims it for the reply to `code`; false
    // while another request is in flight (clearing an expired one).
    bool setWanted(unsigned short code);
    // Records the awaited reply with its return code and frees the slot; a
    // reply nobody waits for is not recorded. Code 0 just frees the slot.
    void resetWanted(unsigned short replyCode, std::uint8_t returnCode) REQUIRES(responseMutex_);
    std::uint16_t wanted() const { return wanted_.load(); }

    // The response table, keyed by reply code; request codes are mapped.
    bool responseCode(unsigned short code, std::uint8_t& returnCode);
    unsigned int responsesCount() const;
    // Every listed request has a response with return code 0 or 253.
    bool hasResponses(const unsigned short* codes, unsigned int count) const;
    // The request has a response with return code 0.
    bool supported(unsigned short code) const;
    void clearResponse(unsigned short code);

    bool prepareTransmissionParams();
    bool prepareVideoEncoderParams(unsigned int index);
    bool prepareDateTime();
    bool prepareOSD(unsigned int osd);

    // The next query of the start-up sequence, 0 once it is complete.
    unsigned short cmd2update();

    // Builds a request into the single outgoing command, valid until the next
    // build; null when it cannot be built. Whoever sends the result holds
    // commandMutex() from the build until its last send attempt.
    RcCommand* mkRcCmd(unsigned short code) REQUIRES(commandMutex_);
    RcCommand* mkSetChannel(unsigned int channel) REQUIRES(commandMutex_);
    RcCommand* mkSetEncoderParams(unsigned int index, unsigned int frameRate, unsigned int bitrate)
        REQUIRES(commandMutex_);
    RcCommand* mkSetOSD(unsigned int osd) REQUIRES(commandMutex_);

    // Read the record: the caller holds the response mutex.
    bool videoSourceCfg(unsigned int index, int& width, int& height, float& frameRate) REQUIRES(responseMutex_);
    bool videoEncoderCfg(unsigned int index, qvcip::LiveStreamConfig& config) REQUIRES(responseMutex_);

    // The strings of the latest reply, emptied for the reply about to be read.
    Security& rc_security();
    // Replies are not authenticated: whatever a transmitter sends is taken.
    bool rc_checkSecurity(Security& security);
    // The outgoing command resized to exactly n bytes (new ones zero).
    unsigned char* rc_getBuffer(unsigned int n) REQUIRES(commandMutex_);
    // The command has been written in place at data: its size becomes n.
    unsigned int rc_command(unsigned char* data, unsigned int n) REQUIRES(commandMutex_);

    // Digests one RC packet taken from the stream.
    void parse(RcPacket& packet);

    // Held by whoever builds a request, parses a reply or touches the record.
    Mutex& responseMutex() RETURN_CAPABILITY(responseMutex_) { return responseMutex_; }
    // Held from the build of an outgoing command through its send attempts.
    Mutex& commandMutex() RETURN_CAPABILITY(commandMutex_) { return commandMutex_; }
    SendSequence& sendSequence() { return sendSequence_; }
    RcCommand& outgoingCommand() REQUIRES(commandMutex_) { return outgoing_; }
    const Security& replySecurity() const { return replySecurity_; }

private:
    // The same operations for a caller that holds the response mutex.
    bool hasResponsesLocked(const unsigned short* codes, unsigned int count) const REQUIRES(responseMutex_);
    bool hasResponseLocked(unsigned short code) const REQUIRES(responseMutex_) { return hasResponsesLocked(&code, 1); }
    bool prepareTransmissionParamsLocked() const REQUIRES(responseMutex_);
    bool prepareVideoEncoderParamsLocked(unsigned int index) REQUIRES(responseMutex_);
    bool prepareDateTimeLocked() REQUIRES(responseMutex_);
    bool prepareOSDLocked(unsigned int osd) REQUIRES(responseMutex_);
    RcCommand* mkRcCmdLocked(unsigned short code) REQUIRES(commandMutex_, responseMutex_);

    // Guards the response table, every build of a command from the record,
    // every parse of a reply into the record, and the host's reads and edits
    // of the record. Never held while sending. The record lives in the base
    // class, and the reply strings are reached through the parser's calls
    // back into this object, so only the table below can carry the
    // annotation.
    mutable Mutex responseMutex_;
    // Guards the outgoing command, so that it is not rebuilt while it is
    // being sent: held from the build through every send attempt of that
    // command, up to about 4 s. Taken before the send-sequence mutex, and
    // never while the response mutex is held (the build takes that one
    // inside it).
    Mutex commandMutex_ ACQUIRED_BEFORE(responseMutex_);
    std::atomic<bool> configured_ { false };
    std::atomic<std::uint16_t> wanted_ { 0 };
    SendSequence sendSequence_;
    RcCommand incoming_;
    RcCommand outgoing_ GUARDED_BY(commandMutex_);
    Security replySecurity_;
    std::map<std::uint16_t, std::uint8_t> responses_ GUARDED_BY(responseMutex_);
    // When wanted_ was claimed; written by the claimer, read by later
    // claimers to expire it.
    std::atomic<std::chrono::system_clock::time_point> wantedSince_ {};
};

} // namespace ite
