// The heteroatom-class filter of remote petroleum jobs: a class is accepted when its nitrogen,
// oxygen and sulfur counts stay close to reference counts taken from the calibration class and
// the job's minimums (with one shared allowance for excess atoms), and its vanadium and nickel
// counts fit the porphyrin rules the job allows. The job's limits come in as plain values; the
// reference word is the caller's, so a test verdict can use a word of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The job's element limits (remote-job panel NMAX ... SMIN) and porphyrin switches.
struct BodyFilterLimits {
    int nmax = 0, nmin = 0;
    int omax = 0, omin = 0;
    int smax = 0, smin = 0;
    bool vanadyl = false;  // N4 V1 O4 vanadyl porphyrins allowed
    bool nickel = false;   // N4 Ni1 nickel porphyrins allowed
};

// The reference word: nitrogen in bits 0-6, oxygen in bits 7-13, sulfur in bits 14-20. Each
// field holds 7 bits; larger values are cut to them so they cannot spill into the next field.
inline constexpr std::uint32_t kBodyFieldMask = 0x7F;
inline constexpr int kBodyOxygenShift = 7;
inline constexpr int kBodySulfurShift = 14;
std::uint32_t body_field(std::uint32_t limits, int shift);

// Element counts of a class text ("N1 O2 ", "N4O4V1 ", "N4Ni1 ", "HC", optionally ending in a
// blank and an escape). Each of N, O, S, V, Ni is found at its first occurrence and its count
// read right after it (blanks skipped). 0, or -4, -6, -8, -10 when O, S, V, Ni stands without a
// readable count; an N without one (the N of "Ni") counts 0. Counts not reached stay 0.
int ParseClass(std::string_view text, int& n, int& o, int& s, int& v, int& ni);

// Sets `limits` for the calibration class `cls` (none: a class without heteroatoms): the
// references max(minimum, count) of N, O and S, each only when that element's maximum is > 0.
// Returns 0.
int BodyFilterSetup(std::optional<std::string_view> cls, const BodyFilterLimits& job,
                    std::uint32_t& limits);

// The verdict on one class: 1 accepted, else a negative code (body_filter_reason). An accepted
// class below a reference raises that reference by one (a bitwise OR into its field), so a
// verdict depends on the verdicts before it.
int UseBodyFilter(std::optional<std::string_view> cls, const BodyFilterLimits& job,
                  std::uint32_t& limits);

// What a rejection code means ("" for 1 and unknown codes).
std::string body_filter_reason(int code);

// The three-term abundance correction step of a remote job: nothing to do.
int ThreeTerm();
