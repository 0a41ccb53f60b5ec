#include "process/fft.h"
#include "process/process_chain.h"

#include "platform/base/console.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Direct DFT in double precision, the reference every transform is checked against.
std::complex<double> dft_bin(const std::vector<std::complex<double>>& x, std::size_t k)
{
    std::complex<double> s = 0;
    const double n = double(x.size());
    for (std::size_t j = 0; j < x.size(); ++j)
        s += x[j] * std::polar(1.0, -2.0 * std::numbers::pi * double(j) * double(k) / n);
    return s;
}

std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = u(g);
    return v;
}

}  // namespace

TEST(Log2N, CountsHalvingsDownToOne)
{
    const std::pair<int, int> cases[] = {{1, 0},      {2, 1},        {12, 3},
                                         {16384, 14}, {1 << 25, 25}, {0, 0}};
    for (auto [n, expected] : cases)
        EXPECT_EQ(Log_2_N(n), expected) << n;
}

TEST(FourierTransform, RealMagnitudesMatchTheDirectSumWithSignedDcAndScale)
{
    const std::size_t n = 64;
    ScanParams sp;
    sp.data = noise(n, 7);
    sp.data[0] -= 3000.0f;  // a clearly negative mean: the DC output keeps its sign
    sp.points = int(n);
    std::vector<std::complex<double>> x(sp.data.begin(), sp.data.end());

    ASSERT_EQ(Fourier_Transform(&sp), process_done);
    ASSERT_EQ(sp.points, int(n / 2));
    ASSERT_EQ(sp.data.size(), n / 2);
    const double scale = 1e6 / double(n);
    EXPECT_LT(dft_bin(x, 0).real(), 0.0);
    EXPECT_NEAR(sp.data[0], dft_bin(x, 0).real() * scale, 1e-5 * std::abs(dft_bin(x, 0)) * scale);
    for (std::size_t k = 1; k < n / 2; ++k)
        EXPECT_NEAR(sp.data[k], std::abs(dft_bin(x, k)) * scale,
                    2e-5 * std::abs(dft_bin(x, k)) * scale + 1e-2)
            << k;
}

TEST(FourierTransform, QuadratureEightFloatsPutNegativeFrequenciesFirst)
{
    ScanParams sp;
    sp.detect_mode = detect_quadrature;
    sp.data = {1.0f, 2.0f, -3.0f, 0.5f, 4.0f, -1.0f, 0.25f, 7.0f};
    sp.points = 8;
    std::vector<std::complex<double>> z;
    z.reserve(4);
    for (int j = 0; j < 4; ++j)
        z.emplace_back(sp.data[2 * j], sp.data[2 * j + 1]);

    ASSERT_EQ(Fourier_Transform(&sp), process_done);
    ASSERT_EQ(sp.points, 4);
    const double scale = 1e6 / 4.0;
    const std::size_t bin_of_output[4] = {2, 3, 0, 1};
    for (std::size_t o = 0; o < 4; ++o)
        EXPECT_NEAR(sp.data[o], std::abs(dft_bin(z, bin_of_output[o])) * scale,
                    1e-6 * std::abs(dft_bin(z, bin_of_output[o])) * scale + 1e-3)
            << o;
}

TEST(FourierTransform, RefusesLengthsItCannotTransform)
{
    PopupResponder popups;
    struct Case {
        int points;
        int mode;
    };
    const Case cases[] = {{1, detect_direct}, {7, detect_direct}, {6, detect_quadrature}};
    for (auto c : cases) {
        ScanParams sp;
        sp.detect_mode = c.mode;
        sp.data.assign(c.points, 1.0f);
        sp.points = c.points;
        EXPECT_EQ(Fourier_Transform(&sp), process_refused) << c.points;
        EXPECT_EQ(sp.points, c.points);
        EXPECT_EQ(sp.data.size(), std::size_t(c.points));
    }
    EXPECT_EQ(popups.log().size(), 3u);
}

