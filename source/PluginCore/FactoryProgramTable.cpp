/*
 * Holds the fifty factory programs as a name and nine raw values each, turns a program index into
 * the ordered settings that loading it applies, and finds a program's index by name without regard
 * to case. factoryProgramSettings maps each value slot to a parameter ID by position, so the order
 * of `values` and the order of IDs written there must stay in step. The index findFactoryProgram
 * returns is the one factoryProgramSettings takes. Mix and output are not stored per program:
 * every load sets them to 100 % and 0 dB.
 */
#include "PluginCore/FactoryProgramTable.h"

#include "PluginCore/ParameterTable.h"

#include <algorithm>
#include <cctype>

namespace kestrune
{
// A program's index is its place here. Rows come in five runs of ten by their first value (model 0
// to 4), and intensity holds an index from 0 to 9. Values are in each parameter's own unit, so
// size 38 means 38 % and reaches the engine as 0.38 through the row's `toRecord`. Nothing in this
// file checks them against the parameters' ranges. Names must stay distinct without regard to
// case, or findFactoryProgram only ever reaches the first of two.
const std::array<FactoryProgram, 50> factoryPrograms { {
    { "SMALL HALL", { 0.0f, 1.0f, 9.0f, 1.2f, 38.0f, 9600.0f, 180.0f, 78.0f, 94.0f } },
    { "MEDIUM HALL", { 0.0f, 3.0f, 18.0f, 2.25f, 57.0f, 8500.0f, 145.0f, 84.0f, 108.0f } },
    { "LARGE HALL", { 0.0f, 8.0f, 42.0f, 5.8f, 92.0f, 6200.0f, 90.0f, 88.0f, 132.0f } },
    { "DRUM HALL", { 0.0f, 4.0f, 14.0f, 1.8f, 58.0f, 8200.0f, 220.0f, 92.0f, 112.0f } },
    { "WIDE HALL", { 0.0f, 6.0f, 24.0f, 3.2f, 76.0f, 7600.0f, 130.0f, 86.0f, 140.0f } },
    { "JAZZ HALL", { 0.0f, 3.0f, 22.0f, 2.05f, 55.0f, 9100.0f, 150.0f, 76.0f, 106.0f } },
    { "DANCE HALL", { 0.0f, 5.0f, 10.0f, 2.65f, 66.0f, 10500.0f, 250.0f, 91.0f, 124.0f } },
    { "CONCERT HALL", { 0.0f, 7.0f, 34.0f, 4.25f, 84.0f, 6900.0f, 100.0f, 90.0f, 126.0f } },
    { "ARENA HALL", { 0.0f, 8.0f, 58.0f, 7.4f, 97.0f, 5400.0f, 80.0f, 94.0f, 145.0f } },
    { "GOTHIC HALL", { 0.0f, 9.0f, 88.0f, 11.5f, 100.0f, 3600.0f, 55.0f, 96.0f, 150.0f } },
    { "VOCAL HALL", { 1.0f, 4.0f, 48.0f, 3.1f, 66.0f, 7200.0f, 170.0f, 70.0f, 115.0f } },
    { "CHOIR HALL", { 1.0f, 6.0f, 36.0f, 4.6f, 78.0f, 5600.0f, 120.0f, 82.0f, 125.0f } },
    { "STRINGS HALL", { 1.0f, 5.0f, 28.0f, 3.85f, 74.0f, 6800.0f, 90.0f, 78.0f, 132.0f } },
    { "WARM HALL", { 1.0f, 3.0f, 32.0f, 2.75f, 61.0f, 5100.0f, 110.0f, 73.0f, 108.0f } },
    { "DARK HALL", { 1.0f, 4.0f, 44.0f, 3.7f, 70.0f, 3100.0f, 75.0f, 80.0f, 118.0f } },
    { "BALLAD HALL", { 1.0f, 5.0f, 55.0f, 4.2f, 75.0f, 6100.0f, 140.0f, 76.0f, 120.0f } },
    { "LUSH HALL", { 1.0f, 7.0f, 46.0f, 6.2f, 88.0f, 4800.0f, 85.0f, 91.0f, 138.0f } },
    { "AMBIENT HALL", { 1.0f, 8.0f, 72.0f, 8.5f, 92.0f, 3900.0f, 90.0f, 96.0f, 145.0f } },
    { "SMALL CHURCH", { 1.0f, 5.0f, 24.0f, 4.8f, 73.0f, 5300.0f, 65.0f, 88.0f, 118.0f } },
    { "LARGE CHURCH", { 1.0f, 9.0f, 82.0f, 12.8f, 100.0f, 3300.0f, 50.0f, 97.0f, 150.0f } },
    { "VOCAL PLATE", { 2.0f, 3.0f, 38.0f, 2.1f, 48.0f, 11000.0f, 190.0f, 88.0f, 110.0f } },
    { "DRUM PLATE", { 2.0f, 4.0f, 14.0f, 1.55f, 54.0f, 9500.0f, 240.0f, 94.0f, 118.0f } },
    { "SNARE PLATE", { 2.0f, 5.0f, 10.0f, 2.6f, 62.0f, 12500.0f, 300.0f, 98.0f, 126.0f } },
    { "BRIGHT PLATE", { 2.0f, 4.0f, 22.0f, 2.35f, 56.0f, 15000.0f, 220.0f, 92.0f, 120.0f } },
    { "RICH PLATE", { 2.0f, 6.0f, 30.0f, 3.75f, 70.0f, 7800.0f, 120.0f, 94.0f, 128.0f } },
    { "GOLD PLATE", { 2.0f, 5.0f, 26.0f, 3.1f, 65.0f, 12000.0f, 155.0f, 90.0f, 124.0f } },
    { "ROCK PLATE", { 2.0f, 3.0f, 8.0f, 1.85f, 50.0f, 13500.0f, 310.0f, 96.0f, 114.0f } },
    { "GUITAR PLATE", { 2.0f, 4.0f, 34.0f, 2.7f, 58.0f, 9300.0f, 135.0f, 85.0f, 116.0f } },
    { "BRASS PLATE", { 2.0f, 2.0f, 18.0f, 1.65f, 46.0f, 14200.0f, 260.0f, 82.0f, 108.0f } },
    { "SPACE PLATE", { 2.0f, 8.0f, 76.0f, 8.8f, 94.0f, 6600.0f, 75.0f, 99.0f, 148.0f } },
    { "RECITAL HALL", { 3.0f, 2.0f, 16.0f, 1.75f, 48.0f, 7200.0f, 120.0f, 66.0f, 102.0f } },
    { "PIANO CONCERT", { 3.0f, 7.0f, 28.0f, 5.4f, 84.0f, 6400.0f, 80.0f, 78.0f, 122.0f } },
    { "RICH CONCERT", { 3.0f, 6.0f, 34.0f, 4.8f, 80.0f, 5200.0f, 100.0f, 72.0f, 128.0f } },
    { "VINTAGE HALL", { 3.0f, 4.0f, 40.0f, 3.8f, 72.0f, 4300.0f, 85.0f, 64.0f, 112.0f } },
    { "CONCERT CHAMBER", { 3.0f, 3.0f, 20.0f, 2.4f, 55.0f, 5700.0f, 130.0f, 68.0f, 104.0f } },
    { "OPERA HOUSE", { 3.0f, 6.0f, 45.0f, 5.9f, 86.0f, 4900.0f, 70.0f, 81.0f, 132.0f } },
    { "SYMPHONIC HALL", { 3.0f, 7.0f, 38.0f, 6.6f, 91.0f, 5500.0f, 65.0f, 84.0f, 138.0f } },
    { "GRAND CONCERT", { 3.0f, 8.0f, 62.0f, 8.4f, 96.0f, 4600.0f, 60.0f, 88.0f, 145.0f } },
    { "CATHEDRAL", { 3.0f, 9.0f, 95.0f, 13.0f, 100.0f, 3400.0f, 60.0f, 90.0f, 150.0f } },
    { "MONUMENT HALL", { 3.0f, 9.0f, 120.0f, 16.5f, 100.0f, 2700.0f, 45.0f, 94.0f, 150.0f } },
    { "GM-HALL", { 4.0f, 7.0f, 80.0f, 5.9f, 86.0f, 10000.0f, 20.0f, 58.0f, 132.0f } },
    { "WOODHALL", { 4.0f, 4.0f, 25.0f, 2.4f, 64.0f, 2000.0f, 63.0f, 70.0f, 116.0f } },
    { "RICHVERB", { 4.0f, 3.0f, 1.0f, 1.6f, 52.0f, 4000.0f, 40.0f, 27.0f, 108.0f } },
    { "BIGBLUE2", { 4.0f, 6.0f, 27.0f, 3.5f, 76.0f, 1600.0f, 125.0f, 45.0f, 124.0f } },
    { "LOCKER2", { 4.0f, 2.0f, 6.0f, 1.2f, 42.0f, 2500.0f, 40.0f, 25.0f, 102.0f } },
    { "5000HALL", { 4.0f, 5.0f, 12.0f, 2.6f, 70.0f, 4000.0f, 40.0f, 90.0f, 126.0f } },
    { "STEELPLT", { 4.0f, 5.0f, 1.0f, 2.8f, 68.0f, 2500.0f, 315.0f, 80.0f, 120.0f } },
    { "GOLDPLT", { 4.0f, 7.0f, 1.0f, 4.4f, 82.0f, 5000.0f, 100.0f, 72.0f, 128.0f } },
    { "PERCVERB", { 4.0f, 2.0f, 10.0f, 1.1f, 44.0f, 6300.0f, 630.0f, 50.0f, 108.0f } },
    { "KICKVERB", { 4.0f, 0.0f, 10.0f, 0.6f, 30.0f, 8000.0f, 200.0f, 50.0f, 96.0f } },
} };

// An index outside the table is clamped, not rejected: -1, which findFactoryProgram returns for an
// unknown name, loads program 0 (SMALL HALL), and 75 loads program 49 (KICKVERB).
std::array<ProgramSetting, 11> factoryProgramSettings (int programIndex)
{
    // 49 for the fifty rows.
    const auto last = static_cast<int> (factoryPrograms.size()) - 1;
    const auto& v = factoryPrograms[static_cast<std::size_t> (std::clamp (programIndex, 0, last))].values;
    // The IDs follow the slot order of FactoryProgram::values; a value moved in the table without
    // its ID here lands on the wrong parameter.
    return { { { paramid::model, v[0] }, { paramid::intensity, v[1] }, { paramid::predelay, v[2] }, { paramid::decay, v[3] }, { paramid::size, v[4] }, { paramid::damping, v[5] }, { paramid::lowcut, v[6] }, { paramid::diffusion, v[7] }, { paramid::width, v[8] }, { paramid::mix, 100.0f }, { paramid::output, 0.0f } } };
}

// A linear scan over the fifty names; the first match wins and -1 means none matched.
int findFactoryProgram (std::string_view name)
{
    // The length test comes first, so std::equal never reads past the end of the shorter name;
    // "small hall" matches index 0.
    auto sameLetters = [name] (std::string_view programName) {
        return programName.size() == name.size()
               && std::equal (name.begin(), name.end(), programName.begin(), [] (char a, char b) {
                      // Each char goes through unsigned char before std::tolower, since passing a
                      // negative char value is undefined behaviour.
                      return std::tolower (static_cast<unsigned char> (a)) == std::tolower (static_cast<unsigned char> (b));
                  });
    };
    for (std::size_t i = 0; i < factoryPrograms.size(); ++i)
        if (sameLetters (factoryPrograms[i].name))
            return static_cast<int> (i);
    return -1;
}
}   // namespace kestrune
