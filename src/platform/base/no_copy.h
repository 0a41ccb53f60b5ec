// A base for scopes and owners that must not be copied: a copy would undo, release or write
// their work a second time.
#pragma once

struct NoCopy {
    NoCopy() = default;
    NoCopy(const NoCopy&) = delete;
    NoCopy& operator=(const NoCopy&) = delete;

protected:
    ~NoCopy() = default;
};
