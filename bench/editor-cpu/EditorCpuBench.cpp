// velmor-editor-cpu: what an open plug-in editor costs, measured the way a host runs it. Each
// plug-in (a .lv2 or .vst3 bundle, or the URI of an installed LV2 plug-in) is loaded through the
// framework's hosting classes and an audio thread calls processBlock in real time (one block per
// block period, as an audio device would). Three states follow: silence with the editor closed,
// silence with the editor shown in a desktop window ("at rest": nothing on screen moves), and stereo
// noise with the editor shown ("metering"). Over a fixed time in each, the harness reads the CPU
// time of its whole process, of each of its threads, and optionally of the X server that puts the
// window on screen. Plug-ins are measured one after another in interleaved rounds; each figure is
// the median of the rounds, in percent of one core.
#include "BenchArguments.h"
#include "render/PluginLoader.h"
#include "render/RenderOptions.h"
#include "render/Rendering.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // the framework's message pump
}

namespace
{
struct Options
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    double seconds = 10.0;
    double settleSeconds = 2.0;
    int rounds = 3;
    std::optional<int> xServerPid;
    juce::StringArray labels, plugins;
};

enum class Signal
{
    silence,
    noise
};

struct State
{
    const char* name;
    Signal signal;
    bool editorOpen;
};

// The first shows what the host and the plug-in cost without the editor: the editor's share of the
// message thread is the difference.
constexpr std::array<State, 3> states { { { "closed", Signal::silence, false },
                                          { "at rest", Signal::silence, true },
                                          { "metering", Signal::noise, true } } };

double seconds (const timespec& t)
{
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1.0e-6;
}

// User and system time of another process, from /proc (clock ticks, 10 ms here).
std::optional<double> otherProcessCpuSeconds (int pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    if (! std::getline (stat, line))
        return std::nullopt;
    // The command name, in parentheses, may hold spaces: count fields after it.
    const auto close = line.rfind (')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields (line.substr (close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
            utime = std::stoull (field);
        if (i == 15)
            stime = std::stoull (field);
    }
    return (double) (utime + stime) / (double) sysconf (_SC_CLK_TCK);
}

// CPU time of each thread of this process, by thread id, with the thread's name.
struct ThreadTime
{
    std::string name;
    double seconds = 0.0;
    long long wakeups = 0;   // voluntary context switches: each time the thread slept and was woken
};

std::map<int, ThreadTime> threadTimes()
{
    std::map<int, ThreadTime> times;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        const auto tid = std::atoi (entry.path().filename().c_str());
        // The per-thread CPU clock of another thread of this process, as pthread_getcpuclockid makes it.
        const auto clock = (clockid_t) ((~(unsigned) tid) << 3) | 6;
        timespec t {};
        if (tid <= 0 || clock_gettime (clock, &t) != 0)
            continue;
        std::ifstream comm (entry.path() / "comm");
        std::string name;
        std::getline (comm, name);
        long long wakeups = 0;
        std::ifstream status (entry.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                wakeups = std::stoll (line.substr (line.find (':') + 1));
        times[tid] = { name, seconds (t), wakeups };
    }
    return times;
}

// The audio device's part: one block per period, on a thread of its own at real-time priority
// when the system allows it, fed from a looped buffer of noise or with silence.
class AudioThread
{
public:
    AudioThread (juce::AudioProcessor& p, const Options& options)
        : processor (p),
          blockSize (options.blockSize),
          period (std::chrono::nanoseconds ((long long) (1.0e9 * options.blockSize / options.sampleRate))),
          noise (2, (int) options.sampleRate * 4),
          buffer (std::max ({ 2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels() }), options.blockSize)
    {
        // Stereo noise at -12 dBFS peak from a fixed seed, the same for every plug-in.
        juce::Random random (1234);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < noise.getNumSamples(); ++s)
                noise.setSample (c, s, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

        thread = std::thread ([this] { run(); });
        sched_param priority { 70 };
        pthread_setschedparam (thread.native_handle(), SCHED_FIFO, &priority);   // best effort
        pthread_getcpuclockid (thread.native_handle(), &clock);
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    void play (Signal s) { signal = s; }

    double cpuSeconds() const
    {
        timespec t {};
        clock_gettime (clock, &t);
        return seconds (t);
    }

    int lateBlocks() const { return late.load(); }

private:
    void run()
    {
#if defined(__SSE__)
        // Hosts run their audio threads with denormals flushed.
        _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
        juce::MidiBuffer midi;
        int position = 0;
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            buffer.clear();
            if (signal == Signal::noise)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, noise, c, position, blockSize);
                position = (position + blockSize) % (noise.getNumSamples() - blockSize);
            }
            midi.clear();
            processor.processBlock (buffer, midi);

            next += period;
            const auto now = std::chrono::steady_clock::now();
            if (now > next + period)
            {
                ++late;   // a device would have dropped out; start counting from now
                next = now;
            }
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    const int blockSize;
    const std::chrono::nanoseconds period;
    juce::AudioBuffer<float> noise, buffer;
    std::atomic<bool> running { true };
    std::atomic<Signal> signal { Signal::silence };
    std::atomic<int> late { 0 };
    std::thread thread;
    clockid_t clock {};
};

