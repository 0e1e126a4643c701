#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// Key of the symbol table's map. A key made from (name, length) borrows the caller's bytes; a stored
// key owns a copy (makeString).
class TWSymbolKey
{
public:
    TWSymbolKey(const char* n, uint32_t len) : name(n), length(len) {}
    TWSymbolKey(TWSymbolKey&& other) noexcept;
    TWSymbolKey(const TWSymbolKey&) = delete;
    TWSymbolKey& operator=(const TWSymbolKey&) = delete;
    TWSymbolKey& operator=(TWSymbolKey&&) = delete;
    ~TWSymbolKey();

    void makeString();
    bool operator<(const TWSymbolKey& other) const;

    const char* getName() const { return name; }
    uint32_t getLength() const { return length; }
    // The owned copy; null until makeString (and for the empty name).
    const char* getCopy() const { return copy; }

private:
    const char* name;
    uint32_t length;
    char* copy = nullptr;
};

// The global table of interned names. Ids are given in order of first appearance; the sort index of
// an id is the position of its name in the map's byte order.
//
// Threads: interning is serialised by a mutex. Known names are found, and the names of ids read and
// compared, without it: an id's name is stored before the id is published in a hash index, and never
// changes afterwards. The map and the sort indices, which interning rewrites, are read under the mutex
// only.
class TWSymbolTable
{
public:
    static constexpr int maxSymbols = 65536;

    TWSymbolTable();
    TWSymbolTable(const TWSymbolTable&) = delete;
    TWSymbolTable& operator=(const TWSymbolTable&) = delete;

    // The id of the name, interning it when new; 0 for length 0 or when the table is full.
    uint16_t getSymbolID(const char* name, uint32_t length);
    // The id of an interned name, 0 when the name is not in the table. Never interns.
    uint16_t findSymbolID(const char* name, uint32_t length) const;
    uint16_t getIndex(uint16_t id) const;
    // The name of an id ("[]" for the empty name).
    std::string getName(uint16_t id) const;
    // The same without a copy (names never change once interned).
    std::string_view getNameView(uint16_t id) const;
    // Whether the name of id a orders before the name of id b in the map's byte order.
    bool nameLess(uint16_t a, uint16_t b) const;
    int size() const { return count.load(std::memory_order_acquire); }

    // Checks the sort index against the map; prints the first mismatch.
    void audit();
    // Prints every entry, for debugging.
    void dump();

private:
    struct Name
    {
        const char* bytes = nullptr; // the map key's own copy
        uint32_t length = 0;
    };
    // Never more than half full, so a probe always ends at an empty slot.
    static constexpr uint32_t hashSlots = 2 * maxSymbols;

    uint16_t lookUp(const char* name, uint32_t length) const;

    std::string nullName = "[]";
    uint16_t sortIndex[maxSymbols] = {};
    std::map<TWSymbolKey, uint16_t> map;
    Name names[maxSymbols];
    std::atomic<uint16_t> slots[hashSlots] = {}; // ids by the hash of their names; 0 marks a free slot
    std::atomic<int> count{0};
    mutable std::mutex internLock;
};

// The single global table, created on first use and kept as long as the code (TWModuleObjects).
TWSymbolTable* theSymbolTable();
