#pragma once

// The sample loop and the engine steps, with the tables they use. Algorithm.cpp compiles this for
// baseline x86-64 (SSE2) or any other target; RenderAvx2.cpp compiles the very same code for
// AVX2, picked at run time. Everything here has internal linkage so that the two compilations
// never share a function, and the code calls no library function that could be emitted out of
// line (intrinsics are always inlined): an AVX2-compiled copy must never run on a CPU without it.

#include "engine/Algorithm.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

// The render's results are defined operation by operation in single precision.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be carried out in wider precision");

// x86-64 always has SSE2; VELMOR_ENGINE_PORTABLE selects the plain loops instead (same results).
#if !defined(VELMOR_ENGINE_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
#define VELMOR_ENGINE_SSE2 1
#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif
#else
#define VELMOR_ENGINE_SSE2 0
#endif

namespace dovrasen::aaxdsp {

// The render compiled for AVX2 (RenderAvx2.cpp); present when the build has that file.
void renderWithAvx2(AlgorithmT<2>& algorithm, float* left, float* right, int numSamples, bool bypass,
                    BlockLevels& levels) noexcept;

namespace {

#if VELMOR_ENGINE_SSE2

// Two adjacent floats into the low two lanes (through __m64, which may alias anything; as float
// loads and stores, which the compiler keeps in vector registers).
inline __m128 loadPair(const float* at) noexcept
{
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at));
}

inline void storePair(float* at, __m128 pair) noexcept
{
    _mm_storel_pi(reinterpret_cast<__m64*>(at), pair);
}

// A left and a right value that go through the same operations: the two low lanes of an SSE
// register (the upper two are never used). Each operator is the one IEEE operation per lane.
struct Stereo
{
    __m128 lanes;

    Stereo(float left, float right) noexcept : lanes(_mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right))) {}
    explicit Stereo(__m128 both) noexcept : lanes(both) {}
    static Stereo load(const float (&pair)[2]) noexcept { return Stereo(loadPair(pair)); }
    static Stereo gather(const float* left, const float* right) noexcept
    {
        return Stereo(_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right)));
    }
    void store(float (&pair)[2]) const noexcept { storePair(pair, lanes); }
    float left() const noexcept { return _mm_cvtss_f32(lanes); }
    float right() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(1, 1, 1, 1))); }

    friend Stereo operator+(Stereo a, Stereo b) noexcept { return Stereo(_mm_add_ps(a.lanes, b.lanes)); }
    friend Stereo operator-(Stereo a, Stereo b) noexcept { return Stereo(_mm_sub_ps(a.lanes, b.lanes)); }
    friend Stereo operator*(Stereo a, Stereo b) noexcept { return Stereo(_mm_mul_ps(a.lanes, b.lanes)); }
    friend Stereo operator*(float a, Stereo b) noexcept { return Stereo(_mm_mul_ps(_mm_set1_ps(a), b.lanes)); }
    friend Stereo operator*(Stereo a, float b) noexcept { return Stereo(_mm_mul_ps(a.lanes, _mm_set1_ps(b))); }

    // sum += left² (each square formed in double precision), then, if both count, += right².
    template <bool BothLanes>
    void addSquaresTo(double& sum) const noexcept
    {
        const __m128d wide = _mm_cvtps_pd(lanes);
        const __m128d squares = _mm_mul_pd(wide, wide);
        sum += _mm_cvtsd_f64(squares);
        if constexpr (BothLanes)
            sum += _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares));
    }
};

// std::max(peak, std::abs(v)) on both lanes, which is "|v| if peak < |v|, else peak"; maxps
// keeps its second operand when the comparison fails, NaN included, just as std::max does.
inline Stereo maxMagnitude(Stereo peak, Stereo value) noexcept
{
    const __m128 magnitude = _mm_and_ps(value.lanes, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return Stereo(_mm_max_ps(magnitude, peak.lanes));
}

// std::isfinite(v) ? v : 0 on both lanes: |v| <= FLT_MAX is false for infinities and NaN.
inline Stereo finiteOrZero(Stereo value) noexcept
{
    const __m128 magnitude = _mm_and_ps(value.lanes, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return Stereo(_mm_and_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(FLT_MAX)), value.lanes));
}

#else

struct Stereo
{
    float l;
    float r;

    Stereo(float left, float right) noexcept : l(left), r(right) {}
    static Stereo load(const float (&pair)[2]) noexcept { return {pair[0], pair[1]}; }
    static Stereo gather(const float* left, const float* right) noexcept { return {*left, *right}; }
    void store(float (&pair)[2]) const noexcept
    {
        pair[0] = l;
        pair[1] = r;
    }
    float left() const noexcept { return l; }
    float right() const noexcept { return r; }

    friend Stereo operator+(Stereo a, Stereo b) noexcept { return {a.l + b.l, a.r + b.r}; }
    friend Stereo operator-(Stereo a, Stereo b) noexcept { return {a.l - b.l, a.r - b.r}; }
    friend Stereo operator*(Stereo a, Stereo b) noexcept { return {a.l * b.l, a.r * b.r}; }
    friend Stereo operator*(float a, Stereo b) noexcept { return {a * b.l, a * b.r}; }
    friend Stereo operator*(Stereo a, float b) noexcept { return {a.l * b, a.r * b}; }

    template <bool BothLanes>
    void addSquaresTo(double& sum) const noexcept
    {
        sum += static_cast<double>(l) * static_cast<double>(l);
        if constexpr (BothLanes)
            sum += static_cast<double>(r) * static_cast<double>(r);
    }
};

inline Stereo maxMagnitude(Stereo peak, Stereo value) noexcept
{
    return {std::max(peak.l, std::abs(value.l)), std::max(peak.r, std::abs(value.r))};
}

// A non-finite input would otherwise circulate in the filters and the tank for ever.
inline Stereo finiteOrZero(Stereo value) noexcept
{
    return {std::isfinite(value.l) ? value.l : 0.0f, std::isfinite(value.r) ? value.r : 0.0f};
}

#endif

// The capacities as floats, for the read-position arithmetic, and the longest modulated delay,
// which keeps two slots free for the interpolated read.
constexpr float lineCapacitiesF[lineCount] = {1800.0f, 2200.0f, 2420.0f, 2570.0f,
                                              3090.0f, 3121.0f, 3121.0f, 3121.0f};
constexpr float longestModulatedDelay[lineCount] = {1798.0f, 2198.0f, 2418.0f, 2568.0f,
                                                    3088.0f, 3119.0f, 3119.0f, 3119.0f};
// One past each line's last slot in lines.
constexpr std::int32_t lineEnds[lineCount] = {1800, 4000, 6420, 8990, 12080, 15201, 18322, 21443};

constexpr bool lineTablesAgree()
{
    for (int i = 0; i < lineCount; ++i)
    {
        if (lineCapacitiesF[i] != static_cast<float>(lineCapacities[i])
            || longestModulatedDelay[i] != static_cast<float>(lineCapacities[i] - 2)
            || lineEnds[i] != lineOffsets[i] + lineCapacities[i])
            return false;
    }
    return true;
}
static_assert(lineTablesAgree());

// The most engine steps that go through each part of the step together (see StepBatch).
constexpr int maxBatchSteps = 64;

// Values every engine step of a block would work out the same way from the coefficients, which
// cannot change inside a render. Each is computed with the very operation the step would use.
struct StepConstants
{
    float groupScale;      // 1 / decimationFactor
    float allpassGain;     // the diffusers' g
    float oneMinusDamping; // 1 - dampingCoef
    float injection;       // tank input gain, 0 under freeze
    float lineDelay[lineCount];
    std::int32_t tapBack[earlyTapCount]; // how many slots before the step's write slot a tap reads
    // No line read lies fewer than this many steps back, so a batch of up to this many steps can
    // write its values to the lines after all of its reads (0: not even one step).
    std::int32_t lineWritesHeldBack;
};

StepConstants stepConstants(const AlgorithmT<2>& a) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    StepConstants k;
    k.groupScale = 1.0f / static_cast<float>(c.decimationFactor);
    k.allpassGain = c.diffusionAmount * 0.22f + 0.5f;
    k.oneMinusDamping = 1.0f - c.dampingCoef;
    k.injection = c.freeze != 0u ? 0.0f : 0.32f;
    for (int i = 0; i < lineCount; ++i)
        k.lineDelay[i] = static_cast<float>(c.lineDelay[i]);
    for (int i = 0; i < earlyTapCount; ++i)
        k.tapBack[i] = a.tapDistance[i] == 0 ? predelayRingSize - 1 : a.tapDistance[i] - 1;

    // A read at delay d takes the slots ceil(d) and ceil(d) - 1 steps back; d is never below
    // lineDelay - modDepth (less a rounding of the sum), so ceil(d) - 1 stays at or above the
    // whole part of that, less one. (Taking modDepth off the shortest delay gives the least of
    // the differences: a rounded subtraction keeps the order.)
    std::int32_t shortestDelay = c.lineDelay[0];
    for (int i = 1; i < lineCount; ++i)
        shortestDelay = std::min(shortestDelay, c.lineDelay[i]);
    const float shortest = static_cast<float>(shortestDelay) - c.modDepth;
    k.lineWritesHeldBack = shortest >= 2.0f ? std::min(static_cast<std::int32_t>(shortest) - 2, maxBatchSteps) : 0;
    return k;
}

// Ring positions are never negative; as unsigned values they index without a sign extension.
inline std::uint32_t slotOf(std::int32_t position) noexcept
{
    return static_cast<std::uint32_t>(position);
}

// The two channels' rings of a kind always stand at the same position: the reset puts every
// position at 0, and each step advances the left and the right one against the same length. So one
// position is worked out for both: inside a render the steps keep it in the left field alone, and
// syncRightPositions copies it to the right one when the render ends, so that the state reads as
// the state describes it between blocks.

void syncRightPositions(AlgorithmT<2>& a) noexcept
{
    a.predelayWrite[1] = a.predelayWrite[0];
    for (int k = 0; k < diffuserStageCount; ++k)
        a.diffuserWrite[1][k] = a.diffuserWrite[0][k];
}

// Engine steps run in batches: each part of the step goes through the whole batch before the next
// part starts. Every value comes out as running the steps one at a time gives it, because no part
// reads, inside a batch, a value another step of the batch has not written yet or has already
// overwritten:
// - the low cut and the tank feed back from each step into the next, so they go step by step; the
//   tank's line writes may wait for the end of the batch when every line is read further back
//   than the batch is long (lineWritesHeldBack);
// - the pre-delay read and the early taps read the rings the batch writes. A read reaching further
//   back than the batch is long is taken before the batch's writes, any other after them; the ring
//   is longer than any batch, so neither meets a slot the batch writes twice;
// - a diffuser stage reads each slot one cycle of its length after writing it, so a batch no
//   longer than the stage never reads a slot that the batch wrote (batchLimit).

// The loops that only work on the batch's own arrays run over whole vectors of this many steps:
// lanes past the batch's last step hold zeros (or, for a tap read in place, the ring's next
// slots), and what comes out of them is never used.
constexpr int stepsPerVector = 8;
static_assert(maxBatchSteps % stepsPerVector == 0);

inline int wholeVectors(int steps) noexcept
{
    return (steps + stepsPerVector - 1) / stepsPerVector * stepsPerVector;
}

