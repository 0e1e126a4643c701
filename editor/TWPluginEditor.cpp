/*
 * Provides the base window of a plugin editor. Factory methods create widgets, bind them to
 * parameter and published-signal names, and keep them in widgets for later walks. Values arrive as
 * change codes queued by the processor; readParameterChanges drains them on broadcasts and timer
 * ticks, and showChange hands each value to every widget bound to its name. Edits go back from the
 * listener callbacks through sendParameter. settledWindow, windowLeft and windowForgotten track
 * the native window, so a window the host destroyed is forgotten and left before widgets use it
 * again.
 */
#include "editor/TWPluginEditor.h"

#include "editor/TWWindowEvents.h"
#include "editor/TWWindowSystem.h"

#include "foundation/TWDiagnosticLog.h"
#include "foundation/TWSignal.h"
#include "plugin/TWFixedDecimals.h"
#include "plugin/TWPluginProcessor.h"
#include "widgets/TWButton.h"
#include "widgets/TWEnvelope.h"
#include "widgets/TWLabel.h"
#include "widgets/TWLookAndFeel.h"
#include "widgets/TWOutlet.h"
#include "widgets/TWPatcher.h"
#include "widgets/TWScope.h"
#include "widgets/TWSeparator.h"
#include "widgets/TWSlider.h"
#include "widgets/TWStepDisplay.h"
#include "widgets/TWTextButton.h"

#include <cmath>
#include <cstdio>
#include <utility>

// The processor has no parameter objects, so the editor uses JUCE's index-based host calls.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

TWPluginEditor::TWPluginEditor(TWPluginProcessor* processor)
    : juce::AudioProcessorEditor(processor), connections(std::make_unique<TWMatrixConnectionList>()),
      twProcessor(*processor), patchNumSymbol("patch_num"), patchAnimSymbol("patch_anim")
{
    // Installed as JUCE's default before any child exists, so every widget made later draws with
    // the shared look-and-feel.
    juce::LookAndFeel::setDefaultLookAndFeel(TWLookAndFeel::getInstance());
    // Paints go to a cached image, redrawn only where JUCE marks the editor dirty.
    setBufferedToImage(true);
    // Before any window of the editor exists.
    prepareWindowSystem();
    // Asked at every drag event: it costs no round trip to the X server.
    TWSlider::setReleaseCheck(&dragShowsRelease, &pressHandled);
    // Registered last. The destructor removes it before deleting any widget, so no broadcast
    // reaches a half-destroyed editor.
    twProcessor.addChangeListener(this);
}

TWPluginEditor::~TWPluginEditor()
{
    // A menu left open goes with the editor; nothing is chosen from it.
    if (auto* menu = openMenu.getComponent())
    {
        menu->setVisible(false);
        menu->exitModalState(0);
    }
    // Stopped before the widgets go, since timerCallback walks them.
    stopTimer();
    twProcessor.removeChangeListener(this);
    if (patcher != nullptr)
        patcher->removeListener(this);
    // Deleted in its window, which may be gone: left before a drag's end or JUCE's own window destruction
    // would send requests about it.
    if (!windowLeft && editorWindowVanished(settledWindow))
        leaveVanishedWindow();
    watchPaints(nullptr);
    // Deletes every child component, including labels and separators, which are not in widgets.
    deleteAllChildren();
    // The editor's window goes next, with the host's wrapper or the editor's own desktop place.
    releaseEditorWindow(settledWindow);
}

//==============================================================================
int TWPluginEditor::indexOf(TWSymbol name) { return twProcessor.getParameterIndex(name); }

// Only the first matrix in the list is read back into connections; the cord edits below apply each
// change to every matrix in the list.
void TWPluginEditor::readConnections()
{
    const auto& list = twProcessor.getPatcherList();
    if (!list.empty() && list.front())
        list.front()->getConnections(*connections);
}

void TWPluginEditor::readParameterChanges()
{
    // Codes the full queue dropped are not known: every value is read instead.
    if (twProcessor.takeDroppedChanges())
    {
        showChange(TWPluginProcessor::codeNamesChanged);
        for (int i = 0; i < twProcessor.getNumParameters(); ++i)
            showChange(i);
        showChange(TWPluginProcessor::codePatchChanged);
    }
    // At most maxCodesPerDrain codes per call; the rest stay queued for the next broadcast or
    // timer tick.
    for (int taken = 0; taken < maxCodesPerDrain; ++taken)
    {
        int code = 0;
        if (!twProcessor.popParameterChange(code))
            break;
        // Any code but the known ones is dropped; it still counts towards the drain's limit.
        showChange(code);
    }
}

