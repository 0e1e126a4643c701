#pragma once

// Objects made once, on first use, that stay as long as the code that made them: the symbol table, the
// proc factory, the proc classes' infos. They are never destroyed at exit, where threads of the host may
// still use them, but a loadable module that carries this code destroys them all when it is unloaded
// (releaseAll), so that a host that loads and unloads it again and again keeps its memory.
class TWModuleObjects
{
public:
    // Takes the object (made with new) into the list; returns it.
    template <class T>
    static T* keep(T* object)
    {
        add(object, [](void* kept) { delete static_cast<T*>(kept); });
        return object;
    }

    // Destroys every kept object, the last kept first. Only for a module being unloaded, once nothing of it
    // runs any more: every pointer to a kept object is left dangling.
    static void releaseAll();

private:
    static void add(void* object, void (*destroy)(void*));
};
