#pragma once

// What the bench hosts (velmor-peer-bench, velmor-editor-cpu) share: numeric options read one way,
// each with a one-line message naming what it takes, and the median their tables report.

#include "render/RenderOptions.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

namespace kestrune::bench {
// Reads the value after the option at argv[i] (i moves onto it) into `into`: a number from low to
// high, and a whole one when `into` is an integer. Otherwise `error` becomes "OPTION needs
// WANTED" and the result is false.
template <typename Number>
bool readNumberOption(int argc, char* argv[], int& i, double low, double high, Number& into, const char* wanted,
                      juce::String& error)
{
    const juce::String option(argv[i]);
    const auto value = i + 1 < argc ? kestrune::render::parseNumber(argv[++i]) : std::nullopt;
    const bool whole = !std::is_integral_v<Number> || (value && *value == std::floor(*value));
    if (!value || *value < low || *value > high || !whole)
    {
        error = option + " needs " + wanted;
        return false;
    }
    into = static_cast<Number>(*value);
    return true;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}
} // namespace kestrune::bench
