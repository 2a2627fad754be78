// Writes the seed corpora of the fuzz targets: every committed reply, and a
// reply for every code with a body in which each field has a value of its
// own; for fuzz_add_packet the same commands split into packets.
//
//   fuzz_seeds tests/data/rc/replies.txt fuzz/corpus

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "rc/CommandBodies.h"
#include "rc/FieldCodec.h"
#include "rc/FieldSizer.h"
#include "rc/FieldWriter.h"
#include "rc/RcCommand.h"
#include "tests/support/HexVectors.h"
#include "tests/support/RcFieldFiller.h"

namespace {

using ite::test::Bytes;

// The reply `code` with every field of its body filled, user name "tx".
Bytes filledReply(std::uint16_t code)
{
    TxRC rc;
    ite::test::RcFieldFiller filler;
    rc::visitBody(filler, rc, code);
    rc::FieldSizer sizer(rc::Direction::Reply);
    rc::visitBody(sizer, rc, code);
    const RCString userName("tx"), password;
    Bytes c(4 + 2 + 1 + 4 + userName.length() + 4 + sizer.size() + 1);
    unsigned int position = 0;
    Cmd_DwordAssign(c.data(), static_cast<std::uint32_t>(c.size() - 1), &position);
    Cmd_WordAssign(c.data(), code, &position);
    c[position++] = 0;
    Cmd_StringAssign(c.data(), userName, &position);
    Cmd_StringAssign(c.data(), password, &position);
    rc::FieldWriter writer(c.data(), &position, rc::Direction::Reply);
    rc::visitBody(writer, rc, code);
    c[position] = static_cast<std::uint8_t>(ite::RcPacket::checksum(c.data(), position));
    return c;
}

// Option byte 0 (packets as they are), then the command's packets.
Bytes packetsOf(const Bytes& command)
{
    ite::RcCommand c;
    c.bytes() = command;
    ite::SendSequence sequence(0x1234);
    std::vector<ite::RcPacketBuffer> packets;
    c.mkPackets(sequence, 1, packets);
    Bytes out { 0 };
    for (const ite::RcPacketBuffer& p : packets)
        out.insert(out.end(), p.rcBytes(), p.rcBytes() + ite::RcPacket::kSize);
    return out;
}

void write(const std::filesystem::path& file, const Bytes& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REPLIES_TXT CORPUS_DIR\n", argv[0]);
        return 2;
    }
    std::map<std::string, Bytes> commands = ite::test::loadHexVectors(argv[1]);
    TxRC probe;
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code) {
        rc::FieldSizer sizer(rc::Direction::Reply);
        if (rc::visitBody(sizer, probe, static_cast<std::uint16_t>(code))) {
            char name[32];
            std::snprintf(name, sizeof name, "filled_%04x", code);
            commands[name] = filledReply(static_cast<std::uint16_t>(code));
        }
    }
    const std::filesystem::path root = argv[2];
    for (const char* target : { "fuzz_parse_rc", "fuzz_add_packet" })
        std::filesystem::create_directories(root / target);
    for (const auto& [name, bytes] : commands) {
        write(root / "fuzz_parse_rc" / name, bytes);
        write(root / "fuzz_add_packet" / name, packetsOf(bytes));
    }
    std::printf("%zu seeds per target in %s\n", commands.size(), argv[2]);
    return 0;
}
