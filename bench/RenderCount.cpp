// Two seconds of noise through the engine as the block frame drives it (applyParameters, then
// render, block after block) with denormals flushed, for bench/count-engine.sh, which counts the
// render's instructions under callgrind.
//
// usage: velmor_render_count BLOCK RATE

#include "engine/ReverbEngine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

int main(int argc, char** argv)
{
    const int block = argc == 3 ? std::atoi(argv[1]) : 0;
    const double rate = argc == 3 ? std::atof(argv[2]) : 0.0;
    if (block < 1 || block > 65536 || !(rate >= 8000.0 && rate <= 384000.0))
    {
        std::fprintf(stderr, "usage: velmor_render_count BLOCK RATE (1 to 65536 frames, 8000 to 384000 Hz)\n");
        return 2;
    }
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040u); // flush to zero, denormals are zero
#endif

    const auto engine = std::make_unique<dovrasen::ReverbEngine>();
    engine->sampleRate = dovrasen::clampSampleRate(rate);
    engine->algorithm.reset();
    dovrasen::applyParameters(*engine);

    std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
    std::uint32_t state = 0x2545f491u;
    const auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) * 0x1p-24f - 0.5f;
    };
    const long frames = static_cast<long>(rate) * 2 / block * block;
    for (long start = 0; start < frames; start += block)
    {
        for (int n = 0; n < block; ++n)
        {
            left[static_cast<std::size_t>(n)] = noise();
            right[static_cast<std::size_t>(n)] = noise();
        }
        dovrasen::applyParameters(*engine);
        dovrasen::BlockLevels levels;
        engine->algorithm.render(left.data(), right.data(), block, false, levels);
    }
    std::printf("%ld\n", frames);
    return 0;
}
