#include "PluginCore/BlockFrame.h"

#include "engine/ReverbEngine.h"
#include "support/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace kestrune
{
namespace
{
constexpr float meterDecayPerBlock = 0.86f;

// Denormals flushed for the block. On x86 the control register is left alone when the host
// already flushes them (the usual case): writing it costs a small block more than a frame's worth
// of reverb.
class DenormalsFlushed
{
public:
#if defined(__SSE__) || defined(_M_X64)
    DenormalsFlushed() noexcept : previous (_mm_getcsr())
    {
        if ((previous & flushBits) != flushBits)
            _mm_setcsr (previous | flushBits);
    }

    ~DenormalsFlushed() noexcept
    {
        if ((previous & flushBits) != flushBits)
            _mm_setcsr (previous);
    }

    DenormalsFlushed (const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator= (const DenormalsFlushed&) = delete;

private:
    static constexpr unsigned int flushBits = 0x8040;   // flush to zero, denormals are zero
    const unsigned int previous;
#elif defined(__aarch64__)
    DenormalsFlushed() noexcept : previous (readControl())
    {
        writeControl (previous | flushBit);
    }
    ~DenormalsFlushed() noexcept { writeControl (previous); }

    DenormalsFlushed (const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator= (const DenormalsFlushed&) = delete;

private:
    static constexpr unsigned long flushBit = 1ul << 24;   // FPCR: flush to zero

    static unsigned long readControl() noexcept
    {
        unsigned long value = 0;
        asm volatile("mrs %0, fpcr"
                     : "=r"(value));
        return value;
    }

    static void writeControl (unsigned long value) noexcept { asm volatile("msr fpcr, %0"
                                                                           :
                                                                           : "r"(value)); }

    const unsigned long previous;
#endif
};

namespace paramid = kestrune::paramid;

// The rows the engine's record is read from, by their place in the table.
constexpr auto predelayRow = parameterIndex (paramid::predelay), decayRow = parameterIndex (paramid::decay),
               sizeRow = parameterIndex (paramid::size), dampingRow = parameterIndex (paramid::damping),
               lowcutRow = parameterIndex (paramid::lowcut), diffusionRow = parameterIndex (paramid::diffusion),
               widthRow = parameterIndex (paramid::width), mixRow = parameterIndex (paramid::mix),
               outputRow = parameterIndex (paramid::output), modelRow = parameterIndex (paramid::model),
               intensityRow = parameterIndex (paramid::intensity), freezeRow = parameterIndex (paramid::freeze);

// A row's value in the record's unit, limited to the row's range, which for these rows is the engine's.
float limitedToRow (std::size_t row, float value) noexcept
{
    const auto& r = parameterTable[row];
    return (value < r.start ? r.start : (r.end < value ? r.end : value)) * r.toRecord;
}

// A row's value in the record's unit.
float inRecordUnit (std::size_t row, float value) noexcept { return value * parameterTable[row].toRecord; }

// Below this the output is silent, as the knob shows it.
constexpr float silentBelowDecibels = -100.0f;
}   // namespace

dovrasen::Parameters recordFrom (const RecordSources& values) noexcept
{
    dovrasen::Parameters record;

    record.predelayMs = limitedToRow (predelayRow, values[predelayRow]);
    record.decaySeconds = limitedToRow (decayRow, values[decayRow]);
    record.size = inRecordUnit (sizeRow, values[sizeRow]);
    record.dampingHz = inRecordUnit (dampingRow, values[dampingRow]);
    record.lowCutHz = inRecordUnit (lowcutRow, values[lowcutRow]);
    record.diffusion = inRecordUnit (diffusionRow, values[diffusionRow]);
    record.width = inRecordUnit (widthRow, values[widthRow]);
    record.mix = inRecordUnit (mixRow, values[mixRow]);
    const auto output = values[outputRow];
    record.outputGain = output > silentBelowDecibels ? std::pow (10.0f, output * 0.05f) : 0.0f;

    const auto model = roundHalfEven (values[modelRow]);
    record.model = (model >= 1 && model < dovrasen::familyCount) ? model : 0;
    record.intensity = roundHalfEven (values[intensityRow]) + 1;
    record.freeze = values[freezeRow] > 0.5f;
    return record;
}

BlockFrame::BlockFrame()
    : engine (new dovrasen::ReverbEngine())   // value-initialised: every byte of the algorithm is zero
{
    resetPeakMeters();
}

BlockFrame::~BlockFrame() = default;

void BlockFrame::resetPeakMeters() noexcept
{
    for (auto& pair : peakMeters)
        for (auto& meter : pair)
            meter.store (0.0f);
}

void BlockFrame::prepare (double sampleRate, const RecordSources& sources) noexcept
{
    resetPeakMeters();
    engine->prepare (sampleRate, recordFrom (sources));
    recordReadFrom = sources;
    recordInForce = true;
}

float BlockFrame::process (float* left, float* right, int numSamples, const RecordSources& sources, bool bypass) noexcept
{
    const DenormalsFlushed denormalsFlushed;

    // The one test of whether anything changed: the record is a pure function of these values.
    if (! recordInForce || std::memcmp (sources.data(), recordReadFrom.data(), sizeof (sources)) != 0)
    {
        engine->setParameters (recordFrom (sources));
        recordReadFrom = sources;
        recordInForce = true;
    }

    dovrasen::BlockLevels levels;
    if (left != nullptr)
        engine->process (left, right, numSamples, bypass, levels);

    // The audio thread is the meters' only writer and the editor reads each value on its own, so a
    // plain store will do (an exchange is a locked instruction, four of them in every block).
    auto decayed = [] (std::atomic<float>& meter, float blockPeak) {
        meter.store (std::max (meter.load (std::memory_order_relaxed) * meterDecayPerBlock, blockPeak),
                     std::memory_order_relaxed);
    };
    decayed (peakMeters[0][0], levels.inputPeak[0]);
    decayed (peakMeters[1][0], levels.outputPeak[0]);
    decayed (peakMeters[0][1], levels.inputPeak[1]);
    decayed (peakMeters[1][1], levels.outputPeak[1]);

    const auto count = static_cast<double> (numSamples) * (right != nullptr ? 2.0 : 1.0);
    const auto rms = static_cast<float> (std::sqrt (levels.energy / std::max (1.0, count)));
    return std::min (1.0f, rms);
}
}   // namespace kestrune