TEST(FourierTransform, TimingLineOnlyWhenAskedFor)
{
    const int saved = process_settings.fft_timing;
    for (int timing : {0, 1}) {
        process_settings.fft_timing = timing;
        console_clear();
        ScanParams sp;
        sp.data = noise(1024, 3);
        sp.points = 1024;
        ASSERT_EQ(Fourier_Transform(&sp), process_done);
        bool printed = false;
        for (const auto& line : console_lines())
            printed |=
                line.rfind("The FFT took ", 0) == 0 && line.find("  seconds") != std::string::npos;
        EXPECT_EQ(printed, timing == 1);
    }
    process_settings.fft_timing = saved;
}

TEST(Fft, PlansAreReusedAcrossArraysOfTheSameLayout)
{
    const std::size_t n = 4096;
    std::vector<float> a = noise(n, 1), b = noise(n, 2);
    std::vector<std::complex<float>> out(n / 2 + 1), out2(n / 2 + 1);
    fft_real_forward(a.data(), out.data(), n);
    const std::size_t plans = fft_cached_plan_count();
    fft_real_forward(b.data(), out2.data(), n);
    fft_real_forward(a.data(), out2.data(), n);
    EXPECT_EQ(fft_cached_plan_count(), plans);
    // Out of place leaves the input alone, and the same input gives the same output.
    EXPECT_EQ(a, noise(n, 1));
    for (std::size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], out2[k]) << k;
}

TEST(Fft, InverseOfForwardGivesNTimesTheInput)
{
    const std::size_t n = 256;
    std::vector<float> x = noise(n, 5), back(n);
    std::vector<std::complex<float>> spec(n / 2 + 1);
    fft_real_forward(x.data(), spec.data(), n);
    fft_real_inverse(spec.data(), back.data(), n);
    for (std::size_t k = 0; k < n; ++k)
        EXPECT_NEAR(back[k], x[k] * float(n), 1e-2f) << k;
}

// Batches of short transforms, in place and out of place, with gaps between the sequences as
// the chain's tiles have them: each sequence is its own transform, the gaps and (out of place)
// the input are left alone.
TEST(Fft, BatchesTransformEachSequenceAndLeaveTheRestAlone)
{
    struct Case {
        std::size_t n, howmany, dist;
    };
    for (const Case c : {Case{8, 3, 8}, Case{12, 3, 16}, Case{64, 8, 72}}) {
        SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.howmany));
        const std::size_t size = c.dist * c.howmany;
        const std::vector<float> v = noise(2 * size, 9);
        std::vector<std::complex<float>> in(size), out(size, {-7.0f, 7.0f});
        for (std::size_t i = 0; i < size; ++i)
            in[i] = {v[2 * i], v[2 * i + 1]};
        const std::vector<std::complex<float>> original = in;
        const double tolerance = 1e-5 * 100.0 * double(c.n);  // single precision, |x| <= 100
        fft_complex_forward_batch(in.data(), out.data(), c.n, c.howmany, 1, c.dist);
        EXPECT_EQ(in, original);
        std::vector<std::complex<float>> in_place = in;
        fft_complex_forward_batch(in_place.data(), c.n, c.howmany, 1, c.dist);
        for (std::size_t s = 0; s < c.howmany; ++s) {
            std::vector<std::complex<double>> x(c.n);
            for (std::size_t j = 0; j < c.n; ++j)
                x[j] = original[s * c.dist + j];
            for (std::size_t k = 0; k < c.n; ++k) {
                const std::complex<double> want = dft_bin(x, k);
                const std::size_t at = s * c.dist + k;
                EXPECT_LT(std::abs(std::complex<double>(out[at]) - want), tolerance)
                    << s << " " << k;
                EXPECT_LT(std::abs(std::complex<double>(in_place[at]) - want), tolerance)
                    << s << " " << k;
            }
            for (std::size_t g = s * c.dist + c.n; g < (s + 1) * c.dist; ++g) {
                EXPECT_EQ(out[g], std::complex<float>(-7.0f, 7.0f)) << g;
                EXPECT_EQ(in_place[g], original[g]) << g;
            }
        }
    }
}

