/*
 * Keeps the patch bay's cords as shared records in one list and draws them over a dark background
 * between two border lines. Each record holds its outlet and input numbers, route, handles and
 * hover state. Outlets and dials are registered by number. A press on a registered outlet creates
 * a new cord that follows the outlet's drag events and is kept, and reported as added, only if it
 * is released over a dial. A press on a cord handle grabs every cord with a handle of that kind at
 * that place, and mouseUp either moves them to an outlet or dial or deletes them. Points tested
 * against getBounds are in the shared parent's coordinates, while cord geometry is in the
 * patcher's own.
 */
#include "widgets/TWPatcher.h"

#include "widgets/TWLookAndFeel.h"
#include "widgets/TWOutlet.h"
#include "widgets/TWSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Property set on each registered dial by addInput and read by getAttachPoint to choose which edge
// cords attach to.
const juce::Identifier bottomProperty("bottom");
}

// --- Cords

void TWPatcher::TWPatchCord::updateHandles()
{
    // Cords that were never routed have no points, so their handles stay empty rectangles that
    // contain no point.
    if (points.size() < 2)
        return;
    const auto& first = points.front();
    // Handles are 15 by 11 pixels and centred on the end's x. For example, a first point at (20.5,
    // 30) gives a box from x 13 to 27 that starts at y 30 and extends downward.
    startHandle = {(int)first.x - 7, (int)first.y, 15, 11};
    const auto& last = points.back();
    const auto& beforeLast = points[points.size() - 2];
    // A cord arriving from below has its handle under its end, otherwise above it.
    if (beforeLast.y > last.y)
        endHandle = {(int)last.x - 7, (int)last.y, 15, 11};
    else
        endHandle = {(int)last.x - 7, (int)last.y - 11, 15, 11};
}

