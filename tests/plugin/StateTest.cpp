/*
 * Exercises the processor's state save and restore through getStateInformation and
 * setStateInformation. The wrap helpers build blobs by hand: four magic bytes, a little-endian
 * length field, the XML text and a trailing zero. The length-field overload lets tests forge sizes
 * that disagree with the data. The tests check the default blob's layout and XML, round trips,
 * root-tag case, missing children, NaN values and oversized length fields. They also check which
 * unusual but well-formed XML still loads, and that every malformed blob leaves the saved bytes
 * and values unchanged.
 */
#include "ParameterTestSupport.h"
#include "PluginCore/ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::rawValue;
using testsupport::setValue;

juce::MemoryBlock saveState (DovrasenAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Assembles four bytes lowest first, so bytes 56 43 32 21 give 0x21324356. The caller must ensure
// that offset + 4 lies within the block.
uint32_t littleEndianWord (const juce::MemoryBlock& block, size_t offset)
{
    const auto* bytes = static_cast<const uint8_t*> (block.getData()) + offset;
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
}

// A blob in the framework's wrapper: magic, length, text, zero byte.
juce::MemoryBlock wrap (const juce::String& xmlText, int lengthField)
{
    juce::MemoryBlock block;
    block.append ("\x56\x43\x32\x21", 4);
    // The length is split low byte first. A negative field such as -5 becomes FB FF FF FF, which
    // reads as 0xFFFFFFFB unsigned.
    const uint8_t length[4] = { (uint8_t) lengthField, (uint8_t) (lengthField >> 8), (uint8_t) (lengthField >> 16),
                                (uint8_t) (lengthField >> 24) };
    block.append (length, 4);
    block.append (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    // Appending one byte of an empty literal adds the terminating zero. The block is then 8 + text
    // bytes + 1, which is why tests subtract 9.
    block.append ("", 1);
    return block;
}

// The default length field counts only the text's UTF-8 bytes, not the trailing zero.
juce::MemoryBlock wrap (const juce::String& xmlText) { return wrap (xmlText, (int) xmlText.getNumBytesAsUTF8()); }

// A damaged session the state fuzzer found: the framework's reader stepped over the end of the
// text looking for the end of "&#xaE1A01d".
juce::MemoryBlock unclosedNumericReference()
{
    juce::MemoryBlock blob;
    blob.loadFromHexString ("564332219a0100003c3f223f3e3c7a653e3c502626262626262626262626237861453141303164");
    return blob;
}

void restore (DovrasenAudioProcessor& processor, const juce::MemoryBlock& block)
{
    // The block size is narrowed to int, the type setStateInformation takes.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

TEST (State, NewInstanceSavesTheDefaultsInTheFrameworksWrapper)
{
    DovrasenAudioProcessor processor;
    const auto blob = saveState (processor);

    // More than 9 bytes means the 8-byte header, the zero and at least one byte of text.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (littleEndianWord (blob, 0), 0x21324356u);
    // The length field counts only the text: the total minus the 8 header bytes and the 1 closing
    // zero.
    EXPECT_EQ (littleEndianWord (blob, 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    // Reads exactly the declared text from offset 8, leaving out the closing zero.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (blob.getData()) + 8), blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KestruneVelmorState");
    // Editor size is stored only once something sets it, so a fresh instance saves neither
    // attribute.
    EXPECT_FALSE (xml->hasAttribute ("editorWidth"));
    EXPECT_FALSE (xml->hasAttribute ("editorHeight"));

    // The children are expected in alphabetical order of id, one PARAM for each of the 14
    // parameters.
    const juce::StringArray expectedOrder { "bypass", "damping", "decay", "diffusion", "freeze", "intensity", "lowcut",
                                            "mix", "model", "output", "predelay", "size", "wetMeter", "width" };
    ASSERT_EQ (xml->getNumChildElements(), 14);
    for (int i = 0; i < 14; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getStringAttribute ("id"), expectedOrder[i]);
    }
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "predelay")->getDoubleAttribute ("value"), 24.0);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "intensity")->getDoubleAttribute ("value"), 4.0);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "output")->getDoubleAttribute ("value"), 0.0);
}