// One quantity at stepsPerVector consecutive steps; each operator is the one IEEE operation per lane.
struct StepVector
{
#if VELMOR_ENGINE_SSE2 && defined(__AVX2__)
    __m256 lanes;

    static StepVector load(const float* at) noexcept { return {_mm256_loadu_ps(at)}; }
    void store(float* at) const noexcept { _mm256_storeu_ps(at, lanes); }
    static StepVector all(float value) noexcept { return {_mm256_set1_ps(value)}; }
    friend StepVector operator+(StepVector a, StepVector b) noexcept { return {_mm256_add_ps(a.lanes, b.lanes)}; }
    friend StepVector operator-(StepVector a, StepVector b) noexcept { return {_mm256_sub_ps(a.lanes, b.lanes)}; }
    friend StepVector operator*(StepVector a, StepVector b) noexcept { return {_mm256_mul_ps(a.lanes, b.lanes)}; }

    // v if |v| <= FLT_MAX (false for infinities and NaN), else 0.
    friend StepVector finiteOrZero(StepVector v) noexcept
    {
        const __m256 magnitude = _mm256_and_ps(v.lanes, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        return {_mm256_and_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(FLT_MAX), _CMP_LE_OQ), v.lanes)};
    }

    // (first, second) of each step, step after step from `at` on.
    static void storePairs(float (*at)[2], StepVector first, StepVector second) noexcept
    {
        const __m256 low = _mm256_unpacklo_ps(first.lanes, second.lanes);  // steps 0, 1 | 4, 5
        const __m256 high = _mm256_unpackhi_ps(first.lanes, second.lanes); // steps 2, 3 | 6, 7
        _mm256_storeu_ps(at[0], _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(at[4], _mm256_permute2f128_ps(low, high, 0x31));
    }

    // The reverse of storePairs.
    static void loadPairs(const float (*at)[2], StepVector& first, StepVector& second) noexcept
    {
        const __m256 steps0123 = _mm256_loadu_ps(at[0]);
        const __m256 steps4567 = _mm256_loadu_ps(at[4]);
        // steps 0, 1, 4, 5 | 2, 3, 6, 7, then in order
        const __m256 firsts = _mm256_shuffle_ps(steps0123, steps4567, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 seconds = _mm256_shuffle_ps(steps0123, steps4567, _MM_SHUFFLE(3, 1, 3, 1));
        first.lanes = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(firsts), _MM_SHUFFLE(3, 1, 2, 0)));
        second.lanes = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(seconds), _MM_SHUFFLE(3, 1, 2, 0)));
    }
#elif VELMOR_ENGINE_SSE2
    __m128 low;
    __m128 high;

    static StepVector load(const float* at) noexcept { return {_mm_loadu_ps(at), _mm_loadu_ps(at + 4)}; }
    void store(float* at) const noexcept
    {
        _mm_storeu_ps(at, low);
        _mm_storeu_ps(at + 4, high);
    }
    static StepVector all(float value) noexcept { return {_mm_set1_ps(value), _mm_set1_ps(value)}; }
    friend StepVector operator+(StepVector a, StepVector b) noexcept { return {_mm_add_ps(a.low, b.low), _mm_add_ps(a.high, b.high)}; }
    friend StepVector operator-(StepVector a, StepVector b) noexcept { return {_mm_sub_ps(a.low, b.low), _mm_sub_ps(a.high, b.high)}; }
    friend StepVector operator*(StepVector a, StepVector b) noexcept { return {_mm_mul_ps(a.low, b.low), _mm_mul_ps(a.high, b.high)}; }
    friend StepVector finiteOrZero(StepVector v) noexcept
    {
        return {finiteOrZero(Stereo(v.low)).lanes, finiteOrZero(Stereo(v.high)).lanes};
    }

    static void storePairs(float (*at)[2], StepVector first, StepVector second) noexcept
    {
        _mm_storeu_ps(at[0], _mm_unpacklo_ps(first.low, second.low));
        _mm_storeu_ps(at[2], _mm_unpackhi_ps(first.low, second.low));
        _mm_storeu_ps(at[4], _mm_unpacklo_ps(first.high, second.high));
        _mm_storeu_ps(at[6], _mm_unpackhi_ps(first.high, second.high));
    }

    static void loadPairs(const float (*at)[2], StepVector& first, StepVector& second) noexcept
    {
        const __m128 steps01 = _mm_loadu_ps(at[0]), steps23 = _mm_loadu_ps(at[2]);
        const __m128 steps45 = _mm_loadu_ps(at[4]), steps67 = _mm_loadu_ps(at[6]);
        first = {_mm_shuffle_ps(steps01, steps23, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(steps45, steps67, _MM_SHUFFLE(2, 0, 2, 0))};
        second = {_mm_shuffle_ps(steps01, steps23, _MM_SHUFFLE(3, 1, 3, 1)), _mm_shuffle_ps(steps45, steps67, _MM_SHUFFLE(3, 1, 3, 1))};
    }
#else
    float lanes[stepsPerVector];

    template <typename Operation>
    static StepVector each(StepVector a, StepVector b, Operation operation) noexcept
    {
        StepVector result;
        for (int i = 0; i < stepsPerVector; ++i)
            result.lanes[i] = operation(a.lanes[i], b.lanes[i]);
        return result;
    }

    static StepVector load(const float* at) noexcept
    {
        StepVector result;
        for (int i = 0; i < stepsPerVector; ++i)
            result.lanes[i] = at[i];
        return result;
    }
    void store(float* at) const noexcept
    {
        for (int i = 0; i < stepsPerVector; ++i)
            at[i] = lanes[i];
    }
    static StepVector all(float value) noexcept
    {
        StepVector result;
        for (float& lane : result.lanes)
            lane = value;
        return result;
    }
    friend StepVector operator+(StepVector a, StepVector b) noexcept { return each(a, b, [](float x, float y) { return x + y; }); }
    friend StepVector operator-(StepVector a, StepVector b) noexcept { return each(a, b, [](float x, float y) { return x - y; }); }
    friend StepVector operator*(StepVector a, StepVector b) noexcept { return each(a, b, [](float x, float y) { return x * y; }); }
    friend StepVector finiteOrZero(StepVector v) noexcept
    {
        return each(v, v, [](float x, float) { return std::isfinite(x) ? x : 0.0f; });
    }

    static void storePairs(float (*at)[2], StepVector first, StepVector second) noexcept
    {
        for (int i = 0; i < stepsPerVector; ++i)
        {
            at[i][0] = first.lanes[i];
            at[i][1] = second.lanes[i];
        }
    }

    static void loadPairs(const float (*at)[2], StepVector& first, StepVector& second) noexcept
    {
        for (int i = 0; i < stepsPerVector; ++i)
        {
            first.lanes[i] = at[i][0];
            second.lanes[i] = at[i][1];
        }
    }
#endif
};

// Per-step values of one batch. Values that loops over the steps work on are one array per channel.
struct StepBatch
{
    alignas(32) float groupSum[maxBatchSteps][2];  // left, right: each group's sum, then its average
    alignas(32) float lowCut[maxBatchSteps][2];    // what the pre-delay rings take: left, right
    alignas(32) float lowCutLeft[maxBatchSteps];   // the same by channel, where the ring writes wrap
    alignas(32) float lowCutRight[maxBatchSteps];
    // (Room for a vector past the last step: see clearPadding.)
    alignas(32) float left[maxBatchSteps + stepsPerVector]; // the pre-delayed pair, then the diffused one
    alignas(32) float right[maxBatchSteps + stepsPerVector];
    const float* tap[earlyTapCount]; // each early tap's values: where they lie in its ring, or in tapCopy
    alignas(32) float tapCopy[earlyTapCount][maxBatchSteps + stepsPerVector];
    alignas(32) float lineInput[maxBatchSteps][2]; // what the diffused pair puts into the even and odd lines
    alignas(32) float lineOutput[maxBatchSteps][lineCount];
    alignas(32) float lineOutputByLine[lineCount][maxBatchSteps];
    alignas(32) float lineWritten[maxBatchSteps][lineCount]; // what each step writes to the lines,
    alignas(32) float lineWrittenByLine[lineCount][maxBatchSteps]; // when the batch holds the writes back
    // The held pairs times mix, as the samples mix them: wet[0] the one from before the batch,
    // wet[s + 1] step s's.
    alignas(32) float wet[maxBatchSteps + 1][2];
};

// The tank step exists twice: written out with SSE2 for x86-64, and as plain loops for every
// other target. Both do, for every line, exactly the same operations in the same order, so they
// give the same bits; the plain loops are the readable reference. A step is split in two:
// readLines (the modulated, interpolated, damped read of every line, which depends only on the
// tank's own state) and feedLines (matrix, input and write-back).

#if VELMOR_ENGINE_SSE2

// Reads one line's interpolation pair (slot, slot + 1) as the low two lanes; at the line's last
// slot the second value comes from its first slot instead.
inline __m128 readPair(const float* lines, std::uint32_t slot, std::int32_t lineStart, std::int32_t lineEnd) noexcept
{
    if (static_cast<std::int32_t>(slot) + 1 < lineEnd)
        return loadPair(lines + slot);
    return _mm_unpacklo_ps(_mm_load_ss(lines + slot), _mm_load_ss(lines + lineStart));
}

// Line i's and line j's interpolation pairs, at slots slotI and slotJ, as (first i, second i,
// first j, second j): the second pair is loaded straight into the upper half.
inline __m128 twoPairs(const float* lines, int i, std::uint32_t slotI, int j, std::uint32_t slotJ, bool anyWraps) noexcept
{
    if (anyWraps)
        return _mm_movelh_ps(readPair(lines, slotI, lineOffsets[i], lineEnds[i]),
                             readPair(lines, slotJ, lineOffsets[j], lineEnds[j]));
    return _mm_loadh_pi(loadPair(lines + slotI), reinterpret_cast<const __m64*>(lines + slotJ));
}

// Lines 0 to 3 and 4 to 7 run as two groups of four lanes. The conditionals become selects:
// - max(1, m) is "1 if m < 1, else m" and min(longest, d) is "longest if d > longest, else d";
// - a wrap adds the capacity masked by "position < 0", and a masked 0 otherwise; adding +0
//   leaves a position unchanged because a position is never −0 (write − delay is +0 when the
//   two are equal);
// - the phase wrap subtracts a masked 1, and subtracting +0 changes nothing;
// - a − b is a + (−b) in IEEE arithmetic, so the butterflies negate lanes with a sign flip.
// No NaN can reach a comparison: phases, coefficients and positions are finite.

#if defined(__AVX2__)

// With AVX2 all eight lines are the eight lanes of one register: the same operations as the
// two groups of four below, lane for lane.

// The tank's step in three parts, for the batch's loop (its state in registers from step to step)
// and for one step at a time (its state in memory). Each part takes its coefficients as lanes.
struct TankReadLanes
{
    __m256 half, one, four, magnitude, depth, lineDelay, longest, capacity, increment;
    __m256 oneMinusDamping, dampingCoef;
    __m256i offsets, lastSlots;
};

