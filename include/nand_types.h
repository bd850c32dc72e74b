// Fixed-width integer names used throughout the algorithm.
#ifndef NAND_TYPES_H
#define NAND_TYPES_H

#include <cstdint>

typedef std::uint8_t u8;
typedef std::uint16_t u16;
typedef std::uint32_t u32;
typedef std::uint64_t u64;
typedef std::int8_t s8;
typedef std::int16_t s16;
typedef std::int32_t s32;
typedef std::int64_t s64;

// A register's address on the controller's bus. Registers are never reached
// through a pointer made from this value: every access goes through the
// register bus (platform/RegisterBus.h).
typedef u32 RegAddr;

#define MAX_SOCKET_NUM 4

#endif
