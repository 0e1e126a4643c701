#pragma once

#include <algorithm>
#include <functional>
#include <vector>

// The widgets' listener sets: pointers kept sorted by address without duplicates, called from the last
// to the first. After each call the next index is min(index, size) - 1, so a listener may remove itself
// (or others) while it is being called.
template <typename Listener>
class TWListenerSet
{
public:
    void add(Listener* listener)
    {
        if (listener == nullptr)
            return;
        auto it = std::lower_bound(items.begin(), items.end(), listener, std::less<Listener*>());
        if (it == items.end() || *it != listener)
            items.insert(it, listener);
    }

    void remove(Listener* listener)
    {
        auto it = std::lower_bound(items.begin(), items.end(), listener, std::less<Listener*>());
        if (it == items.end() || *it != listener)
            return;
        items.erase(it);
        if (2 * items.size() < items.capacity())
            items.shrink_to_fit();
    }

    bool contains(Listener* listener) const
    {
        return std::binary_search(items.begin(), items.end(), listener, std::less<Listener*>());
    }

    int size() const { return (int)items.size(); }

    template <typename Call>
    void call(Call&& callback)
    {
        for (int i = (int)items.size() - 1; i >= 0;)
        {
            callback(items[(size_t)i]);
            i = std::min(i, (int)items.size()) - 1;
        }
    }

private:
    std::vector<Listener*> items;
};