inline TankReadLanes tankReadLanes(const AlgorithmT<2>& a, const StepConstants& k) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    const auto integers = [](const std::int32_t* values) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
    };
    return {_mm256_set1_ps(0.5f), _mm256_set1_ps(1.0f), _mm256_set1_ps(4.0f),
            _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)), _mm256_set1_ps(c.modDepth),
            _mm256_loadu_ps(k.lineDelay), _mm256_loadu_ps(longestModulatedDelay), _mm256_loadu_ps(lineCapacitiesF),
            _mm256_loadu_ps(c.lfoIncrement), _mm256_set1_ps(k.oneMinusDamping), _mm256_set1_ps(c.dampingCoef),
            integers(lineOffsets), _mm256_sub_epi32(integers(lineEnds), _mm256_set1_epi32(1))};
}

// The modulated, interpolated, damped read of every line at the write positions `write` (as
// floats, which hold them exactly); advances the phases and leaves the line outputs in `damped`.
// blendv picks by the sign of its last operand: the wraps below choose by the sign of
// position and of advanced − 1, the very tests "position < 0" and "advanced >= 1" (neither is
// ever −0, and advanced − 1 is exact from 0.5 on and negative below).
inline void readTank(const float* lines, const TankReadLanes& t, __m256 write, __m256& phase, __m256& damped) noexcept
{
    const __m256 tri = _mm256_sub_ps(_mm256_mul_ps(_mm256_and_ps(_mm256_sub_ps(phase, t.half), t.magnitude), t.four), t.one);
    const __m256 modulated = _mm256_add_ps(_mm256_mul_ps(tri, t.depth), t.lineDelay);
    const __m256 delay = _mm256_min_ps(t.longest, _mm256_max_ps(t.one, modulated));

    __m256 position = _mm256_sub_ps(write, delay);
    position = _mm256_blendv_ps(position, _mm256_add_ps(position, t.capacity), position);
    position = _mm256_andnot_ps(_mm256_cmp_ps(position, t.capacity, _CMP_GE_OS), position);

    const __m256i i0 = _mm256_cvttps_epi32(position);
    const __m256 fraction = _mm256_sub_ps(position, _mm256_cvtepi32_ps(i0));

    alignas(32) std::uint32_t slot[lineCount];
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot), _mm256_add_epi32(i0, t.offsets));
    const __m256i atLastSlot = _mm256_cmpeq_epi32(_mm256_add_epi32(i0, t.offsets), t.lastSlots);
    const bool anyWraps = _mm256_testz_si256(atLastSlot, atLastSlot) == 0;

    // Lines (0, 1) and (4, 5) as one register, (2, 3) and (6, 7) as another; then, per half, the
    // first values of the four lines and their second values.
    const __m256 pairs0145 = _mm256_insertf128_ps(_mm256_castps128_ps256(twoPairs(lines, 0, slot[0], 1, slot[1], anyWraps)),
                                                  twoPairs(lines, 4, slot[4], 5, slot[5], anyWraps), 1);
    const __m256 pairs2367 = _mm256_insertf128_ps(_mm256_castps128_ps256(twoPairs(lines, 2, slot[2], 3, slot[3], anyWraps)),
                                                  twoPairs(lines, 6, slot[6], 7, slot[7], anyWraps), 1);
    const __m256 first = _mm256_shuffle_ps(pairs0145, pairs2367, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 second = _mm256_shuffle_ps(pairs0145, pairs2367, _MM_SHUFFLE(3, 1, 3, 1));

    const __m256 advanced = _mm256_add_ps(phase, t.increment);
    const __m256 wrapped = _mm256_sub_ps(advanced, t.one);
    phase = _mm256_blendv_ps(wrapped, advanced, wrapped);

    const __m256 sample = _mm256_add_ps(first, _mm256_mul_ps(_mm256_sub_ps(second, first), fraction));
    damped = _mm256_add_ps(_mm256_mul_ps(t.oneMinusDamping, sample), _mm256_mul_ps(t.dampingCoef, damped));
}

struct TankMixLanes
{
    __m256 flipOdd, flipHigh, flipUpperHalf, scale, feedbackGain;
};

inline TankMixLanes tankMixLanes(const CoefficientPacket& c) noexcept
{
    return {_mm256_castsi256_ps(_mm256_setr_epi32(0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN)),
            _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, INT32_MIN, INT32_MIN, 0, 0, INT32_MIN, INT32_MIN)),
            _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, 0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN)),
            _mm256_set1_ps(0.35355338f), _mm256_loadu_ps(c.feedbackGain)};
}

// What a step writes to the lines: the outputs through the 8x8 Hadamard matrix in Sylvester order
// (three butterfly stages), scaled by 1/sqrt(8) and each line's feedback gain, plus the input.
inline __m256 tankWrites(const TankMixLanes& t, __m256 outputs, __m256 input) noexcept
{
    // (o0 + o1, o0 − o1, o2 + o3, o2 − o3 | the same from o4 to o7)
    const __m256 stage1 = _mm256_add_ps(_mm256_permute_ps(outputs, _MM_SHUFFLE(2, 2, 0, 0)),
                                        _mm256_xor_ps(_mm256_permute_ps(outputs, _MM_SHUFFLE(3, 3, 1, 1)), t.flipOdd));
    // (s01 + s23, d01 + d23, s01 − s23, d01 − d23 | the same from o4 to o7)
    const __m256 stage2 = _mm256_add_ps(_mm256_permute_ps(stage1, _MM_SHUFFLE(1, 0, 1, 0)),
                                        _mm256_xor_ps(_mm256_permute_ps(stage1, _MM_SHUFFLE(3, 2, 3, 2)), t.flipHigh));
    // (a + b | a − b), with a the lower half of stage 2 and b the upper
    const __m256 mixed = _mm256_add_ps(_mm256_permute2f128_ps(stage2, stage2, 0x00),
                                       _mm256_xor_ps(_mm256_permute2f128_ps(stage2, stage2, 0x11), t.flipUpperHalf));
    return _mm256_add_ps(input, _mm256_mul_ps(_mm256_mul_ps(mixed, t.scale), t.feedbackGain));
}

// The values into each line's slot at the write positions.
inline void writeTank(float* lines, __m256i write, __m256 values) noexcept
{
    alignas(32) float written[lineCount];
    alignas(32) std::uint32_t slot[lineCount];
    _mm256_store_ps(written, values);
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot),
                       _mm256_add_epi32(write, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lineOffsets))));
    for (int i = 0; i < lineCount; ++i)
        lines[slot[i]] = written[i];
}

inline __m256 nextWrite(const TankReadLanes& t, __m256 write) noexcept
{
    const __m256 next = _mm256_add_ps(write, t.one);
    return _mm256_andnot_ps(_mm256_cmp_ps(next, t.capacity, _CMP_GE_OS), next);
}

// The batch's tank steps, one after the other, with the phases, damping states and write
// positions held in registers from step to step. With HoldWrites the values for the lines are left
// in lineWritten, for writeHeldLines once the batch's reads are done.
constexpr bool tankCanHoldWrites = true;

template <bool HoldWrites>
void runTank(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    const TankReadLanes read = tankReadLanes(a, k);
    const TankMixLanes mix = tankMixLanes(a.coefficients);

    __m256 phase = _mm256_loadu_ps(a.lfoPhase);
    __m256 damped = _mm256_loadu_ps(a.dampState);
    __m256 write = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.lineWrite)));

#if defined(__GNUC__)
#pragma GCC unroll 2
#endif
    for (int s = 0; s < count; ++s)
    {
        readTank(a.lines, read, write, phase, damped);
        _mm256_store_ps(b.lineOutput[s], damped);

        // (even, odd) repeated over the eight lanes
        const __m256 input = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(b.lineInput[s])));
        const __m256 values = tankWrites(mix, damped, input);
        if constexpr (HoldWrites)
            _mm256_store_ps(b.lineWritten[s], values);
        else
            writeTank(a.lines, _mm256_cvttps_epi32(write), values);
        write = nextWrite(read, write);
    }

    _mm256_storeu_ps(a.lfoPhase, phase);
    _mm256_storeu_ps(a.dampState, damped);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.lineWrite), _mm256_cvttps_epi32(write));
}

// The same step one at a time, its state in memory (for batches of a few steps).
void readLines(AlgorithmT<2>& a, const StepConstants& k, float (&outputs)[lineCount]) noexcept
{
    __m256 phase = _mm256_loadu_ps(a.lfoPhase);
    __m256 damped = _mm256_loadu_ps(a.dampState);
    const __m256 write = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.lineWrite)));
    readTank(a.lines, tankReadLanes(a, k), write, phase, damped);
    _mm256_storeu_ps(a.lfoPhase, phase);
    _mm256_storeu_ps(a.dampState, damped);
    _mm256_storeu_ps(outputs, damped);
}

void feedLines(AlgorithmT<2>& a, const float (&outputs)[lineCount], float even, float odd) noexcept
{
    const __m256i write = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.lineWrite));
    const __m256 input = _mm256_setr_ps(even, odd, even, odd, even, odd, even, odd);
    writeTank(a.lines, write, tankWrites(tankMixLanes(a.coefficients), _mm256_loadu_ps(outputs), input));
    const __m256i next = _mm256_add_epi32(write, _mm256_set1_epi32(1));
    const __m256i capacity = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lineCapacities));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.lineWrite), _mm256_and_si256(_mm256_cmpgt_epi32(capacity, next), next));
}

#else

void readLines(AlgorithmT<2>& a, const StepConstants& k, float (&outputs)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    const __m128 zero = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 depth = _mm_set1_ps(c.modDepth);
    const __m128 dampingCoef = _mm_set1_ps(c.dampingCoef);
    const __m128 oneMinusDamping = _mm_set1_ps(k.oneMinusDamping);
    const __m128i oneSlot = _mm_set1_epi32(1);

    for (int i = 0; i < lineCount; i += 4)
    {
        const __m128 phase = _mm_loadu_ps(a.lfoPhase + i);
        const __m128 tri = _mm_sub_ps(_mm_mul_ps(_mm_and_ps(_mm_sub_ps(phase, half), magnitude), four), one);
        const __m128 modulated = _mm_add_ps(_mm_mul_ps(tri, depth), _mm_loadu_ps(k.lineDelay + i));
        const __m128 delay = _mm_min_ps(_mm_loadu_ps(longestModulatedDelay + i), _mm_max_ps(one, modulated));

        const __m128 capacity = _mm_loadu_ps(lineCapacitiesF + i);
        const __m128i write = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.lineWrite + i));
        __m128 position = _mm_sub_ps(_mm_cvtepi32_ps(write), delay);
        position = _mm_add_ps(position, _mm_and_ps(_mm_cmplt_ps(position, zero), capacity));
        // capacity + a tiny negative position rounds up to the capacity itself, which is slot 0.
        position = _mm_andnot_ps(_mm_cmpge_ps(position, capacity), position);

        const __m128i i0 = _mm_cvttps_epi32(position);
        const __m128 fraction = _mm_sub_ps(position, _mm_cvtepi32_ps(i0));

        // Slots are never negative; unsigned, they index without a sign extension.
        alignas(16) std::uint32_t slot[4];
        const __m128i offset = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineOffsets + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(slot), _mm_add_epi32(i0, offset));
        // Only a read at a line's last slot wraps its second value to the first slot; one test
        // for all four lanes keeps the usual case to plain pair loads.
        const __m128i capacitySlots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineCapacities + i));
        const bool anyWraps = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_add_epi32(i0, oneSlot), capacitySlots)) != 0;
        const __m128 pairs01 = twoPairs(a.lines, i, slot[0], i + 1, slot[1], anyWraps);
        const __m128 pairs23 = twoPairs(a.lines, i + 2, slot[2], i + 3, slot[3], anyWraps);
        const __m128 first = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 second = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));

        const __m128 advanced = _mm_add_ps(phase, _mm_loadu_ps(c.lfoIncrement + i));
        _mm_storeu_ps(a.lfoPhase + i, _mm_sub_ps(advanced, _mm_and_ps(_mm_cmpge_ps(advanced, one), one)));

        const __m128 sample = _mm_add_ps(first, _mm_mul_ps(_mm_sub_ps(second, first), fraction));
        const __m128 damped = _mm_add_ps(_mm_mul_ps(oneMinusDamping, sample),
                                         _mm_mul_ps(dampingCoef, _mm_loadu_ps(a.dampState + i)));
        _mm_storeu_ps(a.dampState + i, damped);
        _mm_storeu_ps(outputs + i, damped);
    }
}