struct Figures
{
    // Percent of one core; NaN: not measured. gui: the message thread, where editors and the host's
    // window run, and the framework's timer threads that drive it; others: the rest of the process
    // (plug-in and host helper threads). editor: what having the editor open adds to the message
    // thread and timers, against the same round with the editor closed. (Not to the whole process:
    // a plug-in made with the framework runs a polling message thread of its own only while no
    // editor drives its messages, so its process can cost less with the editor open than closed.)
    static constexpr double notMeasured = std::numeric_limits<double>::quiet_NaN();
    double process = 0.0, audio = 0.0, gui = 0.0, others = 0.0, xServer = notMeasured, editor = notMeasured;
    double guiWakeups = 0.0;   // per second, message thread and timer threads
};

struct Subject
{
    juce::String label, target;
    std::array<std::vector<Figures>, states.size()> rounds;   // by state
    int lateBlocks = 0;
};

// Runs the message loop for a while, as a host's GUI thread would: blocked until something arrives.
// (The framework's own loop can be stopped only once per process.)
void runMessageLoopFor (double secondsToRun)
{
    struct Stop : juce::Timer
    {
        bool done = false;
        void timerCallback() override
        {
            stopTimer();
            done = true;
        }
    } stop;
    stop.startTimer (std::max (1, juce::roundToInt (secondsToRun * 1000.0)));
    while (! stop.done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

kestrune::render::LoadedPlugin load (const juce::String& target, const Options& options)
{
    const auto isUri = target.contains ("://") || target.startsWith ("urn:");
    return isUri ? kestrune::render::loadInstalledLv2Plugin (target, options.sampleRate, options.blockSize)
                 : kestrune::render::loadPlugin (juce::File::getCurrentWorkingDirectory().getChildFile (target),
                                                 options.sampleRate, options.blockSize);
}

// Shows a plug-in's editor in a desktop window, as a host does.
struct EditorWindow
{
    std::unique_ptr<juce::DocumentWindow> window;

    bool open (juce::AudioPluginInstance& instance, const juce::String& title)
    {
        auto* editor = instance.createEditorIfNeeded();
        if (editor == nullptr)
            return false;
        window = std::make_unique<juce::DocumentWindow> (title, juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (editor, true);
        window->setTopLeftPosition (20, 20);
        window->addToDesktop();
        window->setVisible (true);
        return true;
    }

    ~EditorWindow()
    {
        if (window != nullptr)
            window->clearContentComponent();
    }
};

// One plug-in, loaded afresh, through every state in turn. Empty on success.
juce::String measure (Subject& subject, const Options& options)
{
    auto loaded = load (subject.target, options);
    if (loaded.instance == nullptr)
        return loaded.error;
    auto& instance = *loaded.instance;
    if (const auto layout = kestrune::render::useChannelLayout (instance, 2); layout.isNotEmpty())
        return subject.target + ": " + layout;
    if (! instance.hasEditor())
        return subject.target + ": the plug-in has no editor";

    instance.setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    instance.prepareToPlay (options.sampleRate, options.blockSize);

    {
        EditorWindow window;
        AudioThread audio (instance, options);
        for (size_t s = 0; s < states.size(); ++s)
        {
            if (states[s].editorOpen && window.window == nullptr && ! window.open (instance, subject.label))
                return subject.target + ": the editor did not open";
            audio.play (states[s].signal);
            // Let the window map and paint, and the meters reach their steady state.
            runMessageLoopFor (options.settleSeconds);

            const auto process0 = processCpuSeconds();
            const auto threads0 = threadTimes();
            const auto audio0 = audio.cpuSeconds();
            const auto x0 = options.xServerPid ? otherProcessCpuSeconds (*options.xServerPid) : std::nullopt;
            const auto wall0 = std::chrono::steady_clock::now();

            runMessageLoopFor (options.seconds);

            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
            const auto x1 = options.xServerPid ? otherProcessCpuSeconds (*options.xServerPid) : std::nullopt;
            const auto threads1 = threadTimes();
            Figures figures {};
            figures.process = 100.0 * (processCpuSeconds() - process0) / wall.count();
            figures.audio = 100.0 * (audio.cpuSeconds() - audio0) / wall.count();
            for (const auto& [tid, time] : threads1)
            {
                const auto before = threads0.find (tid);
                const auto spent = time.seconds - (before != threads0.end() ? before->second.seconds : 0.0);
                if (tid == (int) getpid() || time.name.rfind ("JUCE Timer", 0) == 0)
                {
                    figures.gui += 100.0 * spent / wall.count();
                    figures.guiWakeups += (double) (time.wakeups - (before != threads0.end() ? before->second.wakeups : 0)) / wall.count();
                }
            }
            figures.others = figures.process - figures.audio - figures.gui;
            if (x0 && x1)
                figures.xServer = 100.0 * (*x1 - *x0) / wall.count();
            subject.rounds[s].push_back (figures);
        }
        subject.lateBlocks += audio.lateBlocks();
    }

    instance.releaseResources();
    return {};
}

bool parse (int argc, char* argv[], Options& options, juce::String& error)
{
    using kestrune::bench::readNumberOption;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--rate")
        {
            if (! readNumberOption (argc, argv, i, 8000.0, 384000.0, options.sampleRate, "a sample rate from 8000 to 384000", error))
                return false;
        }
        else if (argument == "--block")
        {
            if (! readNumberOption (argc, argv, i, 16.0, 8192.0, options.blockSize, "a whole number from 16 to 8192", error))
                return false;
        }
        else if (argument == "--seconds")
        {
            if (! readNumberOption (argc, argv, i, 1.0, 600.0, options.seconds, "a length from 1 to 600", error))
                return false;
        }
        else if (argument == "--settle")
        {
            if (! readNumberOption (argc, argv, i, 0.0, 60.0, options.settleSeconds, "a length from 0 to 60", error))
                return false;
        }
        else if (argument == "--rounds")
        {
            if (! readNumberOption (argc, argv, i, 1.0, 100.0, options.rounds, "a whole number from 1 to 100", error))
                return false;
        }
        else if (argument == "--x-server-pid")
        {
            int pid = 0;
            if (! readNumberOption (argc, argv, i, 1.0, 4194304.0, pid, "the id of a running process", error))
                return false;
            if (! otherProcessCpuSeconds (pid))
            {
                error = "--x-server-pid needs the id of a running process";
                return false;
            }
            options.xServerPid = pid;
        }
        else if (argument.startsWith ("-"))
        {
            error = "unknown option " + argument;
            return false;
        }
        else
        {
            // LABEL=TARGET names a row; a bare TARGET is named by the plug-in.
            const auto named = argument.containsChar ('=') && ! argument.upToFirstOccurrenceOf ("=", false, false).containsAnyOf ("/:");
            options.labels.add (named ? argument.upToFirstOccurrenceOf ("=", false, false) : juce::String());
            options.plugins.add (named ? argument.fromFirstOccurrenceOf ("=", false, false) : argument);
        }
    }

    if (options.plugins.isEmpty())
    {
        error = "usage: velmor-editor-cpu [--seconds S] [--settle S] [--rounds N] [--rate HZ] [--block N] "
                "[--x-server-pid PID] [LABEL=]PLUGIN...";
        return false;
    }
    return true;
}
}   // namespace

int main (int argc, char* argv[])
{
    Options options;
    juce::String error;
    if (! parse (argc, argv, options, error))
    {
        std::cerr << "velmor-editor-cpu: " << error << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "velmor-editor-cpu: no display to open the editors on (set DISPLAY)" << std::endl;
        return 1;
    }

    std::vector<Subject> subjects;
    for (int i = 0; i < options.plugins.size(); ++i)
        subjects.push_back ({ options.labels[i].isNotEmpty() ? options.labels[i] : options.plugins[i], options.plugins[i], {}, 0 });

    for (int round = 0; round < options.rounds; ++round)
        for (auto& subject : subjects)
            if (const auto failure = measure (subject, options); failure.isNotEmpty())
            {
                std::cerr << "velmor-editor-cpu: " << failure << std::endl;
                return 1;
            }

    for (auto& subject : subjects)
        for (size_t s = 1; s < states.size(); ++s)
            for (size_t round = 0; round < subject.rounds[s].size(); ++round)
            {
                const auto& closed = subject.rounds[0][round];
                auto& open = subject.rounds[s][round];
                open.editor = open.gui - closed.gui;
            }

    std::cout << "# " << options.sampleRate << " Hz, block " << options.blockSize << ", " << options.seconds
              << " s per state after " << options.settleSeconds << " s to settle, " << options.rounds
              << " interleaved rounds; % of one core (median of the rounds, min..max in brackets)\n";
    std::cout << "# plug-in\tstate\tprocess\taudio thread\tmessage thread and timers\tother threads\tX server"
                 "\teditor (message thread, open - closed)\tmessage thread and timer wake-ups per second\tlate blocks\n";

    for (const auto& subject : subjects)
        for (size_t s = 0; s < states.size(); ++s)
        {
            auto column = [&] (double Figures::*field, int decimals = 2) {
                std::vector<double> values;
                for (const auto& f : subject.rounds[s])
                    if (! std::isnan (f.*field))
                        values.push_back (f.*field);
                if (values.empty())
                    return std::string ("-");
                const auto [low, high] = std::minmax_element (values.begin(), values.end());
                std::ostringstream text;
                text << std::fixed << std::setprecision (decimals) << kestrune::bench::median (values) << " [" << *low << ".." << *high << "]";
                return text.str();
            };
            std::cout << subject.label << "\t" << states[s].name << "\t" << column (&Figures::process) << "\t"
                      << column (&Figures::audio) << "\t" << column (&Figures::gui) << "\t" << column (&Figures::others)
                      << "\t" << column (&Figures::xServer) << "\t" << column (&Figures::editor) << "\t"
                      << column (&Figures::guiWakeups, 0) << "\t" << subject.lateBlocks << "\n";
        }
    return 0;
}
