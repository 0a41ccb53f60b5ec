// The element counts of an assigned formula.
#pragma once

#include <array>
#include <cstdint>

enum HitElement : int {
    hit_c = 0,
    hit_h,
    hit_n,
    hit_o,
    hit_s,
    hit_p,
    hit_user1,  // user elements 1 to 6: 6 to 11
};
inline constexpr int kHitElementCount = 12;

// Counts in the order C, H, N, O, S, P, user elements 1 to 6; a "No Hit" record holds zeros.
struct FormulaHit {
    std::array<std::int32_t, kHitElementCount> counts = {};
};