// The long-transform path splits the passes and the FFT across threads; it must give what the
// one-thread path gives.
TEST(FourierTransform, ThreadedLongTransformMatchesOneThread)
{
    const std::size_t n = std::size_t{1} << 21;
    std::vector<float> x = noise(n, 11);
    ScanParams a, b;
    a.data = x;
    a.points = int(n);
    b = a;
    ASSERT_GT(fft_thread_count(n), 0);
    ASSERT_EQ(Fourier_Transform(&a), process_done);
    set_fft_max_threads(1);
    ASSERT_EQ(Fourier_Transform(&b), process_done);
    set_fft_max_threads(0);
    ASSERT_EQ(a.data.size(), b.data.size());
    double worst = 0;
    for (std::size_t k = 0; k < a.data.size(); ++k)
        worst = std::max(worst,
                         double(std::fabs(a.data[k] - b.data[k])) / (std::fabs(b.data[k]) + 1.0));
    EXPECT_LT(worst, 1e-3);
}

// The real transform is made from a complex transform of half the length, split into the real
// transform's bins and packed down in place in rounds; over a long array (many rounds, several
// threads) it must agree with FFTW's own real transform.
TEST(FourierTransform, LongRealTransformAgreesWithTheDirectRealFft)
{
    const std::size_t n = std::size_t{1} << 20;
    ScanParams sp;
    sp.data = noise(n, 21);
    sp.data[5] += 1e5f;  // a large DC term with a known sign
    sp.points = int(n);
    std::vector<std::complex<float>> ref(n / 2 + 1);
    fft_real_forward(sp.data.data(), ref.data(), n);

    ASSERT_EQ(Fourier_Transform(&sp), process_done);
    ASSERT_EQ(sp.data.size(), n / 2);
    const float scale = float(1e6 / double(n));
    float top = 0;
    for (auto& c : ref)
        top = std::max(top, std::abs(c) * scale);
    EXPECT_NEAR(sp.data[0], ref[0].real() * scale, 1e-5f * top);
    EXPECT_GT(sp.data[0], 0.0f);
    for (std::size_t k = 1; k < n / 2; ++k)
        ASSERT_NEAR(sp.data[k], std::abs(ref[k]) * scale, 1e-5f * top) << k;
}

namespace {

// A folder of its own under the temporary folder, removed with everything in it.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wisdom-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

void write_file(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p) << text;
}

// A batch of short transforms as the chain's blocked scheme runs them, on a fixed input.
std::vector<std::complex<float>> batch_of(std::size_t n, std::size_t howmany)
{
    std::vector<float> v = noise(2 * n * howmany, 7);
    std::vector<std::complex<float>> z(n * howmany);
    for (std::size_t i = 0; i < z.size(); ++i)
        z[i] = {v[2 * i], v[2 * i + 1]};
    fft_complex_forward_batch(z.data(), n, howmany, 1, n);
    return z;
}

}  // namespace