TEST (State, RoundTripRestoresEveryParameter)
{
    struct Value
    {
        const char* id;
        float value;
    };
    // Each value differs from its default, so a parameter that failed to restore would show.
    const Value values[] = { { "predelay", 120.5f }, { "decay", 7.25f }, { "size", 33.3f }, { "damping", 3100.0f }, { "lowcut", 333.0f }, { "diffusion", 12.5f }, { "width", 140.0f }, { "mix", 42.0f }, { "output", -7.5f }, { "model", 3.0f }, { "intensity", 8.0f }, { "freeze", 1.0f }, { "bypass", 1.0f }, { "wetMeter", 0.625f } };

    DovrasenAudioProcessor source;
    for (const auto& v : values)
        setValue (source, v.id, v.value);
    // The editor size lives as properties on the state tree and must travel in the same blob as
    // the parameters.
    source.valueTreeState.state.setProperty ("editorWidth", 1500, nullptr);
    source.valueTreeState.state.setProperty ("editorHeight", 844, nullptr);
    const auto blob = saveState (source);

    DovrasenAudioProcessor target;
    restore (target, blob);
    for (const auto& v : values)
        EXPECT_FLOAT_EQ (rawValue (target, v.id), v.value) << v.id;
    EXPECT_EQ ((int) target.valueTreeState.state.getProperty ("editorWidth"), 1500);
    EXPECT_EQ ((int) target.valueTreeState.state.getProperty ("editorHeight"), 844);

    // Saving the restored instance gives the same bytes.
    EXPECT_EQ (saveState (target), blob);
}

TEST (State, MeterWrittenWithoutNotificationIsSavedAsWritten)
{
    DovrasenAudioProcessor source;
    auto* meter = source.valueTreeState.getParameter ("wetMeter");
    // Sets the value straight on the parameter, without any host notification. The saved state
    // must still carry 0.3.
    meter->setValue (0.3f);   // what the audio thread does once per block

    DovrasenAudioProcessor target;
    restore (target, saveState (source));
    EXPECT_FLOAT_EQ (target.valueTreeState.getParameter ("wetMeter")->getValue(), 0.3f);
}

TEST (State, RootTagIsComparedWithoutRegardToCase)
{
    DovrasenAudioProcessor processor;
    // Mixed-case root tag; the restore must still accept it and load decay.
    restore (processor, wrap (R"(<?xml version="1.0" encoding="UTF-8"?><kestrunevelmorSTATE><PARAM id="decay" value="9.5"/></kestrunevelmorSTATE>)"));
    EXPECT_FLOAT_EQ (rawValue (processor, "decay"), 9.5f);
}

TEST (State, MissingChildKeepsTheValueAndChildWithoutValueResetsToDefault)
{
    DovrasenAudioProcessor processor;
    setValue (processor, "size", 10.0f);
    setValue (processor, "mix", 20.0f);

    // Size has no child, so it keeps 10. Mix has a child without a value, so it returns to its
    // default of 100. The unknown id is ignored.
    restore (processor, wrap (R"(<?xml version="1.0" encoding="UTF-8"?><KestruneVelmorState><PARAM id="mix"/><PARAM id="unknown" value="3"/></KestruneVelmorState>)"));
    EXPECT_FLOAT_EQ (rawValue (processor, "size"), 10.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "mix"), 100.0f);
}

// An earlier build let a host's NaN into a parameter, and saved it as "nan".
TEST (State, ANaNInASavedStateLeavesItsParameterAsItWasAndLoadsTheRest)
{
    DovrasenAudioProcessor processor;
    setValue (processor, "size", 10.0f);
    setValue (processor, "output", -3.0f);

    // Both spellings of NaN are skipped, and the other children still load. WetMeter was never
    // set, so it stays 0.
    restore (processor, wrap (R"(<?xml version="1.0" encoding="UTF-8"?><KestruneVelmorState><PARAM id="size" value="nan"/>)"
                              R"(<PARAM id="output" value="-NaN"/><PARAM id="decay" value="6.5"/><PARAM id="wetMeter" value="nan"/></KestruneVelmorState>)"));
    EXPECT_FLOAT_EQ (rawValue (processor, "size"), 10.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "output"), -3.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "decay"), 6.5f);
    EXPECT_EQ (rawValue (processor, "wetMeter"), 0.0f);

    const auto saved = saveState (processor);
    const auto text = juce::String::createStringFromData (saved.getData(), (int) saved.getSize());
    // Checks that no NaN survives into a later save, whichever case it is written in.
    EXPECT_FALSE (text.containsIgnoreCase ("\"nan\"") || text.containsIgnoreCase ("\"-nan\"")) << text;
}

