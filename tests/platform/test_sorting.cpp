// The one-based index sort and paired sort: results against std::sort, the insertion-only
// path of short runs, deep inputs within the fixed work stack, and the vector and error helpers.
#include "platform/analysis/sorting.h"
#include "platform/base/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<float> random_keys(int n, int distinct, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, distinct - 1);
    std::vector<float> keys(static_cast<size_t>(n));
    for (float& k : keys)
        k = static_cast<float>(pick(rng)) * 0.25f - 3.0f;
    return keys;
}

// indx holds 1..n once each.
bool is_permutation_of_one_to_n(const std::vector<int>& indx)
{
    std::vector<int> sorted = indx;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != static_cast<int>(i) + 1)
            return false;
    return true;
}

}  // namespace

TEST(IndexSort, ShortRunsAreInsertionSortedAndKeepTheOrderOfEqualKeys)
{
    // Up to 7 elements no partitioning step runs, so equal keys stay in their order (the
    // median-of-three step would move them). One element is left as it is.
    struct Case {
        std::vector<float> keys;
        std::vector<int> indx;
    } cases[] = {
        {{5.0f}, {1}},
        {{2.0f, 1.0f}, {2, 1}},
        {{1.0f, 1.0f, 1.0f}, {1, 2, 3}},
        {{3.0f, 1.0f, 3.0f, 1.0f, 2.0f}, {2, 4, 5, 1, 3}},
        {{7.0f, 7.0f, 0.0f, 7.0f, 0.0f, 7.0f, -1.0f}, {7, 3, 5, 1, 2, 4, 6}},
        {{2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 1.0f}, {7, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.keys.size());
        std::vector<int> indx(c.keys.size(), -1);
        const std::vector<float> before = c.keys;
        ASSERT_EQ(indexx(n, c.keys.data(), indx.data()), 0) << n;
        EXPECT_EQ(indx, c.indx) << n;
        EXPECT_EQ(c.keys, before);

        // sort2 on the same keys: the partners follow in the same order.
        std::vector<double> arr(c.keys.begin(), c.keys.end());
        std::vector<float> brr(c.keys.size());
        std::iota(brr.begin(), brr.end(), 1.0f);
        ASSERT_EQ(sort2(n, arr.data(), brr.data()), 0);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(brr[static_cast<size_t>(i)],
                      static_cast<float>(c.indx[static_cast<size_t>(i)]));
            EXPECT_EQ(arr[static_cast<size_t>(i)],
                      c.keys[static_cast<size_t>(c.indx[static_cast<size_t>(i)] - 1)]);
        }
    }
    // Nothing to sort: nothing is written.
    int untouched = 42;
    EXPECT_EQ(indexx(0, nullptr, &untouched), 0);
    EXPECT_EQ(untouched, 42);
    EXPECT_EQ(sort2(0, nullptr, nullptr), 0);
}

TEST(IndexSort, RandomKeysWithRepeatsComeOutAsStdSortOrdersThem)
{
    struct Case {
        int n;
        int distinct;
    } cases[] = {{8, 3}, {9, 9}, {50, 4}, {1000, 1000}, {1000, 2}, {100003, 317}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        const std::vector<float> keys = random_keys(c.n, c.distinct, seed++);
        std::vector<float> expected = keys;
        std::sort(expected.begin(), expected.end());

        std::vector<int> indx(keys.size());
        ASSERT_EQ(indexx(c.n, keys.data(), indx.data()), 0) << c.n;
        ASSERT_TRUE(is_permutation_of_one_to_n(indx)) << c.n;
        std::vector<float> through(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            through[i] = keys[static_cast<size_t>(indx[i] - 1)];
        EXPECT_EQ(through, expected) << c.n;

        // sort2: the keys sorted, and every partner still beside the key it came with.
        std::vector<double> arr(keys.begin(), keys.end());
        std::vector<float> brr(keys.size());
        std::iota(brr.begin(), brr.end(), 0.0f);
        ASSERT_EQ(sort2(c.n, arr.data(), brr.data()), 0) << c.n;
        std::vector<float> sorted_keys(arr.begin(), arr.end());
        EXPECT_EQ(sorted_keys, expected) << c.n;
        std::vector<int> seen(keys.size(), 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            const size_t from = static_cast<size_t>(brr[i]);
            ASSERT_LT(from, keys.size());
            ++seen[from];
            ASSERT_EQ(arr[i], static_cast<double>(keys[from])) << c.n << " at " << i;
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; }));
    }
}

