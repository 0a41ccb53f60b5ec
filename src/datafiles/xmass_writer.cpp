/*
 * Builds a parameter-and-fid data set from a spectrum record. Two constant tables hold the
 * acquisition (acqu, acqus) and processing (proc, procs) parameters in file order. A few table
 * values are markers, replaced by text that xmass_computed_values derives from the calibration,
 * bandwidth and point count. xmass_parameter_file renders a table as "##$NAME= value" lines with
 * array elements eight to a line. write_fid packs the samples as big-endian 32-bit integers
 * through xmass_fid_value. write_xmass_data_set makes the folder tree, writes all six files into a
 * staging folder, then renames them into place.
 */
#include "datafiles/xmass_writer.h"

#include "datafiles/packed_files.h"
#include "datafiles/tavix_writer.h"
#include "platform/base/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// One parameter line, or an array: `value` then holds the index range, and the elements follow,
// written eight to a line: `repeat` copies of `elements`, or, with `repeat` 0, the words of
// `elements` (which may be fewer than the range names, as the station writes them).
struct XmassParameter {
    // Written after "##$" on the parameter's line.
    const char* name;
    // The scalar value or a marker; for an array, the index range text such as "(0..3)".
    const char* value;
    // Above 0, elements is copied this many times; at 0, elements is split into its
    // space-separated words.
    int repeat = 0;
    // Null means no element lines follow the parameter line.
    const char* elements = nullptr;
};

