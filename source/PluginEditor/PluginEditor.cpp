#include "PluginEditor/PluginEditor.h"

#include "PluginCore/ParameterTable.h"
#include "PluginEditor/EditorColours.h"
#include "PluginEditor/EditorFont.h"
#include "PluginProcessor/FactoryPrograms.h"
#include "VintageDovrasenAssets.h"
#include "support/Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace kestrune;

namespace
{
// The design space is the backplate's own pixel grid; the default window is 80 % of it.
constexpr int designWidth = 1672;
constexpr int designHeight = 941;
constexpr int defaultWidth = 1338;
constexpr int defaultHeight = 753;
constexpr int minimumWidth = 1000;
constexpr int minimumHeight = 563;

// Room left around the editor on a small screen for the window it opens in: a window manager's
// frame and title bar, or the app's own border, title bar and notice bar.
constexpr int frameAllowanceWidth = 16;
constexpr int frameAllowanceHeight = 96;

constexpr int tooltipDelayMilliseconds = 650;
constexpr int readoutMilliseconds = 66;
constexpr int popupHoverTimeoutMilliseconds = 2000;
constexpr int valueBoxHeight = 22;

const juce::Colour captionColour { 0xFFE0CFA4u };
const juce::Colour readoutColour { 0xFFE0C68Eu };
const juce::Colour badgeColour { 0x4CFFFFFFu };

constexpr const char* libraryCaption = "VELMOR PROGRAM LIBRARY  /  5 ALGORITHMS  /  50 PROGRAMS";
constexpr const char* noProgramText = "FACTORY PROGRAMS";
constexpr const char* versionBadge = "v1.0 V";

constexpr int firstRowKnobs = 6;

bool isFirstRow (int knobIndex) noexcept { return knobIndex < firstRowKnobs; }

juce::Font captionFont (int knobIndex)
{
    return makeFont (isFirstRow (knobIndex) ? 15.0f : 14.0f, true);
}

// Rectangles in design units.
struct DesignRect
{
    int x, y, w, h;
};

constexpr DesignRect inputMeterArea { 177, 221, 112, 455 };
constexpr DesignRect outputMeterArea { 1370, 221, 112, 455 };
constexpr DesignRect libraryLabelArea { 430, 224, 790, 22 };
constexpr DesignRect programBoxArea { 450, 252, 425, 46 };
constexpr DesignRect modelBoxArea { 892, 252, 188, 46 };
constexpr DesignRect intensityBoxArea { 1096, 252, 112, 46 };
constexpr DesignRect readoutLabelArea { 450, 310, 758, 34 };

// The first row by knob centre, 155 units apart; the lower strip as placed rectangles.
constexpr std::array<int, firstRowKnobs> firstRowCentres { 450, 605, 760, 915, 1070, 1225 };

constexpr DesignRect firstRowCaption (int centre) { return { centre - 72, 424, 144, 28 }; }
constexpr DesignRect firstRowKnob (int centre) { return { centre - 65, 460, 130, 172 }; }

constexpr std::array<DesignRect, 3> secondRowCaptions { { { 495, 710, 130, 24 }, { 725, 710, 130, 24 }, { 955, 710, 130, 24 } } };
constexpr std::array<DesignRect, 3> secondRowKnobs { { { 507, 738, 106, 130 }, { 737, 738, 106, 130 }, { 967, 738, 106, 130 } } };

// Each coordinate on its own: product and quotient in single precision, rounded half to even.
int scale (int designValue, int windowSize, int designSize) noexcept
{
    return roundHalfEven ((float) designValue * (float) windowSize / (float) designSize);
}

juce::Rectangle<int> toWindow (DesignRect r, int width, int height) noexcept
{
    return { scale (r.x, width, designWidth), scale (r.y, height, designHeight), scale (r.w, width, designWidth),
             scale (r.h, height, designHeight) };
}

// Selector items show the parameters' choice names in capitals; the attachments match by position.
juce::String displayName (const char* choiceName)
{
    return juce::String::fromUTF8 (choiceName).toUpperCase();
}

juce::Image decodeBackplate()
{
    return juce::ImageFileFormat::loadFrom (VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_png,
                                            (size_t) VintageDovrasenAssets::VelmorBackplate_v2_brushed_metal_pngSize);
}
}   // namespace