void TWPluginEditor::showChange(int code)
{
    if (code == TWPluginProcessor::codeNamesChanged)
    {
        // Cached in presetName and scaleName whether or not the buttons exist.
        presetName = twProcessor.getPresetName();
        if (presetButton != nullptr)
        {
            presetButton->setButtonText(presetName);
            presetButton->repaint();
        }
        scaleName = twProcessor.getScaleName();
        if (scaleButton != nullptr)
        {
            scaleButton->setButtonText(scaleName);
            scaleButton->repaint();
        }
    }
    else if (code == TWPluginProcessor::codePatchChanged)
    {
        // Without a patch bay there is nothing to read.
        if (!twProcessor.getPatcherList().empty())
        {
            readConnections();
            if (patcher != nullptr)
            {
                patcher->clearPatchCords();
                // At most maxPairs cords are drawn, whatever count reports.
                for (uint32_t i = 0; i < connections->count && i < TWMatrixConnectionList::maxPairs; ++i)
                    patcher->addPatchCord(connections->pairs[i][0], connections->pairs[i][1]);
            }
        }
        repaint();
    }
    else if (code >= 0 && code < twProcessor.getNumParameters())
    {
        // Looked up by the parameter's alias, so a widget receives this index's value only if it
        // was bound under that name.
        setParameterValue(twProcessor.getParameterAlias(code), twProcessor.getParameter(code));

        const int numIndex = indexOf(patchNumSymbol);
        const int animIndex = indexOf(patchAnimSymbol);
        // Either parameter changes how every widget draws. The look-and-feel's number and
        // animation flags are set from both current values, then each widget is told and the
        // editor repainted.
        if (code == numIndex || code == animIndex)
        {
            auto* lf = TWLookAndFeel::getInstance();
            lf->setDrawNumbers(twProcessor.getParameter(numIndex) != 0.0f);
            lf->setAnimate(twProcessor.getParameter(animIndex) != 0.0f);
            widgetsLookAndFeelChanged();
            repaint();
        }
    }
}

// The same drain as the timer's, so a broadcast shows changes without waiting for the next tick.
void TWPluginEditor::changeListenerCallback(juce::ChangeBroadcaster*) { readParameterChanges(); }

