/*
 * Turns the packets of one transmitter into entries of its record, and that record into the
 * requests sent back. parse reassembles a reply, has it read into the record, then frees the
 * in-flight slot and notes the return code in the response table. cmd2update walks that table to
 * name the next start-up request, and several prepare methods consult it before they edit the
 * record. A builder is called with the command mutex held and takes the response mutex inside it;
 * the Locked variants expect the response mutex to be held already.
 */
#include "rc/TxDevice.h"

#include <ctime>

#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "rc/ChannelTable.h"
#include "rc/CommandBuilder.h"
#include "rc/RcCredentials.h"
#include "rc/ReplyParser.h"
#include "sdk/StreamRecords.h"

namespace ite {

namespace {

constexpr std::size_t kCommandReserve = 256;
constexpr std::uint8_t kReturnOk = 0;
// Counts as an answer in hasResponses, so the start-up sequence moves on, but supported accepts
// only kReturnOk.
constexpr std::uint8_t kReturnAccepted = 253;

// The queries of the start-up sequence, in the order they are asked.
constexpr unsigned short kStartupQueries[] = { 0x0001, 0x0002, 0x0101, 0x0400, 0x0401, 0x0402, 0x0404, 0x0103, 0x0105 };
constexpr unsigned short kSetDateTime = 0x0183;
constexpr unsigned short kGetDateTime = 0x0103;
constexpr unsigned short kGetVideoEncoderConfigs = 0x0404;
constexpr unsigned short kSetTransmissionParameters = 0x0082;
constexpr unsigned short kSetVideoEncoderConfig = 0x0484;
constexpr unsigned short kSetOsdInfo = 0x0185;
constexpr unsigned short kSetVideoOsdConfig = 0x04C0;

void setCredential(RCString& target, const RcCredentials::Field& field)
{
    target.set(field.data(), static_cast<std::uint32_t>(field.size()));
}

} // namespace

TxDevice::TxDevice(unsigned short txID, unsigned int frequency)
    : sendSequence_(txID)
{
    // The base constructor has already set both strings to "NONE", so the configured credentials
    // have to be written here, after it.
    setCredential(userName, rcCredentials.userName());
    setCredential(password, rcCredentials.password());
    transmission.parameters.frequency = frequency;
    incoming_.reserve(kCommandReserve);
    outgoing_.reserve(kCommandReserve);
}

// Claims the slot by swapping 0 for the expected reply code, so of two callers at once only one
// succeeds.
bool TxDevice::setWanted(unsigned short code)
{
    std::uint16_t expected = 0;
    const auto now = Clock::get().systemNow();
    if (wanted_.compare_exchange_strong(expected, RcCommand::in2outID(code))) {
        wantedSince_.store(now);
        return true;
    }
    // Even when the old claim has expired this call returns false; it only frees the slot. With a
    // claim made at 0 s, a call at 3 s changes nothing, one at 5 s clears it, and the call after
    // that can claim.
    if (now - wantedSince_.load() > kWantedExpiry)
        wanted_.store(0);
    return false;
}

void TxDevice::resetWanted(unsigned short replyCode, std::uint8_t returnCode)
{
    if (replyCode == 0) {
        wanted_.store(0);
        return;
    }
    // The exchange succeeds only if this very reply is awaited, so a late reply to an expired
    // request neither frees a newer claim for another code nor enters the table.
    std::uint16_t expected = replyCode;
    if (wanted_.compare_exchange_strong(expected, 0))
        responses_[replyCode] = returnCode;
}

bool TxDevice::responseCode(unsigned short code, std::uint8_t& returnCode)
{
    MutexLocker lock(responseMutex_);
    const auto it = responses_.find(RcCommand::in2outID(code));
    if (it == responses_.end())
        return false;
    returnCode = it->second;
    return true;
}

unsigned int TxDevice::responsesCount() const
{
    MutexLocker lock(responseMutex_);
    return static_cast<unsigned int>(responses_.size());
}

bool TxDevice::hasResponses(const unsigned short* codes, unsigned int count) const
{
    MutexLocker lock(responseMutex_);
    return hasResponsesLocked(codes, count);
}

// A missing entry and a refusing return code give the same false result. An empty list gives true.
bool TxDevice::hasResponsesLocked(const unsigned short* codes, unsigned int count) const
{
    for (unsigned int i = 0; i < count; ++i) {
        const auto it = responses_.find(RcCommand::in2outID(codes[i]));
        if (it == responses_.end() || (it->second != kReturnOk && it->second != kReturnAccepted))
            return false;
    }
    return true;
}

bool TxDevice::supported(unsigned short code) const
{
    MutexLocker lock(responseMutex_);
    const auto it = responses_.find(RcCommand::in2outID(code));
    return it != responses_.end() && it->second == kReturnOk;
}

void TxDevice::clearResponse(unsigned short code)
{
    MutexLocker lock(responseMutex_);
    responses_.erase(RcCommand::in2outID(code));
}

bool TxDevice::prepareTransmissionParams()
{
    MutexLocker lock(responseMutex_);
    return prepareTransmissionParamsLocked();
}

bool TxDevice::prepareVideoEncoderParams(unsigned int index)
{
    MutexLocker lock(responseMutex_);
    return prepareVideoEncoderParamsLocked(index);
}

bool TxDevice::prepareDateTime()
{
    MutexLocker lock(responseMutex_);
    return prepareDateTimeLocked();
}

bool TxDevice::prepareOSD(unsigned int osd)
{
    MutexLocker lock(responseMutex_);
    return prepareOSDLocked(osd);
}

bool TxDevice::prepareTransmissionParamsLocked() const
{
    const unsigned short codes[] = { 0x0001, 0x0002 };
    return hasResponsesLocked(codes, 2);
}

bool TxDevice::prepareVideoEncoderParamsLocked(unsigned int index)
{
    // The list starts with one default element, so the size check alone would let index 0 through
    // before the transmitter has reported its configuration.
    if (!hasResponseLocked(kGetVideoEncoderConfigs) || index >= media.videoEncConfigs.list.size())
        return false;
    // The whole element, the two request-only bytes included.
    media.setVideoEncConfig = media.videoEncConfigs.list[index];
    return true;
}

bool TxDevice::prepareDateTimeLocked()
{
    if (!hasResponseLocked(kGetDateTime))
        return false;

    rc::DateTime& dt = system.dateTime;
    const std::time_t now = std::chrono::system_clock::to_time_t(Clock::get().systemNow());
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    dt.UTCSecond = static_cast<std::uint8_t>(utc.tm_sec);
    dt.UTCMinute = static_cast<std::uint8_t>(utc.tm_min);
    dt.UTCHour = static_cast<std::uint8_t>(utc.tm_hour);
    dt.UTCDay = static_cast<std::uint8_t>(utc.tm_mday);
    // gmtime_r counts months from 0 and years from 1900: January 2024 arrives as 0 and 124 and is
    // stored as 1 and 2024.
    dt.UTCMonth = static_cast<std::uint8_t>(utc.tm_mon + 1);
    dt.UTCYear = static_cast<std::uint16_t>(utc.tm_year + 1900);

    {
        // tzset rewrites the runtime library's zone globals, which two
        // receivers configuring their transmitters at once would read while
        // the other rewrites them.
        static Mutex zoneMutex; // guards the calls of tzset and the reads of its globals
        MutexLocker zoneLock(zoneMutex);
        ::tzset();
        // timezone counts seconds west of UTC; bit 7 marks zones east of it.
        const long hours = ::timezone / 3600;
        // Eight hours east gives timezone -28800, hours -8 and the byte 0x88; five hours west
        // gives 18000 and 0x05.
        dt.timeZone = hours >= 0 ? static_cast<std::uint8_t>(hours) : static_cast<std::uint8_t>(-hours | 0x80);
        dt.daylightSavings = ::daylight ? 1 : 0;
        const char* zone = (::daylight && ::tzname[1] && ::tzname[1][0]) ? ::tzname[1] : ::tzname[0];
        // Zeroed first so that a short zone name leaves no tail of an earlier one. A name as long
        // as the array fills it without a terminator.
        dt.countryCode.fill(0);
        for (std::size_t i = 0; i < dt.countryCode.size() && zone && zone[i]; ++i)
            dt.countryCode[i] = static_cast<std::uint8_t>(zone[i]);
    }
    dt.extensionFlag = 0;
    return true;
}

bool TxDevice::prepareOSDLocked(unsigned int osd)
{
    // Returning here also keeps osd - 1 below from wrapping around to a huge index.
    if (osd == 0)
        return true;
    // Numbers start at 1, so osd 1 takes the token of element 0. A number past the end of the list
    // leaves the previous selector in place.
    if (osd - 1 < media.videoSrcConfigs.list.size())
        media.videoOsd.selector = media.videoSrcConfigs.list[osd - 1].token;
    media.videoOsd.osd = system.osd;
    return true;
}

// Scans from the start on each call, so a query that got no reply, or a return code other than 0
// and 253, is named again until it succeeds.
unsigned short TxDevice::cmd2update()
{
    MutexLocker lock(responseMutex_);
    for (unsigned short code : kStartupQueries)
        if (!hasResponseLocked(code))
            return code;
    if (hasResponseLocked(kSetDateTime))
        return 0;
    // Cannot fail here, because the loop has just found the date query answered. Filling the
    // record on each call means a repeated request carries the current time.
    prepareDateTimeLocked();
    return kSetDateTime;
}

RcCommand* TxDevice::mkRcCmd(unsigned short code)
{
    MutexLocker lock(responseMutex_);
    return mkRcCmdLocked(code);
}

RcCommand* TxDevice::mkRcCmdLocked(unsigned short code)
{
    // Emptied first so that a failed build cannot leave the previous command behind. The pointer
    // returned is to this one member, and the next build overwrites it.
    outgoing_.clear();
    if (makeRcCommand(this, code) != 0 || !outgoing_.isWellFormed())
        return nullptr;
    return &outgoing_;
}

// The changes below prepare the record and build from it under one hold of
// the response mutex, so a reply parsed meanwhile on the stream thread can
// neither race the edits nor slip in between them and the build.
RcCommand* TxDevice::mkSetChannel(unsigned int channel)
{
    MutexLocker lock(responseMutex_);
    if (!prepareTransmissionParamsLocked())
        return nullptr;
    const std::uint32_t frequency = channelFrequencyKHz(channel);
    const rc::TransmissionCapabilities& caps = transmission.capabilities;
    // A limit of 0 means the range is not known, and the change is refused rather than sent
    // unchecked. Both ends of the range are allowed.
    if (caps.frequencyMin == 0 || caps.frequencyMax == 0 || frequency < caps.frequencyMin
        || frequency > caps.frequencyMax)
        return nullptr;
    // The record takes the new frequency before the build and keeps it even if the build returns
    // null.
    transmission.parameters.frequency = frequency;
    return mkRcCmdLocked(kSetTransmissionParameters);
}

RcCommand* TxDevice::mkSetEncoderParams(unsigned int index, unsigned int frameRate, unsigned int bitrate)
{
    MutexLocker lock(responseMutex_);
    if (!prepareVideoEncoderParamsLocked(index))
        return nullptr;
    // Starts from the transmitter's own configuration copied above, so a 0 argument keeps the
    // reported value.
    if (frameRate != 0)
        media.setVideoEncConfig.frameRateLimit = static_cast<std::uint8_t>(frameRate);
    if (bitrate != 0)
        media.setVideoEncConfig.bitrateLimit = static_cast<std::uint16_t>(bitrate);
    return mkRcCmdLocked(kSetVideoEncoderConfig);
}

RcCommand* TxDevice::mkSetOSD(unsigned int osd)
{
    MutexLocker lock(responseMutex_);
    prepareOSDLocked(osd);
    return mkRcCmdLocked(osd == 0 ? kSetOsdInfo : kSetVideoOsdConfig);
}

// On false the outputs are left untouched. Index 0 is accepted even before a reply has come, since
// the list starts with one default element.
bool TxDevice::videoSourceCfg(unsigned int index, int& width, int& height, float& frameRate)
{
    if (index >= media.videoSrcConfigs.list.size())
        return false;
    const rc::VideoSourceConfig& config = media.videoSrcConfigs.list[index];
    width = config.boundsWidth;
    height = config.boundsHeight;
    frameRate = config.maxFrameRate;
    return true;
}

bool TxDevice::videoEncoderCfg(unsigned int index, qvcip::LiveStreamConfig& out)
{
    if (index >= media.videoEncConfigs.list.size())
        return false;
    const rc::VideoEncoderConfig& config = media.videoEncConfigs.list[index];
    out.width = config.width;
    out.height = config.height;
    out.framerate = config.frameRateLimit;
    out.bitrateKbps = config.bitrateLimit;
    out.quality = config.quality;
    out.gopLength = config.govLength;
    return true;
}

Security& TxDevice::rc_security()
{
    replySecurity_.userName.clear();
    replySecurity_.password.clear();
    return replySecurity_;
}

bool TxDevice::rc_checkSecurity(Security&)
{
    return true;
}

// Resizing may move the storage, so a pointer from an earlier call must not be used after this
// one.
unsigned char* TxDevice::rc_getBuffer(unsigned int n)
{
    outgoing_.bytes().resize(n);
    return outgoing_.bytes().data();
}

// The data pointer is ignored because the bytes already lie in outgoing_; only the length is
// adjusted.
unsigned int TxDevice::rc_command(unsigned char*, unsigned int n)
{
    outgoing_.bytes().resize(n);
    return 0;
}

void TxDevice::parse(RcPacket& packet)
{
    if (!packet.isValid())
        return;
    // Every packet names its sender. Another transmitter heard on the same
    // channel must not write its replies into this one's record.
    if (packet.txID() != txID())
        return;
    // A command is complete with the packet whose index equals the packet count; until then, or
    // when a packet is not accepted, nothing is parsed. This runs before the lock is taken, so
    // calls of parse on one device must not overlap.
    if (!incoming_.addPacket(packet) || packet.packetIndex() != packet.packetCount()) {
        packet.print();
        return;
    }
    const std::vector<std::uint8_t>& bytes = incoming_.bytes();
    // The code is stored high byte first: bytes 0x12 0x34 give 0x1234.
    const auto code = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
    const std::uint8_t returnCode = bytes[6];

    MutexLocker lock(responseMutex_);
    // The record is filled before the response is noted, under one lock, so whoever finds the
    // response also finds its data. If parsing fails, the slot stays claimed until it expires.
    if (parseRC(this, code, bytes.data(), static_cast<unsigned int>(bytes.size())) == 0)
        resetWanted(code, returnCode);
}

} // namespace ite