DovrasenAudioProcessorEditor::DovrasenAudioProcessorEditor (DovrasenAudioProcessor& audioProcessor)
    : DovrasenAudioProcessorEditor (audioProcessor, juce::File())
{
}

DovrasenAudioProcessorEditor::DovrasenAudioProcessorEditor (DovrasenAudioProcessor& audioProcessor,
                                                            const juce::File& settingsFile)
    : juce::AudioProcessorEditor (audioProcessor),
      processorRef (audioProcessor),
      rememberedSize (audioProcessor.valueTreeState.state, defaultWidth, defaultHeight, minimumWidth, minimumHeight,
                      designWidth, designHeight, settingsFile),
      tooltipWindow (*this, tooltipDelayMilliseconds),
      backplate (decodeBackplate()),
      inputMeter (audioProcessor, true),
      outputMeter (audioProcessor, false)
{
    setLookAndFeel (&editorLookAndFeel);
    // paint covers every pixel, so nothing behind the editor needs painting.
    setOpaque (true);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
    // The design space's ratio in single precision; the remembered size keeps its own 1338 / 753.
    getConstrainer()->setFixedAspectRatio ((double) ((float) designWidth / (float) designHeight));

    // Laying out at this size commits it straight back to the remembered size.
    auto opening = rememberedSize.initialSize();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        opening = rememberedSize.fittedTo (opening, display->userArea.getWidth() - frameAllowanceWidth,
                                           display->userArea.getHeight() - frameAllowanceHeight);
    setSize (opening.width, opening.height);

    // Screen readers and the keyboard: the editor holds the focus order of its controls, and
    // shows a reader only what a listener needs (the corner is for the mouse).
    setTitle (JucePlugin_Name);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    if (resizableCorner != nullptr)
        resizableCorner->setAccessible (false);

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    for (size_t i = 0; i < editorKnobs.size(); ++i)
        configureKnob ((int) i, editorKnobs[i].parameterID, editorKnobs[i].caption, editorKnobs[i].tooltip);
    fitCaptions();   // the first layout came before the captions had their texts

    for (size_t i = 0; i < modelChoiceNames.size(); ++i)
        modelBox.addItem (displayName (modelChoiceNames[i]), (int) i + 1);
    for (size_t i = 0; i < intensityChoiceNames.size(); ++i)
        intensityBox.addItem (displayName (intensityChoiceNames[i]), (int) i + 1);
    for (size_t i = 0; i < factoryPrograms.size(); ++i)
        programBox.addItem (juce::String::fromUTF8 (factoryPrograms[i].name), (int) i + 1);

    programBox.setJustificationType (juce::Justification::centredLeft);
    programBox.setTooltip ("Browse all 50 factory programs.");
    programBox.setTitle ("Program");
    addAndMakeVisible (programBox);

    modelBox.setJustificationType (juce::Justification::centredLeft);
    modelBox.setTooltip ("Select the reverb algorithm family.");
    modelBox.setTitle (parameterRow (paramid::model).name);
    addAndMakeVisible (modelBox);

    intensityBox.setJustificationType (juce::Justification::centredLeft);
    intensityBox.setTooltip ("Select the room-size and density macro.");
    intensityBox.setTitle (parameterRow (paramid::intensity).name);
    addAndMakeVisible (intensityBox);

    // The chosen program is not saved, so every opening starts with none selected.
    programBox.setTextWhenNothingSelected (noProgramText);

    modelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processorRef.valueTreeState, paramid::model, modelBox);
    intensityAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processorRef.valueTreeState, paramid::intensity, intensityBox);

    programBox.onChange = [this] { applyFactoryPreset (programBox.getSelectedId()); };

    // The attachment moves this box synchronously, so a program's own change of algorithm arrives
    // here during the load and keeps the program shown; any other change means the shown program
    // no longer describes the sound.
    modelBox.onChange = [this] {
        if (! loadingPreset)
            programBox.setSelectedId (0, juce::dontSendNotification);
    };

    libraryLabel.setText (libraryCaption, juce::dontSendNotification);
    libraryLabel.setColour (juce::Label::textColourId, colours::brass);
    libraryLabel.setFont (makeFont (14.0f, true));
    libraryLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (libraryLabel);

    readoutLabel.setColour (juce::Label::textColourId, readoutColour);
    readoutLabel.setJustificationType (juce::Justification::centred);
    // The readout repeats what the selectors and the decay knob say, and changes with each of them:
    // a screen reader reads those instead.
    readoutLabel.setAccessible (false);
    addAndMakeVisible (readoutLabel);

    auto order = 1;
    for (auto* control : focusOrder())
        control->setExplicitFocusOrder (order++);

    startTimer (readoutMilliseconds);
}