void TWPluginEditor::parentHierarchyChanged()
{
    // Called once the host's wrapper has put the editor in a window of its own, and when it takes the
    // editor out of it to close it: a host that destroyed its window may close the editor before any idle
    // call, and the window is left here, before the widgets, leaving too, end their drags.
    auto* peer = getPeer();
    if (peer == nullptr && !windowLeft && editorWindowVanished(settledWindow))
        leaveVanishedWindow();
    watchPaints(peer);
    // A new native handle means a new window: the old one is released and both flags cleared
    // before the new one is settled.
    if (peer != nullptr &&
        (unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle() != settledWindow.window)
    {
        releaseEditorWindow(settledWindow);
        windowForgotten = windowLeft = false;
        // The callback holds a SafePointer, which JUCE sets to null when the editor is deleted, so
        // a call after that does nothing.
        settledWindow = settleEditorWindow(*peer,
                                           [safe = juce::Component::SafePointer<TWPluginEditor>(this)]
                                           {
                                               if (safe != nullptr)
                                                   safe->leaveVanishedWindow();
                                           });
    }
}

void TWPluginEditor::watchPaints(juce::ComponentPeer* peer)
{
    if (peer == watchedPeer)
        return;
    // The old peer may already be destroyed; isValidPeer keeps the editor from calling into it.
    if (watchedPeer != nullptr && juce::ComponentPeer::isValidPeer(watchedPeer))
        watchedPeer->removeVBlankListener(&paintWatch);
    watchedPeer = peer;
    if (peer != nullptr)
        peer->addVBlankListener(&paintWatch);
}

void TWPluginEditor::PaintWatch::onVBlank()
{
    // JUCE paints right after this call, and its peer cannot go from inside it: JUCE forgets the window
    // now, and the editor leaves it as soon as this call is over (settleEditorWindow's whenVanished).
    if (editor.windowForgotten)
        return;
    if (editorWindowVanished(editor.settledWindow))
    {
        forgetVanishedWindow(editor.settledWindow);
        editor.windowForgotten = true;
    }
    // The look read the events that came meanwhile: JUCE is to have them now, not at its next wake-up.
    dispatchWaitingWindowEvents();
}

void TWPluginEditor::leaveVanishedWindow()
{
    // Runs once per settled window; parentHierarchyChanged clears windowLeft when it settles a new
    // window.
    if (windowLeft)
        return;
    windowLeft = true;
    // std::exchange sets windowForgotten and returns its old value, so the window is forgotten
    // here only if onVBlank has not already done it.
    if (!std::exchange(windowForgotten, true))
        forgetVanishedWindow(settledWindow);
    // The window's peer: the editor's, or the one it was just taken out of.
    auto* peer =
        watchedPeer != nullptr && juce::ComponentPeer::isValidPeer(watchedPeer) ? watchedPeer : getPeer();
    watchPaints(nullptr);
    if (peer != nullptr)
        peer->getComponent().removeFromDesktop();
    // No release can come now. Ended once the peer is gone, so that showing the pointer again sends
    // nothing to the window.
    for (auto* w : widgets)
        if (auto* slider = dynamic_cast<TWSlider*>(w))
            slider->endGestureWithoutRelease();
}

// Only the first slider with an open gesture is checked, then the walk stops. Its gesture ends
// only when takePressEvidence returns false and pointerReleaseMissed reports a lost release.
void TWPluginEditor::endUnreleasedGestures()
{
    for (auto* w : widgets)
    {
        auto* slider = dynamic_cast<TWSlider*>(w);
        if (slider == nullptr || !slider->isGestureOpen())
            continue;
        if (!slider->takePressEvidence() && pointerReleaseMissed())
            slider->endGestureWithoutRelease();
        return; // one press at a time
    }
}

void TWPluginEditor::timerCallback()
{
    // Before anything paints into the window or asks about it: it may be gone.
    if (!windowLeft && editorWindowVanished(settledWindow))
        leaveVanishedWindow();
    // Asking the X server may leave events waiting, which the next call hands on.
    endUnreleasedGestures();
    dispatchWaitingWindowEvents();
    const bool animate = TWLookAndFeel::getInstance()->getAnimate();
    // By index: nothing a viewer does may invalidate the walk.
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        auto* w = widgets[i];
        // A missing property reads as 0, meaning never. Mode 2 (scopes, step displays, outlets)
        // refreshes on every tick; mode 1 (signals on dials and sliders) only while the
        // look-and-feel animates.
        const int a = (int)w->getProperties()["animate"];
        if (a == 2 || (a == 1 && animate))
            updateSignalViewers(widgetSignals[w]);
    }
    // Changes are read after the viewers, then every repaint queued so far is drawn now rather
    // than at JUCE's next paint.
    readParameterChanges();
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void TWPluginEditor::setParameterValue(TWSymbol name, float value)
{
    const auto bindings = paramBindings[name];
    if (std::isnan(value))
    {
        // A NaN shown in a dial would go back to the host as corrupt automation.
        TWDiagnosticPrint() << "setParameterValue: parameter " << name << " is NaN!\n";
        return;
    }
    for (const auto& b : bindings)
        b.update(b.widget, value, b.element);
}

void TWPluginEditor::updateSignalViewers(TWSymbol name)
{
    const auto bindings = signalBindings[name];
    for (const auto& b : bindings)
    {
        // Each binding has its own buffer, so several viewers of one signal each read their own
        // copy. The voice count goes straight to the viewer.
        const int voices = twProcessor.readPublishedSignal(name, *b.buffer);
        b.viewer->viewSignal(*b.buffer, voices);
    }
}

void TWPluginEditor::widgetsLookAndFeelChanged()
{
    for (auto* w : widgets)
        w->lookAndFeelChanged();
}

juce::String TWPluginEditor::formatHostPosition(const juce::AudioPlayHead::CurrentPositionInfo& pos)
{
    juce::String text;
    text << fixedDecimals(pos.bpm, 2) << " bpm, " << pos.timeSigNumerator << "/" << pos.timeSigDenominator
         << "  -  ";

    // Time code from the absolute time, with the sign put in front: -3725.5 s gives -01:02:05:500.
    const double t = std::abs(pos.timeInSeconds);
    char timeCode[64];
    std::snprintf(timeCode, sizeof(timeCode), "%s%02d:%02d:%02d:%03d", pos.timeInSeconds < 0 ? "-" : "",
                  (int)(t / 3600.0), (int)(t / 60.0) % 60, (int)t % 60, (int)std::llround(t * 1000.0) % 1000);
    text << timeCode << "  -  ";

    const int num = pos.timeSigNumerator, den = pos.timeSigDenominator;
    // Quarter notes per bar, in integers: 1/8 or 3/16 give none, which would divide by zero below.
    const int q = (num != 0 && den != 0) ? num * 4 / den : 0;
    if (q == 0)
    {
        text << "1|1|0";
    }
    else
    {
        const double ppq = pos.ppqPosition;
        // With 4/4 and ppqPosition 9.5: q = 4, bar = 9 / 4 + 1 = 3, beats = fmod(9.5, 4) / 4 x 4 =
        // 1.5, so beat 2 and ticks 0.5 x 960 = 480, giving 3|2|480. In 6/8, q = 3 and beats count
        // eighths: ppq 4.5 gives bar 2 and beats 1.5 / 3 x 6 = 3, which is beat 4.
        const int bar = (int)ppq / q + 1;
        const double beats = std::fmod(ppq, (double)q) / q * num;
        const int beat = (int)beats + 1;
        const int ticks = (int)(std::fmod(beats, 1.0) * 960.0);
        text << bar << "|" << beat << "|" << ticks;
    }

    // Recording is shown over playing when both are set.
    if (pos.isRecording)
        text << "  (recording)";
    else if (pos.isPlaying)
        text << "  (playing)";
    else
        text << "  (stopped)";
    return text;
}

void TWPluginEditor::printHostPosition(const juce::AudioPlayHead::CurrentPositionInfo& position)
{
    // Kept in hostPosition, then logged on a line of its own.
    hostPosition = position;
    TWDiagnosticLog::print("\n" + formatHostPosition(position).toStdString());
}

void TWPluginEditor::paint(juce::Graphics& g)
{
    // Lines from addBackgroundLine and addBackgroundBrackets, drawn in the order added. A subclass
    // paints its own background before calling this, as QuorvelEditor does.
    for (const auto& line : backgroundLines)
        line->draw(g);
}

//==============================================================================
// Update functions.

void TWPluginEditor::updateSlider(juce::Component* widget, float value, int element)
{
    // Each update function casts back to the type its factory bound, so an Update must only be
    // paired with widgets of that type.
    static_cast<TWSlider*>(widget)->showValue(value, element);
}

void TWPluginEditor::updateMultiSlider(juce::Component* widget, float value, int element)
{
    static_cast<TWMultiSlider*>(widget)->setSliderValue(value, element, false, false);
}

void TWPluginEditor::updateMultiButton(juce::Component* widget, float value, int element)
{
    static_cast<TWMultiButton*>(widget)->setButtonValue(value, element, false, false);
}

void TWPluginEditor::updateEnvelope(juce::Component* widget, float value, int element)
{
    static_cast<TWEnvelope*>(widget)->setEnvelopeValue(value, element);
}

void TWPluginEditor::updateToggleButton(juce::Component* widget, float value, int)
{
    auto* button = static_cast<juce::Button*>(widget);
    // on_value comes from the parameter's high in makeToggleButton. Only an exact match shows on;
    // any other value, the low one included, shows off.
    const double onValue = (double)button->getProperties()["on_value"];
    button->setToggleState((double)value == onValue, juce::dontSendNotification);
}

//==============================================================================
// Edits.

void TWPluginEditor::sendParameter(int index, float value)
{
    twProcessor.setParameterNotifyingHost(index, value);
}

void TWPluginEditor::sliderValueChanged(TWSlider* slider)
{
    if (slider == nullptr)
        return;
    const TWSymbol name = widgetParams[slider];
    const int style = slider->getStyle();
    // Multi-value sliders send nothing from here.
    if (style == TWSlider::multiValueHorizontal || style == TWSlider::multiValueVertical)
        return;
    // When isTwoValue is false, the value goes under the slider's own name. When isTwoOrThreeValue
    // is true, its ends also go to name_min and name_max, such as "cutoff_min" and "cutoff_max". A
    // name without a parameter is skipped.
    if (!slider->isTwoValue())
    {
        const int index = indexOf(name);
        if (index >= 0)
            sendParameter(index, (float)slider->getValue());
    }
    if (slider->isTwoOrThreeValue())
    {
        const std::string t = name.toString();
        const int minIndex = indexOf(TWSymbol(t + "_min"));
        if (minIndex >= 0)
            sendParameter(minIndex, (float)slider->getMinValue());
        const int maxIndex = indexOf(TWSymbol(t + "_max"));
        if (maxIndex >= 0)
            sendParameter(maxIndex, (float)slider->getMaxValue());
    }
}

void TWPluginEditor::sliderDragStarted(TWSlider* slider)
{
    if (slider == nullptr)
        return;
    // Paired with sliderDragEnded on the same index, so the host sees the drag between one begin
    // and one end.
    const int index = indexOf(widgetParams[slider]);
    if (index >= 0)
        twProcessor.beginParameterChangeGesture(index);
}

void TWPluginEditor::sliderDragEnded(TWSlider* slider)
{
    if (slider == nullptr)
        return;
    const int index = indexOf(widgetParams[slider]);
    if (index >= 0)
        twProcessor.endParameterChangeGesture(index);
}

void TWPluginEditor::multiSliderValueChanged(TWMultiSlider* multiSlider)
{
    if (multiSlider == nullptr)
        return;
    const TWSymbol name = widgetParams[multiSlider];
    for (int i = 0; i < multiSlider->getNumSliders(); ++i)
    {
        const TWSymbol element = name.withFinalNumber(i);
        const float v = multiSlider->getSliderValue(i);
        const int index = indexOf(element);
        if (index < 0)
        {
            TWDiagnosticPrint() << "TWPluginEditor::multiSliderValueChanged: couldn't get param index for "
                                << element << "\n";
            continue;
        }
        // Only changed elements are sent, each in its own gesture; a NaN compares unequal and so
        // is sent every time.
        if (!(v == twProcessor.getParameter(index)))
        {
            twProcessor.beginParameterChangeGesture(index);
            sendParameter(index, v);
            twProcessor.endParameterChangeGesture(index);
        }
    }
}

void TWPluginEditor::multiButtonValueChanged(TWMultiButton* multiButton)
{
    if (multiButton == nullptr)
        return;
    const TWSymbol name = widgetParams[multiButton];
    for (int i = 0; i < multiButton->getNumButtons(); ++i)
    {
        const TWSymbol element = name.withFinalNumber(i);
        const float v = (float)multiButton->getButtonValue(i);
        const int index = indexOf(element);
        if (index < 0)
        {
            TWDiagnosticPrint() << "TWPluginEditor::multiButtonValueChanged: no parameter " << element
                                << "\n";
            continue;
        }
        // Unlike the multi-slider, every element is sent, changed or not, and without a gesture.
        sendParameter(index, v);
    }
}

void TWPluginEditor::setParameterFromButton(juce::Button* button)
{
    const bool on = button->getToggleState();
    const int index = indexOf(widgetParams[button]);
    if (index < 0)
        return;
    const auto& props = button->getProperties();
    // Sends off_value or on_value by toggle state; makeToggleButton sets both from the parameter's
    // low and high.
    sendParameter(index, (float)(double)props[on ? "on_value" : "off_value"]);
}

void TWPluginEditor::buttonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    if (button == presetButton)
        return showPresetMenu();
    if (button == scaleButton)
        return showScaleMenu();
    const int group = button->getRadioGroupId();
    // JUCE reports the buttons a radio group switches off as clicked too, before the button the user
    // clicked; their values are sent by the walk below, once and after the clicked button's.
    if (group != 0 && !button->getToggleState())
        return;

    setParameterFromButton(button);
    if (group != 0)
    {
        for (auto* w : widgets)
        {
            // Only widgets marked "button" by makeToggleButton are considered. Each other member
            // of the group then sends its value, now off, after the clicked button's.
            if (w == button || !(bool)w->getProperties()["button"])
                continue;
            auto* other = dynamic_cast<TWButton*>(w);
            if (other != nullptr && other->getRadioGroupId() == group)
                setParameterFromButton(other);
        }
    }
}