// Unconnected cords are being dragged and use the highlight colour, as does a cord whose handle is
// under the mouse. Any other cord uses its dark colour at 80% alpha.
void TWPatcher::TWPatchCord::draw(juce::Graphics& g) const
{
    if (overStart || overEnd)
        g.setColour(highlightColour);
    else if (connected)
        g.setColour(colour.withMultipliedAlpha(0.8f));
    else
        g.setColour(highlightColour);
    g.strokePath(path, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (!connected)
        return;
    g.setColour(colour);
    juce::Path arrow;
    // A 4.5 pixel wide triangle with its tip at the origin and its base 5.5 pixels up the y axis.
    // Rotated a quarter turn either way, it points left or right.
    arrow.addTriangle(0.0f, 0.0f, -2.25f, -5.5f, 2.25f, -5.5f);
    const float halfPi = juce::MathConstants<float>::halfPi;
    for (int i = 0; i < 2; ++i)
    {
        const bool over = i == 0 ? overStart : overEnd;
        if (!over)
            continue;
        const juce::Rectangle<int>& h = i == 0 ? startHandle : endHandle;
        // The handle's centre is moved to the pixel centre. For example, a handle at x 13 and
        // width 15 gives 13 + 7 + 0.5 = 20.5.
        const float mx = (float)(h.getX() + h.getWidth() / 2) + 0.5f;
        const float my = (float)(h.getY() + h.getHeight() / 2) + 0.5f;
        // Two arrowheads pointing away from the handle, left and right.
        g.fillPath(arrow, juce::AffineTransform::rotation(halfPi).translated(mx - 8.0f, my));
        g.fillPath(arrow, juce::AffineTransform::rotation(-halfPi).translated(mx + 8.0f, my));
    }
}

// --- Patcher

TWPatcher::TWPatcher()
{
    auto* laf = TWLookAndFeel::getInstance();
    setColour(textColourId, laf->findColour(TWLookAndFeel::textColourId));
    setColour(cordColourId, laf->findColour(TWLookAndFeel::accentDarkGreyColourId));
    // Repaints for hover changes are requested by mouseMove only when a handle's hover state
    // actually changes.
    setRepaintsOnMouseActivity(false);
    setBufferedToImage(false);
}

TWPatcher::~TWPatcher() = default;

void TWPatcher::addInput(TWSlider* dial, int n)
{
    if (n < 0)
        return;
    // The vector grows with null slots, so numbers may be registered in any order and with gaps.
    // For example, n 3 on an empty list gives four slots, where 0 to 2 are null. Registering a
    // number again replaces the earlier dial.
    if (inputs.size() < (size_t)n + 1)
        inputs.resize((size_t)n + 1, nullptr);
    inputs[(size_t)n] = dial;
    if (dial != nullptr)
        dial->getProperties().set(bottomProperty, dial->getY() > getY() + getHeight() / 2);
}

void TWPatcher::addOutlet(TWOutlet* outlet, int n)
{
    if (n < 0)
        return;
    if (outlets.size() < (size_t)n + 1)
        outlets.resize((size_t)n + 1, nullptr);
    outlets[(size_t)n] = outlet;
    // Reverse map used to turn the outlet passed with an outlet event back into its number.
    if (outlet != nullptr)
        outletNumbers[outlet] = n;
}

void TWPatcher::addListener(TWPatcherListener* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}

void TWPatcher::removeListener(TWPatcherListener* listener) { listeners.removeValue(listener); }

template <typename Call>
void TWPatcher::notify(Call&& call)
{
    // Last to first; a listener may remove itself (or others) while it is called.
    for (int i = listeners.size() - 1; i >= 0;)
    {
        call(listeners.getUnchecked(i));
        // If listeners were removed during a call, the next index is clamped to the new size. For
        // example, with three listeners and i at 2, removing two of them leaves size 1, so the
        // next index is min(2, 1) - 1 = 0.
        i = juce::jmin(i, listeners.size()) - 1;
    }
}

TWOutlet* TWPatcher::getOutlet(int n) const
{
    // The unsigned cast makes negative numbers fail the bound check as well. For example, -1
    // becomes a huge value, so the result is null.
    return (unsigned)n < (unsigned)outlets.size() ? outlets[(size_t)n] : nullptr;
}

TWSlider* TWPatcher::getInput(int n) const
{
    return (unsigned)n < (unsigned)inputs.size() ? inputs[(size_t)n] : nullptr;
}

int TWPatcher::findInputAt(juce::Point<int> p) const
{
    // The search runs from the highest number down, so where bounds overlap the higher number
    // wins. The result is -1 when no dial contains the point.
    for (int i = (int)inputs.size() - 1; i >= 0; --i)
        if (inputs[(size_t)i] != nullptr && inputs[(size_t)i]->getBounds().contains(p))
            return i;
    return -1;
}

int TWPatcher::findOutletAt(juce::Point<int> p) const
{
    for (int i = (int)outlets.size() - 1; i >= 0; --i)
        if (outlets[(size_t)i] != nullptr && outlets[(size_t)i]->getBounds().contains(p))
            return i;
    return -1;
}

juce::Point<float> TWPatcher::getAttachPoint(const juce::Component* q) const
{
    if (q == nullptr)
        return {};
    // The x position is taken at the component's horizontal centre, moved from the shared parent's
    // coordinates into the patcher's, and snapped to a pixel centre. For example, a dial at x 100
    // with width 31 and a patcher at x 20 give floor(115 - 20) + 0.5 = 95.5.
    const float x = std::floor((float)(q->getX() + q->getWidth() / 2) - (float)getX()) + 0.5f;
    const bool bottom = (bool)q->getProperties()[bottomProperty];
    // Dials marked bottom take cords 4 pixels inside their top edge. All other components take
    // them 6 pixels above their bottom edge.
    const float y = bottom ? (float)q->getY() - (float)getY() + 4.0f
                           : (float)(q->getY() + q->getHeight()) - (float)getY() - 6.0f;
    return {x, y};
}

void TWPatcher::routeCord(TWPatchCord& cord) const
{
    // Cords from higher outlet numbers run lower; a patcher under 20 pixels runs them at the top.
    const float h = (float)std::max(0, getHeight() - 20);
    const float m = (float)std::max<size_t>(1, outlets.size());
    // As an example, a patcher 120 pixels high gives h 100. With 4 outlet slots, outlet 2 runs at
    // floor(12 + 88 * 2 / 4) = 56.
    const float level = std::floor(12.0f + (h - 12.0f) * (float)cord.outlet / m);
    const auto s = cord.start;
    const auto e = cord.end;
    const float d = (float)(std::abs((int)(e.y - s.y)) + std::abs((int)(e.x - s.x)));
    // The horizontal run lies at the smaller of the level and the ends' distance. For example,
    // ends (10.5, 100) and (40.5, 90) are 10 + 30 = 40 apart, so the run sits at y 40 rather than
    // 56.5.
    const float y = std::min(d, level + 0.5f);

    // The route goes straight along the start's x, across, then along the end's x. Its corners are
    // rounded with a 9 pixel radius.
    cord.points = {s, {s.x, y}, {e.x, y}, e};
    juce::Path straight;
    straight.startNewSubPath(cord.points[0]);
    for (size_t i = 1; i < cord.points.size(); ++i)
        straight.lineTo(cord.points[i]);
    cord.path = straight.createPathWithRoundedCorners(9.0f);
}

TWPatcher::CordPtr TWPatcher::addPatchCord(int outlet, int input)
{
    TWOutlet* source = getOutlet(outlet);
    if (source == nullptr)
    {
        printf("TWPatcher::addPatchCord: couldn't find input! (%d)\n", outlet);
        return nullptr;
    }
    auto cord = std::make_shared<TWPatchCord>();
    // The cord is stored before its geometry is set. Without a dial for the input, it keeps no
    // route and no handles, stays unconnected, and draws an empty path.
    cords.push_back(cord);
    cord->start = getAttachPoint(source);
    cord->colour = source->findColour(TWOutlet::darkColourId);
    cord->highlightColour = source->findColour(TWOutlet::litColourId);
    cord->outlet = outlet;
    cord->input = input;
    if (TWSlider* dial = getInput(input))
    {
        cord->end = getAttachPoint(dial);
        routeCord(*cord);
        cord->connected = true;
        cord->updateHandles();
    }
    repaint();
    return cord;
}

void TWPatcher::clearPatchCords()
{
    // Listeners are not told about this; the patcher never sends patchCordsCleared.
    cords.clear();
    repaint();
}

void TWPatcher::removeCord(const CordPtr& cord)
{
    // Removes every copy of that pointer from the list without notifying listeners or repainting.
    cords.erase(std::remove(cords.begin(), cords.end(), cord), cords.end());
}

void TWPatcher::removePatchCord(const CordPtr& cord) { removeCord(cord); }

void TWPatcher::addPendingConnection(int outlet, int input)
{
    // Pairs are appended as given; duplicates are kept and later produce one cord each.
    pendingConnections.emplace_back(outlet, input);
}

void TWPatcher::restorePatchCords()
{
    cords.clear();
    for (const auto& [outlet, input] : pendingConnections)
    {
        addPatchCord(outlet, input);
        // Structured bindings cannot be captured by a lambda in C++17, so the pair's values are
        // copied into named captures. Listeners hear about each pair, whether or not addPatchCord
        // made a cord.
        notify([&, outlet = outlet, input = input](TWPatcherListener* l)
               { l->patchCordAdded(this, outlet, input); });
    }
}

// --- Drawing a new cord from an outlet

void TWPatcher::outletPressed(TWOutlet* outlet, int, int)
{
    // Presses on outlets that were never registered with addOutlet are ignored.
    auto it = outletNumbers.find(outlet);
    if (it == outletNumbers.end())
        return;
    CordPtr cord = addPatchCord(it->second, 0);
    if (cord != nullptr)
    {
        // The outlet's offset from the patcher converts the outlet-local drag positions that
        // follow into patcher coordinates.
        startOffset = {(float)(outlet->getX() - getX()), (float)(outlet->getY() - getY())};
        newCord = cord;
    }
    else
    {
        newCord = nullptr;
    }
}

void TWPatcher::outletDragged(TWOutlet* outlet, int x, int y)
{
    // The drag position is converted to the shared parent's coordinates so it can be tested
    // against the dials' bounds. outletReleased and findInputAt use the same conversion.
    dragPoint = {(float)(x + outlet->getX()), (float)(y + outlet->getY())};
    if (newCord != nullptr)
    {
        juce::Point<float> end{startOffset.x + (float)x, startOffset.y + (float)y};
        // The dial under the pointer snaps the cord end to its attach point and is highlighted in
        // the cord's colour. Every other dial loses its highlight, so leaving a dial clears its
        // highlight.
        for (TWSlider* dial : inputs)
        {
            if (dial == nullptr)
                continue;
            if (dial->getBounds().contains(dragPoint.toInt()))
            {
                end = getAttachPoint(dial);
                dial->setHighlightColour(newCord->highlightColour);
                dial->setPatcherHighlight(true);
            }
            else
            {
                dial->setPatcherHighlight(false);
            }
        }
        newCord->end = end;
        routeCord(*newCord);
    }
    repaint();
}

void TWPatcher::outletReleased(TWOutlet* outlet)
{
    if (newCord != nullptr)
    {
        // The cord is tested at the last drag position, since the release event carries no
        // position.
        const int target = findInputAt(dragPoint.toInt());
        if (target >= 0)
        {
            TWSlider* dial = inputs[(size_t)target];
            newCord->end = getAttachPoint(dial);
            routeCord(*newCord);
            newCord->connected = true;
            newCord->updateHandles();
            newCord->input = target;
            auto it = outletNumbers.find(outlet);
            // Falls back to the number stored on the cord if the outlet is not in the map.
            const int number = it != outletNumbers.end() ? it->second : newCord->outlet;
            notify([&](TWPatcherListener* l) { l->patchCordAdded(this, number, target); });
            dial->setPatcherHighlight(false);
        }
        else
        {
            // A cord dropped away from every dial was never reported as added, so it is removed
            // without a removal notice.
            removeCord(newCord);
        }
        newCord = nullptr;
    }
    repaint();
}

// --- Moving cord ends

void TWPatcher::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    const juce::Point<int> p(e.x, e.y);
    for (const auto& cord : cords)
    {
        // Each cord's start handle is tested before its end handle. The first cord found decides
        // whether starts or ends are grabbed.
        if (cord->startHandle.contains(p))
        {
            draggingStarts = true;
            break;
        }
        if (cord->endHandle.contains(p))
        {
            draggingEnds = true;
            break;
        }
    }
    // Every cord sharing the grabbed handle's place moves with it.
    for (const auto& cord : cords)
    {
        if ((draggingStarts && cord->startHandle.contains(p)) ||
            (draggingEnds && cord->endHandle.contains(p)))
        {
            // Grabbed cords are marked unconnected, so they draw highlighted and without arrows
            // until they are dropped.
            cord->connected = false;
            grabbedCords.push_back(cord);
        }
    }
    // Moves the grabbed cords to the pointer at once, before any drag event arrives.
    mouseDrag(e);
}

