// The host calls the plug-in through vtables and reads its records as raw
// memory, so slot order and interface ids are checked against the host's
// published order, not against our own declarations.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/BaseCameraManager.h"
#include "sdk/CameraDiscoveryManager.h"
#include "sdk/CameraMediaEncoder.h"
#include "sdk/InterfaceIds.h"
#include "sdk/MediaDataPacket.h"
#include "sdk/StreamReader.h"

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the
// byte offset of its vtable slot.
template <typename M> size_t slotOf(M member)
{
    // A member pointer is two words under this ABI, the function part and an adjustment of this.
    // Only the first word is copied below, so a different size would mean that the layout is not
    // the expected one.
    static_assert(sizeof(M) == 2 * sizeof(uintptr_t));
    uintptr_t raw;
    std::memcpy(&raw, &member, sizeof raw);
    // The low bit marks a virtual function; a non-virtual one has its plain, even address here.
    // The check does not stop the function, so after a failure the returned slot means nothing.
    EXPECT_EQ(raw & 1u, 1u) << "not a virtual function";
    // With 8-byte pointers, slot 2 lies at byte 16 and is held as 17: (17 - 1) / 8 = 2.
    return (raw - 1) / sizeof(void*);
}

// The destructor takes slots 0 and 1 (complete and deleting), then come
// queryInterface, addRef and releaseRef, then each interface's own slots.
constexpr size_t kFirstOwnSlot = 5;

// Pass the members in the host's order, without gaps. They have different signatures, hence the
// pack of types. A virtual function inserted or swapped in the header shows up as a mismatch from
// its index on, but one appended after the last listed member goes unnoticed.
template <typename... M> void expectConsecutiveSlots(M... members)
{
    // Braces evaluate their elements from left to right, so slots[i] belongs to the i-th argument
    // and the index in a failure message counts from zero.
    const std::vector<size_t> slots { slotOf(members)... };
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], kFirstOwnSlot + i) << "member #" << i;
}

TEST(InterfaceLayout, PluginInterfaceSlots)
{
    EXPECT_EQ(slotOf(&qvpl::PluginInterface::queryInterface), 2u);
    EXPECT_EQ(slotOf(&qvpl::PluginInterface::addRef), 3u);
    EXPECT_EQ(slotOf(&qvpl::PluginInterface::releaseRef), 4u);
}

TEST(InterfaceLayout, DerivedInterfacesSlotOrder)
{
    using D = qvcip::CameraDiscoveryManager;
    expectConsecutiveSlots(&D::getVendorName, &D::findCameras, &D::checkHostAddress, &D::fromMDNSData, &D::fromUpnpData,
        &D::createCameraManager, &D::getReservedModelList);

    using C = qvcip::BaseCameraManager3;
    // Sixteen members fill slots 5 to 20; createDtsArchiveReader, at index 10, must therefore sit
    // in slot 15.
    expectConsecutiveSlots(&C::getEncoderCount, &C::getEncoder, &C::getCameraInfo, &C::getCameraCapabilities,
        &C::setCredentials, &C::setAudioEnabled, &C::getPtzManager, &C::getCameraMotionDataProvider,
        &C::getCameraRelayIOManager, &C::getLastErrorString, &C::createDtsArchiveReader, &C::find, &C::setMotionMask,
        &C::getParametersDescriptionXML, &C::getParamValue, &C::setParamValue);

    using E = qvcip::CameraMediaEncoder3;
    expectConsecutiveSlots(&E::getMediaUrl, &E::getResolutionList, &E::getMaxBitrate, &E::setResolution, &E::setFps,
        &E::setBitrate, &E::getLiveStreamReader, &E::getAudioFormat, &E::getConfiguredLiveStreamReader,
        &E::getVideoFormat);

    using S = qvcip::StreamReader;
    expectConsecutiveSlots(&S::getNextData, &S::interrupt);

    using P = qvcip::MediaDataPacket;
    expectConsecutiveSlots(
        &P::timestamp, &P::type, &P::data, &P::dataSize, &P::channelNumber, &P::codecType, &P::flags, &P::cSeq);
}

// Takes the hex digits pair by pair in the order they are written: "e03b8532" becomes e0, 3b, 85,
// 32. No group is byte-swapped, as it would be if the leading groups were stored as little-endian
// integers.
qvpl::QV_GUID fromText(const std::string& text)
{
    qvpl::QV_GUID guid {};
    size_t out = 0;
    for (size_t i = 0; i < text.size() && out < 16; ++i) {
        if (text[i] == '-')
            continue;
        guid.bytes[out++] = static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16));
        // Together with the loop's own increment this steps over both digits of the pair; a dash
        // takes only the loop's single step.
        ++i;
    }
    // Catches a text that is too short. One that is too long passes, because the loop ends at the
    // sixteenth byte.
    EXPECT_EQ(out, 16u) << text;
    return guid;
}

TEST(InterfaceLayout, InterfaceIdsAreTheTextFormsInMemoryOrder)
{
    const struct {
        const char* text;
        // A reference, so the comparison is made with the library's own constant.
        const qvpl::QV_GUID& id;
    } cases[] = {
        { "e03b8532-9531-41d6-982a-ca7bf0269780", qvpl::IID_PluginInterface },
        { "0d06134f-16d0-41c8-9752-a33e81fe9c75", qvcip::IID_CameraDiscoveryManager },
        { "840deecd-2f9b-4859-9081-9592d17177f8", qvcip::IID_BaseCameraManager },
        { "1181f23b-071c-4608-89e3-648e1a735b54", qvcip::IID_BaseCameraManager2 },
        { "b7aa2fe8-7592-4459-a52f-b05e8e089afe", qvcip::IID_BaseCameraManager3 },
        { "d1c7f082-b6f9-45f3-82d6-3cfe3eae0260", qvcip::IID_CameraMediaEncoder },
        { "9a1bda18-563c-42de-8e23-b9244fd00658", qvcip::IID_CameraMediaEncoder2 },
        { "528fd641-52bb-4f8b-b279-6c21fef5a2bb", qvcip::IID_CameraMediaEncoder3 },
        { "afe4eeda-3770-42c3-8381-ee3b55522551", qvcip::IID_StreamReader },
        { "763c93dc-a77d-41ff-8071-b64c4d3afcff", qvcip::IID_MediaDataPacket },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(fromText(c.text) == c.id) << c.text;
}

} // namespace