void TWPluginEditor::patchCordsCleared(TWPatcher*)
{
    const auto& list = twProcessor.getPatcherList();
    if (list.empty())
        return;
    // The change goes to every matrix, then connections is read back from the first.
    for (const auto& m : list)
        m->clearConnections();
    readConnections();
}

void TWPluginEditor::patchCordAdded(TWPatcher*, int input, int output)
{
    const auto& list = twProcessor.getPatcherList();
    // Negative ends are ignored; the others are passed as unsigned.
    if (list.empty() || input < 0 || output < 0)
        return;
    for (const auto& m : list)
        m->connect((unsigned)input, (unsigned)output);
    readConnections();
}

void TWPluginEditor::patchCordRemoved(TWPatcher*, int input, int output)
{
    const auto& list = twProcessor.getPatcherList();
    if (list.empty() || input < 0 || output < 0)
        return;
    for (const auto& m : list)
        m->disconnect((unsigned)input, (unsigned)output);
    readConnections();
}

//==============================================================================
// Factories.

void TWPluginEditor::bindParameter(juce::Component* widget, TWSymbol name, TWParamBinding::Update update,
                                   int element)
{
    // One name per widget, used by the edit callbacks; a parameter may have many bindings, one per
    // widget and element.
    widgetParams[widget] = name;
    paramBindings[name].push_back({widget, element, update});
}

