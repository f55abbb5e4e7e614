#include "engine/Exponentials.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The method is the table-driven one of Arm's optimized-routines, which glibc's expf and powf use:
// 2^(k/32) from a table, times a cubic in the remainder, in double precision. std::fma stands
// wherever glibc's x86-64 FMA build fuses a multiply and an add; everything else is a plain double
// operation. With -ffp-contract=off nothing else is fused, so the bits do not depend on the CPU.
namespace dovrasen {
namespace {

// The bits of a float or a double as an unsigned integer of the same size, and back.
template <typename To, typename From>
To bitCast(From value) noexcept
{
    static_assert(sizeof(To) == sizeof(From));
    To result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

constexpr int tableBits = 5;
constexpr int tableSize = 1 << tableBits;

// 2^(i/32)'s bits less i << 47, so that adding k << 47 gives 2^(k/32) for any whole k.
constexpr std::uint64_t powersOfTwo[tableSize] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// 2^r ~ 1 + c2 r + c1 r^2 + c0 r^3 for |r| <= 1/64.
constexpr double cubic[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};

// Adding this rounds a double to a multiple of 1/32 (of 1 when scaled), its low bits the multiple.
constexpr double roundingShift = 0x1.8p+52;

// 2^(k/32) times the cubic in r, for the whole k that `rounded`'s low bits hold.
float scaledPowerOfTwo(std::uint64_t rounded, double c0, double c1, double c2, double r) noexcept
{
    const double scale = bitCast<double>(powersOfTwo[rounded % tableSize] + (rounded << (52 - tableBits)));
    const double outer = std::fma(c0, r, c1);
    const double r2 = r * r;
    const double inner = std::fma(c2, r, 1.0);
    return static_cast<float>(std::fma(outer, r2, inner) * scale);
}

// log2(10) as powf works it out for its base with a log2 of its own, 3,772 units in the last place
// above the correctly rounded 0x1.a934f0979a371p+1; 10^x = 2^(x log2(10)) gives powf's bits with powf's.
constexpr double log2Ten = 0x1.a934f0979b22dp+1;

} // namespace

float exponential(float x) noexcept
{
    if (std::isnan(x))
        return x;
    if (x > 0x1.62e42ep6f) // ln of the largest float
        return HUGE_VALF;
    if (x < -0x1.9fe368p6f) // ln of half the smallest subnormal
        return 0.0f;

    // x / ln 2 = (k + r) / 32 with k whole and |r| <= 1/2.
    constexpr double scaledInverseLn2 = 0x1.71547652b82fep+0 * tableSize;
    const double xd = x;
    const double shifted = std::fma(scaledInverseLn2, xd, roundingShift);
    const double k = shifted - roundingShift;
    const double r = std::fma(scaledInverseLn2, xd, -k);
    constexpr double n = tableSize;
    return scaledPowerOfTwo(bitCast<std::uint64_t>(shifted), cubic[0] / n / n / n, cubic[1] / n / n, cubic[2] / n, r);
}

float tenToThe(float x) noexcept
{
    if (std::isnan(x))
        return x;
    // x log2(10) = k / 32 + r with k whole and |r| <= 1/64.
    const double exponent = static_cast<double>(x) * log2Ten;
    if (exponent > 0x1.fffffffd1d571p+6) // beyond the largest float
        return HUGE_VALF;
    if (exponent <= -150.0) // below half the smallest subnormal
        return 0.0f;

    const double shifted = exponent + roundingShift / tableSize;
    const double k = shifted - roundingShift / tableSize;
    return scaledPowerOfTwo(bitCast<std::uint64_t>(shifted), cubic[0], cubic[1], cubic[2], exponent - k);
}

} // namespace dovrasen
