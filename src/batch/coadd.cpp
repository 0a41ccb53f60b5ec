/*
 * Implements the co-add arithmetic. coadd_refusal decides whether a file may join a sum, and the
 * accumulate and scale helpers run the point loops for CoAddSum and CoAddPairSum. Each sum class
 * keeps pointers to records the caller owns, so begin() must come first and those records must
 * outlive add() and finish(). begin() trims the first record to its usable point count, add()
 * checks each file and then adds its first points, and finish() divides where a mean is wanted.
 * Before begin(), add() only answers "no first file".
 */
#include "batch/coadd.h"

#include <algorithm>
#include <vector>

#include "platform/base/text.h"

namespace {

// The usable point count is the announced count, with a negative count taken as 0, but never more
// than the data holds: points 1000 with 800 values gives 800, and points -3 gives 0.
std::size_t count_of(const ScanParams& s)
{
    return std::min(static_cast<std::size_t>(std::max(s.points, 0)), s.data.size());
}

template <class T>
void add_array(std::vector<T>& sum, const std::vector<T>& x, T weight)
{
    // An array absent from the sum stays absent, and a shorter file is skipped rather than read
    // past its end. Only sum.size() points of x are added, so a longer file contributes its first
    // points.
    if (sum.empty() || x.size() < sum.size())
        return;
    coadd_accumulate(sum.data(), x.data(), sum.size(), weight);
}

// A processed pair's half that the sum carries but the file holds too few of.
template <class T>
bool shorter(const std::vector<T>& file, const std::vector<T>& sum)
{
    return !sum.empty() && file.size() < sum.size();
}

template <class T>
void scale_array(std::vector<T>& v, double factor)
{
    coadd_scale(v.data(), v.size(), factor);
}

}  // namespace

std::string coadd_refusal(const ScanParams& sum, const ScanParams& file)
{
    if (file.domain != sum.domain)
        return "holds another kind of data (time or frequency domain) than the first file";
    // Bandwidths are compared exactly, so any difference at all refuses the file.
    if (file.bandwidth != sum.bandwidth)
        return c_sprintf("has another bandwidth (%.0f Hz, not %.0f Hz)", file.bandwidth,
                         sum.bandwidth);
    // Usable counts are compared, so a file announcing more points than it holds is judged by what
    // it actually holds.
    if (count_of(file) < count_of(sum))
        return c_sprintf("holds fewer points (%zu) than the first file (%zu)", count_of(file),
                         count_of(sum));
    return {};
}

int coadd_scan_weight(int expcount) { return expcount > 0 ? expcount : 1; }

void coadd_accumulate(float* sum, const float* x, std::size_t n, float weight)
{
    for (std::size_t k = 0; k < n; ++k)
        sum[k] += weight * x[k];
}

void coadd_accumulate(double* sum, const double* x, std::size_t n, double weight)
{
    for (std::size_t k = 0; k < n; ++k)
        sum[k] += weight * x[k];
}

void coadd_accumulate(float* sum, float sum_weight, const float* x, std::size_t n, float weight)
{
    for (std::size_t k = 0; k < n; ++k)
        sum[k] = sum_weight * sum[k] + weight * x[k];
}

void coadd_scale(float* data, std::size_t n, double factor)
{
    // The factor is narrowed to float once, so every point is scaled by the same rounded value.
    const auto f = static_cast<float>(factor);
    for (std::size_t k = 0; k < n; ++k)
        data[k] *= f;
}

void coadd_scale(double* data, std::size_t n, double factor)
{
    for (std::size_t k = 0; k < n; ++k)
        data[k] *= factor;
}

void CoAddSum::begin(ScanParams& base, bool weighted)
{
    sum_ = &base;
    weighted_ = weighted;
    // The base counts as the first file added.
    added_ = 1;
    // The sum works on the points the count announces.
    base.data.resize(count_of(base));
    base.points = static_cast<int>(base.data.size());
    // In the weighted sum the base's weight is only remembered here and applied by the first
    // add(); total_ starts at it, e.g. a base of 4 scans gives base_weight_ 4 and total_ 4.
    const int w = weighted ? coadd_scan_weight(base.expcount) : 1;
    base_weight_ = static_cast<float>(w);
    total_ = w;
}

