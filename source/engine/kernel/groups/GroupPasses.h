#pragma once

// The group passes of this compilation's instruction set (InstructionSet.h), as
// lanes::collectGroups<GroupSize>(loop, n, steps) and lanes::outputGroups<GroupSize>(loop, n, steps):
// a batch's whole groups of host samples measured and summed before its steps, mixed and written
// out after them, with the results of the sample loop taking them one at a time. A lane set without
// passes of its own takes the scalar ones (GroupsScalar.h, which work on any lanes) into its
// namespace with using-declarations.

#include "engine/kernel/InstructionSet.h"

#if VELMOR_ENGINE_LANES_AVX2
#include "engine/kernel/groups/GroupsAvx2.h"
#elif VELMOR_ENGINE_LANES_SSE2
#include "engine/kernel/groups/GroupsSse2.h"
#elif VELMOR_ENGINE_LANES_NEON
#include "engine/kernel/groups/GroupsNeon.h"
#else
#include "engine/kernel/groups/GroupsScalar.h"
#endif