// The second half: the mixing matrix, the input and the write-back of every line.
void feedLines(AlgorithmT<2>& a, const float (&outputs)[lineCount], float even, float odd) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    // 8x8 Hadamard matrix in Sylvester order as three butterfly stages; scaled by 1/sqrt(8) below.
    const __m128 flipOdd = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN));
    const __m128 flipHigh = _mm_castsi128_ps(_mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
    __m128 stage2[2];
    for (int group = 0; group < 2; ++group)
    {
        const __m128 o = _mm_loadu_ps(outputs + group * 4);
        // (o0 + o1, o0 − o1, o2 + o3, o2 − o3)
        const __m128 stage1 = _mm_add_ps(_mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 2, 0, 0)),
                                         _mm_xor_ps(_mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 3, 1, 1)), flipOdd));
        // (s01 + s23, d01 + d23, s01 − s23, d01 − d23)
        stage2[group] = _mm_add_ps(_mm_shuffle_ps(stage1, stage1, _MM_SHUFFLE(1, 0, 1, 0)),
                                   _mm_xor_ps(_mm_shuffle_ps(stage1, stage1, _MM_SHUFFLE(3, 2, 3, 2)), flipHigh));
    }
    const __m128 mixed[2] = {_mm_add_ps(stage2[0], stage2[1]), _mm_sub_ps(stage2[0], stage2[1])};

    const __m128 input = _mm_setr_ps(even, odd, even, odd);
    const __m128 scale = _mm_set1_ps(0.35355338f);
    const __m128i oneSlot = _mm_set1_epi32(1);

    alignas(16) float written[lineCount];
    for (int group = 0; group < 2; ++group)
    {
        const int i = group * 4;
        const __m128 feedback = _mm_mul_ps(_mm_mul_ps(mixed[group], scale), _mm_loadu_ps(c.feedbackGain + i));
        _mm_store_ps(written + i, _mm_add_ps(input, feedback));
    }

    for (int i = 0; i < lineCount; ++i)
        a.lines[slotOf(lineOffsets[i] + a.lineWrite[i])] = written[i];

    for (int i = 0; i < lineCount; i += 4)
    {
        const __m128i next = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.lineWrite + i)), oneSlot);
        const __m128i capacity = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineCapacities + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a.lineWrite + i), _mm_and_si128(_mm_cmplt_epi32(next, capacity), next));
    }
}

#endif // AVX2

#else

void readLines(AlgorithmT<2>& a, const StepConstants& k, float (&outputs)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    for (int i = 0; i < lineCount; ++i)
    {
        const float tri = std::abs(a.lfoPhase[i] - 0.5f) * 4.0f - 1.0f;
        float delay = tri * c.modDepth + k.lineDelay[i];
        if (delay < 1.0f)
            delay = 1.0f;
        else if (delay > longestModulatedDelay[i])
            delay = longestModulatedDelay[i];

        float position = static_cast<float>(a.lineWrite[i]) - delay;
        if (position < 0.0f)
            position = lineCapacitiesF[i] + position;
        // capacity + a tiny negative position rounds up to the capacity itself, which is slot 0.
        if (position >= lineCapacitiesF[i])
            position = 0.0f;

        const std::int32_t i0 = static_cast<std::int32_t>(position);
        const std::int32_t i1 = i0 + 1 >= lineCapacities[i] ? 0 : i0 + 1;
        const float fraction = position - static_cast<float>(i0);

        a.lfoPhase[i] += c.lfoIncrement[i];
        if (a.lfoPhase[i] >= 1.0f)
            a.lfoPhase[i] -= 1.0f;

        const float* line = a.lines + lineOffsets[i];
        const float sample = line[i0] + (line[i1] - line[i0]) * fraction;

        a.dampState[i] = k.oneMinusDamping * sample + c.dampingCoef * a.dampState[i];
        outputs[i] = a.dampState[i];
    }
}

void feedLines(AlgorithmT<2>& a, const float (&outputs)[lineCount], float even, float odd) noexcept
{
    const CoefficientPacket& c = a.coefficients;


    // 8x8 Hadamard matrix in Sylvester order as three butterfly stages; scaled by 1/sqrt(8) below.
    const float* o = outputs;
    const float s01 = o[0] + o[1], d01 = o[0] - o[1];
    const float s23 = o[2] + o[3], d23 = o[2] - o[3];
    const float s45 = o[4] + o[5], d45 = o[4] - o[5];
    const float s67 = o[6] + o[7], d67 = o[6] - o[7];
    const float left[4] = {s01 + s23, d01 + d23, s01 - s23, d01 - d23};
    const float right[4] = {s45 + s67, d45 + d67, s45 - s67, d45 - d67};
    float mixed[lineCount];
    for (int j = 0; j < 4; ++j)
    {
        mixed[j] = left[j] + right[j];
        mixed[j + 4] = left[j] - right[j];
    }

    for (int i = 0; i < lineCount; ++i)
    {
        a.lines[lineOffsets[i] + a.lineWrite[i]] = (i % 2 == 0 ? even : odd) + mixed[i] * 0.35355338f * c.feedbackGain[i];
        a.lineWrite[i] = a.lineWrite[i] + 1 >= lineCapacities[i] ? 0 : a.lineWrite[i] + 1;
    }
}

#endif

#if !(VELMOR_ENGINE_SSE2 && defined(__AVX2__))

// The batch's tank steps, one after the other, each writing its lines at once.
constexpr bool tankCanHoldWrites = false;

template <bool HoldWrites>
void runTank(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    for (int s = 0; s < count; ++s)
    {
        readLines(a, k, b.lineOutput[s]);
        feedLines(a, b.lineOutput[s], b.lineInput[s][0], b.lineInput[s][1]);
    }
}

#endif

// The most steps one batch may hold: no longer than any diffuser stage in use.
int batchLimit(const CoefficientPacket& c) noexcept
{
    int limit = maxBatchSteps;
    for (int k = 0; k < c.diffusionStages; ++k)
        limit = std::min(limit, static_cast<int>(c.allpassDelay[k]));
    return limit;
}

// The slot `back` slots before `slot` in a ring of `size` (0 <= back < size).
inline std::int32_t slotBefore(std::int32_t slot, std::int32_t back, std::int32_t size) noexcept
{
    return slot - back < 0 ? slot - back + size : slot - back;
}

// `count` consecutive slots of a ring from `start` on, wrapping to slot 0 after its last one.
void readRing(const float* __restrict ring, std::int32_t size, std::int32_t start, int count,
              float* __restrict out) noexcept
{
    const int first = std::min(count, static_cast<int>(size - start));
    for (int s = 0; s < first; ++s)
        out[s] = ring[start + s];
    for (int s = first; s < count; ++s)
        out[s] = ring[s - first];
}

void writeRing(float* __restrict ring, std::int32_t size, std::int32_t start, int count,
               const float* __restrict in) noexcept
{
    const int first = std::min(count, static_cast<int>(size - start));
    for (int s = 0; s < first; ++s)
        ring[start + s] = in[s];
    for (int s = first; s < count; ++s)
        ring[s - first] = in[s];
}

// Zeros in the lanes past `steps` up to a whole vector, for an array with a vector's room past
// maxBatchSteps: one vector store from `steps` on.
inline void clearPadding(float* values, int steps) noexcept
{
    if (steps % stepsPerVector != 0)
        StepVector::all(0.0f).store(values + steps);
}

// `count` (left, right) pairs into one array per channel, as whole vectors where there are that
// many (the last one ends at `count`, so it may store some values a second time).
inline void splitPairs(float* left, float* right, const float (*pairs)[2], int count) noexcept
{
    if (count < stepsPerVector)
    {
        for (int s = 0; s < count; ++s)
        {
            left[s] = pairs[s][0];
            right[s] = pairs[s][1];
        }
        return;
    }
    StepVector first, second;
    for (int s = 0; s + stepsPerVector < count; s += stepsPerVector)
    {
        StepVector::loadPairs(pairs + s, first, second);
        first.store(left + s);
        second.store(right + s);
    }
    const int last = count - stepsPerVector;
    StepVector::loadPairs(pairs + last, first, second);
    first.store(left + last);
    second.store(right + last);
}

// `count` values, as whole vectors where there are that many (the last one ends at `count`, so it
// may store some values a second time).
inline void copyValues(float* to, const float* from, int count) noexcept
{
    if (count < stepsPerVector)
    {
        for (int s = 0; s < count; ++s)
            to[s] = from[s];
        return;
    }
    for (int s = 0; s + stepsPerVector < count; s += stepsPerVector)
        StepVector::load(from + s).store(to + s);
    StepVector::load(from + count - stepsPerVector).store(to + count - stepsPerVector);
}

// The usual case of the pre-delay rings' reads and writes: when the batch's writes do not wrap
// and every read's slots (whole vectors of them) lie before the ring's end and apart from the
// slots the batch writes, the writes go first and the reads are straight vector loads. The lanes
// past `count` get the slots that follow, which nothing uses. Returns false, doing nothing,
// otherwise.
bool readsWithoutWraps(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    const std::int32_t write = a.predelayWrite[0];
    if (write + count > predelayRingSize)
        return false;

    const int padded = wholeVectors(count);
    // The taps' first slots and the pre-delay's, last; the tests as integer lanes, without branches.
    std::int32_t start[earlyTapCount + 1];
    std::int32_t misfits = 0;
    for (int i = 0; i < earlyTapCount; ++i)
    {
        start[i] = slotBefore(write, k.tapBack[i], predelayRingSize);
        misfits |= static_cast<std::int32_t>(start[i] + padded > predelayRingSize)
                   | static_cast<std::int32_t>(k.tapBack[i] > predelayRingSize - count);
    }
    const std::int32_t predelay = a.coefficients.predelaySamples;
    start[earlyTapCount] = slotBefore(write, predelay, predelayRingSize);
    if (misfits != 0 || start[earlyTapCount] + padded > predelayRingSize || predelay > predelayRingSize - count)
        return false;

    float* const rings[2] = {a.predelayLines[0], a.predelayLines[1]};
    splitPairs(rings[0] + write, rings[1] + write, b.lowCut, count);
    for (int s = 0; s < padded; s += stepsPerVector)
    {
        StepVector::load(rings[0] + start[earlyTapCount] + s).store(b.left + s);
        StepVector::load(rings[1] + start[earlyTapCount] + s).store(b.right + s);
    }
    // The taps are read where they lie (the diffusers work on the pre-delayed pair in place, so
    // that is copied).
    for (int i = 0; i < earlyTapCount; ++i)
        b.tap[i] = rings[tapRing[i]] + start[i];
    return true;
}

