#pragma once

// The input side of the engine step after the group's average: the low cut, the pre-delay rings
// and the early taps' reads, for a batch of steps and for one step.

#include "engine/kernel/Batch.h"

namespace dovrasen::aaxdsp {
namespace {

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

// One step's low cut on the group's average x; returns its output.
inline Stereo lowCutStep(AlgorithmT<2>& a, Stereo x) noexcept
{
    const Stereo y = ((Stereo::load(a.lowCutOut) + x) - Stereo::load(a.lowCutIn)) * a.coefficients.lowCutCoef;
    x.store(a.lowCutIn);
    y.store(a.lowCutOut);
    return y;
}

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

// Each tap's slot in its ring, tapBack slots before the step's write slot.
void tapSlots(const StepConstants& k, std::int32_t written, std::uint32_t (&slot)[earlyTapCount]) noexcept
{
    for (int i = 0; i < earlyTapCount; ++i)
        slot[i] = slotOf(slotBefore(written, k.tapBack[i], predelayRingSize));
}

} // namespace
} // namespace dovrasen::aaxdsp
