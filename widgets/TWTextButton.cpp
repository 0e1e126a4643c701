/*
 * Records the press point in parent coordinates, then presses as usual.
 */
#include "widgets/TWTextButton.h"

void TWTextButton::mouseDown(const juce::MouseEvent& e)
{
    pressX = getX() + e.x;
    pressY = getY() + e.y;
    juce::TextButton::mouseDown(e);
}
