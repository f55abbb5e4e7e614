#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The coefficient packet is hashed as little-endian bytes"
#endif

namespace dovrasen::aaxdsp {

constexpr int lineCount = 8;
constexpr int diffuserStageCount = 4;
constexpr int earlyTapCount = 8;

// Longest pre-delay and early-tap distance, in engine samples; the pre-delay rings hold one more slot.
constexpr std::int32_t maxPredelaySamples = 6000;

constexpr std::uint32_t packetMagic = 0x44565250u; // "DVRP"

// Everything the render needs from the control side, in engine samples at the engine rate.
// The layout is fixed byte for byte because the hash covers the raw bytes.
struct CoefficientPacket
{
    std::uint32_t magic;
    std::uint32_t passThrough;
    std::uint32_t freeze;
    std::int32_t decimationFactor;
    std::int32_t predelaySamples;
    std::int32_t diffusionStages;
    std::int32_t lineDelay[lineCount];
    std::int32_t allpassDelay[diffuserStageCount];
    std::int32_t earlyTap[earlyTapCount];
    float feedbackGain[lineCount];
    float lfoIncrement[lineCount];
    float dampingCoef;
    float lowCutCoef;
    float diffusionAmount;
    float modDepth;
    float earlyLevel;
    float outputBlend;
    float inputSpread;
    float width;
    float mix;
    float outputGain;
    std::uint32_t hash;
};

static_assert(std::numeric_limits<float>::is_iec559, "packet floats are IEEE single precision");
static_assert(std::is_standard_layout_v<CoefficientPacket> && std::is_trivially_copyable_v<CoefficientPacket>);
static_assert(sizeof(CoefficientPacket) == 212);
static_assert(offsetof(CoefficientPacket, magic) == 0x00);
static_assert(offsetof(CoefficientPacket, passThrough) == 0x04);
static_assert(offsetof(CoefficientPacket, freeze) == 0x08);
static_assert(offsetof(CoefficientPacket, decimationFactor) == 0x0c);
static_assert(offsetof(CoefficientPacket, predelaySamples) == 0x10);
static_assert(offsetof(CoefficientPacket, diffusionStages) == 0x14);
static_assert(offsetof(CoefficientPacket, lineDelay) == 0x18);
static_assert(offsetof(CoefficientPacket, allpassDelay) == 0x38);
static_assert(offsetof(CoefficientPacket, earlyTap) == 0x48);
static_assert(offsetof(CoefficientPacket, feedbackGain) == 0x68);
static_assert(offsetof(CoefficientPacket, lfoIncrement) == 0x88);
static_assert(offsetof(CoefficientPacket, dampingCoef) == 0xa8);
static_assert(offsetof(CoefficientPacket, lowCutCoef) == 0xac);
static_assert(offsetof(CoefficientPacket, diffusionAmount) == 0xb0);
static_assert(offsetof(CoefficientPacket, modDepth) == 0xb4);
static_assert(offsetof(CoefficientPacket, earlyLevel) == 0xb8);
static_assert(offsetof(CoefficientPacket, outputBlend) == 0xbc);
static_assert(offsetof(CoefficientPacket, inputSpread) == 0xc0);
static_assert(offsetof(CoefficientPacket, width) == 0xc4);
static_assert(offsetof(CoefficientPacket, mix) == 0xc8);
static_assert(offsetof(CoefficientPacket, outputGain) == 0xcc);
static_assert(offsetof(CoefficientPacket, hash) == 0xd0);

// The hash covers every byte before the hash field itself.
constexpr std::size_t packetHashedBytes = offsetof(CoefficientPacket, hash);

// 32-bit FNV-1a over a byte range.
std::uint32_t fnv1a(const void* bytes, std::size_t count) noexcept;

// FNV-1a over the hashed bytes of a packet, as stored in memory.
std::uint32_t packetHash(const CoefficientPacket& packet) noexcept;

// Stamps the magic and then the hash, which must be the last write.
void seal(CoefficientPacket& packet) noexcept;

} // namespace dovrasen::aaxdsp