void TWPluginEditor::bindSignal(juce::Component* widget, TWSignalViewer* viewer, TWSymbol name, int length,
                                int animate)
{
    // The animate mode read by timerCallback: 1 follows the look-and-feel's animate flag, and 2
    // refreshes on every tick.
    widget->getProperties().set("animate", animate);
    widgetSignals[widget] = name;
    // Each binding gets its own buffer of length frames, cleared before the first read.
    auto buffer = std::make_shared<TWSignal>(length);
    buffer->clear();
    signalBindings[name].push_back({viewer, buffer, length});
}

bool TWPluginEditor::applyParameterRange(TWSlider* slider, TWSymbol name, bool fullRecord)
{
    // The description's declaration: known before the graph exists, so a dial made before the host's
    // first prepare is the same as one made after it.
    auto param = twProcessor.getParameterDeclaration(name);
    if (param == nullptr)
        return false;
    // A full record passes the zero threshold and log flag inside setRange. Otherwise a fixed
    // threshold is passed and the log scale set afterwards. Both forms set the double-click value
    // to the default.
    if (fullRecord)
    {
        slider->setRange(param->getLow(), param->getHigh(), param->getInterval(), param->getZeroThreshold(),
                         param->isLog());
        slider->setDoubleClickValue(true, param->getDefault());
    }
    else
    {
        slider->setRange(param->getLow(), param->getHigh(), param->getInterval(), -131072.0, false);
        slider->setDoubleClickValue(true, param->getDefault());
        slider->setLogScale(param->isLog());
    }
    return true;
}

TWSlider* TWPluginEditor::makeKnob(const char* text, TWSymbol name, juce::Colour colour, int x, int y,
                                   int sizeIndex, TWSymbol signalName)
{
    auto* knob = new TWSlider(text);
    knob->setStyle(TWSlider::rotary);
    knob->setFillColour(colour);
    knob->setNumberSize(1);
    // sizeIndex is clamped, so index 99 uses dialDiameters[numSizes - 1] and a negative index uses
    // the first size.
    const int d = TWLookAndFeel::dialDiameters[juce::jlimit(0, TWLookAndFeel::numSizes - 1, sizeIndex)];
    knob->dialDiameter = (float)d;
    const bool hasText = text != nullptr && text[0] != 0;
    knob->setDrawName(hasText);
    widgets.push_back(knob);

    if (!name.isNull())
    {
        bindParameter(knob, name, updateSlider, 0);
        // An unknown name keeps the knob's own range and is only logged.
        if (!applyParameterRange(knob, name, true))
        {
            TWDiagnosticPrint() << "TWPluginEditor::makeKnob: parameter " << name << " not found!\n";
        }
    }
    if (!signalName.isNull())
    {
        knob->getProperties().set("signal", true);
        bindSignal(knob, knob, signalName, d + 16, 1);
    }
    // Placed only now, so that the first layout sees the "signal" property.
    if (hasText)
        knob->setBounds(x - 9, y - 14, d + 16, d + 16);
    else
        knob->setBounds(x - 9, y - 2, d + 16, d + 4);
    knob->addListener(this);
    knob->updateLayout();
    addAndMakeVisible(knob);
    return knob;
}

