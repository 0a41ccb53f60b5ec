// A large scratch array for one call, left uninitialised: in huge pages where possible, so that
// faulting it in costs a few page faults rather than thousands (each slot or block that writes
// first faults in its own part).
#pragma once

#include "platform/base/no_copy.h"
#include "process/large_arrays.h"

#include <cstddef>
#include <type_traits>

template <class T>
class WorkBuffer : NoCopy {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit WorkBuffer(std::size_t count)
        : bytes_(count * sizeof(T)), p_(count ? static_cast<T*>(large_alloc(bytes_)) : nullptr)
    {}
    ~WorkBuffer() { large_free(p_, bytes_); }
    T* get() const { return p_; }

private:
    std::size_t bytes_;
    T* p_;
};
