#pragma once

#include "PluginEditor/HoverTooltipWindow.h"
#include "PluginEditor/VelmorKnob.h"
#include "PluginEditor/VelmorLookAndFeel.h"
#include "PluginEditor/VelmorSelector.h"
#include "PluginEditor/VelmorStereoMeter.h"
#include "PluginProcessor/PluginProcessor.h"
#include "support/RememberedEditorSize.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// The plug-in's window: nine knobs, the program, algorithm and intensity selectors, a readout and two
// meters over the backplate image, laid out in the image's own 1672 x 941 grid and scaled to the window.
class DovrasenAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit DovrasenAudioProcessorEditor (DovrasenAudioProcessor& audioProcessor);

    // settingsFile stands in for the per-user file that remembers the window size (tests and tools
    // must not touch the user's own); an empty file means the per-user one.
    DovrasenAudioProcessorEditor (DovrasenAudioProcessor& audioProcessor, const juce::File& settingsFile);

    ~DovrasenAudioProcessorEditor() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Loads the factory program with this program-selector item ID (1 to 50); 0 or less loads nothing.
    void applyFactoryPreset (int itemId);

    // The controls in the order Tab visits them: the panel's reading order.
    std::vector<juce::Component*> focusOrder();

private:
    void configureKnob (int index, const char* parameterID, const char* caption, const char* tooltip);
    void commitRememberedSize (int width);
    void fitCaptions();
    void fitCaptionRow (int first, int end);
    const juce::Image& backplateAtSize (int width, int height);

    DovrasenAudioProcessor& processorRef;
    kestrune::RememberedEditorSize rememberedSize;
    VelmorLookAndFeel editorLookAndFeel;
    HoverTooltipWindow tooltipWindow;
    juce::Image backplate;
    VelmorStereoMeter inputMeter;
    VelmorStereoMeter outputMeter;
    // The table's knobs (kestrune::editorKnobs) in its order: 0 to 5 the large first row, 6 to 8 the
    // lower strip.
    std::array<VelmorKnob, kestrune::knobCount> knobs;
    std::array<juce::Label, kestrune::knobCount> knobLabels;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, kestrune::knobCount> knobAttachments;
    VelmorSelector modelBox;
    VelmorSelector intensityBox;
    VelmorSelector programBox;
    juce::Label libraryLabel;
    juce::Label readoutLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modelAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> intensityAttachment;
    bool loadingPreset = false;

    // The backplate stretched to the window once per size (in device pixels), so a repaint copies
    // pixels rather than resampling the full-size image.
    juce::Image scaledBackplate;

    // The raw values the readout shows, as last written into it.
    std::array<float, 3> readoutValues {};
    bool readoutShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DovrasenAudioProcessorEditor)
};
