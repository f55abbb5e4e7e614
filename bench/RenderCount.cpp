// Noise through the engine as the block frame drives it when nothing changes (prepared once, then
// a block rendered after block) with denormals flushed, for the scripts that count the render's instructions:
// bench/count-engine.sh (under callgrind) and bench/count-arm64.sh (under qemu, which counts the
// whole program: it runs this twice, with and without the render, and takes the difference).
//
// usage: velmor_render_count BLOCK RATE [SECONDS [--without-render]]
// Prints the number of frames rendered.

#include "engine/ReverbEngine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040u); // flush to zero, denormals are zero
#elif defined(__aarch64__)
    std::uint64_t control;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(control));
    __asm__ __volatile__("msr fpcr, %0" : : "r"(control | (std::uint64_t {1} << 24))); // FZ: both
#endif
}

} // namespace

int main(int argc, char** argv)
{
    const int block = argc >= 3 ? std::atoi(argv[1]) : 0;
    const double rate = argc >= 3 ? std::atof(argv[2]) : 0.0;
    const double seconds = argc >= 4 ? std::atof(argv[3]) : 2.0;
    const bool withoutRender = argc == 5 && std::strcmp(argv[4], "--without-render") == 0;
    if (block < 1 || block > 65536 || !(rate >= 8000.0 && rate <= 384000.0) || !(seconds > 0.0 && seconds <= 60.0)
        || argc > 5 || (argc == 5 && !withoutRender))
    {
        std::fprintf(stderr, "usage: velmor_render_count BLOCK RATE [SECONDS [--without-render]] (1 to 65536 frames, "
                             "8000 to 384000 Hz, up to 60 s)\n");
        return 2;
    }
    flushDenormals();

    const auto engine = std::make_unique<dovrasen::ReverbEngine>();
    engine->prepare(rate, dovrasen::Parameters {});

    std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
    std::uint32_t state = 0x2545f491u;
    const auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) * 0x1p-24f - 0.5f;
    };
    const long frames = static_cast<long>(rate * seconds) / block * block;
    for (long start = 0; start < frames; start += block)
    {
        for (int n = 0; n < block; ++n)
        {
            left[static_cast<std::size_t>(n)] = noise();
            right[static_cast<std::size_t>(n)] = noise();
        }
        dovrasen::BlockLevels levels;
        if (!withoutRender)
            engine->process(left.data(), right.data(), block, false, levels);
    }
    std::printf("%ld\n", frames);
    return 0;
}
