// Forward and inverse FFTs over FFTW3. Plans are made once per size, kind and buffer layout,
// with the estimating planner or from wisdom (neither reads nor overwrites the arrays, so
// planning is safe on live data and costs no measurement on the UI thread), and reused for every
// later call. Large transforms run on several threads.
#pragma once

#include <complex>
#include <cstddef>
#include <string>

// Threads worth giving a transform of n points: 1 for short ones, more for long ones.
int fft_thread_count(std::size_t n);
// Caps the thread count (0 restores the default: the hardware's, at most 8).
void set_fft_max_threads(int threads);

// Unnormalised forward real transform of n floats (n even) into n/2 + 1 complex bins. Either
// out of place (`in` is left as it was) or in place (`out` == `in`, which then holds n + 2 floats).
void fft_real_forward(const float* in, std::complex<float>* out, std::size_t n);

// Unnormalised inverse of fft_real_forward: n/2 + 1 complex bins into n floats.
// `in` is used as scratch and overwritten.
void fft_real_inverse(std::complex<float>* in, float* out, std::size_t n);

// Unnormalised forward complex transform of n values; in place when in == out.
void fft_complex_forward(const std::complex<float>* in, std::complex<float>* out, std::size_t n);

// Unnormalised forward complex transforms of `howmany` sequences of n values in place, value i of
// sequence v at data[v * dist + i * stride]. On the calling thread only: callers run several
// batches at once on their own threads.
void fft_complex_forward_batch(std::complex<float>* data, std::size_t n, std::size_t howmany,
                               std::size_t stride, std::size_t dist);
// The same out of place: sequence v read from in[v * dist + i * stride] and its transform
// written at the same places of out (in is left as it was). FFTW's in-place transforms of short
// lengths go through a buffer; out of place they skip the copies.
void fft_complex_forward_batch(const std::complex<float>* in, std::complex<float>* out,
                               std::size_t n, std::size_t howmany, std::size_t stride,
                               std::size_t dist);

// Double-precision forward real transform, for callers that need it.
void fft_real_forward(const double* in, std::complex<double>* out, std::size_t n);

// Forward complex transform in place of n values held as separate real and imaginary arrays
// (any n), sum over j of x[j] e^(-2 pi i j k / n), unnormalised.
void FFT(double* re, double* im, std::size_t n);
// Its inverse in place, divided by n, so InvFFT(FFT(x)) gives x back.
void InvFFT(double* re, double* im, std::size_t n);

// Wisdom: once fft_wisdom_start has named a file, a problem planned without wisdom is measured
// in the background on arrays of its own (one short problem at a time, within a time limit, so
// a transform of a new length waits a fraction of a second at most), the wisdom is written to the
// file, and the problem's next call takes the measured plan. The file is read at the start when
// it was written by this FFTW version; anything else is ignored.
enum class WisdomLoad { none, loaded, unreadable, other_version };
WisdomLoad fft_wisdom_start(const std::string& file);
// The user's cache folder's wisdom file for this FFTW version; empty without a home folder.
std::string fft_wisdom_default_file();
// Waits until the background has measured every problem queued (tests, benchmarks).
void fft_wisdom_wait();

// Number of plans kept (for tests).
std::size_t fft_cached_plan_count();

// Buffers aligned for FFTW's vector code, released with fft_free.
void* fft_alloc(std::size_t bytes);
void fft_free(void* p);
