#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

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
class TWSymbolTable
{
public:
    static constexpr int maxSymbols = 65536;

    TWSymbolTable();
    TWSymbolTable(const TWSymbolTable&) = delete;
    TWSymbolTable& operator=(const TWSymbolTable&) = delete;

    // The id of the name, interning it when new; 0 for length 0 or when the table is full.
    // Interning is serialised by a mutex; known names are found without taking it.
    uint16_t getSymbolID(const char* name, uint32_t length);
    // The id of an interned name, 0 when the name is not in the table. Never interns.
    uint16_t findSymbolID(const char* name, uint32_t length) const;
    uint16_t getIndex(uint16_t id) const { return sortIndex[id]; }
    // The name of an id ("[]" for the empty name), found by walking the map.
    std::string getName(uint16_t id) const;
    int size() const { return static_cast<int>(map.size()); }

    // Checks the sort index against the map; prints the first mismatch.
    void audit();
    // Prints every entry, for debugging.
    void dump();

private:
    std::string nullName = "[]";
    uint16_t sortIndex[maxSymbols] = {};
    std::map<TWSymbolKey, uint16_t> map;
    std::mutex internLock;
};

// The single global table, created on first use and never destroyed.
TWSymbolTable* theSymbolTable();