void TWPatcher::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    // The pointer is converted to the shared parent's coordinates so it can be compared with
    // outlet and dial bounds. The cord's own point stays in patcher coordinates.
    dragPoint = {(float)(getX() + e.x), (float)(getY() + e.y)};
    const juce::Point<int> over = dragPoint.toInt();
    if (draggingStarts || draggingEnds)
    {
        for (const auto& cord : grabbedCords)
        {
            juce::Point<float> point((float)e.x, (float)e.y);
            if (draggingStarts)
            {
                for (TWOutlet* outlet : outlets)
                {
                    if (outlet == nullptr)
                        continue;
                    const bool hit = outlet->getBounds().contains(over);
                    if (hit)
                        point = getAttachPoint(outlet);
                    // Each outlet's ring follows the pointer, so only the outlet under it shows
                    // one.
                    outlet->setHighlight(hit);
                }
                cord->start = point;
            }
            else
            {
                for (TWSlider* dial : inputs)
                {
                    if (dial == nullptr)
                        continue;
                    const bool hit = dial->getBounds().contains(over);
                    if (hit)
                    {
                        point = getAttachPoint(dial);
                        dial->setHighlightColour(cord->highlightColour);
                    }
                    dial->setPatcherHighlight(hit);
                }
                cord->end = point;
            }
            routeCord(*cord);
            cord->updateHandles();
        }
    }
    repaint();
}