TEST (State, LengthFieldLargerThanTheDataIsCutToTheData)
{
    DovrasenAudioProcessor processor;
    const juce::String xml (R"(<?xml version="1.0" encoding="UTF-8"?><KestruneVelmorState><PARAM id="decay" value="4.5"/></KestruneVelmorState>)");
    // The length field claims 100000 bytes against a far shorter text, yet decay still loads.
    restore (processor, wrap (xml, 100000));
    EXPECT_FLOAT_EQ (rawValue (processor, "decay"), 4.5f);
}

// Well-formed states the framework's reader read without trouble load the same values now.
TEST (State, WellFormedStatesLoadTheValuesTheyAlwaysLoaded)
{
    struct Case
    {
        const char* name;
        const char* xml;   // inside the root element
        const char* id;
        float value;
    };
    // Character references spell 3.5 for decay and 40 for mix, and the case checks mix. The
    // expected 20, 250 and 0.15 are where decay, predelay and decay settle for infinite or
    // out-of-range input. Damping expects 1235 rather than 1234.57, so its stored value lands on a
    // whole number.
    const Case cases[] = {
        { "whole number", R"(<PARAM id="decay" value="4"/>)", "decay", 4.0f },
        { "space, sign, exponent", R"(<PARAM id="mix" value=" 2.5e1"/>)", "mix", 25.0f },
        { "units after the number", R"(<PARAM id="size" value="+33.3abc"/>)", "size", 33.3f },
        { "no leading digit", R"(<PARAM id="predelay" value=".5"/>)", "predelay", 0.5f },
        { "more digits than a double holds", R"(<PARAM id="damping" value="1234.5678901234567890123456789"/>)", "damping", 1235.0f },
        { "leading zeros", R"(<PARAM id="decay" value="0000000000000000000000000003.5"/>)", "decay", 3.5f },
        { "character references", R"(<PARAM id="decay" value="&#51;&#46;5"/><PARAM id="mix" value="4&#x30;"/>)", "mix", 40.0f },
        { "infinity, clamped", R"(<PARAM id="decay" value="inf"/>)", "decay", 20.0f },
        { "not a number reads as zero", R"(<PARAM id="mix" value="abc"/>)", "mix", 0.0f },
        { "comments, text and CDATA skipped", R"(<!-- c -->text<![CDATA[<PARAM id="decay" value="9"/>]]><PARAM id="decay" value="7.5">x</PARAM>)", "decay", 7.5f },
        { "unknown children ignored", R"(<OTHER id="x"><DEEPER b="2"/></OTHER><PARAM id="nothing" value="1e99999999999"/><PARAM id="decay" value="6.5"/>)", "decay", 6.5f },
        { "exponents too long for the framework's reader", R"(<PARAM id="predelay" value="1e39999999999999999999"/>)", "predelay", 250.0f },
        { "long negative exponent", R"(<PARAM id="decay" value="-2E+00000000000000000000004"/>)", "decay", 0.15f },
        { "exponent far below the range", R"(<PARAM id="size" value="7e-99999999999"/>)", "size", 0.0f },
        { "eight levels, the deepest taken", R"(<PARAM id="decay" value="5.25"><a><b><c><d><e><f/></e></d></c></b></a></PARAM>)", "decay", 5.25f },
    };

    // Each case uses a fresh processor, so a value left behind by one case cannot satisfy another.
    for (const auto& c : cases)
    {
        DovrasenAudioProcessor processor;
        restore (processor, wrap (juce::String (R"(<?xml version="1.0" encoding="UTF-8"?><KestruneVelmorState>)") + c.xml
                                  + "</KestruneVelmorState>"));
        EXPECT_FLOAT_EQ (rawValue (processor, c.id), c.value) << c.name;
    }

    // Around the root: no declaration, another encoding declared (the text is UTF-8 all the same),
    // what follows the root, and a length field that takes in the closing zero and more after it.
    const juce::String state (juce::CharPointer_UTF8 ("<KestruneVelmorState><PARAM id=\"decay\" value=\"4.75\" note=\"caf\xc3\xa9\"/></KestruneVelmorState>"));
    // The length field runs 30 bytes past the text, over the zero and into the appended 29-byte
    // PARAM. Decay must still be 4.75, so nothing after the root element is read.
    auto pastTheZero = wrap (state, (int) state.getNumBytesAsUTF8() + 30);
    pastTheZero.append ("<PARAM id=\"decay\" value=\"1\"/>", 29);
    // Four variants: plain, a different encoding declared, junk after the root, and the overlong
    // length field.
    for (const auto& blob : { wrap (state), wrap (R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" + state),
                              wrap (state + "<junk <<"), pastTheZero })
    {
        DovrasenAudioProcessor processor;
        restore (processor, blob);
        EXPECT_FLOAT_EQ (rawValue (processor, "decay"), 4.75f);
    }
}

TEST (State, MalformedBlobsChangeNothing)
{
    const juce::String validXml (R"(<?xml version="1.0" encoding="UTF-8"?><KestruneVelmorState><PARAM id="decay" value="9.5"/></KestruneVelmorState>)");

    // Keeps a valid blob but overwrites its first four bytes, so only the magic is wrong.
    auto withMagic = [&] (const char* magic) {
        auto block = wrap (validXml);
        std::memcpy (block.getData(), magic, 4);
        return block;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock ("\x56\x43\x32\x21\x05\x00\x00\x00", 8) },
        { "wrong magic", withMagic ("\x56\x43\x32\x22") },
        { "zero length", wrap (validXml, 0) },
        { "negative length", wrap (validXml, -5) },
        { "not xml", wrap ("this is not xml at all") },
        { "other root tag", wrap (R"(<?xml version="1.0"?><OtherPluginState><PARAM id="decay" value="9.5"/></OtherPluginState>)") },
        { "truncated xml", wrap (validXml.substring (0, 60)) },
        { "random bytes", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12) },
        // Each of these troubled the framework's XML reader: an endless loop, reads past the end of
        // the text, a stack overflow.
        { "processing instruction in the state", wrap (R"(<?xml version="1.0"?><KestruneVelmorState><?x?>x<PARAM id="decay" value="9.5"/></KestruneVelmorState>)") },
        { "text that is not UTF-8", wrap ("<KestruneVelmorState>\xff") },
        { "numeric reference never closed", unclosedNumericReference() },
        { "nested 200,000 deep", wrap ("<KestruneVelmorState>" + juce::String::repeatedString ("<a>", 200000)) },
        // Well-formed, but never a state of ours.
        { "nested deeper than a state ever is", wrap (R"(<KestruneVelmorState><PARAM id="decay" value="9.5"><a><b><c><d><e><f><g/></f></e></d></c></b></a></PARAM></KestruneVelmorState>)") },
        { "document type declaration", wrap (R"(<!DOCTYPE KestruneVelmorState [<!ENTITY v "9.5">]><KestruneVelmorState><PARAM id="decay" value="&v;"/></KestruneVelmorState>)") },
        { "name beyond ASCII", wrap (juce::CharPointer_UTF8 ("<KestruneVelmorState><PARAM id=\"decay\" value=\"9.5\"/><\xc3\x9c/></KestruneVelmorState>")) },
        // A refused empty element: its start and end are one token, so the end still arrives.
        { "empty root with an attribute name beyond ASCII", wrap (juce::CharPointer_UTF8 ("<KestruneVelmorState \xc3\x9c=\"1\"/>")) },
        { "empty root with an element name beyond ASCII", wrap (juce::CharPointer_UTF8 ("<\xc3\x9c/>")) },
    };

    for (const auto& c : cases)
    {
        DovrasenAudioProcessor processor;
        setValue (processor, "decay", 3.0f);
        processor.valueTreeState.state.setProperty ("editorWidth", 1400, nullptr);
        // The snapshot includes the editor width, so the byte comparison below also proves
        // non-parameter properties are untouched.
        const auto before = saveState (processor);

        restore (processor, c.blob);
        EXPECT_EQ (saveState (processor), before) << c.name;
        EXPECT_FLOAT_EQ (rawValue (processor, "decay"), 3.0f) << c.name;
    }

    DovrasenAudioProcessor processor;
    // A null pointer with zero size leaves decay at its default of 2.4.
    processor.setStateInformation (nullptr, 0);   // a host handing nothing
    EXPECT_FLOAT_EQ (rawValue (processor, "decay"), 2.4f);
}
}   // namespace
