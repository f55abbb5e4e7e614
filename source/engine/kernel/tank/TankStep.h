#pragma once

// The tank step of this compilation's instruction set (InstructionSet.h). Each offers:
//   readLines(a, k, outputs)       one step's modulated, interpolated, damped line reads
//   feedLines(a, outputs, even, odd) the same step's matrix, input and write-back
//   runTank<HoldWrites>(a, k, batch, count) the batch's steps one after the other; with
//       HoldWrites (only where tankCanHoldWrites) the line values are left in batch.lineWritten
// and gives the reference render's tank, bit for bit.

#include "engine/kernel/InstructionSet.h"

#if VELMOR_ENGINE_LANES_AVX2
#include "engine/kernel/tank/TankAvx2.h"
#elif VELMOR_ENGINE_LANES_SSE2
#include "engine/kernel/tank/TankSse2.h"
#elif VELMOR_ENGINE_LANES_NEON
#include "engine/kernel/tank/TankNeon.h"
#else
#include "engine/kernel/tank/TankScalar.h"
#endif
