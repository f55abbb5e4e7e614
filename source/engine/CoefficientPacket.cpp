/*
 * Hashes a packet's bytes with 32-bit FNV-1a up to the hash field, and seals a packet by stamping
 * the magic before hashing, so the hash covers the magic.
 */
#include "engine/CoefficientPacket.h"

namespace dovrasen::aaxdsp {

std::uint32_t fnv1a(const void* bytes, std::size_t count) noexcept
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i)
    {
        hash ^= data[i];
        // Unsigned multiplication wraps modulo 2^32, which the 32-bit hash relies on.
        hash *= 16777619u;
    }
    return hash;
}

std::uint32_t packetHash(const CoefficientPacket& packet) noexcept
{
    return fnv1a(&packet, packetHashedBytes);
}

void seal(CoefficientPacket& packet) noexcept
{
    packet.magic = packetMagic;
    packet.hash = packetHash(packet);
}

} // namespace dovrasen::aaxdsp
