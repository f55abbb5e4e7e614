#pragma once

#include <initializer_list>

// Which part of the render grid runs. CI runs a fixed sample of it; `--full-grid` runs all of it.
namespace reliability
{
struct RenderGridScope
{
    const char* name;
    bool full;

    // At every rate, the CI sample renders: all fifty programs in stereo with blocks of 512, and one
    // program of each family (the one with the longest decay) plus the shortest program in both
    // layouts with every block size.
    bool includes (int program, int channels, int blockSize) const
    {
        if (full)
            return true;

        if (channels == 2 && blockSize == 512)
            return true;

        for (const int sampled : { 9, 19, 29, 39, 40, 49 })
            if (program == sampled)
                return true;

        return false;
    }

    // Every tail is watched until it has fallen 120 dB below its peak; at 48 kHz (and everywhere in
    // the full grid) on until it is digital silence, which takes about thirteen decay times.
    bool ringsOutToSilence (double rate) const { return full || rate == 48000.0; }
};

RenderGridScope renderGridScope();
}   // namespace reliability
