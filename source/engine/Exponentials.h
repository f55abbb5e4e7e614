#pragma once

// The derivation's exponentials, e^x and 10^x in single precision, the same bits on every
// platform: they use only IEEE double arithmetic and std::fma, which are exactly rounded
// everywhere, where a C library's expf and powf differ from one system to the next.
//
// They give the bits that glibc's expf and powf(10, x) give on an x86-64 CPU with FMA (the same
// table-driven method, fused at the same places), so the sound the derivation defined with those
// is unchanged. The engine's tests check this over every float the derivation can pass them.
namespace dovrasen {
// e^x. Infinity above the largest float's logarithm, zero below the smallest subnormal's.
float exponential(float x) noexcept;

// 10^x. Infinity and zero likewise.
float tenToThe(float x) noexcept;

// Every float the derivation can pass each function lies in these closed ranges (the clamps on the
// rates, decay, damping and low cut bound them); the tests go through them all.
struct FloatRange
{
    float lowest;
    float highest;
};
inline constexpr FloatRange exponentialDomain {-2.83f, -0.0052f};
inline constexpr FloatRange tenToTheDomain {-13.45f, -5.38e-6f};

} // namespace dovrasen
