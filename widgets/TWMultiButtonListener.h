#pragma once

class TWMultiButton;

// Told when a button of a multi-button changed with notification; the listener reads every button again.
class TWMultiButtonListener
{
public:
    virtual ~TWMultiButtonListener() = default;
    virtual void multiButtonValueChanged(TWMultiButton* multiButton) = 0;
};
