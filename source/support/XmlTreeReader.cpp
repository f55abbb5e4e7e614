#include "support/XmlTreeReader.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <vector>

#if defined(XML_UNICODE)
 #error "the reader hands expat's strings on as UTF-8"
#endif

namespace kestrune
{
namespace
{
class TreeBuilder
{
public:
    explicit TreeBuilder (int maxDepthToAccept) : maxDepth (maxDepthToAccept) {}

    juce::ValueTree read (const char* text, int numBytes)
    {
        // The encoding given here overrides the document's declaration, as the framework's reader
        // always takes the text as UTF-8.
        const auto parser = XML_ParserCreate ("UTF-8");
        if (parser == nullptr)
            return {};

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetStartDoctypeDeclHandler (parser, refuseFromParser);
        XML_SetProcessingInstructionHandler (parser, refuseFromParser);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
        current = parser;

        const auto status = XML_Parse (parser, text, numBytes, XML_TRUE);
        const auto finishedWithRoot = status == XML_STATUS_ERROR && XML_GetErrorCode (parser) == XML_ERROR_ABORTED && rootClosed;
        const auto accepted = ! refused && (status == XML_STATUS_OK || finishedWithRoot) && rootClosed;

        XML_ParserFree (parser);
        return accepted ? root : juce::ValueTree();
    }

private:
    // The letters, digits and marks the framework's reader takes in a name, in ASCII.
    static bool isPlainName (const char* name)
    {
        for (; *name != 0; ++name)
            if (! (juce::CharacterFunctions::isLetterOrDigit (*name) || std::strchr ("_-:.", *name) != nullptr))
                return false;
        return true;
    }

    void openElement (const XML_Char* name, const XML_Char** attributes)
    {
        if (refused)
            return;

        if ((int) openElements.size() >= maxDepth || ! isPlainName (name))
            return refuse();

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            if (! isPlainName (attribute[0]))
                return refuse();

        juce::ValueTree element (juce::String::fromUTF8 (name));
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            element.setProperty (juce::String::fromUTF8 (attribute[0]), juce::String::fromUTF8 (attribute[1]), nullptr);

        if (openElements.empty())
            root = element;
        else
            openElements.back().appendChild (element, nullptr);

        openElements.push_back (element);
    }

    void closeElement()
    {
        // Once refused, nothing more is built. (Stopping takes effect after the current token, so
        // the end of an empty element whose start was refused still arrives here, with that
        // element never opened.)
        if (refused)
            return;

        openElements.pop_back();

        if (openElements.empty())
        {
            rootClosed = true;
            XML_StopParser (current, XML_FALSE);   // what follows the root is not ours to read
        }
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (current, XML_FALSE);
    }

    // The handlers are called from C: nothing may leave them as an exception.
    static void XMLCALL startElement (void* self, const XML_Char* name, const XML_Char** attributes)
    {
        auto& builder = *static_cast<TreeBuilder*> (self);
        try
        {
            builder.openElement (name, attributes);
        }
        catch (...)
        {
            builder.refuse();
        }
    }

    static void XMLCALL endElement (void* self, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->closeElement();
    }

    template <typename... Ignored>
    static void XMLCALL refuseFromParser (void* self, Ignored...)
    {
        static_cast<TreeBuilder*> (self)->refuse();
    }

    const int maxDepth;
    XML_Parser current = nullptr;
    juce::ValueTree root;
    std::vector<juce::ValueTree> openElements;   // from the root down
    bool rootClosed = false;
    bool refused = false;
};
}   // namespace

juce::ValueTree readXmlTree (const char* text, std::size_t numBytes, int maxDepth)
{
    if (text == nullptr)
        return {};

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (std::size_t) (zero - text);

    if (numBytes > (std::size_t) INT_MAX)
        return {};

    try
    {
        return TreeBuilder (maxDepth).read (text, (int) numBytes);
    }
    catch (...)
    {
        return {};   // out of memory on an enormous document
    }
}
}   // namespace kestrune