void TWPatcher::mouseUp(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    if (draggingStarts)
        dropCordStarts();
    else if (draggingEnds)
        dropCordEnds();
    // Drag state is reset on every release, including when nothing was grabbed.
    draggingStarts = false;
    draggingEnds = false;
    grabbedCords.clear();
}

void TWPatcher::dropCordStarts()
{
    const int target = findOutletAt(dragPoint.toInt());
    TWOutlet* outlet = getOutlet(target);
    for (const auto& cord : grabbedCords)
    {
        const int oldOutlet = cord->outlet;
        const int input = cord->input;
        // Each grabbed cord is reported removed from its old outlet first. This happens even when
        // it is dropped back on the same outlet, in which case an add for that outlet follows.
        notify([&](TWPatcherListener* l) { l->patchCordRemoved(this, oldOutlet, input); });
        if (outlet != nullptr)
        {
            cord->start = getAttachPoint(outlet);
            // Colours are taken again from the new outlet, so a moved cord takes on its new
            // source's colours.
            cord->colour = outlet->findColour(TWOutlet::darkColourId);
            cord->highlightColour = outlet->findColour(TWOutlet::litColourId);
            cord->outlet = target;
            routeCord(*cord);
            cord->connected = true;
            cord->updateHandles();
            notify([&](TWPatcherListener* l) { l->patchCordAdded(this, target, input); });
        }
        else
        {
            // Deletes cords dropped away from every outlet. Only cords is changed, so the loop
            // over grabbedCords continues without disruption.
            removeCord(cord);
        }
    }
    // The ring shown while the start hovered over the outlet goes with the drop.
    if (outlet != nullptr)
        outlet->setHighlight(false);
    repaint();
}

