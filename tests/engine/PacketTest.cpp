/*
 * Checks the packet's hashing: the FNV-1a function against known strings, the byte layout that
 * seal hashes and writes, and that the hash covers every byte of the packet except its own four.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace velmor::test {
namespace {

using dovrasen::aaxdsp::fnv1a;
using dovrasen::aaxdsp::packetHash;
using dovrasen::aaxdsp::seal;

TEST(Fnv1a, MatchesPublishedVectors)
{
    struct Case
    {
        std::string text;
        std::uint32_t hash;
    };
    // The empty string hashes to the FNV-1a 32-bit offset basis, since no byte is mixed in.
    const Case cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fnv1a(c.text.data(), c.text.size()), c.hash);
    }
}

// Writes value at offset, least significant byte first, to build the byte image the sealed packet
// must match.
void putLittleEndian(std::array<unsigned char, 212>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// A packet filled by field name must land on the documented bytes, and the seal must hash
// exactly the first 208 of them and store the hash little-endian behind them.
TEST(CoefficientPacket, SealHashesTheDocumentedBytes)
{
    CoefficientPacket packet {};
    packet.passThrough = 1u;
    packet.decimationFactor = -2;
    packet.lineDelay[7] = 0x01020304;
    packet.allpassDelay[0] = 0x0a0b0c0d;
    packet.feedbackGain[1] = 1.0f;
    packet.mix = 1.0f;
    packet.outputGain = -2.0f;
    // The packet starts all zero, so seal itself must write the magic at offset 0 and the hash at
    // 0xd0 (208) for the final memcmp to pass.
    seal(packet);

    std::array<unsigned char, 212> expected {};
    putLittleEndian(expected, 0x00, 0x44565250u);
    putLittleEndian(expected, 0x04, 1u);
    // −2 stored as a two's-complement 32-bit integer.
    putLittleEndian(expected, 0x0c, 0xfffffffeu);
    putLittleEndian(expected, 0x18 + 7 * 4, 0x01020304u);
    putLittleEndian(expected, 0x38, 0x0a0b0c0du);
    // 0x3f800000 and 0xc0000000 are the IEEE-754 single-precision bits of 1.0 and −2.0.
    putLittleEndian(expected, 0x68 + 1 * 4, 0x3f800000u);
    putLittleEndian(expected, 0xc8, 0x3f800000u);
    putLittleEndian(expected, 0xcc, 0xc0000000u);
    const std::uint32_t expectedHash = fnv1a(expected.data(), 208);
    putLittleEndian(expected, 0xd0, expectedHash);

    // The low byte of the magic comes first, which confirms the image is little-endian.
    EXPECT_EQ(expected[0], 0x50);
    EXPECT_EQ(expected[3], 0x44);
    EXPECT_EQ(packet.hash, expectedHash);
    EXPECT_EQ(packetHash(packet), expectedHash);
    EXPECT_EQ(std::memcmp(&packet, expected.data(), expected.size()), 0);
}

TEST(CoefficientPacket, HashCoversEveryByteButItself)
{
    CoefficientPacket packet = packetFor();
    const std::uint32_t sealed = packet.hash;

    packet.hash ^= 0xffffffffu;
    EXPECT_EQ(packetHash(packet), sealed);

    auto* bytes = reinterpret_cast<unsigned char*>(&packet);
    // Flips the first byte, one in the middle and the last byte before the hash at 0xd0. Each flip
    // is undone before the next, so only one byte differs at a time.
    for (std::size_t offset : {std::size_t {0}, std::size_t {0x4f}, std::size_t {0xcf}})
    {
        SCOPED_TRACE(offset);
        bytes[offset] ^= 0x01;
        EXPECT_NE(packetHash(packet), sealed);
        bytes[offset] ^= 0x01;
    }
}

} // namespace
} // namespace velmor::test
