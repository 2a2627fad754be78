#pragma once
// Encodes and decodes one command body through the generic visitors.

#include <cstdint>

#include "rc/CommandBodies.h"
#include "rc/FieldReader.h"
#include "rc/FieldSizer.h"
#include "rc/FieldWriter.h"
#include "tests/support/HexVectors.h"

namespace ite::test {

inline rc::Direction directionOf(std::uint16_t code)
{
    return rc::isReplyCode(code) ? rc::Direction::Reply : rc::Direction::Request;
}

inline std::size_t bodySize(TxRC& rc, std::uint16_t code)
{
    rc::FieldSizer sizer(directionOf(code));
    rc::visitBody(sizer, rc, code);
    return sizer.size();
}

inline Bytes encodeBody(TxRC& rc, std::uint16_t code)
{
    Bytes out(bodySize(rc, code));
    unsigned int position = 0;
    rc::FieldWriter writer(out.data(), &position, directionOf(code));
    rc::visitBody(writer, rc, code);
    out.resize(position); // a size computation that disagrees shows as a mismatch
    return out;
}

// Returns the position the reader ended at.
inline unsigned decodeBody(TxRC& rc, std::uint16_t code, const Bytes& body)
{
    rc::FieldReader reader(body.data(), static_cast<unsigned>(body.size()), 0, directionOf(code));
    rc::visitBody(reader, rc, code);
    return reader.position();
}

} // namespace ite::test