std::vector<std::string> elements_of(const XmassParameter& p)
{
    if (!p.elements)
        return {};
    // For AE this gives four copies of "10".
    if (p.repeat > 0)
        return std::vector<std::string>(static_cast<std::size_t>(p.repeat), p.elements);
    std::vector<std::string> out;
    const std::string_view text = p.elements;
    std::size_t at = 0;
    // Runs of spaces are skipped: "0 5000  12" gives three words. On the last word, end is npos,
    // so substr takes the rest and at becomes npos, which ends the loop on the next find.
    while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
        const std::size_t end = text.find(' ', at);
        out.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// Markers of the values that come from the record (and of VD, which differs between acqu and
// acqus).
constexpr const char* kFrLow = "{FR_low}";
constexpr const char* kMl1 = "{ML1}";
constexpr const char* kMl2 = "{ML2}";
constexpr const char* kMwLow = "{MW_low}";
constexpr const char* kSwH = "{SW_h}";
// kTd is also the value of the processing table's SI, so SI and TD both hold the point count.
constexpr const char* kTd = "{TD}";
constexpr const char* kVd = "{VD}";

// acqu and acqus, in the order the files hold them.
constexpr XmassParameter acquisition_parameters[] = {
    {"ADCINSL", "1"},
    {"AQLOCK", "yes"},
    {"AQSmode", "0"},
    {"AQ_mod", "0"},
    {"AqDSize", "8192"},
    {"BF1", "96"},
    {"BF2", "498"},
    {"BF3", "100"},
    {"BF4", "100"},
    {"BF5", "100"},
    {"BF6", "100"},
    {"BF7", "100"},
    {"BF8", "100"},
    {"BYTORDA", "1"},
    {"CFDGTYP", "0"},
    {"CFRGTYP", "5"},
    {"CNdl", "0"},
    {"Calmet", "0"},
    {"CapEnt", "-3800"},
    {"CapExit", "210"},
    {"ChromDe", "0"},
    {"Console", "1"},
    {"Cyl", "0"},
    {"DATE", "0"},
    {"DCOff1", "0"},
    {"DDSMOD1", "yes"},
    {"DDSMOD2", "yes"},
    {"DDSMOD3", "yes"},
    {"DE", "4.5"},
    {"DECIM", "1"},
    {"DETP", "0"},
    {"DEV2", "0"},
    {"DIGMOD", "0"},
    {"DIGTYP", "2"},
    {"DIP", "0"},
    {"DM", "1"},
    {"DPL2", "0"},
    {"DPL4", "0"},
    {"DR", "16"},
    {"DS", "0"},
    {"DSPFIRM", "0"},
    {"DSPFVS", "0"},
    {"DW", "0.40726089"},
    {"DryFlow", "35"},
    {"DrySW", "0"},
    {"DryTemp", "250"},
    {"EC", "0"},
    {"EM", "1"},
    {"ENT", "0"},
    {"ETP", "0"},
    {"EV1", "1"},
    {"EV2", "0"},
    {"EXC_AMP", "100"},
    {"EXC_CTL", "0"},
    {"EXC_RAD", "100"},
    {"EXC_hi", "1000"},
    {"EXC_low", "38000"},
    {"EndP", "-3500"},
    {"EsiMode", "0"},
    {"Extract", "0"},
    {"FMOD", "0"},
    {"FOCL1", "0"},
    {"FOCL2", "0"},
    {"FOV", "20"},
    {"FR_low", kFrLow},
    {"FW", "2500"},
    {"GCT", "-1"},
    {"GRD", "0.0100001"},
    {"HEC", "0"},
    {"HES", "0"},
    {"HVO", "0"},
    {"HVSW", "0"},
    {"IHEF", "0"},
    {"IIE", "0"},
    {"IM", "1"},
    {"INH", "0"},
    {"JRAD", "250"},
    {"ML1", kMl1},
    {"ML2", kMl2},
    {"ML3", "0"},
    {"MODFLT1", "0"},
    {"MODFLT2", "0"},
    {"MW_cent", "571.50000"},
    {"MW_high", "3000.0000"},
    {"MW_low", kMwLow},
    {"NBADCSL", "no"},
    {"NBL", "1"},
    {"NC", "0"},
    {"NF", "1"},
    {"NS", "0"},
    {"NebFlow", "30"},
    {"NebSW", "0"},
    {"NebTemp", "300"},
    {"O1", "92982.9024627947"},
    {"O2", "0"},
    {"O3", "0"},
    {"O4", "0"},
    {"O5", "0"},
    {"O6", "0"},
    {"O7", "0"},
    {"O8", "0"},
    {"OFFSET", "-998132.903372704"},
    {"PAPS", "0"},
    {"PHP", "1"},
    {"PL1", "0"},
    {"PL2", "0"},
    {"PL3", "0"},
    {"PL4", "0"},
    {"PL9", "0"},
    {"PR", "1"},
    {"PSH", "0"},
    {"PV1", "1"},
    {"PV2", "1"},
    {"QNP", "1"},
    {"RECGAIN", "yes"},
    {"RFAmp", "500"},
    {"RG", "1"},
    {"RGAIN", "0"},
    {"SEOUT", "0"},
    {"SF", "51437.6163482666"},
    {"SFO1", "96.039"},
    {"SFO2", "498"},
    {"SFO3", "100"},
    {"SFO4", "100"},
    {"SFO5", "100"},
    {"SFO6", "100"},
    {"SFO7", "100"},
    {"SFO8", "100"},
    {"SOH", "0"},
    {"SOTYPE", "0"},
    {"SP07", "0"},
    {"ST", "0"},
    {"SW", "5005.97914145604"},
    {"SW_h", kSwH},
    {"SYSTA", "0"},
    {"Skim1", "0"},
    {"TD", kTd},
    {"TIME", "60"},
    {"TP07", "0"},
    {"TRAMP", "0"},
    {"Trap", "0"},
    {"V9", "5"},
    {"VD", kVd},
    {"VP", "0"},
    {"VSEL", "0"},
    {"XBB", "12"},
    {"XDFL", "0"},
    {"XFC", "25000"},
    {"XHEF", "0"},
    {"XHR", "45"},
    {"XIE", "70"},
    {"YDFL", "0"},
    {"YMAX_a", "0"},
    {"YMIN_a", "0"},
    {"AE", "(0..3)", 4, "10"},
    {"APA", "(0..3)", 4, "100"},
    {"AQ_DATE", "<unknown>"},
    {"AR", "(0..3)", 4, "20"},
    {"CALME", "(0..31)", 32, "0"},
    {"CALMR", "(0..31)", 32, "0"},
    {"CLUPA", "(0..3)", 4, "25"},
    {"CNST", "(0..31)", 32, "1"},
    {"D", "(0..31)", 0, "50000 10000 0 0 100 215000 0 0 0 1000 0 0 0 0 0 0"},
    {"DBL", "(0..7)", 8, "120"},
    {"DL", "(0..7)", 8, "120"},
    {"ExpFile", "<UNKNOWN>"},
    {"F1LIST", "<111111111111111>"},
    {"F2LIST", "<222222222222222>"},
    {"F3LIST", "<333333333333333>"},
    {"FQ1LIST", "<freqlist1>"},
    {"FQ2LIST", "<freqlist2>"},
    {"FQ3LIST", "<freqlist3>"},
    {"FQ4LIST", "<freqlist4>"},
    {"FQ5LIST", "<freqlist5>"},
    {"FQ6LIST", "<freqlist6>"},
    {"FQ7LIST", "<freqlist7>"},
    {"FQ8LIST", "<freqlist8>"},
    {"IN", "(0..31)", 32, "0.001"},
    {"INP", "(0..31)", 32, "0"},
    {"INSTRUM", "<spect>"},
    {"JHIGH", "(0..3)", 4, "1000"},
    {"JLOW", "(0..3)", 4, "100"},
    {"JSB", "(0..3)", 4, "20000"},
    {"JSHA", "(0..3)", 4, "20"},
    {"JSWA", "(0..3)", 4, "100"},
    {"L", "(0..31)", 32, "1"},
    {"M1LIST", "<se__curr_m1>"},
    {"P", "(0..31)", 0, "0 5000 5000 12 119 1 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {"PI", "(0..3)", 4, "100"},
    {"PIoff", "(0..3)", 4, "0"},
    {"PL", "(0..31)", 32, "120"},
    {"PULPROG", "<>"},
    {"PV", "(0..7)", 0, "0 0.00024336683 0.00049698382 0 0 0 0 0"},
    {"ROUTWD1", "(0..23)", 24, "0"},
    {"ROUTWD2", "(0..23)", 24, "0"},
    {"SEL", "(0..3)", 4, "0.5"},
    {"SE_BLKS", "(0..127)", 128, "no"},
    {"SP", "(0..15)", 16, "150"},
    {"SPNAM0", "<gauss>"},
    {"SPNAM1", "<gauss>"},
    {"SPNAM10", "<gauss>"},
    {"SPNAM11", "<gauss>"},
    {"SPNAM12", "<gauss>"},
    {"SPNAM13", "<gauss>"},
    {"SPNAM14", "<gauss>"},
    {"SPNAM15", "<gauss>"},
    {"SPNAM2", "<gauss>"},
    {"SPNAM3", "<gauss>"},
    {"SPNAM4", "<gauss>"},
    {"SPNAM5", "<gauss>"},
    {"SPNAM6", "<gauss>"},
    {"SPNAM7", "<gauss>"},
    {"SPNAM8", "<gauss>"},
    {"SPNAM9", "<gauss>"},
    {"SPOFFS", "(0..15)", 16, "0"},
    {"TL", "(0..7)", 8, "15"},
    {"TP", "(0..7)", 8, "150"},
    {"TPNAME0", "<gauss>"},
    {"TPNAME1", "<gauss>"},
    {"TPNAME2", "<gauss>"},
    {"TPNAME3", "<gauss>"},
    {"TPNAME4", "<gauss>"},
    {"TPNAME5", "<gauss>"},
    {"TPNAME6", "<gauss>"},
    {"TPNAME7", "<gauss>"},
    {"TPOFFS", "(0..7)", 8, "0"},
    {"VCLIST", "<CCCCCCCCCCCCCCC>"},
    {"VDLIST", "<DDDDDDDDDDDDDDD>"},
    {"VPLIST", "<PPPPPPPPPPPPPPP>"},
};

// proc and procs.
constexpr XmassParameter processing_parameters[] = {
    {"ABSF1", "10"},
    {"ABSF2", "0"},
    {"ABSG", "5"},
    {"ALPHA", "0"},
    {"AZFE", "0.1"},
    {"AZFW", "0.5"},
    {"BCFW", "0"},
    {"BC_mod", "1"},
    {"BYTORDP", "1"},
    {"CLPTS", "0"},
    {"CLSTAT", "0"},
    {"COROFFS", "0"},
    {"DATMOD", "1"},
    {"DC", "1"},
    {"FTSIZE", "1024"},
    {"FT_mod", "5"},
    {"FidCorI", "1"},
    {"FidCorR", "0.5"},
    {"GAMMA", "1"},
    {"GB", "0.3"},
    {"INTBC", "1"},
    {"INTSCL", "1"},
    {"ISEN", "128"},
    {"LB", "-3.0000000"},
    {"LPBIN", "0"},
    {"MAXI", "2.0000000"},
    {"MAXPKS", "200"},
    {"MC2", "0"},
    {"MEAN", "0"},
    {"ME_mod", "0"},
    {"MI", "0.0080962172"},
    {"MPWCH", "1000"},
    {"NCOEF", "0"},
    {"NC_proc", "0"},
    {"NSP", "1"},
    {"NTH_PF", "0"},
    {"NTH_PI", "0"},
    {"NZP", "0"},
    {"PC", "4"},
    {"PHC0", "0"},
    {"PHC1", "0"},
    {"PH_mod", "2"},
    {"PKNL", "0"},
    {"PPERC", "50"},
    {"PP_meth", "0"},
    {"REVERSE", "yes"},
    {"SI", kTd},
    {"SIC_gco", "0"},
    {"SIC_gct", "0"},
    {"SIC_ion", "0"},
    {"SIC_max", "0"},
    {"SIC_min", "0"},
    {"SSB", "0"},
    {"STSI", "0"},
    {"STSR", "0"},
    {"SW_p", "100"},
    {"SYMM", "0"},
    {"S_DEV", "0"},
    {"TDeff", "0"},
    {"TIC_gco", "0"},
    {"TIC_gct", "0"},
    {"TIC_hig", "0"},
    {"TIC_low", "0"},
    {"TIC_max", "-1E+38"},
    {"TIC_min", "1E+38"},
    {"TIC_rhi", "1"},
    {"TIC_rlo", "1"},
    {"TICcorr", "2"},
    {"TILT", "no"},
    {"TM1", "0.1"},
    {"TM2", "0.89999998"},
    {"WDW", "0"},
    {"XDIM", "64"},
    {"YMAX_p", "0"},
    {"YMIN_p", "0"},
    {"CLDATE", "<unknown>"},
    {"CLREFNM", "<unknown>"},
    {"DFILT", "<>"},
    {"II_path", "<>"},
    {"IR_path", "<>"},
    {"RI_path", "<>"},
    {"RR_path", "<>"},
    {"SREGLST", "<RRRRRRRRRRRRRRR>"},
    {"TI", "<>"},
};

std::string printf_f(double value)
{
    char buf[400];
    // "%f" always prints six decimals: 96.039 becomes "96.039000". 400 bytes hold even the largest
    // double's integer digits.
    std::snprintf(buf, sizeof buf, "%f", value);
    return buf;
}

// A table value, or the value that its marker stands for.
std::string value_text(std::string_view value, const XmassComputed& c, bool acqus)
{
    // Markers are matched by content, not by address, so a table value whose text equals a marker
    // is replaced too.
    if (value == kFrLow)
        return c.fr_low;
    if (value == kMl1)
        return c.ml1;
    if (value == kMl2)
        return c.ml2;
    if (value == kMwLow)
        return c.mw_low;
    if (value == kSwH)
        return c.sw_h;
    if (value == kTd)
        return c.td;
    // VD is written as "0" in acqus and as "0.000000" in acqu.
    if (value == kVd)
        return acqus ? "0" : "0.000000";
    // Any other table value is written verbatim.
    return std::string(value);
}

// Makes one folder of the data set; true when it is there afterwards. `existed`: it was there
// before.
bool make_folder(const std::string& path, bool& existed)
{
    std::error_code ec;
    // create_directory returns false without an error when the folder already exists, which is the
    // only case that sets existed.
    const bool made = std::filesystem::create_directory(path, ec);
    existed = !made && !ec;
    // Success is judged by what exists afterwards, so a path that exists as a regular file gives
    // false.
    return std::filesystem::is_directory(path, ec);
}

bool write_text(const std::string& path, const std::string& text)
{
    // The helper's 0 means the file was written.
    return write_text_file_atomic(path, text) == 0;
}

bool write_fid(const std::string& path, const ScanParams& rec)
{
    // The sample count is min(points, stored samples), with negative points taken as 0.
    const std::size_t n =
        std::min(rec.data.size(), static_cast<std::size_t>(rec.points > 0 ? rec.points : 0));
    std::string bytes(n * 4, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // Going through uint32 keeps the two's-complement bits, so -1 is written as FF FF FF FF.
        const auto v = static_cast<std::uint32_t>(xmass_fid_value(rec.data[i]));
        // The most significant byte comes first: 0x00012345 is stored as 00 01 23 45.
        bytes[4 * i] = static_cast<char>(v >> 24);
        bytes[4 * i + 1] = static_cast<char>(v >> 16);
        bytes[4 * i + 2] = static_cast<char>(v >> 8);
        bytes[4 * i + 3] = static_cast<char>(v);
    }
    return write_binary_file_atomic(path, bytes.data(), bytes.size()) == 0;
}

}  // namespace

XmassComputed xmass_computed_values(const ScanParams& rec)
{
    const double a = rec.cal_a;
    const double b = rec.cal_b;
    // ml1 is cal_a rounded to float, and ml2 and mw_low are computed from the rounded values, so
    // the written texts agree with one another.
    const auto ml1 = static_cast<float>(a);
    const auto ml2 = static_cast<float>(-b / static_cast<double>(ml1));
    // Worked example with cal_a 1000, cal_b -2000 and bandwidth 1000: ml1 1000, ml2 2, fr_low
    // 0.333333 - 2 = -1.666667, mw_low 1000 / 1002 = 0.998004.
    const auto fr_low = static_cast<float>(a / 3000.0 + b / a);
    const auto mw_low =
        static_cast<float>(static_cast<double>(ml1) / (static_cast<double>(ml2) + rec.bandwidth));
    XmassComputed c;
    c.ml1 = printf_f(ml1);
    c.ml2 = printf_f(ml2);
    c.fr_low = printf_f(fr_low);
    c.mw_low = printf_f(mw_low);
    c.sw_h = printf_f(rec.bandwidth);
    // The point count in decimal, used for TD and for SI.
    c.td = std::to_string(rec.points);
    return c;
}

std::string xmass_parameter_file(const std::string& which, const XmassComputed& values)
{
    // Only these two names select the acquisition table; every other name, including proc and
    // procs, gets the processing table.
    const bool acquisition = which == "acqu" || which == "acqus";
    // The header lines are identical for all four parameter files.
    std::string text = "##TITLE= XMASS Parameter file\n"
                       "##JCAMPDX= 5.0\n"
                       "##DATATYPE= XMASS Parameter Values\n"
                       "##ORIGIN= TAVIX, OLMEK & UVQ\n"
                       "##OWNER= qmv\n";
    const std::span<const XmassParameter> table =
        acquisition ? std::span<const XmassParameter>(acquisition_parameters)
                    : std::span<const XmassParameter>(processing_parameters);
    for (const XmassParameter& p : table) {
        // Each parameter line ends with a space before the newline.
        text += std::string("##$") + p.name + "= " + value_text(p.value, values, which == "acqus") +
                " \n";
        const std::vector<std::string> elements = elements_of(p);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            text += elements[i] + " ";
            // A newline follows every eighth element and the last one: 32 elements make four
            // lines, and the 16 words of D make two.
            if (i % 8 == 7 || i + 1 == elements.size())
                text += "\n";
        }
    }
    // Acquisition files end with two extra blank lines after ##END=.
    text += acquisition ? "##END=\n\n\n" : "##END=\n";
    return text;
}

