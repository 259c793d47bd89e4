// The brick program's own table of the lines of the user's source, for the
// fault handler (launcher.cpp): entries sorted by address, each one covering
// the addresses up to the next; line 0 marks code that is not the user's,
// and the last entry only closes the table. The build writes the table
// (program_lines.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellamy::detail {

struct LineEntry
{
    std::uint32_t address;
    std::uint32_t line;
};

// The user's line at address, or 0 outside the user's code. Safe in a signal
// handler.
inline long lineAt(const LineEntry *table, std::size_t count, std::uintptr_t address)
{
    if (!table)
        return 0;
    // The first entry past the address.
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (table[middle].address <= address)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0 || low == count)
        return 0;
    return long(table[low - 1].line);
}

} // namespace pellamy::detail
