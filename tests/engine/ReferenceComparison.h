#pragma once

// Comparing a fast render with the reference render: the compilations a machine can run, and the
// first difference in output samples, block levels or engine state, named by field and stage.

#include "EngineTestSupport.h"

#include "engine/kernel/RenderPaths.h"
#include "engine/reference/ReferenceRender.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace velmor::test {

using dovrasen::aaxdsp::RenderPath;

// Every compilation of the fast render this machine can run: the engine library's own (AVX2 where
// the CPU has it, then the baseline) and the scalar lanes.
inline std::vector<RenderPath> fastRenderPaths()
{
    RenderPath own[2];
    const std::size_t count = dovrasen::aaxdsp::renderPaths(own);
    std::vector<RenderPath> paths(own, own + count);
    paths.push_back({"scalar lanes", dovrasen::aaxdsp::renderWithScalarLanes});
    return paths;
}

// The same bits, except that any NaN equals any NaN: which NaN an operation makes, and the sign a
// negated one takes, differ between instruction sets and between a − b and a + (−b).
inline bool sameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}

inline bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0 || (std::isnan(a) && std::isnan(b));
}

inline std::string bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(value), static_cast<unsigned>(bits));
    return text;
}

// The first difference between the reference's state and a fast render's, as the field, its index,
// both values and the stage that keeps the field; empty when they are the same.
inline std::string firstStateDifference(const Algorithm& reference, const Algorithm& fast)
{
    std::string found;
    if (sameBytes(reference, fast))
        return found;
    const auto floats = [&](const char* field, const char* stage, const float* r, const float* f, int count) {
        for (int i = 0; i < count && found.empty(); ++i)
        {
            if (!sameFloat(r[i], f[i]))
                found = std::string(field) + "[" + std::to_string(i) + "] (" + stage + "): reference " + bitsOf(r[i])
                        + ", fast " + bitsOf(f[i]);
        }
    };
    const auto integers = [&](const char* field, const char* stage, const std::int32_t* r, const std::int32_t* f,
                              int count) {
        for (int i = 0; i < count && found.empty(); ++i)
        {
            if (r[i] != f[i])
                found = std::string(field) + "[" + std::to_string(i) + "] (" + stage + "): reference "
                        + std::to_string(r[i]) + ", fast " + std::to_string(f[i]);
        }
    };

    // In the order of the step; the state's fields in memory order within each stage.
    integers("decimationCount", "group average", &reference.decimationCount, &fast.decimationCount, 1);
    floats("decimationSum", "group average", reference.decimationSum, fast.decimationSum, 2);
    floats("lowCutIn", "low cut", reference.lowCutIn, fast.lowCutIn, 2);
    floats("lowCutOut", "low cut", reference.lowCutOut, fast.lowCutOut, 2);
    integers("predelayWrite", "pre-delay", reference.predelayWrite, fast.predelayWrite, 2);
    floats("predelayLines", "pre-delay", &reference.predelayLines[0][0], &fast.predelayLines[0][0],
           2 * dovrasen::aaxdsp::predelayRingSize);
    integers("diffuserWrite", "diffusers", &reference.diffuserWrite[0][0], &fast.diffuserWrite[0][0], 8);
    floats("diffuserLines", "diffusers", &reference.diffuserLines[0][0], &fast.diffuserLines[0][0],
           2 * dovrasen::aaxdsp::diffuserStorageSize);
    integers("lineWrite", "tank", reference.lineWrite, fast.lineWrite, 8);
    floats("lfoPhase", "tank: modulation", reference.lfoPhase, fast.lfoPhase, 8);
    floats("dampState", "tank: damping", reference.dampState, fast.dampState, 8);
    floats("lines", "tank", reference.lines, fast.lines, dovrasen::aaxdsp::lineStorageSize);
    floats("heldWet", "output stage", reference.heldWet, fast.heldWet, 2);
    integers("tapDistance", "packet application", reference.tapDistance, fast.tapDistance, 8);
    if (found.empty() && std::memcmp(&reference.coefficients, &fast.coefficients, sizeof(CoefficientPacket)) != 0)
        found = "coefficients (packet application)";
    if (found.empty()
        && std::memcmp(&reference.stepConstants, &fast.stepConstants, sizeof(dovrasen::aaxdsp::StepConstants)) != 0)
        found = "stepConstants (packet application)";
    if (found.empty() && reference.appliedHash != fast.appliedHash)
        found = "appliedHash (packet application)";
    return found;
}