void TWPatcher::dropCordEnds()
{
    const int target = findInputAt(dragPoint.toInt());
    TWSlider* dial = getInput(target);
    for (const auto& cord : grabbedCords)
    {
        const int outlet = cord->outlet;
        const int oldInput = cord->input;
        // Each grabbed cord is reported removed from its old input before any re-add, so listeners
        // never see two inputs for one cord at once.
        notify([&](TWPatcherListener* l) { l->patchCordRemoved(this, outlet, oldInput); });
        if (dial != nullptr)
        {
            cord->end = getAttachPoint(dial);
            routeCord(*cord);
            cord->connected = true;
            cord->updateHandles();
            cord->input = target;
            notify([&](TWPatcherListener* l) { l->patchCordAdded(this, outlet, target); });
            dial->setPatcherHighlight(false);
        }
        else
        {
            removeCord(cord);
        }
    }
    repaint();
}

void TWPatcher::mouseDoubleClick(const juce::MouseEvent& e)
{
    const juce::Point<int> p(e.x, e.y);
    // The matching cords are collected into a separate list first, because removeCord erases from
    // cords and would otherwise disturb a loop over that list.
    const std::vector<CordPtr> hit = [&]
    {
        std::vector<CordPtr> found;
        for (const auto& cord : cords)
            if (cord->startHandle.contains(p) || cord->endHandle.contains(p))
                found.push_back(cord);
        return found;
    }();
    for (const auto& cord : hit)
    {
        const int outlet = cord->outlet;
        const int input = cord->input;
        notify([&](TWPatcherListener* l) { l->patchCordRemoved(this, outlet, input); });
        removeCord(cord);
        // A deleted cord must not be dropped (and so re-added) by a release still to come.
        grabbedCords.erase(std::remove(grabbedCords.begin(), grabbedCords.end(), cord), grabbedCords.end());
    }
    repaint();
}

void TWPatcher::mouseMove(const juce::MouseEvent& e)
{
    const juce::Point<int> p(e.x, e.y);
    bool changed = false;
    for (const auto& cord : cords)
    {
        const bool overStart = cord->startHandle.contains(p);
        const bool overEnd = cord->endHandle.contains(p);
        // Records whether any handle's hover state changed, so that a move which changes nothing
        // causes no repaint.
        changed = changed || overStart != cord->overStart || overEnd != cord->overEnd;
        cord->overStart = overStart;
        cord->overEnd = overEnd;
    }
    if (changed)
        repaint();
}

void TWPatcher::mouseExit(const juce::MouseEvent&)
{
    for (const auto& cord : cords)
    {
        // Clears all hover marks so no cord stays highlighted or keeps its arrows once the mouse
        // leaves.
        cord->overStart = false;
        cord->overEnd = false;
    }
    repaint();
}

void TWPatcher::paint(juce::Graphics& g)
{
    juce::Path background;
    background.addRectangle(0.0f, 0.0f, (float)getWidth(), (float)getHeight());
    g.setColour(findColour(TWLookAndFeel::trackDarkColourId));
    g.fillPath(background);
    for (const auto& line : borderLines)
        line.draw(g);
    // Cords are drawn in list order, so later cords appear above earlier ones.
    for (const auto& cord : cords)
        cord->draw(g);
}

void TWPatcher::resized()
{
    // Lines of an earlier size would stay behind as stale lines: start afresh.
    borderLines.clear();
    const float w = (float)getWidth();
    const float h = (float)getHeight();
    // The borders are 0.5 pixels thick and snapped to pixel centres by addPoint. For example, a
    // height of 100 puts the bottom line at y 99.5.
    TWPolyline top(0.5f, false);
    top.addPoint({0.0f, 0.0f});
    top.addPoint({w, 0.0f});
    TWPolyline bottom(0.5f, false);
    bottom.addPoint({0.0f, h - 1.0f});
    bottom.addPoint({w, h - 1.0f});
    borderLines.push_back(top);
    borderLines.push_back(bottom);
}
