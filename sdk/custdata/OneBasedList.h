#pragma once
// The position rules that a record's fields and a record set's rows share:
// entries are shared objects, positions count from 1 and are 16-bit, so a
// list holds at most 32,767 entries, and a position outside 1..Count is
// simply no entry rather than an error.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <tallygate/Error.h>

namespace tallygate::custdata {

inline constexpr std::size_t kMaxEntries = std::numeric_limits<std::int16_t>::max();

template <class T>
using SharedList = std::vector<std::shared_ptr<T>>;

// Never overflows: Append refuses to grow a list past the 16-bit range.
template <class T>
std::int16_t CountOf(const SharedList<T>& list) {
    return static_cast<std::int16_t>(list.size());
}

// Refuses "no object" (nothing could serialise it later) and the entry that
// would take the list past the range of its positions.
template <class T>
void Append(SharedList<T>& list, std::shared_ptr<T> entry, const char* owner) {
    if (!entry) throw Error(std::string(owner) + ": no object given to add");
    if (list.size() >= kMaxEntries) {
        throw Error(std::string(owner) + " is full: it holds at most " + std::to_string(kMaxEntries) +
                    " entries");
    }
    list.push_back(std::move(entry));
}

template <class T>
bool InRange(const SharedList<T>& list, int index) {
    return index >= 1 && static_cast<std::size_t>(index) <= list.size();
}

template <class T>
std::shared_ptr<T> ItemAt(const SharedList<T>& list, int index) {
    return InRange(list, index) ? list[static_cast<std::size_t>(index) - 1] : nullptr;
}

template <class T>
void RemoveAt(SharedList<T>& list, int index) {
    if (InRange(list, index)) list.erase(list.begin() + (index - 1));
}

// Releases the entries from the last one down to the first.
template <class T>
void ClearFromLast(SharedList<T>& list) {
    while (!list.empty()) list.pop_back();
}

}  // namespace tallygate::custdata