// A problem planned without wisdom is measured in the background and written to the wisdom
// file; its later calls take the measured plan and give the same transform. The file is read
// back at the next start; a file that is not wisdom, or is another FFTW version's, is ignored.
TEST(FftWisdom, MeasuredInTheBackgroundKeptInTheFileAndReadBack)
{
    ScratchFolder folder;
    const std::string file = (folder.path / "cache" / "fftw.wisdom").string();
    EXPECT_EQ(fft_wisdom_start(file), WisdomLoad::none);
    const std::size_t n = 96, howmany = 5;
    const std::vector<std::complex<float>> estimated = batch_of(n, howmany);
    fft_wisdom_wait();
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind("(fftw-3", 0), 0u) << first;
    const std::vector<std::complex<float>> measured = batch_of(n, howmany);
    float top = 0;
    for (const auto& v : estimated)
        top = std::max(top, std::abs(v));
    for (std::size_t i = 0; i < measured.size(); ++i)
        ASSERT_LE(std::abs(measured[i] - estimated[i]), 1e-5f * top) << i;
    EXPECT_EQ(fft_wisdom_start(file), WisdomLoad::loaded);

    const std::string garbage = (folder.path / "garbage.wisdom").string();
    write_file(garbage, "(fftw-3.3.10 fftwf_wisdom #x1 #x2\n  (not wisdom at all\n");
    const std::string other = (folder.path / "other.wisdom").string();
    write_file(other, "(fftw-2.9.9 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf\n)\n");
    const std::string empty = (folder.path / "empty.wisdom").string();
    write_file(empty, "");
    EXPECT_EQ(fft_wisdom_start(garbage), WisdomLoad::unreadable);
    EXPECT_EQ(fft_wisdom_start(other), WisdomLoad::other_version);
    EXPECT_EQ(fft_wisdom_start(empty), WisdomLoad::unreadable);
    // Transforms go on as before, and nothing more is measured or written once it is off.
    const std::vector<std::complex<float>> after = batch_of(n, howmany);
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_LE(std::abs(after[i] - estimated[i]), 1e-5f * top) << i;
    EXPECT_EQ(fft_wisdom_start(""), WisdomLoad::none);
    fft_wisdom_wait();
}

TEST(ComplexFft, ForwardMatchesTheDirectSumAndInverseGivesTheInputBack)
{
    // Powers of two, a product of small primes, a prime and odd sizes; arrays offset from
    // FFTW's alignment too.
    for (std::size_t n : {1u, 2u, 7u, 12u, 64u, 97u, 360u, 1000u}) {
        std::mt19937 g(static_cast<unsigned>(n));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> re(n + 1), im(n + 1);
        for (std::size_t i = 0; i < n + 1; ++i) {
            re[i] = u(g);
            im[i] = u(g);
        }
        for (std::size_t offset : {0u, 1u}) {
            std::vector<double> r(re.begin() + long(offset), re.begin() + long(offset + n));
            std::vector<double> m(im.begin() + long(offset), im.begin() + long(offset + n));
            std::vector<std::complex<double>> x(n);
            for (std::size_t i = 0; i < n; ++i)
                x[i] = {r[i], m[i]};
            std::vector<double> fr = re, fi = im;
            double* pr = fr.data() + offset;
            double* pi = fi.data() + offset;
            FFT(pr, pi, n);
            for (std::size_t k = 0; k < n; k += std::max<std::size_t>(1, n / 7)) {
                const std::complex<double> want = dft_bin(x, k);
                EXPECT_NEAR(pr[k], want.real(), 1e-9 * double(n)) << n << " bin " << k;
                EXPECT_NEAR(pi[k], want.imag(), 1e-9 * double(n)) << n << " bin " << k;
            }
            InvFFT(pr, pi, n);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_NEAR(pr[i], r[i], 1e-12) << n;
                EXPECT_NEAR(pi[i], m[i], 1e-12) << n;
            }
        }
    }
}

TEST(ComplexFft, InverseRunsTheConjugateDirection)
{
    // One bin in, one complex exponential e^(+2 pi i k j / n) / n out.
    constexpr std::size_t n = 48, k = 5;
    std::vector<double> re(n, 0.0), im(n, 0.0);
    re[k] = 1.0;
    InvFFT(re.data(), im.data(), n);
    for (std::size_t j = 0; j < n; ++j) {
        const double a = 2.0 * std::numbers::pi * double(k * j) / double(n);
        EXPECT_NEAR(re[j], std::cos(a) / n, 1e-15);
        EXPECT_NEAR(im[j], std::sin(a) / n, 1e-15);
    }
    FFT(re.data(), im.data(), n);
    EXPECT_NEAR(re[k], 1.0, 1e-14);
    EXPECT_NEAR(im[k], 0.0, 1e-14);
}