// The low cut, then the pre-delay rings: the batch's pre-delayed pairs and the early taps' values.
void runInputStage(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    // The filter feeds each step's output into the next; four steps per turn of the loop, each
    // taking the one before's input as its previous input.
    const Stereo coef(c.lowCutCoef, c.lowCutCoef);
    Stereo in = Stereo::load(a.lowCutIn);
    Stereo out = Stereo::load(a.lowCutOut);
    int s = 0;
    for (; s + 4 <= count; s += 4)
    {
        const Stereo x0 = Stereo::load(b.groupSum[s]), x1 = Stereo::load(b.groupSum[s + 1]);
        const Stereo x2 = Stereo::load(b.groupSum[s + 2]), x3 = Stereo::load(b.groupSum[s + 3]);
        const Stereo out0 = ((out + x0) - in) * coef;
        const Stereo out1 = ((out0 + x1) - x0) * coef;
        const Stereo out2 = ((out1 + x2) - x1) * coef;
        out = ((out2 + x3) - x2) * coef;
        in = x3;
        out0.store(b.lowCut[s]);
        out1.store(b.lowCut[s + 1]);
        out2.store(b.lowCut[s + 2]);
        out.store(b.lowCut[s + 3]);
    }
    for (; s < count; ++s)
    {
        const Stereo x = Stereo::load(b.groupSum[s]);
        out = ((out + x) - in) * coef;
        in = x;
        out.store(b.lowCut[s]);
    }
    in.store(a.lowCutIn);
    out.store(a.lowCutOut);

    // Step s writes slot write + s. The pre-delay reads predelaySamples slots before that, after the
    // write (the value just written when it is 0); early tap i reads tapBack[i] slots before it.
    const std::int32_t write = a.predelayWrite[0];
    const std::int32_t predelay = c.predelaySamples;
    if (readsWithoutWraps(a, k, b, count))
    {
        a.predelayWrite[0] = write + count >= predelayRingSize ? write + count - predelayRingSize : write + count;
        return;
    }

    const auto read = [&](int ring, std::int32_t back, float* out) {
        readRing(a.predelayLines[ring], predelayRingSize, slotBefore(write, back, predelayRingSize), count, out);
    };
    for (const bool beforeWrites : {true, false})
    {
        if ((predelay >= count) == beforeWrites)
        {
            read(0, predelay, b.left);
            read(1, predelay, b.right);
        }
        for (int i = 0; i < earlyTapCount; ++i)
        {
            if ((k.tapBack[i] >= count) == beforeWrites)
            {
                read(tapRing[i], k.tapBack[i], b.tapCopy[i]);
                clearPadding(b.tapCopy[i], count);
                b.tap[i] = b.tapCopy[i];
            }
        }
        if (beforeWrites)
        {
            splitPairs(b.lowCutLeft, b.lowCutRight, b.lowCut, count);
            writeRing(a.predelayLines[0], predelayRingSize, write, count, b.lowCutLeft);
            writeRing(a.predelayLines[1], predelayRingSize, write, count, b.lowCutRight);
        }
    }
    a.predelayWrite[0] = write + count >= predelayRingSize ? write + count - predelayRingSize : write + count;
}

// One stage over consecutive slots of its rings: the input x becomes the stage's output in place.
inline void diffuseRun(float* ringLeft, float* ringRight, float g, float* left, float* right, int count) noexcept
{
    const StepVector gain = StepVector::all(g);
    int s = 0;
    for (; s + stepsPerVector <= count; s += stepsPerVector)
    {
        const StepVector xLeft = StepVector::load(left + s);
        const StepVector xRight = StepVector::load(right + s);
        const StepVector yLeft = StepVector::load(ringLeft + s) - gain * xLeft;
        const StepVector yRight = StepVector::load(ringRight + s) - gain * xRight;
        (yLeft * gain + xLeft).store(ringLeft + s);
        (yRight * gain + xRight).store(ringRight + s);
        yLeft.store(left + s);
        yRight.store(right + s);
    }
#if VELMOR_ENGINE_SSE2 && defined(__AVX2__)
    // The rest as one vector whose lanes past `count` neither load nor store.
    if (s < count)
    {
        const __m256i active = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - s), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 xLeft = _mm256_maskload_ps(left + s, active);
        const __m256 xRight = _mm256_maskload_ps(right + s, active);
        const __m256 yLeft = _mm256_sub_ps(_mm256_maskload_ps(ringLeft + s, active), _mm256_mul_ps(gain.lanes, xLeft));
        const __m256 yRight = _mm256_sub_ps(_mm256_maskload_ps(ringRight + s, active), _mm256_mul_ps(gain.lanes, xRight));
        _mm256_maskstore_ps(ringLeft + s, active, _mm256_add_ps(_mm256_mul_ps(yLeft, gain.lanes), xLeft));
        _mm256_maskstore_ps(ringRight + s, active, _mm256_add_ps(_mm256_mul_ps(yRight, gain.lanes), xRight));
        _mm256_maskstore_ps(left + s, active, yLeft);
        _mm256_maskstore_ps(right + s, active, yRight);
    }
#else
    for (; s < count; ++s)
    {
        const float yLeft = ringLeft[s] - g * left[s];
        const float yRight = ringRight[s] - g * right[s];
        ringLeft[s] = yLeft * g + left[s];
        ringRight[s] = yRight * g + right[s];
        left[s] = yLeft;
        right[s] = yRight;
    }
#endif
}

// Both channels' chains side by side: the same lengths, g and position, each with its own storage.
void runDiffusers(AlgorithmT<2>& a, float g, StepBatch& b, int count) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    for (int k = 0; k < c.diffusionStages; ++k)
    {
        const std::int32_t length = c.allpassDelay[k];
        const std::int32_t position = a.diffuserWrite[0][k];
        float* const left = a.diffuserLines[0] + diffuserOffsets[k];
        float* const right = a.diffuserLines[1] + diffuserOffsets[k];

        // The position goes to 0 after the last slot; a stage shortened below its position goes
        // there after one more step (the shortening takes effect at the next wrap test).
        const int first = position < length ? std::min(count, static_cast<int>(length - position)) : 1;
        diffuseRun(left + position, right + position, g, b.left, b.right, first);
        if (first < count)
            diffuseRun(left, right, g, b.left + first, b.right + first, count - first);

        const std::int32_t last = count > first ? count - first - 1 : position + first - 1;
        a.diffuserWrite[0][k] = last + 1 >= length ? 0 : last + 1;
    }
}

// What the diffused pair puts into the lines: mid + spread × side into the even ones and
// mid − spread × side into the odd ones, times the injection gain.
void runLineInputs(const CoefficientPacket& c, const StepConstants& k, StepBatch& b, int count) noexcept
{
    const StepVector half = StepVector::all(0.5f);
    const StepVector spread = StepVector::all(c.inputSpread);
    const StepVector injection = StepVector::all(k.injection);
    for (int s = 0; s < wholeVectors(count); s += stepsPerVector)
    {
        const StepVector left = StepVector::load(b.left + s);
        const StepVector right = StepVector::load(b.right + s);
        const StepVector mid = (left + right) * half;
        const StepVector side = (left - right) * half;
        const StepVector spreadSide = spread * side;
        StepVector::storePairs(b.lineInput + s, (mid + spreadSide) * injection, (mid - spreadSide) * injection);
    }
}

// The rows past `count`, up to a whole vector of steps.
void clearRows(float (*steps)[lineCount], int count) noexcept
{
    static_assert(lineCount == stepsPerVector, "a row is one vector");
    for (int s = count; s < wholeVectors(count); ++s)
        StepVector::all(0.0f).store(steps[s]);
}

// Eight values per step, step by step (as the tank leaves them), into one run of values per line.
// lineStart(i) gives where line i's run starts.
template <typename LineStart>
void byLine(const float (*steps)[lineCount], LineStart lineStart, int count) noexcept
{
    float* const lines[lineCount] = {lineStart(0), lineStart(1), lineStart(2), lineStart(3),
                                     lineStart(4), lineStart(5), lineStart(6), lineStart(7)};
    int s = 0;
#if VELMOR_ENGINE_SSE2 && defined(__AVX2__)
    for (; s + 8 <= count; s += 8)
    {
        __m256 row[8];
        for (int r = 0; r < 8; ++r)
            row[r] = _mm256_load_ps(steps[s + r]);
        const __m256 t0 = _mm256_unpacklo_ps(row[0], row[1]), t1 = _mm256_unpackhi_ps(row[0], row[1]);
        const __m256 t2 = _mm256_unpacklo_ps(row[2], row[3]), t3 = _mm256_unpackhi_ps(row[2], row[3]);
        const __m256 t4 = _mm256_unpacklo_ps(row[4], row[5]), t5 = _mm256_unpackhi_ps(row[4], row[5]);
        const __m256 t6 = _mm256_unpacklo_ps(row[6], row[7]), t7 = _mm256_unpackhi_ps(row[6], row[7]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0)), u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0)), u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        // u0 holds line 0 of steps 0-3 | line 4 of steps 0-3, u4 the same for steps 4-7; and so on.
        const __m256 low[4] = {u0, u1, u2, u3};
        const __m256 high[4] = {u4, u5, u6, u7};
        for (int i = 0; i < 4; ++i)
        {
            _mm256_storeu_ps(lines[i] + s, _mm256_permute2f128_ps(low[i], high[i], 0x20));
            _mm256_storeu_ps(lines[i + 4] + s, _mm256_permute2f128_ps(low[i], high[i], 0x31));
        }
    }
#elif VELMOR_ENGINE_SSE2
    for (; s + 4 <= count; s += 4)
    {
        for (int half = 0; half < lineCount; half += 4)
        {
            __m128 r0 = _mm_load_ps(steps[s] + half), r1 = _mm_load_ps(steps[s + 1] + half);
            __m128 r2 = _mm_load_ps(steps[s + 2] + half), r3 = _mm_load_ps(steps[s + 3] + half);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(lines[half] + s, r0);
            _mm_storeu_ps(lines[half + 1] + s, r1);
            _mm_storeu_ps(lines[half + 2] + s, r2);
            _mm_storeu_ps(lines[half + 3] + s, r3);
        }
    }
#endif
    for (; s < count; ++s)
    {
        for (int i = 0; i < lineCount; ++i)
            lines[i][s] = steps[s][i];
    }
}

// The values the tank held back, into each line from the slot it wrote first in the batch on.
// When the batch is whole vectors of steps and no line's writes reach its end, they go there
// straight from the turn from steps to lines.
void writeHeldLines(AlgorithmT<2>& a, const std::int32_t (&firstWrite)[lineCount], StepBatch& b, int count) noexcept
{
    bool straight = count % stepsPerVector == 0;
    float* destination[lineCount];
    for (int i = 0; i < lineCount; ++i)
    {
        destination[i] = a.lines + lineOffsets[i] + firstWrite[i];
        straight = straight && firstWrite[i] + count <= lineCapacities[i];
    }
    if (straight)
    {
        byLine(b.lineWritten, [&destination](int i) { return destination[i]; }, count);
        return;
    }

    clearRows(b.lineWritten, count);
    byLine(b.lineWritten, [&b](int i) { return b.lineWrittenByLine[i]; }, wholeVectors(count));
    for (int i = 0; i < lineCount; ++i)
    {
        float* const line = a.lines + lineOffsets[i];
        const int beforeEnd = std::min(count, static_cast<int>(lineCapacities[i] - firstWrite[i]));
        copyValues(line + firstWrite[i], b.lineWrittenByLine[i], beforeEnd);
        copyValues(line, b.lineWrittenByLine[i] + beforeEnd, count - beforeEnd);
    }
}

