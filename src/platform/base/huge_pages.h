// Asking the kernel to back large arrays with huge pages. Arrays written once from start to end
// fault in most of their time; whole 2 MB pages save most of those faults.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

inline constexpr std::uintptr_t huge_page_bytes = std::uintptr_t{2} << 20;

// Below this the ordinary heap is as fast and the hint costs a system call for nothing.
inline constexpr std::size_t huge_page_hint_bytes = std::size_t{4} << 20;

// Asks for huge pages on the whole 2 MB pages inside [p, p + bytes) of an array of at least
// 4 MB. A hint: ignored where the kernel offers none.
inline void advise_huge_pages(const void* p, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes < huge_page_hint_bytes)
        return;
    const auto addr = reinterpret_cast<std::uintptr_t>(p);
    const auto begin = (addr + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
    const auto end = (addr + bytes) & ~(huge_page_bytes - 1);
    // The page address is reached from the array's own pointer, not rebuilt from an integer.
    char* first = const_cast<char*>(static_cast<const char*>(p)) + (begin - addr);
    if (end > begin)
        madvise(first, end - begin, MADV_HUGEPAGE);
#endif
}