// The first output sample that differs, with both values; empty when none does.
inline std::string firstSampleDifference(const char* channel, const float* reference, const float* fast, int count)
{
    if (count == 0 || std::memcmp(reference, fast, sizeof(float) * static_cast<std::size_t>(count)) == 0)
        return {};
    for (int n = 0; n < count; ++n)
    {
        if (!sameFloat(reference[n], fast[n]))
            return std::string(channel) + " sample " + std::to_string(n) + ": reference " + bitsOf(reference[n])
                   + ", fast " + bitsOf(fast[n]);
    }
    return {};
}

inline std::string firstLevelsDifference(const BlockLevels& reference, const BlockLevels& fast)
{
    if (!sameDouble(reference.energy, fast.energy))
        return "energy (meters): reference " + std::to_string(reference.energy) + ", fast "
               + std::to_string(fast.energy);
    for (int c = 0; c < 2; ++c)
    {
        if (!sameFloat(reference.inputPeak[c], fast.inputPeak[c]))
            return "inputPeak[" + std::to_string(c) + "] (meters): reference " + bitsOf(reference.inputPeak[c])
                   + ", fast " + bitsOf(fast.inputPeak[c]);
        if (!sameFloat(reference.outputPeak[c], fast.outputPeak[c]))
            return "outputPeak[" + std::to_string(c) + "] (meters): reference " + bitsOf(reference.outputPeak[c])
                   + ", fast " + bitsOf(fast.outputPeak[c]);
    }
    return {};
}

// Everything that differs after one block, as the first differing sample of each channel, the first
// differing level and the first differing state field; empty when nothing does.
inline std::string blockDifference(const Algorithm& reference, const Algorithm& fast, const std::vector<float>& refLeft,
                                   const std::vector<float>& fastLeft, const std::vector<float>& refRight,
                                   const std::vector<float>& fastRight, bool oneChannel, const BlockLevels& refLevels,
                                   const BlockLevels& fastLevels)
{
    const int count = static_cast<int>(refLeft.size());
    std::string found;
    for (const std::string& part :
         {firstSampleDifference("left", refLeft.data(), fastLeft.data(), count),
          oneChannel ? std::string() : firstSampleDifference("right", refRight.data(), fastRight.data(), count),
          firstLevelsDifference(refLevels, fastLevels), firstStateDifference(reference, fast)})
    {
        if (!part.empty())
            found += (found.empty() ? "" : "; ") + part;
    }
    return found;
}

// Flush-to-zero and denormals-are-zero for the scope when asked, as the plug-in renders; the
// previous mode is restored after. (On 64-bit ARM one bit of FPCR, FZ, does both.)
class FlushDenormals
{
public:
    explicit FlushDenormals(bool flush)
    {
#if defined(__SSE__) || defined(_M_X64)
        previous = _mm_getcsr();
        _mm_setcsr(flush ? (previous | 0x8040u) : (previous & ~0x8040u));
#elif defined(__aarch64__)
        std::uint64_t control;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(control));
        previous = control;
        control = flush ? (control | flushToZeroBit) : (control & ~flushToZeroBit);
        __asm__ __volatile__("msr fpcr, %0" : : "r"(control));
#else
        (void)flush;
#endif
    }
    ~FlushDenormals()
    {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr(static_cast<unsigned int>(previous));
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(previous));
#endif
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    [[maybe_unused]] static constexpr std::uint64_t flushToZeroBit = std::uint64_t {1} << 24;
    [[maybe_unused]] std::uint64_t previous = 0;
};

} // namespace velmor::test
