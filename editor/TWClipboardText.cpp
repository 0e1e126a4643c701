// JUCE's way of reaching its X display from outside its own module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/TWClipboardText.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
TWClipboardText fromText(const juce::String& text, int maxBytes)
{
    if (text.isEmpty())
        return {};
    if (text.getNumBytesAsUTF8() > (size_t)maxBytes)
        return {TWClipboardText::Kind::tooLarge, {}};
    return {TWClipboardText::Kind::text, text};
}
} // namespace

#if JUCE_LINUX || JUCE_BSD
#include <poll.h>

namespace juce
{
// JUCE's hidden window, which receives its clipboard replies; not part of JUCE's headers.
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace
{
using juce::XWindowSystemUtilities::ScopedXLock;

// X's STRING: ISO Latin-1, one byte per character.
juce::String fromLatin1(const unsigned char* bytes, unsigned long count)
{
    std::vector<juce::juce_wchar> chars(bytes, bytes + count);
    chars.push_back(0);
    return juce::String(juce::CharPointer_UTF32(chars.data()));
}

// Reads the owner's answer from the property and deletes it. One byte beyond the limit is asked for, so
// that a longer text shows as bytes left over.
TWClipboardText readAnswer(::Display* display, ::Window requestor, Atom property, int maxBytes)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto& atoms = juce::XWindowSystem::getInstance()->getAtoms();
    const ScopedXLock lock;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const int got = x->xGetWindowProperty(display, requestor, property, 0, maxBytes / 4 + 1, False,
                                          AnyPropertyType, &type, &format, &items, &left, &data);
    x->xDeleteProperty(display, requestor, property);
    TWClipboardText result;
    // An owner with more than it sends at once offers it in pieces (INCR): far more than a state.
    if (got == Success && type == juce::XWindowSystemUtilities::Atoms::getCreating(display, "INCR"))
        result.kind = TWClipboardText::Kind::tooLarge;
    else if (got == Success && data != nullptr && format == 8 &&
             (type == atoms.utf8String || type == XA_STRING))
    {
        if (left > 0 || items > (unsigned long)maxBytes)
            result.kind = TWClipboardText::Kind::tooLarge;
        else
        {
            result = fromText(type == XA_STRING
                                  ? fromLatin1(data, items)
                                  : juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)items),
                              maxBytes);
        }
    }
    if (data != nullptr)
        x->xFree(data);
    return result;
}

using Deadline = std::chrono::steady_clock::time_point;

// Waits until the X server sent something more, for at most the given time.
void awaitInput(::Display* display, int milliseconds)
{
    pollfd connection{juce::X11Symbols::getInstance()->xConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, milliseconds);
}

// Asks the clipboard's owner for its text in one format and waits for its answer until the deadline.
// refused: the owner has no text in that format.
TWClipboardText askOwner(::Display* display, Atom clipboard, Atom format, int maxBytes, Deadline deadline,
                         bool& refused)
{
    auto* x = juce::X11Symbols::getInstance();
    const ::Window requestor = juce::juce_messageWindowHandle;
    const Atom property = juce::XWindowSystemUtilities::Atoms::getCreating(display, "TW_CLIPBOARD");
    {
        const ScopedXLock lock;
        // What a late answer to an earlier request left.
        x->xDeleteProperty(display, requestor, property);
        x->xConvertSelection(display, clipboard, format, property, requestor, CurrentTime);
    }
    refused = false;
    for (;;)
    {
        XEvent event;
        bool answered = false;
        {
            // Reads what the server sent meanwhile, without waiting.
            const ScopedXLock lock;
            answered = x->xCheckTypedWindowEvent(display, requestor, SelectionNotify, &event);
        }
        if (answered && event.xselection.selection == clipboard && event.xselection.target == format)
        {
            if (event.xselection.property == None)
            {
                refused = true;
                return {};
            }
            return readAnswer(display, requestor, property, maxBytes);
        }
        if (answered)
            continue; // an answer to an earlier request
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return {};
        // Short steps: another thread may read the connection meanwhile.
        awaitInput(display, (int)std::min<long long>(left, 10));
    }
}
} // namespace

TWClipboardText TWClipboardText::read(int maxBytes, int waitMilliseconds)
{
    auto* windows = juce::XWindowSystem::getInstance();
    auto* display = windows->getDisplay();
    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return fromText(juce::SystemClipboard::getTextFromClipboard(), maxBytes);

    const auto& atoms = windows->getAtoms();
    ::Window owner = None;
    {
        const ScopedXLock lock;
        owner = juce::X11Symbols::getInstance()->xGetSelectionOwner(display, atoms.clipboard);
    }
    if (owner == None)
        return {};
    // Copied from this process: JUCE keeps the text itself.
    if (owner == juce::juce_messageWindowHandle)
        return fromText(windows->getLocalClipboardContent(), maxBytes);
    // One wait for the owner, whatever it is asked.
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (const Atom format : {atoms.utf8String, (Atom)XA_STRING})
    {
        bool refused = false;
        auto result = askOwner(display, atoms.clipboard, format, maxBytes, deadline, refused);
        if (!refused)
            return result;
    }
    return {};
}
#else
TWClipboardText TWClipboardText::read(int maxBytes, int)
{
    return fromText(juce::SystemClipboard::getTextFromClipboard(), maxBytes);
}
#endif