std::string CoAddSum::add(const ScanParams& file)
{
    if (!sum_)
        return "no first file";
    std::string why = coadd_refusal(*sum_, file);
    if (!why.empty())
        return why;
    const int w = weighted_ ? coadd_scan_weight(file.expcount) : 1;
    // The first addition also weighs the base: a base of 4 scans and a file of 2 give sum = 4*b +
    // 2*x in one pass and total_ 6. Later files take the plain pass because base_weight_ is then
    // 1.
    if (base_weight_ != 1.0f) {
        coadd_accumulate(sum_->data.data(), base_weight_, file.data.data(), sum_->data.size(),
                         static_cast<float>(w));
        base_weight_ = 1.0f;
    } else {
        coadd_accumulate(sum_->data.data(), file.data.data(), sum_->data.size(),
                         static_cast<float>(w));
    }
    total_ += w;
    ++added_;
    return {};
}

void CoAddSum::finish()
{
    // The plain sum stays a sum, with no division and its scan count unchanged.
    if (!sum_ || !weighted_)
        return;
    // A base never added to is its own mean: its weight was not applied.
    if (base_weight_ == 1.0f)
        coadd_scale(sum_->data.data(), sum_->data.size(), 1.0 / total_);
    // Continuing the example, 4*b + 2*x has been divided by 6.
    base_weight_ = 1.0f;
    // The scan count becomes the number of files co-added (2 in the example), not the sum of their
    // scans.
    sum_->expcount = added_;
}

void CoAddPairSum::begin(ScanParams& first, ScanParams& partner)
{
    first_ = &first;
    partner_ = &partner;
    added_ = 1;
    // Both halves are trimmed to their usable counts, the partner never beyond the first half, so
    // add() can compare plain sizes; the companion arrays keep their lengths.
    first.data.resize(count_of(first));
    first.points = static_cast<int>(first.data.size());
    partner.data.resize(std::min(count_of(partner), first.data.size()));
}

std::string CoAddPairSum::add(const ScanParams& first, const ScanParams& partner)
{
    if (!first_)
        return "no first file";
    std::string why = coadd_refusal(*first_, first);
    if (why.empty() && partner.data.size() < partner_->data.size())
        why = "its second half holds fewer points than the first file's";
    // Each companion array the sum carries must be at least as long in the file. One the file
    // lacks while the sum has it refuses the pair; arrays the sum lacks are ignored.
    if (why.empty() &&
        (shorter(first.real, first_->real) || shorter(first.imag, first_->imag) ||
         shorter(first.real64, first_->real64) || shorter(first.imag64, first_->imag64)))
        why = "its processed halves hold fewer points than the first file's";
    if (!why.empty())
        return why;
    // Every check runs before any array is touched, so a refused pair never leaves the sum
    // half-added; each pair adds with weight 1.
    add_array(first_->data, first.data, 1.0f);
    add_array(partner_->data, partner.data, 1.0f);
    add_array(first_->real, first.real, 1.0f);
    add_array(first_->imag, first.imag, 1.0f);
    add_array(first_->real64, first.real64, 1.0);
    add_array(first_->imag64, first.imag64, 1.0);
    ++added_;
    return {};
}

void CoAddPairSum::finish()
{
    if (!first_ || added_ <= 0)
        return;
    // This is the mean over the files: with 3 files added, every array of both records is
    // multiplied by 1/3.
    const double f = 1.0 / added_;
    scale_array(first_->data, f);
    scale_array(partner_->data, f);
    scale_array(first_->real, f);
    scale_array(first_->imag, f);
    scale_array(first_->real64, f);
    scale_array(first_->imag64, f);
    first_->expcount = added_;
}