// The early sums (left from taps 0 to 3, right from 4 to 7), the four line mixes, the blend and
// the width stage for every step of the batch; leaves each step's held wet pair times mix in the
// batch, and the last step's pair in heldWet, which the very next sample mixes.
void runOutputStage(AlgorithmT<2>& a, StepBatch& b, int count) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    clearRows(b.lineOutput, count);
    byLine(b.lineOutput, [&b](int i) { return b.lineOutputByLine[i]; }, wholeVectors(count));

    const auto all = [](float value) { return StepVector::all(value); };
    const StepVector earlyLevel = all(c.earlyLevel), outputBlend = all(c.outputBlend), width = all(c.width);
    const StepVector mix = all(c.mix), half = all(0.5f);
    StepVector heldL = all(0.0f), heldR = all(0.0f);
    // In locals: the vector stores below may alias anything, the batch's pointers included.
    // (Listed, not copied: a copy becomes a library call.)
    static_assert(earlyTapCount == 8);
    const float* const taps[earlyTapCount] = {b.tap[0], b.tap[1], b.tap[2], b.tap[3],
                                              b.tap[4], b.tap[5], b.tap[6], b.tap[7]};
    for (int s = 0; s < wholeVectors(count); s += stepsPerVector)
    {
        const auto tap = [&](int i) { return StepVector::load(taps[i] + s); };
        const auto o = [&](int i) { return StepVector::load(b.lineOutputByLine[i] + s); };

        const StepVector earlyL = all(0.46f) * tap(0) + all(0.29f) * tap(1) - all(0.18f) * tap(2) + all(0.12f) * tap(3);
        const StepVector earlyR = all(0.46f) * tap(4) + all(0.29f) * tap(5) - all(0.18f) * tap(6) + all(0.12f) * tap(7);

        const StepVector primaryL = all(0.25f) * (o(0) + o(2) - o(4) + o(6));
        const StepVector primaryR = all(0.25f) * (o(1) + o(3) - o(5) + o(7));
        const StepVector secondaryL = all(0.22f) * (o(0) - o(1) + o(3) + o(5) - o(7));
        const StepVector secondaryR = all(0.22f) * (o(1) + o(2) - o(4) + o(6) - o(7));

        const StepVector wetL = ((earlyLevel * earlyL + primaryL) + outputBlend * (secondaryL - primaryL)) * all(3.5f);
        const StepVector wetR = ((earlyLevel * earlyR + primaryR) + outputBlend * (secondaryR - primaryR)) * all(3.5f);

        const StepVector mid = (wetL + wetR) * half;
        const StepVector side = (wetL - wetR) * half * width;
        heldL = mid + side;
        heldR = mid - side;
        StepVector::storePairs(b.wet + s + 1, heldL * mix, heldR * mix);
    }
    // The last step's pair is in the last vector.
    alignas(32) float lastL[stepsPerVector], lastR[stepsPerVector];
    heldL.store(lastL);
    heldR.store(lastR);
    a.heldWet[0] = lastL[(count - 1) % stepsPerVector];
    a.heldWet[1] = lastR[(count - 1) % stepsPerVector];
}

// One engine step at a time, everything in its written order: for batches of a few steps (a
// block of 16 frames holds four at 96 kHz, two at 192 kHz), which run faster this way than set up
// as a batch (measured: up to four steps; at eight the batch is faster).
constexpr int stepsOneByOne = 4;

// Writes the pair into the pre-delay rings; returns the pair written predelaySamples steps
// earlier (the pair just written when predelaySamples is 0).
Stereo runPredelays(AlgorithmT<2>& a, Stereo y) noexcept
{
    const std::int32_t write = a.predelayWrite[0];
    a.predelayLines[0][slotOf(write)] = y.left();
    a.predelayLines[1][slotOf(write)] = y.right();

    std::int32_t read = write - a.coefficients.predelaySamples;
    if (read < 0)
        read += predelayRingSize;
    const Stereo delayed = Stereo::gather(a.predelayLines[0] + slotOf(read), a.predelayLines[1] + slotOf(read));

    a.predelayWrite[0] = write + 1 >= predelayRingSize ? 0 : write + 1;
    return delayed;
}

#if VELMOR_ENGINE_SSE2

// Each tap's slot in its ring, tapBack slots before the step's write slot, four taps per register.
void tapSlots(const StepConstants& k, std::int32_t written, std::uint32_t (&slot)[earlyTapCount]) noexcept
{
    const __m128i write = _mm_set1_epi32(written);
    const __m128i size = _mm_set1_epi32(predelayRingSize);
    for (int i = 0; i < earlyTapCount; i += 4)
    {
        const __m128i read = _mm_sub_epi32(write, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.tapBack + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + i),
                         _mm_add_epi32(read, _mm_and_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), read), size)));
    }
}

#else

void tapSlots(const StepConstants& k, std::int32_t written, std::uint32_t (&slot)[earlyTapCount]) noexcept
{
    for (int i = 0; i < earlyTapCount; ++i)
        slot[i] = slotOf(slotBefore(written, k.tapBack[i], predelayRingSize));
}

#endif

// The early sums, left from taps 0 to 3 and right from taps 4 to 7, accumulated left to right.
Stereo earlySums(const AlgorithmT<2>& a, const StepConstants& k, std::int32_t written) noexcept
{
    alignas(16) std::uint32_t slot[earlyTapCount];
    tapSlots(k, written, slot);
    const auto tap = [&](int i) { return a.predelayLines[tapRing[i]] + slot[i]; };

    const Stereo first = Stereo::gather(tap(0), tap(4));
    const Stereo second = Stereo::gather(tap(1), tap(5));
    const Stereo third = Stereo::gather(tap(2), tap(6));
    const Stereo fourth = Stereo::gather(tap(3), tap(7));
    return 0.46f * first + 0.29f * second - 0.18f * third + 0.12f * fourth;
}

// Both channels' chains side by side: the same lengths, g and position, each with its own storage.
// The stage count is a template argument so that each stage's offsets are constants.
template <int Stages>
Stereo diffuse(AlgorithmT<2>& a, float g, Stereo x) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    for (int k = 0; k < Stages; ++k)
    {
        const std::int32_t position = a.diffuserWrite[0][k];
        float* left = a.diffuserLines[0] + diffuserOffsets[k] + slotOf(position);
        float* right = a.diffuserLines[1] + diffuserOffsets[k] + slotOf(position);

        const Stereo v = Stereo::gather(left, right);
        const Stereo y = v - g * x;
        const Stereo stored = y * g + x;
        *left = stored.left();
        *right = stored.right();

        // A shortened stage takes effect here, at its next wrap test.
        a.diffuserWrite[0][k] = position + 1 >= c.allpassDelay[k] ? 0 : position + 1;
        x = y;
    }
    return x;
}

Stereo diffuseStep(AlgorithmT<2>& a, float g, Stereo x) noexcept
{
    switch (a.coefficients.diffusionStages)
    {
        case 1: return diffuse<1>(a, g, x);
        case 2: return diffuse<2>(a, g, x);
        case 3: return diffuse<3>(a, g, x);
        case 4: return diffuse<4>(a, g, x);
        default: return x;
    }
}

// What the diffused pair puts into the lines: mid + spread × side into the even ones and
// mid − spread × side into the odd ones, times the injection gain.
struct LineInput
{
    float even;
    float odd;
};

LineInput lineInput(const CoefficientPacket& c, const StepConstants& k, float dL, float dR) noexcept
{
    const float mid = (dL + dR) * 0.5f;
    const float side = (dL - dR) * 0.5f;
    const float spreadSide = c.inputSpread * side;
    return {(mid + spreadSide) * k.injection, (mid - spreadSide) * k.injection};
}

// Returns the new held wet pair (also stored in heldWet), which the very next sample mixes.
#if VELMOR_ENGINE_SSE2

// The four mixes side by side as (primary left, primary right, secondary left, secondary right),
// each summed in the order written out in the plain version below. Lanes with fewer terms add −0,
// which leaves every value, ±0 included, as it is; a − b is a + (−b).
Stereo outputStep(AlgorithmT<2>& a, Stereo early, const float (&o)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    const __m128 low = _mm_loadu_ps(o);      // o0 o1 o2 o3
    const __m128 high = _mm_loadu_ps(o + 4); // o4 o5 o6 o7
    const __m128 negative = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
    const auto flip = [](__m128 v, int l0, int l1, int l2, int l3) {
        return _mm_xor_ps(v, _mm_castsi128_ps(_mm_setr_epi32(l0 ? INT32_MIN : 0, l1 ? INT32_MIN : 0,
                                                                 l2 ? INT32_MIN : 0, l3 ? INT32_MIN : 0)));
    };

    const __m128 term0 = _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 1, 0));                   // o0  o1  o0  o1
    const __m128 term1 = flip(_mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 1, 3, 2)), 0, 0, 1, 0); // o2  o3 −o1  o2
    const __m128 threeFour = _mm_shuffle_ps(low, high, _MM_SHUFFLE(0, 0, 3, 3));              // o3  o3  o4  o4
    const __m128 term2 = flip(_mm_shuffle_ps(high, threeFour, _MM_SHUFFLE(2, 1, 1, 0)), 1, 1, 0, 1); // −o4 −o5 o3 −o4
    const __m128 term3 = _mm_shuffle_ps(high, high, _MM_SHUFFLE(2, 1, 3, 2));                 // o6  o7  o5  o6
    const __m128 seven = _mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 term4 = _mm_xor_ps(_mm_and_ps(seven, _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1))), negative); // −0 −0 −o7 −o7

    const __m128 sums = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(term0, term1), term2), term3), term4);
    const __m128 mixes = _mm_mul_ps(_mm_setr_ps(0.25f, 0.25f, 0.22f, 0.22f), sums);

    const __m128 primary = mixes;
    const __m128 secondary = _mm_movehl_ps(mixes, mixes);
    const __m128 earlyPart = _mm_mul_ps(_mm_set1_ps(c.earlyLevel), early.lanes);
    const __m128 blended = _mm_add_ps(_mm_add_ps(earlyPart, primary),
                                      _mm_mul_ps(_mm_set1_ps(c.outputBlend), _mm_sub_ps(secondary, primary)));
    const __m128 wet = _mm_mul_ps(blended, _mm_set1_ps(3.5f)); // wetL wetR

    // (wL + wR, wR + wL) and (wL − wR, wR − wL): mid twice, and side and −side.
    const __m128 swapped = _mm_shuffle_ps(wet, wet, _MM_SHUFFLE(3, 2, 0, 1));
    const __m128 sum = _mm_mul_ps(_mm_add_ps(wet, swapped), _mm_set1_ps(0.5f));
    const __m128 mid = _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 side = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(wet, swapped), _mm_set1_ps(0.5f)), _mm_set1_ps(c.width));
    const Stereo held(_mm_add_ps(mid, side));
    held.store(a.heldWet);
    return held;
}

