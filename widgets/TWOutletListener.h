#pragma once

class TWOutlet;

// Mouse activity on an outlet, in the outlet's own coordinates. The patcher turns it into patch cords.
class TWOutletListener
{
public:
    virtual ~TWOutletListener() = default;
    virtual void outletDragged(TWOutlet* outlet, int x, int y) = 0;
    virtual void outletPressed(TWOutlet* outlet, int x, int y) = 0;
    virtual void outletReleased(TWOutlet* outlet) = 0;
};
