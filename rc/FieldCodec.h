#pragma once
// Readers and writers of the return channel's wire types. The wire is
// big-endian with no gaps or tags: a body is its fields back to back.
//
// Readers take (data, length, position, out, fallback) and return 0, or
// rc::kErrOutOfData when fewer than the type's bytes remain; then out gets the
// fallback and the position stays. Writers take (buffer, value, position),
// write at the position and advance it; they check no bounds, the caller sizes
// the buffer first. uint8, int8 and raw bytes have no writer: they are stored
// directly.

#include <cstdint>

#include "rc/RCString.h"

std::uint32_t Cmd_ByteRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::uint8_t* out, std::uint8_t fallback);
std::uint32_t Cmd_CharRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::int8_t* out, std::int8_t fallback);
std::uint32_t Cmd_WordRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::uint16_t* out, std::uint16_t fallback);
std::uint32_t Cmd_ShortRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::int16_t* out, std::int16_t fallback);
std::uint32_t Cmd_DwordRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::uint32_t* out, std::uint32_t fallback);
std::uint32_t Cmd_QwordRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::uint64_t* out, std::uint64_t fallback);
std::uint32_t Cmd_FloatRead(
    const unsigned char* data, unsigned int length, unsigned int* position, float* out, float fallback);

// count raw bytes; when they do not all remain, all count destination bytes
// become 0xFF.
std::uint32_t Cmd_BytesRead(const unsigned char* data, unsigned int length, unsigned int* position,
    unsigned char* destination, unsigned int count);
// A uint32 count n, then n bytes; on failure the string is cleared.
std::uint32_t Cmd_StringRead(const unsigned char* data, unsigned int length, unsigned int* position, RCString* string);

// The big-endian uint32 at index, unchecked: the caller knows the bytes exist.
void Cmd_CheckByteIndexRead(const unsigned char* data, unsigned int index, unsigned int* out);

void Cmd_WordAssign(unsigned char* buffer, std::uint16_t value, unsigned int* position);
void Cmd_ShortAssign(unsigned char* buffer, std::int16_t value, unsigned int* position);
void Cmd_DwordAssign(unsigned char* buffer, std::uint32_t value, unsigned int* position);
void Cmd_QwordAssign(unsigned char* buffer, std::uint64_t value, unsigned int* position);
void Cmd_FloatAssign(unsigned char* buffer, float value, unsigned int* position);
// The uint32 count, then the bytes (an empty string writes only the count 0).
void Cmd_StringAssign(unsigned char* buffer, const RCString& value, unsigned int* position);