#else

Stereo outputStep(AlgorithmT<2>& a, Stereo early, const float (&o)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    const float primaryL = 0.25f * (o[0] + o[2] - o[4] + o[6]);
    const float primaryR = 0.25f * (o[1] + o[3] - o[5] + o[7]);
    const float secondaryL = 0.22f * (o[0] - o[1] + o[3] + o[5] - o[7]);
    const float secondaryR = 0.22f * (o[1] + o[2] - o[4] + o[6] - o[7]);

    const float wetL = ((c.earlyLevel * early.left() + primaryL) + c.outputBlend * (secondaryL - primaryL)) * 3.5f;
    const float wetR = ((c.earlyLevel * early.right() + primaryR) + c.outputBlend * (secondaryR - primaryR)) * 3.5f;

    const float mid = (wetL + wetR) * 0.5f;
    const float side = (wetL - wetR) * 0.5f * c.width;
    const Stereo held(mid + side, mid - side);
    held.store(a.heldWet);
    return held;
}

#endif

// One engine step on a group's average x: input stage, tank and output stage. Returns the new held
// wet pair (also left in heldWet).
Stereo runEngineStep(AlgorithmT<2>& a, const StepConstants& k, Stereo x) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    // The line reads use nothing of this step's input, so they go first: their long chain of
    // dependent operations then overlaps the input stage's. The two touch disjoint state.
    float lineOutputs[lineCount];
    readLines(a, k, lineOutputs);

    const Stereo y = ((Stereo::load(a.lowCutOut) + x) - Stereo::load(a.lowCutIn)) * c.lowCutCoef;
    x.store(a.lowCutIn);
    y.store(a.lowCutOut);
    const std::int32_t written = a.predelayWrite[0];
    const Stereo delayed = runPredelays(a, y);

    const Stereo early = earlySums(a, k, written);
    const Stereo diffused = diffuseStep(a, k.allpassGain, delayed);

    const LineInput in = lineInput(c, k, diffused.left(), diffused.right());
    feedLines(a, lineOutputs, in.even, in.odd);

    return outputStep(a, early, lineOutputs);
}

// `count` engine steps (count >= 1) on the group averages in the batch, a few of them one at a time,
// more of them part by part across the batch; leaves the held wet pairs times mix in the batch.
void runEngineSteps(AlgorithmT<2>& a, const StepConstants& k, StepBatch& b, int count) noexcept
{
    if (count <= stepsOneByOne)
    {
        const Stereo mix(a.coefficients.mix, a.coefficients.mix);
        for (int s = 0; s < count; ++s)
        {
            (runEngineStep(a, k, Stereo::load(b.groupSum[s])) * mix).store(b.wet[s + 1]);
        }
        return;
    }
    runInputStage(a, k, b, count);
    runDiffusers(a, k.allpassGain, b, count);
    clearPadding(b.left, count);
    clearPadding(b.right, count);
    runLineInputs(a.coefficients, k, b, count);
    // Holding the writes back pays from a whole vector of steps on: the scattered stores of
    // writing as it goes cost more time than their count says.
    if (tankCanHoldWrites && count >= stepsPerVector && count <= k.lineWritesHeldBack)
    {
        const std::int32_t firstWrite[lineCount] = {a.lineWrite[0], a.lineWrite[1], a.lineWrite[2], a.lineWrite[3],
                                                    a.lineWrite[4], a.lineWrite[5], a.lineWrite[6], a.lineWrite[7]};
        runTank<true>(a, k, b, count);
        writeHeldLines(a, firstWrite, b, count);
    }
    else
    {
        runTank<false>(a, k, b, count);
    }
    runOutputStage(a, b, count);
}

// The block's measurements, kept in locals so that writing the audio (float stores that could
// alias them as far as the compiler knows) does not force them through memory.
struct Meters
{
    double energy;
    Stereo inputPeak;
    Stereo outputPeak;

    explicit Meters(const BlockLevels& levels) noexcept
        : energy(levels.energy),
          inputPeak(levels.inputPeak[0], levels.inputPeak[1]),
          outputPeak(levels.outputPeak[0], levels.outputPeak[1])
    {
    }

    void store(BlockLevels& levels) const noexcept
    {
        levels.energy = energy;
        levels.inputPeak[0] = inputPeak.left();
        levels.inputPeak[1] = inputPeak.right();
        levels.outputPeak[0] = outputPeak.left();
        levels.outputPeak[1] = outputPeak.right();
    }

    // Energy left then right (right only with two channels), then the peaks.
    template <bool TwoChannels>
    void input(Stereo in) noexcept
    {
        in.addSquaresTo<TwoChannels>(energy);
        inputPeak = maxMagnitude(inputPeak, in);
    }

    void output(Stereo out) noexcept { outputPeak = maxMagnitude(outputPeak, out); }
};

// One host sample's input; with one channel the left input also feeds the right path.
template <bool TwoChannels>
Stereo input(const float* left, const float* right, int n) noexcept
{
    return Stereo::gather(left + n, TwoChannels ? right + n : left + n);
}

// Bypass and pass-through: the output is the input, only the meters see it.
template <bool TwoChannels>
void measureUnchanged(const float* left, const float* right, int numSamples, Meters& meters) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        const Stereo in = input<TwoChannels>(left, right, n);
        meters.input<TwoChannels>(in);
        meters.output(in);
    }
}
// The sample loop with the engine running. Its state lives in locals for the whole block; the
// members are read at the start and written back at the end.
template <bool TwoChannels>
struct RunningLoop
{
    AlgorithmT<2>& a;
    const StepConstants k;
    float* const left;
    float* const right;
    Meters& meters;
    const std::int32_t groupSize;
    const Stereo mix;
    const Stereo dry;
    const Stereo gain;
    Stereo sum;
    std::int32_t count;
    Stereo wet; // the held wet pair times mix, as every sample's mix forms it
    StepBatch batch;

    RunningLoop(AlgorithmT<2>& algorithm, float* l, float* r, Meters& m) noexcept
        : a(algorithm),
          k(stepConstants(algorithm)),
          left(l),
          right(r),
          meters(m),
          groupSize(algorithm.coefficients.decimationFactor),
          mix(algorithm.coefficients.mix, algorithm.coefficients.mix),
          dry(1.0f - algorithm.coefficients.mix, 1.0f - algorithm.coefficients.mix),
          gain(algorithm.coefficients.outputGain, algorithm.coefficients.outputGain),
          sum(algorithm.decimationSum[0], algorithm.decimationSum[1]),
          count(algorithm.decimationCount),
          wet(Stereo::load(algorithm.heldWet) * mix)
    {
    }

    void finish() noexcept
    {
        sum.store(a.decimationSum);
        a.decimationCount = count;
        syncRightPositions(a);
    }

    // Measures sample n and adds it to the group.
    Stereo collect(int n) noexcept
    {
        const Stereo in = input<TwoChannels>(left, right, n);
        meters.input<TwoChannels>(in);
        sum = sum + in;
        return in;
    }

    // A group's sum becomes its average, a non-finite one replaced by 0: the step's input. (Each
    // is stored as its group completes: a later vector load across several such stores would
    // wait for them to reach the cache.)
    Stereo averageOf(Stereo groupSum) const noexcept { return finiteOrZero(groupSum * k.groupScale); }

    // Hands the completed group to the batch as step g's average and starts the next group.
    void endGroup(int g) noexcept
    {
        averageOf(sum).store(batch.groupSum[g]);
        sum = Stereo(0.0f, 0.0f);
        count = 0;
    }

    void output(int n, Stereo in) noexcept
    {
        const Stereo out = (in * dry + wet) * gain;
        left[n] = out.left();
        if constexpr (TwoChannels)
            right[n] = out.right();
        meters.output(out);
    }

    // One sample as the per-sample description has it: the step fires on the sample that brings
    // the count to the group size or beyond, and that sample already uses the new pair.
    void sample(int n) noexcept
    {
        const Stereo in = collect(n);
        if (++count >= groupSize)
        {
            endGroup(0);
            runEngineSteps(a, k, batch, 1);
            wet = Stereo::load(batch.wet[1]);
        }
        output(n, in);
    }

    // The inputs of `steps` whole groups from sample n: measured and summed per group.
    template <int GroupSize>
    void collectGroups(int n, int steps) noexcept
    {
#if VELMOR_ENGINE_SSE2
        if constexpr (GroupSize % 2 == 0)
        {
            collectPairs<GroupSize>(n, steps);
            return;
        }
#endif
        for (int g = 0; g < steps; ++g, n += GroupSize)
        {
            for (int j = 0; j < GroupSize; ++j)
                collect(n + j);
            endGroup(g);
        }
    }

    // The outputs of the same groups: each mixes the held pair from before its group's step,
    // except the group's last sample, which mixes the step's new pair.
    template <int GroupSize>
    void outputGroups(int n, int steps) noexcept
    {
#if VELMOR_ENGINE_SSE2
        if constexpr (GroupSize % 2 == 0)
        {
            outputPairs<GroupSize>(n, steps);
            return;
        }
#endif
        for (int g = 0; g < steps; ++g, n += GroupSize)
        {
            for (int j = 0; j < GroupSize - 1; ++j)
                output(n + j, input<TwoChannels>(left, right, n + j));
            wet = Stereo::load(batch.wet[g + 1]);
            output(n + GroupSize - 1, input<TwoChannels>(left, right, n + GroupSize - 1));
        }
    }

#if VELMOR_ENGINE_SSE2
    // Groups of an even size, two samples at a time in one register as (left 0, right 0, left 1,
    // right 1), with the same operations per sample as sample():
    // - the energy adds left 0, right 0, left 1, right 1 in that order, as the samples come;
    // - each lane keeps its own running peak; the maximum of non-negative magnitudes does not
    //   depend on the order they come in, and a NaN never enters (maxps keeps the peak), so
    //   folding the lanes at the end gives the peaks the sample loop gives;
    // - the group sum adds the samples in order; all but the group's last sample mix the held
    //   pair from before the step, the last one the new pair.
    static __m128 pairInput(const float* l, const float* r, int n) noexcept
    {
        const __m128 leftPair = loadPair(l + n);
        return _mm_unpacklo_ps(leftPair, TwoChannels ? loadPair(r + n) : leftPair);
    }

    static __m128 magnitudeOf(__m128 v) noexcept
    {
        return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    }

    // Both lanes' peaks over the block so far, from per-lane peaks of (left, right, left, right).
    static Stereo foldedPeaks(__m128 peaks) noexcept { return Stereo(_mm_max_ps(peaks, _mm_movehl_ps(peaks, peaks))); }

