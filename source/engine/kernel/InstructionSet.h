#pragma once

// Which lane set this compilation of the render uses. Each compilation of the kernel (a Render*.cpp
// file) picks one from the target's macros; the lane types, the tank step and the group passes of
// that set are then included by lanes/Lanes.h, tank/TankStep.h and groups/GroupPasses.h. All of
// them give the same bits as the reference render.
//   AVX2    x86-64 compiled with -mavx2 (RenderAvx2.cpp, chosen at run time)
//   SSE2    x86-64 otherwise (every x86-64 CPU has it)
//   NEON    64-bit ARM (every such CPU has it; the arm64 slice of a macOS universal build too)
//   scalar  any other target, or where VELMOR_ENGINE_PORTABLE asks for plain C++

#if defined(VELMOR_ENGINE_PORTABLE)
#define VELMOR_ENGINE_LANES_SCALAR 1
#elif defined(__AVX2__)
#define VELMOR_ENGINE_LANES_AVX2 1
#elif defined(__SSE2__) || defined(_M_X64)
#define VELMOR_ENGINE_LANES_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#define VELMOR_ENGINE_LANES_NEON 1
#else
#define VELMOR_ENGINE_LANES_SCALAR 1
#endif
