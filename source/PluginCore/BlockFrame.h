#pragma once

#include "PluginCore/ParameterTable.h"
#include "engine/Parameters.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace dovrasen
{
class ReverbEngine;
}   // namespace dovrasen

// What every plug-in format does around the engine, block by block: the engine's record read from
// the parameters' raw values, denormals flushed, bypass, one or two channels, and the meters. A
// format's adapter reads its parameters (or control ports) into RecordSources and hands over its
// buffers.
namespace kestrune
{
// The raw values the record is read from, in the table's order: every row's but bypass's and the
// meter's, which the record does not take (they read as 0 here).
using RecordSources = std::array<float, parameterCount>;

inline constexpr std::size_t bypassRow = parameterIndex (paramid::bypass);
inline constexpr std::size_t wetMeterRow = parameterIndex (paramid::wetMeter);

constexpr bool isRecordSource (std::size_t row) { return row != bypassRow && row != wetMeterRow; }

// The engine's control record from the raw values.
dovrasen::Parameters recordFrom (const RecordSources& values) noexcept;

class BlockFrame
{
public:
    BlockFrame();
    ~BlockFrame();

    BlockFrame (const BlockFrame&) = delete;
    BlockFrame& operator= (const BlockFrame&) = delete;

    // Zeroes the meters and readies the engine for this rate with the record of `sources`, cutting
    // any tail.
    void prepare (double sampleRate, const RecordSources& sources) noexcept;

    // Renders one block in place, with one channel when right is nullptr (the left input then feeds
    // both of the reverb's inputs) and none when left is too; a new record when `sources` changed.
    // Returns the wet meter's value for the block: the output's RMS level, at most 1.
    float process (float* left, float* right, int numSamples, const RecordSources& sources, bool bypass) noexcept;

    // Allocated once with all of the reverb's memory, never replaced.
    const std::unique_ptr<dovrasen::ReverbEngine> engine;

    // Peak meters the editor reads: pair 0 input, pair 1 output; each left then right.
    std::array<std::array<std::atomic<float>, 2>, 2> peakMeters;

private:
    // What the record in force was read from. The record is a pure function of these values, so a
    // block that finds them bit for bit unchanged keeps the record and the packet in force.
    RecordSources recordReadFrom {};
    bool recordInForce = false;

    void resetPeakMeters() noexcept;
};
}   // namespace kestrune