    template <int GroupSize>
    void collectPairs(int n, int steps) noexcept
    {
        __m128 inputPeaks = _mm_movelh_ps(meters.inputPeak.lanes, meters.inputPeak.lanes);
        double energy = meters.energy;
        __m128 collected = sum.lanes; // empty again after every group
        // Locals, since the stores below may alias anything as far as the compiler knows.
        const float* const l = left;
        const float* const r = right;
        int g = 0;

#if defined(__AVX2__)
        // Groups of two, four groups at a time. Eight frames of each channel are paired as
        // (left, right) in two registers, frames 0, 1 | 4, 5 and 2, 3 | 6, 7, whose halves, taken in
        // that order, give the samples in the order the energy adds them; the squares go through
        // memory so that each addition takes its operand straight from there.
        if constexpr (GroupSize == 2)
        {
        __m256 peaks = _mm256_insertf128_ps(_mm256_castps128_ps256(inputPeaks), inputPeaks, 1);
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        // Each group's sum goes into the batch as its average (see averageOf).
        const StepVector groupScale = StepVector::all(k.groupScale);
        // What the first group adds to: the batch's running sum, then nothing.
        __m256 carried = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_movelh_ps(collected, _mm_setzero_ps()), 0);
        alignas(32) double squares[16];
        const auto squaresOf = [](__m128 samples) noexcept {
            const __m256d wide = _mm256_cvtps_pd(samples);
            return _mm256_mul_pd(wide, wide);
        };
        for (; g + 4 <= steps; g += 4, n += 8)
        {
            const __m256 leftEight = _mm256_loadu_ps(l + n);
            const __m256 rightEight = TwoChannels ? _mm256_loadu_ps(r + n) : leftEight;
            const __m256 frames0145 = _mm256_unpacklo_ps(leftEight, rightEight);
            const __m256 frames2367 = _mm256_unpackhi_ps(leftEight, rightEight);

            _mm256_store_pd(squares, squaresOf(_mm256_castps256_ps128(frames0145)));
            _mm256_store_pd(squares + 4, squaresOf(_mm256_castps256_ps128(frames2367)));
            _mm256_store_pd(squares + 8, squaresOf(_mm256_extractf128_ps(frames0145, 1)));
            _mm256_store_pd(squares + 12, squaresOf(_mm256_extractf128_ps(frames2367, 1)));
#if defined(__GNUC__)
            // Left alone, the compiler takes each square out of its register with a shuffle
            // instead (twelve more instructions); this makes it read them back from memory.
            __asm__("" : "+m"(squares));
#endif
            for (int i = 0; i < 16; i += TwoChannels ? 1 : 2)
                energy += squares[i];

            peaks = _mm256_max_ps(_mm256_and_ps(frames0145, magnitude), peaks);
            peaks = _mm256_max_ps(_mm256_and_ps(frames2367, magnitude), peaks);

            // Each group's first frame, then its second: frames 0, 2 | 4, 6 and 1, 3 | 5, 7.
            const __m256 firstFrames = _mm256_shuffle_ps(frames0145, frames2367, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 secondFrames = _mm256_shuffle_ps(frames0145, frames2367, _MM_SHUFFLE(3, 2, 3, 2));
            const __m256 sums = _mm256_add_ps(_mm256_add_ps(carried, firstFrames), secondFrames);
            _mm256_storeu_ps(batch.groupSum[g], finiteOrZero(StepVector{sums} * groupScale).lanes);
            carried = _mm256_setzero_ps();
            collected = _mm_setzero_ps();
        }
        inputPeaks = _mm_max_ps(_mm256_castps256_ps128(peaks), _mm256_extractf128_ps(peaks, 1));
        }
#endif

        for (; g < steps; ++g)
        {
            for (int j = 0; j < GroupSize; j += 2, n += 2)
            {
                const __m128 in = pairInput(l, r, n);
                const __m128d first = _mm_cvtps_pd(in);
                const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(in, in));
                const __m128d firstSquares = _mm_mul_pd(first, first);
                const __m128d secondSquares = _mm_mul_pd(second, second);
                energy += _mm_cvtsd_f64(firstSquares);
                if constexpr (TwoChannels)
                    energy += _mm_cvtsd_f64(_mm_unpackhi_pd(firstSquares, firstSquares));
                energy += _mm_cvtsd_f64(secondSquares);
                if constexpr (TwoChannels)
                    energy += _mm_cvtsd_f64(_mm_unpackhi_pd(secondSquares, secondSquares));
                inputPeaks = _mm_max_ps(magnitudeOf(in), inputPeaks);
                collected = _mm_add_ps(_mm_add_ps(collected, in), _mm_movehl_ps(in, in));
            }
            averageOf(Stereo(collected)).store(batch.groupSum[g]);
            collected = _mm_setzero_ps();
        }

        sum = Stereo(collected);
        count = 0;
        meters.energy = energy;
        meters.inputPeak = foldedPeaks(inputPeaks);
    }

    template <int GroupSize>
    void outputPairs(int n, int steps) noexcept
    {
        __m128 outputPeaks = _mm_movelh_ps(meters.outputPeak.lanes, meters.outputPeak.lanes);
        float* const l = left;
        float* const r = right;
        int g = 0;

#if defined(__AVX2__)
        // Groups of two, four groups at a time, paired as in collectPairs: frames 0, 1 | 4, 5 mix the
        // wet pairs of steps g to g + 3 from before each step, as a group's first frame does, and
        // after it, as its second does; frames 2, 3 | 6, 7 those of g + 1 to g + 4.
        if constexpr (GroupSize == 2)
        {
        const __m256 dryAll = _mm256_set1_ps(dry.left());
        const __m256 gainAll = _mm256_set1_ps(gain.left());
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        __m256 peaks = _mm256_castps128_ps256(outputPeaks);
        peaks = _mm256_insertf128_ps(peaks, outputPeaks, 1);
        for (; g + 4 <= steps; g += 4, n += 8)
        {
            const __m256 leftEight = _mm256_loadu_ps(l + n);
            const __m256 rightEight = TwoChannels ? _mm256_loadu_ps(r + n) : leftEight;
            const __m256 in0145 = _mm256_unpacklo_ps(leftEight, rightEight);
            const __m256 in2367 = _mm256_unpackhi_ps(leftEight, rightEight);
            const __m256 out0145 = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(in0145, dryAll), _mm256_loadu_ps(batch.wet[g])), gainAll);
            const __m256 out2367 = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(in2367, dryAll), _mm256_loadu_ps(batch.wet[g + 1])), gainAll);
            _mm256_storeu_ps(l + n, _mm256_shuffle_ps(out0145, out2367, _MM_SHUFFLE(2, 0, 2, 0)));
            if constexpr (TwoChannels)
                _mm256_storeu_ps(r + n, _mm256_shuffle_ps(out0145, out2367, _MM_SHUFFLE(3, 1, 3, 1)));
            peaks = _mm256_max_ps(_mm256_and_ps(out0145, magnitude), peaks);
            peaks = _mm256_max_ps(_mm256_and_ps(out2367, magnitude), peaks);
        }
        outputPeaks = _mm_max_ps(_mm256_castps256_ps128(peaks), _mm256_extractf128_ps(peaks, 1));
        }
#endif

        const __m128 dryBoth = _mm_movelh_ps(dry.lanes, dry.lanes);
        const __m128 gainBoth = _mm_movelh_ps(gain.lanes, gain.lanes);
        const auto outputTwo = [&](int at, __m128 wetTwo) noexcept {
            const __m128 in = pairInput(l, r, at);
            const __m128 out = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(in, dryBoth), wetTwo), gainBoth);
            const __m128 outByChannel = _mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 1, 2, 0)); // l0 l1 r0 r1
            storePair(l + at, outByChannel);
            if constexpr (TwoChannels)
                storePair(r + at, _mm_movehl_ps(outByChannel, outByChannel));
            outputPeaks = _mm_max_ps(magnitudeOf(out), outputPeaks);
        };
        for (; g < steps; ++g, n += GroupSize)
        {
            // (wet before the step, wet before the step) up to the group's last two samples, then
            // (wet before the step, wet after it)
            const __m128 before = loadPair(batch.wet[g]);
            for (int j = 0; j < GroupSize - 2; j += 2)
                outputTwo(n + j, _mm_movelh_ps(before, before));
            outputTwo(n + GroupSize - 2, _mm_loadu_ps(batch.wet[g]));
        }

        meters.outputPeak = foldedPeaks(outputPeaks);
    }
#endif

    // Whole groups from a group boundary, in batches of steps, with the group size known here.
    template <int GroupSize>
    void groups(int n, int groupCount) noexcept
    {
        // Batches short enough for the tank to hold its line writes back, where that is worth it.
        int limit = batchLimit(a.coefficients);
        if (tankCanHoldWrites && k.lineWritesHeldBack >= stepsPerVector)
            limit = std::min(limit, static_cast<int>(k.lineWritesHeldBack));
        while (groupCount > 0)
        {
            // Whole vectors of steps where the batch cannot take all that are left.
            const int steps = groupCount <= limit ? groupCount : (limit >= 8 ? limit & ~7 : limit);
            collectGroups<GroupSize>(n, steps);
            wet.store(batch.wet[0]);
            runEngineSteps(a, k, batch, steps);
            outputGroups<GroupSize>(n, steps);
            wet = Stereo::load(batch.wet[steps]);
            n += steps * GroupSize;
            groupCount -= steps;
        }
    }
};

template <bool TwoChannels>
void renderRunning(AlgorithmT<2>& a, float* left, float* right, int numSamples, Meters& meters) noexcept
{
    RunningLoop<TwoChannels> loop(a, left, right, meters);

    // Complete a group begun in an earlier block (or fire at once if the group size shrank).
    int n = 0;
    for (; n < numSamples && loop.count != 0; ++n)
        loop.sample(n);

    // Whole groups. apply lets only these sizes through; any other goes sample by sample below.
    // (Each size divides as a constant: a division by a variable is slow.)
    const auto wholeGroups = [&](auto size) {
        constexpr int groupSize = decltype(size)::value;
        const int groupCount = (numSamples - n) / groupSize;
        loop.template groups<groupSize>(n, groupCount);
        n += groupCount * groupSize;
    };
    switch (loop.groupSize)
    {
        case 1: wholeGroups(std::integral_constant<int, 1>()); break;
        case 2: wholeGroups(std::integral_constant<int, 2>()); break;
        case 4: wholeGroups(std::integral_constant<int, 4>()); break;
        case 8: wholeGroups(std::integral_constant<int, 8>()); break;
        default: break;
    }

    // What is left is a partial group, collected for the next block.
    for (; n < numSamples; ++n)
        loop.sample(n);

    loop.finish();
}

template <bool TwoChannels>
void renderBlock(AlgorithmT<2>& a, float* left, float* right, int numSamples, bool bypass,
                 BlockLevels& levels) noexcept
{
    Meters meters(levels);

    if (bypass)
    {
        // Bypass freezes the whole engine, including a half-collected group.
        measureUnchanged<TwoChannels>(left, right, numSamples, meters);
    }
    else if (a.coefficients.passThrough != 0u)
    {
        measureUnchanged<TwoChannels>(left, right, numSamples, meters);
        if (numSamples > 0)
        {
            a.decimationCount = 0;
            a.decimationSum[0] = 0.0f;
            a.decimationSum[1] = 0.0f;
        }
    }
    else
    {
        renderRunning<TwoChannels>(a, left, right, numSamples, meters);
    }

    meters.store(levels);
}

// The whole render of one block, for either channel layout.
void renderAnyLayout(AlgorithmT<2>& a, float* left, float* right, int numSamples, bool bypass,
                     BlockLevels& levels) noexcept
{
    if (right != nullptr)
        renderBlock<true>(a, left, right, numSamples, bypass, levels);
    else
        renderBlock<false>(a, left, nullptr, numSamples, bypass, levels);
}

} // namespace

} // namespace dovrasen::aaxdsp