TEST(IndexSort, OrderedReversedAndFlatInputsStayWithinTheWorkStack)
{
    constexpr int n = 100000;
    std::vector<float> ascending(n), descending(n), flat(n, 1.5f), sawtooth(n);
    for (int i = 0; i < n; ++i) {
        ascending[static_cast<size_t>(i)] = static_cast<float>(i);
        descending[static_cast<size_t>(i)] = static_cast<float>(n - i);
        sawtooth[static_cast<size_t>(i)] = static_cast<float>(i % 1000);
    }
    for (const auto* keys : {&ascending, &descending, &flat, &sawtooth}) {
        std::vector<int> indx(n);
        ASSERT_EQ(indexx(n, keys->data(), indx.data()), 0);
        for (int i = 1; i < n; ++i)
            ASSERT_LE((*keys)[static_cast<size_t>(indx[static_cast<size_t>(i - 1)] - 1)],
                      (*keys)[static_cast<size_t>(indx[static_cast<size_t>(i)] - 1)]);
        std::vector<double> arr(keys->begin(), keys->end());
        std::vector<float> brr(keys->begin(), keys->end());
        ASSERT_EQ(sort2(n, arr.data(), brr.data()), 0);
        EXPECT_TRUE(std::is_sorted(arr.begin(), arr.end()));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(static_cast<float>(arr[static_cast<size_t>(i)]), brr[static_cast<size_t>(i)]);
    }
}

TEST(IndexSort, NotANumberKeysNeverLeadTheScansOutOfTheArray)
{
    // No order is promised with NaN keys, but every index comes back once and nothing is read
    // or written outside the arrays (the sanitizers watch).
    std::vector<float> keys = random_keys(5000, 40, 9);
    for (size_t i = 0; i < keys.size(); i += 7)
        keys[i] = std::nanf("");
    std::vector<int> indx(keys.size());
    ASSERT_EQ(indexx(static_cast<int>(keys.size()), keys.data(), indx.data()), 0);
    EXPECT_TRUE(is_permutation_of_one_to_n(indx));
    std::vector<double> arr(keys.begin(), keys.end());
    std::vector<float> brr(keys.size(), 0.0f);
    EXPECT_EQ(sort2(static_cast<int>(arr.size()), arr.data(), brr.data()), 0);
}

TEST(IndexSort, VectorsAddressTheirWholeRangeAndErrorsAreReportedNotFatal)
{
    struct Range {
        int nl, nh;
    } ranges[] = {{1, 50}, {0, 9}, {-3, 4}, {4, 12}, {1, 1}};
    for (const Range& r : ranges) {
        int* v = ivector(r.nl, r.nh);
        ASSERT_NE(v, nullptr);
        for (int i = r.nl; i <= r.nh; ++i)
            v[i] = i * 3;
        for (int i = r.nl; i <= r.nh; ++i)
            EXPECT_EQ(v[i], i * 3);
        free_ivector(v, r.nl, r.nh);
    }

    console_clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ivector(10, 2), nullptr);
    nrerror("NSTACK too small in indexx.");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Numerical Recipes run-time error...\nallocation failure in ivector()\n"
                   "Numerical Recipes run-time error...\nNSTACK too small in indexx.\n");
    // The same lines reach the standard-I/O window, and the test program is still running.
    std::string window;
    for (const std::string& line : console_lines())
        window += line;
    EXPECT_NE(window.find("NSTACK too small in indexx."), std::string::npos);
}
