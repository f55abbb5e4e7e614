#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // the framework's message pump
}

namespace
{
using namespace reliability;

// The three threads a host runs at once: the audio thread processing, a host thread automating
// parameters, asking for the tail and saving the state, and the message thread running the editor
// with its timers and loading factory programs the way the program selector does. ThreadSanitizer
// checks the sharing between them.
TEST (Threads, AudioHostAndMessageThreadsShareTheProcessorSafely)
{
    DovrasenAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> audioDone { false };
    std::atomic<long> blocks { 0 }, hostCalls { 0 }, messages { 0 };
    SampleScan scan;
    RealtimeTally realtime;

    std::thread audio ([&] {
        std::vector<std::vector<float>> channels (2, std::vector<float> (256));
        juce::MidiBuffer midi;
        for (int block = 0; block < 1200; ++block)
        {
            fillNoise (channels[0].data(), 256, (std::uint32_t) block);
            fillNoise (channels[1].data(), 256, (std::uint32_t) block + 3u);
            BlockView view (channels, 0, 256);
            realtime.process (processor, view.get(), midi);
            scan.add (view.get());
            ++blocks;
        }
        audioDone = true;
    });

    std::thread host ([&] {
        std::mt19937 random (3);
        const char* automated[] = { "predelay", "decay", "size", "damping", "lowcut", "diffusion", "width",
                                    "mix", "output", "model", "intensity", "freeze", "bypass" };
        while (! audioDone.load())
        {
            auto& p = parameter (processor, automated[random() % std::size (automated)]);
            p.beginChangeGesture();
            p.setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
            p.endChangeGesture();
            processor.getTailLengthSeconds();
            if (random() % 16 == 0)
                saveState (processor);
            ++hostCalls;
        }
    });

    // The message thread: the editor's timers, attachments and repaints, and program loads.
    for (int program = 0; ! audioDone.load(); program = (program + 7) % 50)
    {
        kestrune::writeFactoryProgram (processor.valueTreeState, program);
        for (int i = 0; i < 50; ++i)
            if (juce::dispatchNextMessageOnSystemQueue (true))
                ++messages;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    audio.join();
    host.join();
    editor.reset();

    EXPECT_TRUE (scan.clean()) << scan.nonFinite << " non-finite, " << scan.subnormal << " subnormal";
    EXPECT_TRUE (realtime.clean()) << realtime.allocations << " allocations, " << realtime.locks << " locks";
    std::printf ("[ threads  ] %ld blocks, %ld host calls, %ld messages dispatched\n", blocks.load(), hostCalls.load(),
                 messages.load());
}
}   // namespace