TWSlider* TWPluginEditor::makeVerticalSlider(const char* text, TWSymbol name, float low, float high,
                                             float interval, juce::Colour colour, int x, int y, int h)
{
    auto* slider = new TWSlider(text);
    slider->setDrawName(true);
    slider->setRange(low, high, interval, -131072.0, false);
    slider->setStyle(TWSlider::linearVertical);
    slider->setFillColour(colour);
    slider->setNumberSize(1);
    slider->setBounds(x, y, 48, h);
    // The track's top left falls on (x, y).
    const auto r = slider->getLayoutRect({0, 0, 48, h}, TWSlider::trackRect, 0.0f, 0.0f, 0.0f);
    slider->setBounds(x - r.getX(), y - r.getY(), 48, h);
    widgets.push_back(slider);
    bindParameter(slider, name, updateSlider, 0);
    slider->addListener(this);
    // Runs after the explicit range, so a declared parameter's range replaces low, high and
    // interval; without a declaration the arguments stay.
    applyParameterRange(slider, name, false);
    slider->updateLayout();
    addAndMakeVisible(slider);
    return slider;
}

TWSlider* TWPluginEditor::makeHorizontalSlider(const char* text, TWSymbol name, float low, float high,
                                               float interval, juce::Colour colour, float x, int y, float w,
                                               TWSymbol signalName)
{
    auto* slider = new TWSlider(text);
    slider->setDrawName(true);
    slider->setRange(low, high, interval, -131072.0, false);
    slider->setStyle(TWSlider::linearHorizontal);
    slider->setFillColour(colour);
    slider->setNumberSize(1);
    const auto r = slider->getLayoutRect({0, 0, (int)w, 40}, TWSlider::trackRect, 0.0f, 0.0f, 0.0f);
    // Leaves 18 pixels on each side of the track width w, and puts the track's top 2 pixels below
    // y.
    slider->setBounds((int)(x - 18.0f), y - r.getY() + 2, (int)(w + 36.0f), 40);
    widgets.push_back(slider);
    if (!name.isNull())
    {
        bindParameter(slider, name, updateSlider, 0);
        applyParameterRange(slider, name, false);
    }
    if (!signalName.isNull())
    {
        slider->getProperties().set("signal", true);
        bindSignal(slider, slider, signalName, 8, 1);
    }
    slider->addListener(this);
    slider->updateLayout();
    addAndMakeVisible(slider);
    return slider;
}

TWButton* TWPluginEditor::makeToggleButton(const char* text, TWSymbol name, int x, int y, juce::Colour colour,
                                           int radioGroup, bool initiallyOn)
{
    auto* button = new TWButton(text);
    button->setFillColour(colour);
    if (radioGroup != 0)
        button->setRadioGroupId(radioGroup);
    // Set before addListener, so this notification sends no parameter.
    if (initiallyOn)
        button->setToggleState(true, juce::sendNotification);
    // A labelled button gets a 32 x 26 box raised for its text; a plain one gets 16 x 16, starting
    // 4 pixels up and left of (x, y).
    if (text != nullptr && text[0] != 0)
        button->setBounds(x - 12, y - 16, 32, 26);
    else
        button->setBounds(x - 4, y - 4, 16, 16);
    widgets.push_back(button);
    if (!name.isNull())
    {
        bindParameter(button, name, updateToggleButton, 0);
        // Without a declaration the button gets no on_value or off_value.
        if (auto param = twProcessor.getParameterDeclaration(name))
        {
            button->getProperties().set("off_value", (double)param->getLow());
            button->getProperties().set("on_value", (double)param->getHigh());
        }
    }
    button->getProperties().set("button", true);
    button->addListener(this);
    addAndMakeVisible(button);
    return button;
}

TWButton* TWPluginEditor::makeButton(const juce::Image& image, TWSymbol name, int x, int y, int w, int h,
                                     juce::Colour colour, int radioGroup, bool initiallyOn)
{
    auto* button = new TWButton({});
    button->setFillColour(colour);
    button->setBoxSize(w - 2, h - 2);
    if (radioGroup != 0)
        button->setRadioGroupId(radioGroup);
    if (initiallyOn)
        button->setToggleState(true, juce::sendNotification);
    // Clicks do not toggle the button; its state changes only when set from code, as
    // updateToggleButton does.
    button->setClickingTogglesState(false);
    if (image.isValid())
        button->setImage(image);
    button->setBounds(x, y, w, h);
    widgets.push_back(button);
    if (!name.isNull())
        bindParameter(button, name, updateToggleButton, 0);
    button->addListener(this);
    addAndMakeVisible(button);
    return button;
}

