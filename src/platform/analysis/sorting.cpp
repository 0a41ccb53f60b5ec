#include "platform/analysis/sorting.h"

#include "platform/base/console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

void Sort(std::span<double> x, SortOrder order)
{
    auto first_nan = std::partition(x.begin(), x.end(), [](double v) { return !std::isnan(v); });
    if (order == SortOrder::ascending)
        std::sort(x.begin(), first_nan);
    else
        std::sort(x.begin(), first_nan, [](double a, double b) { return a > b; });
}

void Reverse(std::span<double> x) { std::reverse(x.begin(), x.end()); }

int compare_doubles(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    return (x > y) - (x < y);
}

int lower_bound_index(std::span<const double> x, double value)
{
    return static_cast<int>(std::lower_bound(x.begin(), x.end(), value) - x.begin());
}

// ---- Index sort and paired sort ----------------------------------------------------------------

void nrerror(const char* error_text)
{
    const std::string text =
        std::string("Numerical Recipes run-time error...\n") + error_text + "\n";
    std::fputs(text.c_str(), stderr);
    console_print(text);
}

// The vector keeps one spare element in front, as the original layout does; v[nl] is the first
// element handed out. For nl above 1 the front is padded instead, so that v itself always points
// into the block and no pointer ever lies before it.
int* ivector(int nl, int nh)
{
    const long long count = static_cast<long long>(nh) - nl + 2;
    const long long lead = nl <= 1 ? 1 - static_cast<long long>(nl) : 0;
    const long long total = nl <= 1 ? count : static_cast<long long>(nh) + 2;
    int* block = nullptr;
    if (count >= 1 && total >= 1 &&
        static_cast<unsigned long long>(total) <= SIZE_MAX / sizeof(int))
        block = new (std::nothrow) int[static_cast<std::size_t>(total)]();
    if (!block) {
        nrerror("allocation failure in ivector()");
        return nullptr;
    }
    return block + lead;
}

void free_ivector(int* v, int nl, int)
{
    if (!v)
        return;
    delete[](nl <= 1 ? v - (1 - static_cast<long long>(nl)) : v);
}

namespace {

// Subarrays of up to this many elements beyond their first are finished by straight insertion.
constexpr int kInsertionLimit = 7;
// Pending subarray bounds (two entries each). Pushing the larger side and sorting the smaller
// one first keeps the depth near 2 log2(n) entries.
constexpr int kStackSize = 50;

// The quicksort shared by indexx and sort2, over positions 1..n of a sequence seen through `ops`:
// ops.less(p, q) compares the keys at positions p and q, ops.swap(p, q) exchanges them, and
// ops.hold(p) / ops.less_than_held(p) / ops.held_less_than(p) / ops.put_held(p) carry one
// element (the partitioning element) out of the sequence and back.
template <class Ops>
int one_based_quicksort(int n, Ops& ops, const char* overflow_text)
{
    if (n <= 1)
        return 0;
    int* stack = ivector(1, kStackSize);
    if (!stack)
        return -1;
    int top = 0;
    int lo = 1, hi = n;
    int status = 0;
    for (;;) {
        if (hi - lo < kInsertionLimit) {
            for (int j = lo + 1; j <= hi; ++j) {
                ops.hold(j);
                int i = j - 1;
                for (; i >= lo && ops.held_less_than(i); --i)
                    ops.move(i, i + 1);
                ops.put_held(i + 1);
            }
            if (top == 0)
                break;
            hi = stack[top--];
            lo = stack[top--];
            continue;
        }
        // Median of three: the middle element goes next to lo, and lo <= lo + 1 <= hi.
        ops.swap((lo + hi) / 2, lo + 1);
        if (ops.less(hi, lo))
            ops.swap(lo, hi);
        if (ops.less(hi, lo + 1))
            ops.swap(lo + 1, hi);
        if (ops.less(lo + 1, lo))
            ops.swap(lo, lo + 1);
        // Partition around the element at lo + 1; lo and hi are the scans' sentinels.
        int up = lo + 1, down = hi;
        ops.hold(lo + 1);
        for (;;) {
            do
                ++up;
            while (ops.less_than_held(up));
            do
                --down;
            while (ops.held_less_than(down));
            if (down < up)
                break;
            ops.swap(up, down);
        }
        ops.move(down, lo + 1);
        ops.put_held(down);
        if (top + 2 > kStackSize) {
            nrerror(overflow_text);
            status = -1;
            break;
        }
        top += 2;
        if (hi - up + 1 >= down - lo) {
            stack[top] = hi;
            stack[top - 1] = up;
            hi = down - 1;
        } else {
            stack[top] = down - 1;
            stack[top - 1] = lo;
            lo = up;
        }
    }
    free_ivector(stack, 1, kStackSize);
    return status;
}

// indexx's view: positions hold indices into the keys.
struct IndexOps {
    const float* key;  // key[p - 1] is key number p
    int* idx;          // idx[p - 1] is position p
    int held = 0;
    float held_key = 0;

    float at(int p) const { return key[idx[p - 1] - 1]; }
    bool less(int p, int q) const { return at(p) < at(q); }
    void swap(int p, int q) { std::swap(idx[p - 1], idx[q - 1]); }
    void move(int from, int to) { idx[to - 1] = idx[from - 1]; }
    void hold(int p)
    {
        held = idx[p - 1];
        held_key = key[held - 1];
    }
    bool less_than_held(int p) const { return at(p) < held_key; }
    bool held_less_than(int p) const { return held_key < at(p); }
    void put_held(int p) { idx[p - 1] = held; }
};

// sort2's view: positions hold the key and its partner value.
struct PairOps {
    double* key;
    float* value;
    double held_key = 0;
    float held_value = 0;

    bool less(int p, int q) const { return key[p - 1] < key[q - 1]; }
    void swap(int p, int q)
    {
        std::swap(key[p - 1], key[q - 1]);
        std::swap(value[p - 1], value[q - 1]);
    }
    void move(int from, int to)
    {
        key[to - 1] = key[from - 1];
        value[to - 1] = value[from - 1];
    }
    void hold(int p)
    {
        held_key = key[p - 1];
        held_value = value[p - 1];
    }
    bool less_than_held(int p) const { return key[p - 1] < held_key; }
    bool held_less_than(int p) const { return held_key < key[p - 1]; }
    void put_held(int p)
    {
        key[p - 1] = held_key;
        value[p - 1] = held_value;
    }
};

}  // namespace

int indexx(int n, const float* arr, int* indx)
{
    for (int j = 1; j <= n; ++j)
        indx[j - 1] = j;
    IndexOps ops{arr, indx};
    return one_based_quicksort(n, ops, "NSTACK too small in indexx.");
}

int sort2(int n, double* arr, float* brr)
{
    PairOps ops{arr, brr};
    return one_based_quicksort(n, ops, "NSTACK too small in sort2.");
}
