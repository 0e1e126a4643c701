#pragma once

class TWMultiSlider;

// Told when a bar of a multi-slider changed with notification; the listener compares every bar with its
// parameter.
class TWMultiSliderListener
{
public:
    virtual ~TWMultiSliderListener() = default;
    virtual void multiSliderValueChanged(TWMultiSlider* multiSlider) = 0;
};