TWMultiSlider* TWPluginEditor::makeMultiSlider(TWSymbol name, int count, int x, int y, int w, int h,
                                               juce::Colour colour)
{
    auto* multi = new TWMultiSlider({});
    multi->setNumSliders(count);
    multi->setFillColour(colour);
    multi->setBounds(x, y, w, h);
    widgets.push_back(multi);
    widgetParams[multi] = name;
    // Element i is bound under the name with i as its final number, and the whole widget under the
    // base name for the edit callbacks.
    for (int i = 0; i < count; ++i)
        paramBindings[name.withFinalNumber(i)].push_back({multi, i, updateMultiSlider});
    multi->addListener(static_cast<TWMultiSliderListener*>(this));
    addAndMakeVisible(multi);
    return multi;
}

TWMultiButton* TWPluginEditor::makeMultiButton(TWSymbol name, int count, int x, int y, int w, int h,
                                               juce::Colour colour)
{
    auto* multi = new TWMultiButton({});
    multi->setNumButtons(count);
    multi->setFillColour(colour);
    multi->setBounds(x, y, w, h);
    widgets.push_back(multi);
    widgetParams[multi] = name;
    for (int i = 0; i < count; ++i)
        paramBindings[name.withFinalNumber(i)].push_back({multi, i, updateMultiButton});
    multi->addListener(static_cast<TWMultiButtonListener*>(this));
    addAndMakeVisible(multi);
    return multi;
}

TWEnvelope* TWPluginEditor::makeEnvelope(TWSymbol name, int x, int y, int w, int h)
{
    // Element k shows the parameter named base plus the k-th suffix. The envelope gets no listener
    // and no widgetParams entry.
    static const char* const suffixes[] = {"_delay", "_attack", "_decay", "_sustain", "_release", "_repeat"};
    auto* envelope = new TWEnvelope();
    envelope->setBounds(x, y, w, h);
    widgets.push_back(envelope);
    const std::string base = name.toString();
    for (int k = 0; k < 6; ++k)
        paramBindings[TWSymbol(base + suffixes[k])].push_back({envelope, k, updateEnvelope});
    addAndMakeVisible(envelope);
    return envelope;
}

TWStepDisplay* TWPluginEditor::makeStepDisplay(TWSymbol signalName, int count, int x, int y, int w, int h,
                                               juce::Colour colour)
{
    auto* display = new TWStepDisplay({});
    display->setNumSteps(count);
    display->setFillColour(colour);
    display->setBounds(x, y, w, h);
    // A 4-frame buffer refreshed on every tick.
    if (!signalName.isNull())
        bindSignal(display, display, signalName, 4, 2);
    widgets.push_back(display);
    addAndMakeVisible(display);
    return display;
}

TWSlider* TWPluginEditor::makePatcherDial(TWSymbol name, bool bipolar, int x, int y, TWPatcher* toPatcher,
                                          bool addToPatcher)
{
    auto* dial = new TWSlider({});
    dial->setRange(bipolar ? -1.0 : 0.0, 1.0, 0.01, -131072.0, false);
    dial->bipolar = bipolar;
    dial->setStyle(TWSlider::rotary);
    dial->setFillColour(juce::Colour(0.56f, 0.35f, 0.85f, 1.0f));
    dial->setDrawName(false);
    // The dial sweeps from pi to 3 pi. Its range is fixed at 0..1 or -1..1 until a declared
    // parameter replaces it below.
    dial->setDialAngles(juce::MathConstants<float>::pi, 3.0f * juce::MathConstants<float>::pi, true);
    dial->drawNumber = false;
    dial->setNumTicks(0);
    dial->setQuarterTicks(true);
    dial->zeroIndicator = true;
    dial->setDoubleClickValue(true, 0.0);
    dial->dialDiameter = 16.0f;
    dial->setBounds(x - 5, y - 5, 26, 26);
    widgets.push_back(dial);
    if (!name.isNull())
    {
        bindParameter(dial, name, updateSlider, 0);
        applyParameterRange(dial, name, false);
    }
    if (toPatcher != nullptr && addToPatcher)
        toPatcher->addInput(dial, ++patcherInputCount);
    dial->addListener(this);
    addAndMakeVisible(dial);
    return dial;
}

TWOutlet* TWPluginEditor::makeOutlet(TWSymbol signalName, int x, int y, juce::Colour colour,
                                     TWPatcher* toPatcher, int index)
{
    auto* outlet = new TWOutlet({});
    outlet->setFillColour(colour);
    outlet->setBounds(x + 1, y + 1, 15, 15);
    if (!signalName.isNull())
        bindSignal(outlet, outlet, signalName, 4, 2);
    widgets.push_back(outlet);
    addAndMakeVisible(outlet);
    if (toPatcher != nullptr)
    {
        // The patcher listens to the outlet and registers it under index.
        outlet->addListener(toPatcher);
        toPatcher->addOutlet(outlet, index);
    }
    return outlet;
}

void TWPluginEditor::addPatcher(TWPatcher* newPatcher)
{
    widgets.push_back(newPatcher);
    newPatcher->addListener(this);
    addAndMakeVisible(newPatcher);
}

TWScope* TWPluginEditor::addSignalViewer(TWScope* scope, TWSymbol signalName)
{
    widgets.push_back(scope);
    scope->setSignalSeen();
    // A buffer of blockFrames in mode 2, so the scope refreshes on every tick.
    bindSignal(scope, scope, signalName, TWScope::blockFrames, 2);
    addAndMakeVisible(scope);
    return scope;
}

