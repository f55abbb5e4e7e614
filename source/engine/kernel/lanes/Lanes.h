#pragma once

// The lane types of this compilation's instruction set (InstructionSet.h), under the names the
// stages use. Every lane set offers:
//
// Stereo: a left and a right value that go through the same operations.
//   Stereo(left, right); load(pair), adjacent(two floats from a pointer on), gather(left
//   pointer, right pointer), store(pair);
//   left(), right(); + − × per lane, × by a float; addSquaresTo<BothLanes>(double sum) adds left²,
//   then right² when BothLanes, each square formed in double precision;
//   maxMagnitude(peak, v) = std::max(peak, |v|) per lane; finiteOrZero(v) = v if finite, else 0.
//
// StepVector: one quantity at eight consecutive engine steps.
//   load(at), store(at), all(value); + − × per lane; finiteOrZero(v);
//   storePairs / loadPairs: two quantities to and from (first, second) pairs, step after step;
//   maskedAccess: whether Mask, firstLanes(count), load(at, mask) and store(at, mask) exist, which
//   read and write only the first `count` lanes;
//   transposeSteps(rows, runs, s): transposedSteps rows of eight values (one row per step) from
//   row s on into eight runs of values, at index s; or, where halvedRows says the batch's rows
//   keep lines 0 to 3 and 4 to 7 apart (Batch.h, rowValue), transposeHalves(low, high, runs, s).
//
// Each operation is exactly the IEEE single-precision operation per lane that the reference
// render does, so every lane set gives the same bits.

#include "engine/kernel/InstructionSet.h"

#if VELMOR_ENGINE_LANES_AVX2
#include "engine/kernel/lanes/Avx2.h"
#elif VELMOR_ENGINE_LANES_SSE2
#include "engine/kernel/lanes/Sse2.h"
#elif VELMOR_ENGINE_LANES_NEON
#include "engine/kernel/lanes/Neon.h"
#else
#include "engine/kernel/lanes/Scalar.h"
#endif

namespace dovrasen::aaxdsp {
namespace {

#if VELMOR_ENGINE_LANES_AVX2
namespace lanes = avx2;
#elif VELMOR_ENGINE_LANES_SSE2
namespace lanes = sse2;
#elif VELMOR_ENGINE_LANES_NEON
namespace lanes = neon;
#else
namespace lanes = scalar;
#endif

using lanes::StepVector;
using lanes::Stereo;

constexpr int stepsPerVector = 8;
static_assert(sizeof(StepVector) == stepsPerVector * sizeof(float));

} // namespace
} // namespace dovrasen::aaxdsp