DovrasenAudioProcessorEditor::~DovrasenAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void DovrasenAudioProcessorEditor::configureKnob (int index, const char* parameterID, const char* caption,
                                                  const char* tooltip)
{
    auto& knob = knobs[(size_t) index];
    auto& label = knobLabels[(size_t) index];
    auto* parameter = processorRef.valueTreeState.getParameter (parameterID);

    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The box keeps its size at every window size; the look and feel centres it under the dial.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, isFirstRow (index) ? 88 : 80, valueBoxHeight);
    knob.setColour (juce::Slider::textBoxTextColourId, colours::amber);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, colours::dark.withAlpha ((juce::uint8) 0xF0));
    knob.setColour (juce::Slider::textBoxOutlineColourId, colours::brass.withAlpha ((juce::uint8) 0x8C));
    knob.setTooltip (juce::String::fromUTF8 (tooltip));
    knob.setTitle (juce::String::fromUTF8 (caption));
    knob.setPopupDisplayEnabled (true, true, this, popupHoverTimeoutMilliseconds);

    if (parameter != nullptr)
        knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);

    addAndMakeVisible (knob);

    if (parameter != nullptr)
    {
        knobAttachments[(size_t) index] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processorRef.valueTreeState, parameterID, knob);

        knob.setLegalValues ([parameter] (double value) {
            return (double) parameter->getNormalisableRange().snapToLegalValue ((float) value);
        });

        // Typed text without a value (the parameter reads it as NaN) leaves the knob where it is,
        // and the box shows its value again.
        knob.valueFromTextFunction = [&knob, parameter] (const juce::String& text) {
            const auto normalised = parameter->getValueForText (text);
            return std::isnan (normalised) ? knob.getValue() : (double) parameter->convertFrom0to1 (normalised);
        };
    }

    label.setText (juce::String::fromUTF8 (caption), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, captionColour);
    label.setFont (captionFont (index));
    label.setJustificationType (juce::Justification::centred);
    label.setTooltip (juce::String::fromUTF8 (tooltip));
    label.setAccessible (false);   // the knob carries its caption as its title
    addAndMakeVisible (label);
}

std::vector<juce::Component*> DovrasenAudioProcessorEditor::focusOrder()
{
    std::vector<juce::Component*> order { &programBox, &modelBox, &intensityBox };
    for (auto& knob : knobs)   // the first row, then the lower strip, each left to right
        order.push_back (&knob);
    return order;
}

bool DovrasenAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Tab with the panel itself focused (as when the window has just taken the keyboard) enters the
    // controls at either end; inside them, the framework moves on and wraps.
    if (key.isKeyCode (juce::KeyPress::tabKey) && hasKeyboardFocus (false) && ! key.getModifiers().isCtrlDown()
        && ! key.getModifiers().isAltDown())
    {
        const auto order = focusOrder();
        auto* first = key.getModifiers().isShiftDown() ? order.back() : order.front();
        first->grabKeyboardFocus();
        if (auto* ring = dynamic_cast<KeyboardFocusRing*> (first))
            ring->keyUsed();
        return true;
    }
    return false;
}

void DovrasenAudioProcessorEditor::applyFactoryPreset (int itemId)
{
    if (itemId <= 0)
        return;

    const auto index = std::min (itemId - 1, (int) factoryPrograms.size() - 1);
    const juce::ScopedValueSetter<bool> loading (loadingPreset, true);
    writeFactoryProgram (processorRef.valueTreeState, index);
}

void DovrasenAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    auto place = [width, height] (juce::Component& component, DesignRect area) { component.setBounds (toWindow (area, width, height)); };

    place (inputMeter, inputMeterArea);
    place (outputMeter, outputMeterArea);
    place (libraryLabel, libraryLabelArea);
    place (programBox, programBoxArea);
    place (modelBox, modelBoxArea);
    place (intensityBox, intensityBoxArea);
    place (readoutLabel, readoutLabelArea);

    for (size_t i = 0; i < firstRowCentres.size(); ++i)
    {
        place (knobLabels[i], firstRowCaption (firstRowCentres[i]));
        place (knobs[i], firstRowKnob (firstRowCentres[i]));
    }

    for (size_t i = 0; i < secondRowKnobs.size(); ++i)
    {
        place (knobLabels[firstRowKnobs + i], secondRowCaptions[i]);
        place (knobs[firstRowKnobs + i], secondRowKnobs[i]);
    }

    fitCaptions();

    commitRememberedSize (width);
}

