#pragma once

#include "widgets/TWListenerSet.h"
#include "widgets/TWSignalViewer.h"
#include "widgets/TWSliderListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

class TWSignal;
class TWProc;
class TWProcContainer;

// The value widget: a rotary dial or a linear slider with one, two or three thumbs, and the base of the
// multi-button and multi-slider. Holds a value (or a low and a high value) in a range with an optional
// interval, log mapping and zero threshold; turns mouse gestures into value changes reported to its
// listeners; and can show a published signal around the dial or along the track, rendered by a scope proc
// in a private container. Message thread only.
class TWSlider : public juce::Component,
                 public TWSignalViewer,
                 public juce::SettableTooltipClient,
                 public juce::AsyncUpdater
{
public:
    enum Style
    {
        linearHorizontal = 0,
        linearVertical = 1,
        linearHorizontalNoSignal = 2,
        rotary = 3,
        rotaryHorizontalDrag = 4, // drag direction only; no layout or drawing of their own
        rotaryVerticalDrag = 5,
        twoValueHorizontal = 6,
        twoValueVertical = 7,
        threeValueHorizontal = 8,
        threeValueVertical = 9,
        multiValueHorizontal = 10,
        multiValueVertical = 11,
    };

    // Thumbs: the value, the low and the high value of two- and three-value styles, the track (a hit
    // only), none.
    enum Thumb
    {
        valueThumb = 0,
        lowThumb = 1,
        highThumb = 2,
        trackHit = 3,
        noThumb = 4,
    };

    // Element types of getLayoutRect.
    enum LayoutElement
    {
        lowerThumbRect = 0,
        upperThumbRect = 1,
        lowerThumbHitRect = 2,
        upperThumbHitRect = 3,
        trackRect = 4,
        lowerNumberRect = 5,
        upperNumberRect = 6,
        lowerTipPoint = 7,
        upperTipPoint = 8,
        filledRect = 9,
        unfilledRect = 10,
        secondUnfilledRect = 11,
    };

    explicit TWSlider(const juce::String& name);
    ~TWSlider() override;

    // --- Configuration.
    void setStyle(int newStyle);
    int getStyle() const { return style; }
    void setRange(double newMinimum, double newMaximum, double newInterval,
                  double newZeroThreshold = -131072.0, bool newLogScale = false);
    double getMinimum() const { return minimum; }
    double getMaximum() const { return maximum; }
    double getInterval() const { return interval; }
    double getZeroThreshold() const { return zeroThreshold; }
    bool isLogScale() const { return logScale; }
    void setLogScale(bool shouldBeLog) { logScale = shouldBeLog; }
    int getDecimalPlaces() const { return decimalPlaces; }
    int getNumDigits() const { return digits; }
    int getPrecision() const { return precision; }
    bool getSignFlag() const { return signFlag; }

    void setDoubleClickValue(bool enable, double value);
    double getDoubleClickValue(bool& enabled) const;
    void setDialAngles(float startRadians, float endRadians, bool stopAtEnd);
    float getDialStartAngle() const { return dialStart; }
    float getDialEndAngle() const { return dialEnd; }
    void setDialType(int type);
    int getDialType() const { return dialType; }
    void setNumberSize(int n);
    int getNumberSize() const { return numberSize; }
    void setDrawName(bool shouldDraw);
    void setNamePosition(int x, int y);
    void setNumTicks(int n) { numTicks = n; }
    void setQuarterTicks(bool shouldDraw) { quarterTicks = shouldDraw; }
    void setTickAngleOffset(float radians) { tickAngleOffset = radians; }
    void setSnapToDetents(bool shouldSnap) { snapToDetents = shouldSnap; }
    void setVelocityMode(bool on) { velocityMode = on; }
    void setVelocityParameters(double sensitivity, int threshold, double offset, bool keyOverrides);
    void setDragExtent(int pixels) { dragExtent = pixels; }
    void setChangeNotificationOnlyOnRelease(bool onlyOnRelease) { changeOnlyOnRelease = onlyOnRelease; }
    void setScrollWheelEnabled(bool enabled) { wheelEnabled = enabled; }
    void setPatcherHighlight(bool highlight);
    void setHighlightColour(const juce::Colour& colour) { highlightRingColour = colour; }
    void addDetent(double value, const juce::String& label);
    virtual void setFillColour(const juce::Colour& colour);
    void setTextValueSuffix(const juce::String& suffix) { textSuffix = suffix; }

    // Set directly by the editor's factories.
    float dialDiameter = 0.0f;
    bool bipolar = false;
    bool zeroIndicator = false;
    bool drawNumber = true;
    bool valueThumbFlipped = false;
    bool wideMargin = true;
    int thumbSize = 4;

    // --- Values. which: 0 value, 1 low, 2 high.
    void setValue(double newValue, int which = 0, bool notify = true, bool synchronous = true);
    // Shows a value given from outside (a host's, a float) as it is: held to the range and the zero
    // threshold, not snapped to the interval, so the number shown rounds the value the host holds; a
    // value that is a step as a float is held as that step. No notification.
    void showValue(double newValue, int which = 0);
    double getValue() const { return value; }
    double getMinValue() const { return lowValue; }
    double getMaxValue() const { return highValue; }
    double getThumbValue(int which) const;
    // Snaps to the interval (the range's ends exactly), clamps to the range and applies the zero
    // threshold, without storing.
    double constrainValue(double v) const;
    // The same without the snap.
    double limitToRange(double v) const;

    // --- Listeners.
    void addListener(TWSliderListener* listener) { listeners.add(listener); }
    void removeListener(TWSliderListener* listener) { listeners.remove(listener); }
    int getNumListeners() const { return listeners.size(); }

    // --- Style sets.
    bool isTwoOrThreeValue() const { return style >= 6 && style <= 9; }
    bool isTwoValue() const { return style == 6 || style == 7; }
    bool isMultiValue() const { return style == 10 || style == 11; }
    bool isHorizontal() const { return style == 0 || style == 2 || style == 6 || style == 8 || style == 10; }
    bool isVertical() const { return style == 1 || style == 7 || style == 9 || style == 11; }
    bool isRotary() const { return style >= 3 && style <= 5; }

    // --- Geometry.
    void updateLayout() { resized(); }
    void repaintAll();
    float getPositionOfValue(double v) const;
    float getLinearPositionOfValue(double v) const;
    juce::Point<float> getDialCentre(juce::Rectangle<int> r) const;
    juce::Rectangle<int> getSliderRect() const { return sliderRect; }
    int getRegionStart() const { return regionStart; }
    int getRegionSize() const { return regionSize; }
    // One element of a linear slider's layout (LayoutElement) for the in-rect and the thumbs' pixel
    // positions; also serves hit-testing and the editor's alignment of linear sliders.
    juce::Rectangle<int> getLayoutRect(juce::Rectangle<int> in, int type, float valuePos, float lowPos,
                                       float highPos) const;
    // The layout element for the current values in the slider rectangle.
    juce::Rectangle<int> getLayoutRect(int type) const;
    bool numbersShown() const;

    // --- Text.
    virtual double getValueFromText(const juce::String& text);
    virtual juce::String getTextFromValue(double v);

    // --- Mapping between proportion 0..1 and value.
    virtual double proportionToValue(double p) const;
    virtual double valueToProportion(double v) const;
    virtual double snapValue(double v, bool dragging);
    int getNearestDetent() const { return nearestDetent; }

    virtual int findThumb(int x, int y);
    virtual int findThumb(const juce::MouseEvent& e);

    void sendChange(bool synchronous);
    void sendDragStart();
    void sendDragEnd();
    void restoreMouseIfHidden();
    // Where restoreMouseIfHidden puts the pointer, in screen coordinates.
    juce::Point<float> getMouseRestorePosition() const;

    // --- Drag state, observable for the editor and tests.
    int getThumbBeingDragged() const { return thumbBeingDragged; }
    int getThumbUnderMouse() const { return thumbUnderMouse; }
    bool wasClickedOnTrack() const { return clickedOnTrack; }
    double getValueWhenLastDragged() const { return valueWhenLastDragged; }
    bool isMouseHidden() const { return mouseHidden; }
    bool isGestureOpen() const { return gestureOpen; }

    // Ends an open mouse gesture whose release will not come (the window was hidden, or the button let go
    // out of its sight): drag-ended to the listeners, the mouse freed and shown where it is, and JUCE no
    // longer takes the button as held.
    void endGestureWithoutRelease();

    // What the pointer event being handled says of a press in progress: true when its button was let go
    // where the slider's window could not see it, so that no release will come. Asked at every drag
    // event, so it must not wait on the window system (a remote display answers a question only after a
    // network round trip). The editor installs the check where it knows the window system, with what the
    // check is told at each press that opens a gesture, before its first drag; with none, every drag is
    // taken as it comes.
    using ReleaseCheck = bool (*)();
    using PressNote = void (*)();
    static void setReleaseCheck(ReleaseCheck check, PressNote pressed = nullptr)
    {
        releaseCheck = check;
        pressNote = pressed;
    }
    static bool releaseMissed() { return releaseCheck != nullptr && releaseCheck(); }
    // Whether an event of the open press (the press itself, or a drag) came since the last call: each one
    // showed the button held, so nobody needs to ask the window system whether it still is.
    bool takePressEvidence() { return std::exchange(pressEvidence, false); }

    // --- Signal display.
    void viewSignal(const TWSignal& signal, int voices) override;
    TWProc* getScopeProc() const { return scopeProc; }
    const juce::Image& getSignalImage() const { return signalImage; }
    juce::Rectangle<float> getDirtyRect() const { return dirtyRect; }

    // --- Component.
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void colourChanged() override;
    void focusOfChildComponentChanged(FocusChangeType) override {}
    // Leaving its window mid-gesture ends the gesture: no mouse up will come.
    void parentHierarchyChanged() override;

    void handleAsyncUpdate() override;

    // The eight colours made by setFillColour (and setHighlightColour for the ring).
    juce::Colour baseColour, lightColour, strongColour, accentColour, darkColour, trackColour,
        highlightedTrackColour, highlightRingColour;

protected:
    virtual void startedDragging() {}
    virtual void stoppedDragging();
    virtual void valueChanged();

    double resultOfSetting(double newValue, int which, bool notify) const;
    // Whether setting the thumb (with notification) would store another value than it holds.
    bool wouldChange(double newValue, int which) const;
    // endGestureWithoutRelease without the repaint (the slider leaves its window or is destroyed).
    void closeUnreleasedGesture();
    // Opens the gesture of a press, before its first drag; the release check is told of it.
    void openGesture();
    // Whether a drag event continues the open gesture: not if the release check says its release was
    // missed, which ends the gesture.
    bool dragContinuesGesture();
    // Whether the double-click value lies in a range that is not empty.
    bool canResetToDoubleClickValue() const;
    // The double-click value as one gesture of its own (double-click and command-click).
    void returnToDoubleClickValue();
    // The double-click value within the gesture a press opened (command held during the press).
    void resetWithinGesture();
    void storeValue(double v, int which, bool notify, bool synchronous);
    void markAllForRedraw();
    void setDirtyToWhole();
    bool rangeIsEmpty() const { return maximum == minimum; }
    bool logMappingUsable() const;

    void draw(juce::Graphics& g, juce::Rectangle<int> area);
    void drawDial(juce::Graphics& g, juce::Rectangle<int> area, double proportion);
    void drawDialValueLayer(juce::Graphics& g, double proportion);
    void drawDialStaticLayer(juce::Graphics& g);
    void drawLinear(juce::Graphics& g, juce::Rectangle<int> area, float valuePos, float lowPos,
                    float highPos);

    void buildContainer(int vectorSize);
    void connectSignal(const TWSignal& signal);
    void setScopeParams();

    TWListenerSet<TWSliderListener> listeners;

    double value = 0.0, lowValue = 0.0, highValue = 0.0;
    double minimum = 0.0, maximum = 1.0, interval = 0.0;
    double doubleClickValue = 0.0;
    double valueWhenLastDragged = 0.0, valueOnMouseDown = 0.0;
    double lowHighDifference = 0.0;
    double lastAngle = 0.0;
    double dragSensitivity = 1.0;
    float dialStart = 1.25f * juce::MathConstants<float>::pi;
    float dialEnd = 2.5f * juce::MathConstants<float>::pi;
    bool stopAtEnd = true;
    int decimalPlaces = 7;
    int lastMouseX = 0, lastMouseY = 0;
    int regionStart = 0, regionSize = 1;
    int thumbBeingDragged = noThumb;
    int thumbUnderMouse = noThumb;
    bool clickedOnTrack = false;
    bool patchHighlight = false;
    juce::Rectangle<int> sliderRect;
    juce::String textSuffix;
    int style = 0;
    int numberMode = 0;

    bool doubleClickEnabled = false;
    bool velocityMode = true;
    bool changeOnlyOnRelease = false;
    bool wheelEnabled = true;
    bool mouseHidden = false;
    bool gestureOpen = false;   // a mouse-down gesture waits for its mouse up
    bool pressEvidence = false; // see takePressEvidence
    int dragExtent = 250;

    bool logScale = false;
    double zeroThreshold = -131072.0;
    bool drawName = false;
    int dialType = 1;
    int numberSize = 2;
    bool signFlag = false;
    int digits = 5;
    int precision = 2;
    bool quarterTicks = false;
    float nameX = 0.0f, nameY = 0.0f;
    int numTicks = 2;
    float tickAngleOffset = 0.0f;

    struct Detent
    {
        float value;
        juce::String label;
    };
    std::vector<Detent> detents;
    bool snapToDetents = true;
    int nearestDetent = 0;

    // Area to repaint; (1000, 1000, -1000, -1000) marks it empty.
    juce::Rectangle<float> dirtyRect;
    bool numbersFlagCopy = false;

    // Signal display.
    std::unique_ptr<TWProcContainer> container;
    TWProc* scopeProc = nullptr;
    TWSignal* scopeOutput = nullptr;
    const TWSignal* lastViewedSignal = nullptr;
    int lastViewedSize = 0;

    bool signalImageChanged = true;
    bool redrawValueLayer = true;
    bool redrawStaticLayer = true;
    bool redrawBackground = true;
    juce::Image valueLayerImage, staticLayerImage, backgroundImage, signalImage;

private:
    static inline ReleaseCheck releaseCheck = nullptr;
    static inline PressNote pressNote = nullptr;

    static bool isEmptyMarker(juce::Rectangle<float> r) { return r.getWidth() <= 0 || r.getHeight() <= 0; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWSlider)
};
