#pragma once

// The output stage: the early taps and the tank's line outputs mixed into the wet pair, blended
// and widened, for a batch of steps and for one step.

#include "engine/kernel/Batch.h"
#include "engine/kernel/InputStage.h"

namespace dovrasen::aaxdsp {
namespace {

// The early sums (left from taps 0 to 3, right from 4 to 7), the four line mixes, the blend and
// the width stage for every step of the batch; leaves each step's held wet pair times mix in the
// batch, and the last step's pair in heldWet, which the very next sample mixes.
void runOutputStage(AlgorithmT<2>& a, StepBatch& b, int count) noexcept
{
    const CoefficientPacket& c = a.coefficients;
    clearRows(b.lineOutput, count);
    byLine(b.lineOutput, wholeVectors(count), [&b](int i) { return b.lineOutputByLine[i]; });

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

// One step's line mixes, blend and width on its early sums; returns the new held wet pair (also
// stored in heldWet), which the very next sample mixes.
Stereo outputStep(AlgorithmT<2>& a, Stereo early, const float (&o)[lineCount]) noexcept
{
    const CoefficientPacket& c = a.coefficients;

    // Both sides of each mix side by side, their terms added in the order written out for the
    // batch above; where the two sides' terms differ in sign, a − b is a + (−b).
    const Stereo o01 = Stereo::adjacent(o);
    const Stereo primary =
        0.25f * (((o01 + Stereo::adjacent(o + 2)) - Stereo::adjacent(o + 4)) + Stereo::adjacent(o + 6));
    // (o0 − o1, o1 + o2), then + (o3, −o4), + (o5, o6), − (o7, o7).
    const Stereo first = o01 + Stereo::adjacent(o + 1).negated<true, false>();
    const Stereo second = first + Stereo::adjacent(o + 3).negated<false, true>();
    const Stereo secondary = 0.22f * ((second + Stereo::adjacent(o + 5)) - Stereo::both(o + 7));
    const Stereo wet = ((c.earlyLevel * early + primary) + c.outputBlend * (secondary - primary)) * 3.5f;

    const float mid = (wet.left() + wet.right()) * 0.5f;
    const float side = (wet.left() - wet.right()) * 0.5f * c.width;
    const Stereo held(mid + side, mid - side);
    held.store(a.heldWet);
    return held;
}

} // namespace
} // namespace dovrasen::aaxdsp
