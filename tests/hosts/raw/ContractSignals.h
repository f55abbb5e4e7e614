#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Two channels of test audio for the host-contract tests, and their comparison.
namespace rawhost
{
struct StereoAudio
{
    std::vector<float> left, right;

    explicit StereoAudio (std::size_t length) : left (length), right (length) {}

    std::size_t size() const { return left.size(); }
    float* channel (int index) { return index == 0 ? left.data() : right.data(); }
};

// Bursts of noise, every 3000 samples on the left and every 4100 on the right, so that a sample
// that lands in the other channel or at another time shows.
inline StereoAudio testSignal (std::size_t length)
{
    StereoAudio audio (length);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto noise = (float) (seed >> 8) / 8388608.0f - 1.0f;
        audio.left[i] = i % 3000 < 600 ? 0.5f * noise : 0.0f;
        audio.right[i] = i % 4100 < 300 ? -0.4f * noise : 0.0f;
    }
    return audio;
}

// Bit for bit, as the engine promises.
inline bool sameBits (const StereoAudio& a, const StereoAudio& b)
{
    return a.size() == b.size() && std::memcmp (a.left.data(), b.left.data(), a.size() * sizeof (float)) == 0
           && std::memcmp (a.right.data(), b.right.data(), a.size() * sizeof (float)) == 0;
}

inline bool allFinite (const StereoAudio& audio)
{
    for (std::size_t i = 0; i < audio.size(); ++i)
        if (! std::isfinite (audio.left[i]) || ! std::isfinite (audio.right[i]))
            return false;
    return true;
}
}   // namespace rawhost
