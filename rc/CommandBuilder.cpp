#include "rc/CommandBuilder.h"

#include <algorithm>

#include "platform/Diagnostics.h"
#include "rc/CommandBodies.h"
#include "rc/FieldCodec.h"
#include "rc/FieldSizer.h"
#include "rc/FieldWriter.h"
#include "rc/RcErrors.h"
#include "rc/TxDevice.h"

namespace {

// Length field, code, return code, the two string counts and the checksum.
constexpr std::size_t kEnvelopeSize = 4 + 2 + 1 + 4 + 4 + 1;
constexpr unsigned char kRequestReturnCode = 0xFF;

bool isRequestCode(std::uint16_t code)
{
    // Binary search relies on kRequestCodes staying in ascending order; a code added out of place
    // could be missed.
    return std::binary_search(rc::kRequestCodes.begin(), rc::kRequestCodes.end(), code);
}

bool isRuleCommand(std::uint16_t code)
{
    return code == 0x0680 || code == 0x0681;
}

} // namespace

std::uint32_t makeRcCommand(ite::TxDevice* device, unsigned short code)
{
    if (!isRequestCode(code)) {
        ite::Diagnostics::print("\nCMD Error : CMD_NOT_SUPPORTED\n");
        return rc::kErrCmdNotSupported;
    }
    if (isRuleCommand(code) && !rc::isRuleType(device->rules.command.rule.type))
        return rc::kErrRuleTypeNotSupported;

    rc::FieldSizer sizer(rc::Direction::Request);
    rc::visitBody(sizer, *device, code);
    const auto size = static_cast<unsigned int>(
        kEnvelopeSize + device->userName.length() + device->password.length() + sizer.size());

    unsigned char* buffer = device->rc_getBuffer(size);
    unsigned int position = 0;
    Cmd_DwordAssign(buffer, size - 1, &position);
    Cmd_WordAssign(buffer, code, &position);
    buffer[position++] = kRequestReturnCode;
    Cmd_StringAssign(buffer, device->userName, &position);
    Cmd_StringAssign(buffer, device->password, &position);
    rc::FieldWriter writer(buffer, &position, rc::Direction::Request);
    rc::visitBody(writer, *device, code);

    buffer[position] = static_cast<unsigned char>(ite::RcPacket::checksum(buffer, position));
    return device->rc_command(buffer, position + 1);
}