std::int32_t xmass_fid_value(float sample)
{
    // The product is computed in float and rounded to the nearest integer: 0.5 gives 262144, and
    // 1e-6 gives 0.524288, which rounds to 1.
    const float scaled = sample * 524288.0f;
    // NaN would not compare against the bounds, so it is written as 0.
    if (std::isnan(scaled))
        return 0;
    const double rounded = std::nearbyint(static_cast<double>(scaled));
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // The clamp works on the double, where both int32 bounds are exact. Infinities and large
    // samples saturate: 5000 becomes 2147483647, and -inf becomes the minimum.
    if (rounded <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= hi)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

int write_xmass_data_set(const std::string& path, const ScanParams& rec, bool unattended)
{
    auto report = [unattended](const std::string& title, const std::string& text) {
        report_save_problem(unattended, title, text);
    };
    // The last four characters are dropped as the extension whatever they are, so the path needs
    // at least five: "x.dat" gives folder "x", and "data" is refused.
    if (path.size() <= 4) {
        report("Dir creation error", "Creation of filename dir failed");
        return -1;
    }
    const std::string base = path.substr(0, path.size() - 4);
    // The set is base/1 holding acqu, acqus, fid and SPTYPE, and base/1/pdata/1 holding proc and
    // procs.
    const std::string one = base + "/1";
    const std::string pdata = one + "/pdata";
    const std::string pdata1 = pdata + "/1";

    bool existed = false;
    // An existing folder is what a second export finds: only a folder that is not there
    // afterwards is reported (the subfolders then stop the writer).
    if (!make_folder(base, existed))
        report("Dir creation error", "Creation of filename dir failed");
    // The folders are made parent first, because create_directory makes only the last level of the
    // path.
    const std::pair<const std::string*, const char*> folders[] = {
        {&one, "Creation of filename\\1\\ dir failed"},
        {&pdata, "Creation of filename\\1\\pdata\\ dir failed"},
        {&pdata1, "Creation of filename\\1\\pdata\\1\\ dir failed"},
    };
    for (const auto& [folder, text] : folders) {
        if (!make_folder(*folder, existed)) {
            report("Dir creation error", text);
            return -1;
        }
    }

    // The whole set is written into a folder of its own inside base/1 first and moved into place
    // only once every file is whole: a full disk or a failed write leaves the set that was there
    // as it was, never new parameter files beside an old fid.
    const UnpackFolder staging(one);
    if (!staging.ok()) {
        // A staging folder that cannot be made is reported with the base/1 message.
        report("Dir creation error", folders[0].second);
        return -1;
    }
    // The values are computed once and shared by all four parameter files.
    const XmassComputed values = xmass_computed_values(rec);
    struct Piece {
        const char* name;
        const std::string* folder;
        const char* title;
    };
    const Piece pieces[] = {
        {"acqu", &one, "ACQU File Storage Error"},
        {"acqus", &one, "ACQUS File Storage Error"},
        {"fid", &one, "FID File Storage Error"},
        {"SPTYPE", &one, "SPTYPE File Storage Error"},
        {"proc", &pdata1, "proc File Storage Error"},
        {"procs", &pdata1, "procs File Storage Error"},
    };
    for (const Piece& p : pieces) {
        const std::string name = p.name;
        const std::string staged = staging.file(name);
        // The file's name picks its content: samples for fid, the fixed "icr" line for SPTYPE, and
        // a parameter file for the other four.
        const bool written = name == "fid" ? write_fid(staged, rec)
                             : name == "SPTYPE"
                                 ? write_text(staged, "icr\n")
                                 : write_text(staged, xmass_parameter_file(name, values));
        // Any failed write stops the set before the rename loop, so nothing has been moved into
        // base/1 or pdata/1 yet.
        if (!written) {
            report(p.title, "Could Not Open File");
            return -1;
        }
    }
    for (const Piece& p : pieces) {
        // proc and procs move from the staging folder inside base/1 down to pdata/1; the other
        // four move into base/1 itself.
        if (::rename(staging.file(p.name).c_str(), (*p.folder + "/" + p.name).c_str()) != 0) {
            report(p.title, "Could Not Open File");
            return -1;
        }
    }
    // Both folders that received new names are synced after the renames.
    sync_folder(one);
    sync_folder(pdata1);
    return 0;
}
