#pragma once
// How the return channel's bodies are described, once, for every use.
//
// Each section of the TxRC record (one per command, or per get/set pair) has a
// description: a function template `describe(V& v, Section& s)` that names the
// section's fields in wire order, one call per field, with the field's name as
// the reply dump prints it, its wire type (the method called) and, where the
// dump does not print it in decimal, its Show:
//
//     v.u8("bandwidth", s.bandwidth, Show::Hex);
//     v.u32("frequency", s.frequency);
//
// The bodies of the command set are composed from these descriptions in one
// dispatcher per family (visit<Family>Body, collected by rc::visitBody in
// CommandBodies.h), keyed by command code, request and reply side by side; a
// body that differs from its twin says so there. Everything that walks a body
// is a visitor V with the methods below, so the size computation (FieldSizer),
// the writer (FieldWriter), the reader with its fallbacks (FieldReader), the
// record defaults, the dump and the emulated transmitter all follow the same
// lines, and a field is fixed with one edit.
//
// Vocabulary (V implements each; FieldVisitor maps the scalar ones onto one
// template `scalar(name, field, show)`):
//   u8 i8 u16 i16 u32 f32 (name, field[, show])   a number of that wire type
//   bytes(name, std::array<uint8_t, N>&[, show])  N raw bytes, no count
//   string(name, RCString&[, show])                uint32 count, then the bytes
//   zeros(n)                                       n zero bytes in a request,
//                                                  stored nowhere
//   list(name, RcList<T>&[, show])                 uint8 count, then elements:
//                                                  records via describe(), plain
//                                                  values labelled `name`
//   listCount(name, RcList<uint8_t>&)              only the count of a list
//   countedBytes(countName, name, RcList<uint8_t>&)  uint8 count, then raw bytes
//   extension(name, flag, tail)                    uint8 flag, then tail(): the
//                                                  tail is on the wire of a reply
//                                                  only when flag is 1, always in
//                                                  a request
//   listExtension(name, flag, list, sizeMessage)   the same flag, then a count
//                                                  and describeExtension() of
//                                                  each element of `list`;
//                                                  sizeMessage (one %u) is
//                                                  printed by the reader when the
//                                                  count differs from the list
//   ruleParameters(name, type, parameters[, show]) uint8 rule type, then the
//                                                  parameter record of the type
//
// Using it: a request is the envelope (rc/RcCommand.h) around
// visitBody(FieldWriter(Direction::Request)), sized beforehand with
// visitBody(FieldSizer(Direction::Request)); a reply body is read with
// visitBody(FieldReader(data, L, position after the security strings,
// Direction::Reply)), which applies the fallbacks, optional tails and
// per-element tails of a reply. The dump is one more visitor (DumpPrinter)
// that prints `name`, tabs, "= " and the value by its Show. makeRcCommand,
// parseRC and the User_*Reply dumps are these three uses. A code for which
// visitBody returns false has no body: see kRequestCodes and isGeneralReply.
// tests/data/rc/body_layouts.txt holds every body as written by hand from the
// command tables, and the tests hold these descriptions against it.

#include <cstdint>
#include <type_traits>

#include "rc/RCString.h"
#include "rc/RcList.h"

namespace rc {

// How the dump prints a value when not in decimal.
enum class Show {
    Dec, // %u, %d for signed, %f for floats, %s for texts
    Hex, // 0x%x
    Hex2, // 0x%02x
    Hex4, // 0x%04x
    Hex8, // 0x%08x
    Chars, // each byte as %c
    Text, // the bytes as text
    ByteList, // a string's bytes one a line, each as [i] : 0x%02x
};

// Which side of the exchange a body belongs to; decides whether an optional
// tail is on the wire.
enum class Direction {
    Request, // built by this system: every tail is written
    Reply, // sent by a transmitter: a tail follows only a flag equal to 1
};

inline bool tailOnWire(Direction direction, std::uint8_t flag)
{
    return direction == Direction::Request || flag == 1;
}

template <class Derived> class FieldVisitor {
public:
    void u8(const char* name, std::uint8_t& f, Show show = Show::Dec) { self().scalar(name, f, show); }
    void i8(const char* name, std::int8_t& f) { self().scalar(name, f, Show::Dec); }
    void u16(const char* name, std::uint16_t& f, Show show = Show::Dec) { self().scalar(name, f, show); }
    void i16(const char* name, std::int16_t& f) { self().scalar(name, f, Show::Dec); }
    void u32(const char* name, std::uint32_t& f, Show show = Show::Dec) { self().scalar(name, f, show); }
    void f32(const char* name, float& f) { self().scalar(name, f, Show::Dec); }

protected:
    FieldVisitor() = default;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

// One element of a list: a record by its own description, a plain value as a
// field labelled with the list's name.
template <class V, class T> void visitElement(V& v, const char* name, T& element, Show show)
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        v.u8(name, element, show);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        v.u16(name, element, show);
    else if constexpr (std::is_same_v<T, RCString>)
        v.string(name, element);
    else
        describe(v, element);
}

} // namespace rc
