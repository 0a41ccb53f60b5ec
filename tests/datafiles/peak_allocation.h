// The most heap memory a piece of code held at once, counted from the allocator itself where the
// build has AddressSanitizer (as the test builds do), so that a reader that allocates without
// announcing it is caught too. Elsewhere the allocations the readers announce before they make
// them (before_large_allocation) are summed instead.
#pragma once

#include "platform/base/memory_guard.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVIX_TEST_ASAN 1
#endif

#ifdef TAVIX_TEST_ASAN
// The sanitizer runtime's allocator hooks (declared here: not every compiler ships the header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

class PeakAllocation {
public:
    PeakAllocation()
    {
        current() = 0;
        peak() = 0;
#ifdef TAVIX_TEST_ASAN
        // Hooks cannot be removed: they are installed once and count only while one of these
        // objects lives.
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
        counting() = installed;
        if (installed)
            return;
#endif
        set_allocation_test_hook([](std::size_t bytes) { add(static_cast<long long>(bytes)); });
    }
    ~PeakAllocation()
    {
        counting() = false;
        set_allocation_test_hook(nullptr);
    }
    PeakAllocation(const PeakAllocation&) = delete;
    PeakAllocation& operator=(const PeakAllocation&) = delete;

    // The most bytes held at once since construction, beyond what was held then.
    long long bytes() const { return peak(); }

private:
    static std::atomic<long long>& current()
    {
        static std::atomic<long long> v{0};
        return v;
    }
    static std::atomic<long long>& peak()
    {
        static std::atomic<long long> v{0};
        return v;
    }
    static std::atomic<bool>& counting()
    {
        static std::atomic<bool> v{false};
        return v;
    }
    static void add(long long bytes)
    {
        const long long now = current() += bytes;
        long long seen = peak();
        while (now > seen && !peak().compare_exchange_weak(seen, now)) {
        }
    }
#ifdef TAVIX_TEST_ASAN
    static void on_malloc(const volatile void*, std::size_t size)
    {
        if (counting())
            add(static_cast<long long>(size));
    }
    static void on_free(const volatile void* p)
    {
        if (p && counting())
            current() -= static_cast<long long>(__sanitizer_get_allocated_size(p));
    }
#endif
};
