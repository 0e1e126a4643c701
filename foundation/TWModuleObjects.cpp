/*
 * A mutex-guarded stack of objects with their deleters, newest on top. releaseAll detaches the
 * whole stack under the lock, then runs each deleter outside it, newest first, so a deleter that
 * adds an object does not lock the mutex again; any object added that way stays kept.
 */
#include "foundation/TWModuleObjects.h"

#include <mutex>

namespace
{
struct Kept
{
    void* object;
    void (*destroy)(void*);
    Kept* next;
};

// Both are ready before any code runs: objects are kept from static initialisation on.
std::mutex listLock;
Kept* newest = nullptr;
} // namespace

void TWModuleObjects::add(void* object, void (*destroy)(void*))
{
    Kept* kept = new Kept{object, destroy, nullptr};
    const std::lock_guard<std::mutex> guard(listLock);
    kept->next = newest;
    newest = kept;
}

void TWModuleObjects::releaseAll()
{
    Kept* list = nullptr;
    {
        const std::lock_guard<std::mutex> guard(listLock);
        list = newest;
        newest = nullptr;
    }
    while (list != nullptr)
    {
        Kept* next = list->next;
        list->destroy(list->object);
        delete list;
        list = next;
    }
}
