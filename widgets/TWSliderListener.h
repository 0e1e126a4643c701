#pragma once

class TWSlider;

// Told of a slider's value changes and of the gestures that make them, on the message thread.
class TWSliderListener
{
public:
    virtual ~TWSliderListener() = default;
    virtual void sliderValueChanged(TWSlider* slider) = 0;
    // A gesture begins: mouse down on a thumb or the track, or a one-shot change (double-click,
    // command-click, wheel).
    virtual void sliderDragStarted(TWSlider*) {}
    // The gesture ends; every start gets exactly one end.
    virtual void sliderDragEnded(TWSlider*) {}
};
