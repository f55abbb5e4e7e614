#include "engine/Exponentials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using dovrasen::FloatRange;

std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// FNV-1a over the bits of f(x) for every float x in the range (both ends negative), in order.
template <typename Function>
std::uint64_t digestOver(FloatRange range, Function f)
{
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (std::uint32_t bits = bitsOf(range.highest); bits <= bitsOf(range.lowest); ++bits)
    {
        const std::uint32_t result = bitsOf(f(floatOf(bits)));
        for (int byte = 0; byte < 4; ++byte)
        {
            digest ^= (result >> (8 * byte)) & 0xffu;
            digest *= 0x100000001b3ull;
        }
    }
    return digest;
}

// The digests of glibc's expf and powf(10, x) over the domains, on x86-64 with FMA, where the
// derivation's sound was first defined (the second test below checks them there).
constexpr std::uint64_t exponentialDigest = 0xc695b1e9c932bc05ull;
constexpr std::uint64_t tenToTheDigest = 0x1a038bdd690e1c34ull;

TEST(Exponentials, GiveTheDefiningBitsForEveryFloatTheDerivationCanPass)
{
    EXPECT_EQ(digestOver(dovrasen::exponentialDomain, dovrasen::exponential), exponentialDigest);
    EXPECT_EQ(digestOver(dovrasen::tenToTheDomain, dovrasen::tenToThe), tenToTheDigest);
}

TEST(Exponentials, DefiningBitsAreTheCLibrarysOnX86WithGlibc)
{
#if defined(__GLIBC__) && defined(__x86_64__)
    volatile float ten = 10.0f; // powf itself, not a folded or specialised call
    EXPECT_EQ(digestOver(dovrasen::exponentialDomain, [](float x) { return std::exp(x); }), exponentialDigest);
    EXPECT_EQ(digestOver(dovrasen::tenToTheDomain, [&ten](float x) { return std::pow(ten, x); }), tenToTheDigest);
#else
    GTEST_SKIP() << "the defining bits are glibc's on x86-64";
#endif
}

TEST(Exponentials, EdgesAndSpecialValues)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x;
        float exponential;
        float tenToThe;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f},
        {1.0f, 2.71828175f, 10.0f},
        {2.0f, 7.38905621f, 100.0f},
        {-1.0f, 0.36787945f, 0.1f},
        {100.0f, infinity, infinity},
        {-200.0f, 0.0f, 0.0f},
        {infinity, infinity, infinity},
        {-infinity, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(dovrasen::exponential(c.x), c.exponential) << c.x;
        EXPECT_EQ(dovrasen::tenToThe(c.x), c.tenToThe) << c.x;
    }
    EXPECT_TRUE(std::isnan(dovrasen::exponential(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(dovrasen::tenToThe(std::numeric_limits<float>::quiet_NaN())));
}

} // namespace