TWLabel* TWPluginEditor::makeLabel(const char* text, int x, int y)
{
    auto* lf = TWLookAndFeel::getInstance();
    auto* label = new TWLabel({}, text);
    label->setBounds(x - 15, y - 12, 48, 16);
    label->setFont(lf->getFont(5));
    // The colour is copied now. Labels are not in widgets, so widgetsLookAndFeelChanged never
    // reaches them.
    label->setColour(juce::Label::textColourId, lf->findColour(TWLookAndFeel::textColourId));
    addAndMakeVisible(label);
    return label;
}

TWLabel* TWPluginEditor::makeLabelInRect(const char* text, int x, int y, int w, int h, int fontIndex)
{
    auto* lf = TWLookAndFeel::getInstance();
    auto* label = new TWLabel({}, text);
    label->setBounds(x, y, w, h);
    label->setFont(lf->getFont(fontIndex));
    label->setColour(TWLabel::labelTextColourId, lf->findColour(TWLookAndFeel::textColourId));
    addAndMakeVisible(label);
    return label;
}

TWLabel* TWPluginEditor::makeLabelInRectAlt(const char* text, int x, int y, int w, int h, int fontIndex)
{
    auto* label = makeLabelInRect(text, x, y, w, h, fontIndex);
    label->setColour(TWLabel::labelTextColourId,
                     TWLookAndFeel::getInstance()->findColour(TWLookAndFeel::highlightColourId));
    return label;
}

TWSeparator* TWPluginEditor::makeSeparator(int x, int y, int w, int h)
{
    auto* separator = new TWSeparator();
    separator->setBounds(x, y, w, h);
    addAndMakeVisible(separator);
    return separator;
}

void TWPluginEditor::addImageFromMemory(TWSymbol name, const void* data, int size)
{
    // Data that does not decode gives an invalid image, which the widgets draw as nothing.
    images[name] = juce::ImageCache::getFromMemory(data, size);
}

void TWPluginEditor::addBackgroundLine(juce::Point<float> p1, juce::Point<float> p2, float thickness,
                                       bool arrowhead)
{
    // A two-point line; the overloads below differ only in how many points they add.
    auto line = std::make_unique<TWPolyline>(thickness, arrowhead);
    line->addPoint(p1);
    line->addPoint(p2);
    backgroundLines.push_back(std::move(line));
}

void TWPluginEditor::addBackgroundLine(juce::Point<float> p1, juce::Point<float> p2, juce::Point<float> p3,
                                       float thickness, bool arrowhead)
{
    auto line = std::make_unique<TWPolyline>(thickness, arrowhead);
    line->addPoint(p1);
    line->addPoint(p2);
    line->addPoint(p3);
    backgroundLines.push_back(std::move(line));
}

void TWPluginEditor::addBackgroundLine(juce::Point<float> p1, juce::Point<float> p2, juce::Point<float> p3,
                                       juce::Point<float> p4, float thickness, bool arrowhead)
{
    auto line = std::make_unique<TWPolyline>(thickness, arrowhead);
    line->addPoint(p1);
    line->addPoint(p2);
    line->addPoint(p3);
    line->addPoint(p4);
    backgroundLines.push_back(std::move(line));
}

void TWPluginEditor::addBackgroundBrackets(float thickness, int x, int y, int w, int h)
{
    using P = juce::Point<float>;
    const float fx = (float)x, fy = (float)y, fw = (float)w, fh = (float)h;
    auto left = std::make_unique<TWPolyline>(thickness, false);
    // Two brackets 6 pixels deep, facing each other across the box, stroked without fill.
    for (auto p : {P(fx + 6, fy + fh), P(fx, fy + fh), P(fx, fy), P(fx + 6, fy)})
        left->addPoint(p);
    auto right = std::make_unique<TWPolyline>(thickness, false);
    for (auto p : {P(fx + fw - 6, fy), P(fx + fw, fy), P(fx + fw, fy + fh), P(fx + fw - 6, fy + fh)})
        right->addPoint(p);
    for (auto* l : {left.get(), right.get()})
    {
        l->fill = false;
        l->stroke = true;
    }
    backgroundLines.push_back(std::move(left));
    backgroundLines.push_back(std::move(right));
}

void TWPluginEditor::widenComponent(juce::Component* c, int amount)
{
    // Grows by twice half the amount, centred: amount 10 on x 20, width 30 gives x 15, width 40.
    // An odd amount of 7 widens by 6.
    const int half = amount / 2;
    const auto b = c->getBounds();
    c->setBounds(b.getX() - half, b.getY(), juce::jmax(0, b.getWidth() + half) + half, b.getHeight());
}

void TWPluginEditor::heightenComponent(juce::Component* c, int amount)
{
    const auto b = c->getBounds();
    // Grows up and down by amount each: y 20, height 10 and amount 4 give y 16, height 18.
    c->setBounds(b.getX(), b.getY() - amount, b.getWidth(), juce::jmax(0, b.getHeight() + amount) + amount);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