void DovrasenAudioProcessorEditor::fitCaptions()
{
    // In a small window a caption may not fit at its full size; the captions of a row then all
    // take the size at which the widest of them fits.
    fitCaptionRow (0, firstRowKnobs);
    fitCaptionRow (firstRowKnobs, (int) knobLabels.size());
}

void DovrasenAudioProcessorEditor::fitCaptionRow (int first, int end)
{
    auto height = captionFont (first).getHeight();
    for (int i = first; i < end; ++i)
    {
        auto& label = knobLabels[(size_t) i];
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        height = std::min (height, VelmorLookAndFeel::fontToFit (captionFont (i), { label.getText() }, area).getHeight());
    }

    for (int i = first; i < end; ++i)
        knobLabels[(size_t) i].setFont (captionFont (i).withHeight (height));
}

void DovrasenAudioProcessorEditor::commitRememberedSize (int width)
{
    // Until the opening size has been read, a layout must not overwrite it.
    if (! rememberedSize.isRestored())
        return;

    const auto size = rememberedSize.constrainedSize (width);
    if (rememberedSize.isWithinLimits (size))
        rememberedSize.commit (size.width, size.height);
}

void DovrasenAudioProcessorEditor::timerCallback()
{
    auto& parameters = processorRef.valueTreeState;
    const std::array<float, 3> values { parameters.getRawParameterValue (paramid::model)->load(),
                                        parameters.getRawParameterValue (paramid::intensity)->load(),
                                        parameters.getRawParameterValue (paramid::decay)->load() };
    // Nothing to build while the values stay put.
    if (readoutShown && values == readoutValues)
        return;
    readoutValues = values;
    readoutShown = true;

    const auto model = std::clamp (roundHalfEven (values[0]), 0, (int) modelChoiceNames.size() - 1);
    const auto space = roundHalfEven (values[1]) + 1;
    const auto decay = values[2];

    readoutLabel.setText (displayName (modelChoiceNames[(size_t) model]) + "   /   SPACE " + juce::String (space)
                              + "     DECAY " + juce::String (decay, 2) + " s",
                          juce::dontSendNotification);
}

void DovrasenAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Only the bare panel (and the meters, which let clicks through); children handle their own.
    if (event.eventComponent != this)
        return;

    setSize (defaultWidth, defaultHeight);
    commitRememberedSize (defaultWidth);
}

const juce::Image& DovrasenAudioProcessorEditor::backplateAtSize (int width, int height)
{
    if (scaledBackplate.getWidth() != width || scaledBackplate.getHeight() != height)
    {
        scaledBackplate = juce::Image (juce::Image::RGB, std::max (width, 1), std::max (height, 1), false);
        juce::Graphics g (scaledBackplate);
        g.fillAll (juce::Colours::black);
        if (backplate.isValid())
            g.drawImage (backplate, juce::Rectangle<float> ((float) width, (float) height),
                         juce::RectanglePlacement::stretchToFit);
    }
    return scaledBackplate;
}

void DovrasenAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Built for the device pixels the window covers, then copied one to one.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt ((float) getWidth() * pixelScale);
    const auto height = juce::roundToInt ((float) getHeight() * pixelScale);
    const auto& image = backplateAtSize (width, height);

    if (width == getWidth() && height == getHeight())
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) getWidth() / (float) width,
                                                                     (float) getHeight() / (float) height));
}

void DovrasenAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // Fixed size in the lower right corner, whatever the window's scale.
    auto area = getLocalBounds().reduced (8, 5);
    area = area.removeFromBottom (14).removeFromRight (44);

    // Most repaints are elsewhere: a meter's segments, a knob. (The margin covers glyph edges that
    // may reach past the area.)
    if (! g.clipRegionIntersects (area.expanded (2)))
        return;

    g.setColour (badgeColour);
    g.setFont (makeFont (8.5f, false));
    g.drawText (versionBadge, area, juce::Justification::centredRight, false);
}
