// Co-adding several data files of one kind point by point into one record: the arithmetic of
// the Add Spectra items, apart from their panels and the table of open spectra.
#pragma once

#include <cstddef>
#include <string>

#include "datafiles/scan_params.h"

// Why `file` cannot be added into `sum`: another domain, another bandwidth, or fewer points
// than the sum holds. Empty when it can (a longer file adds its first points).
std::string coadd_refusal(const ScanParams& sum, const ScanParams& file);

// A file's weight in the scan-weighted co-add: its scan count, 1 for a count of 0 or less (a
// total of 0 would divide by zero).
int coadd_scan_weight(int expcount);

// sum[k] += weight * x[k] for k < n, in one pass.
void coadd_accumulate(float* sum, const float* x, std::size_t n, float weight);
void coadd_accumulate(double* sum, const double* x, std::size_t n, double weight);
// sum[k] = sum_weight * sum[k] + weight * x[k] for k < n, in one pass: the first addition of a
// weighted sum, whose base is weighed on the way.
void coadd_accumulate(float* sum, float sum_weight, const float* x, std::size_t n, float weight);
// data[k] *= factor for k < n.
void coadd_scale(float* data, std::size_t n, double factor);
void coadd_scale(double* data, std::size_t n, double factor);

// The sum of one record over several files. The base is the first file read; every further
// file is checked, then added with its weight. `weighted`: the scan-weighted mean
// (sum of c_i * x_i over sum of c_i); otherwise the plain sum.
class CoAddSum {
public:
    // Takes the base record (read from the first readable file) and its path.
    void begin(ScanParams& base, bool weighted);
    // Adds the first N points of `file` (N the base's count): empty, or the reason it was
    // refused (nothing added then).
    std::string add(const ScanParams& file);
    // Scan-weighted: divides by the total weight and sets the scan count to the number of
    // files added. Plain: nothing to do.
    void finish();

    int files_added() const { return added_; }
    double total_weight() const { return total_; }

private:
    ScanParams* sum_ = nullptr;
    bool weighted_ = false;
    int added_ = 0;
    double total_ = 0;
    // The base's weight until the first addition applies it (one pass fewer over the sum).
    float base_weight_ = 1;
};

// The sums of the two halves of SED pairs: the real half's record (with the companion arrays a
// processed pair carries: the float and double halves) and the imaginary half's record.
// finish() divides every array by the number of files added and sets the scan count to it.
class CoAddPairSum {
public:
    void begin(ScanParams& first, ScanParams& partner);
    // Adds the pair (first, partner): empty, or why it was refused.
    std::string add(const ScanParams& first, const ScanParams& partner);
    void finish();

    int files_added() const { return added_; }

private:
    ScanParams* first_ = nullptr;
    ScanParams* partner_ = nullptr;
    int added_ = 0;
};
