#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peaks/reference_list.h"

namespace {

const std::string kFolder = std::string(TAVIX_FIXTURES) + "/../../src/batch/petro_ref_files/";

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The seven lists the petroleum batch ships: comment headers the reader skips, CH2 series inside
// m/z 150 to 1000, no more masses than the batch reads, and known ions at their exact masses.
TEST(PetroRefLists, SeriesAndKnownIons)
{
    struct Case {
        const char* name;
        double known;  // an ion of the series (0: none checked)
    };
    const Case cases[] = {
        {"1DBE O2 cal file", 255.23295},  // C16H31O2-
        {"2 O2", 0},
        {"3O2", 0},
        {"4DBE SO3 cal file", 0},
        {"1DBE SO4 cal file", 0},
        {"-6Z N1 Pos ion Cal", 288.26858},  // C20H34N+
        {"-8Z N1 Negion", 286.25402},       // C20H32N-
    };
    const double ch2 = 14.01565006414;
    for (const Case& c : cases) {
        const std::string text = read_all(kFolder + c.name + ".ref");
        ASSERT_FALSE(text.empty()) << c.name;
        EXPECT_EQ(text.rfind("; ", 0), 0u) << c.name;
        const std::vector<double> m = parse_reference_list(text, 1000);
        ASSERT_GE(m.size(), 40u) << c.name;
        EXPECT_LE(m.size(), static_cast<size_t>(kRefListLoadMax)) << c.name;
        EXPECT_GE(m.front(), 150.0) << c.name;
        EXPECT_LE(m.back(), 1000.0) << c.name;
        EXPECT_LT(m.front() - ch2, 150.0) << c.name;  // the series is whole inside the window
        EXPECT_GT(m.back() + ch2, 1000.0) << c.name;
        for (size_t i = 1; i < m.size(); ++i)
            ASSERT_NEAR(m[i] - m[i - 1], ch2, 2e-6) << c.name << " " << i;
        if (c.known > 0) {
            const auto near = std::find_if(m.begin(), m.end(),
                                           [&](double x) { return std::abs(x - c.known) < 5e-6; });
            EXPECT_NE(near, m.end()) << c.name;
        }
    }
}
