// Small mzML files written by the tests and the benchmark, in the layout msconvert writes:
// plain or indexed (indexedmzML with the byte offset of every spectrum), arrays of 32- or 64-bit
// floats, zlib-compressed or not, base64-encoded.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// One binaryDataArray of a test spectrum. A `bits` value of 32 writes floats; any other value
// writes 64-bit doubles and the matching cvParam.
struct TestMzmlArray {
    std::vector<double> values;
    int bits = 64;  // 32 or 64
    bool zlib = true;
    // Replaces the written precision and compression parameters when not empty (raw cvParam
    // lines), for encodings the reader must refuse.
    std::string params;
    bool written = true;  // false leaves the array out
};

struct TestMzmlSpectrum {
    std::string id;
    TestMzmlArray mz;
    // Unlike `mz`, which takes the member defaults of 64 bits, the intensity array defaults to
    // 32-bit floats, zlib-compressed and written.
    TestMzmlArray intensity{{}, 32, true, "", true};
};

// Standard base64 with '=' padding: each three input bytes become four digits, and a tail of one
// or two bytes becomes two or three digits plus padding. For example, 5 bytes give one full group
// and a two-byte tail, 4 + 3 + 1 = 8 characters, which matches the reserve of (5 + 2) / 3 * 4. An
// empty input gives an empty string.
inline std::string test_base64(const unsigned char* data, std::size_t n)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v =
            std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2];
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // After the loop, n - i is 0, 1 or 2. With 0 left over, no padding is added.
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t{data[i]} << 16;
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const std::uint32_t v = std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8;
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The array's values as its bits say, compressed as it says: the bytes before base64.
inline std::vector<unsigned char> test_array_bytes(const TestMzmlArray& a)
{
    std::vector<unsigned char> raw;
    // Each value is copied in the machine's byte order. At 32 bits the double is first narrowed to
    // float, so only values a float holds exactly round-trip.
    for (double v : a.values) {
        unsigned char b[8];
        if (a.bits == 32) {
            const float f = static_cast<float>(v);
            std::memcpy(b, &f, 4);
            raw.insert(raw.end(), b, b + 4);
        } else {
            std::memcpy(b, &v, 8);
            raw.insert(raw.end(), b, b + 8);
        }
    }
    if (!a.zlib)
        return raw;
    // compressBound is zlib's worst case for the input length. compress2 lowers `size` to the
    // bytes it used, and the resize then trims the buffer to that length. A zlib failure throws
    // instead of returning partial data.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(size);
    return packed;
}

inline std::string test_array_xml(const TestMzmlArray& a, const char* type_accession,
                                  const char* type_name)
{
    // encodedLength is the length of the base64 text, not the number of values.
    const std::vector<unsigned char> bytes = test_array_bytes(a);
    const std::string text = test_base64(bytes.data(), bytes.size());
    std::string x =
        "          <binaryDataArray encodedLength=\"" + std::to_string(text.size()) + "\">\n";
    // When `params` is set, it replaces both the precision and the compression cvParams. The
    // binary is still encoded by `bits` and `zlib`, so the XML can disagree with the bytes.
    if (a.params.empty()) {
        x += a.bits == 32 ? "            <cvParam cvRef=\"MS\" accession=\"MS:1000521\" "
                            "name=\"32-bit float\" value=\"\"/>\n"
                          : "            <cvParam cvRef=\"MS\" accession=\"MS:1000523\" "
                            "name=\"64-bit float\" value=\"\"/>\n";
        x += a.zlib ? "            <cvParam cvRef=\"MS\" accession=\"MS:1000574\" "
                      "name=\"zlib compression\" value=\"\"/>\n"
                    : "            <cvParam cvRef=\"MS\" accession=\"MS:1000576\" "
                      "name=\"no compression\" value=\"\"/>\n";
    } else {
        x += a.params;
    }
    x += std::string("            <cvParam cvRef=\"MS\" accession=\"") + type_accession +
         "\" name=\"" + type_name + "\" value=\"\" unitCvRef=\"MS\"/>\n";
    x += "            <binary>" + text + "</binary>\n          </binaryDataArray>\n";
    return x;
}

inline std::string test_mzml(const std::vector<TestMzmlSpectrum>& spectra, bool indexed)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (indexed)
        x += "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">\n";
    x += "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">\n"
         "  <run id=\"test\" defaultInstrumentConfigurationRef=\"IC1\">\n"
         "    <spectrumList count=\"" +
         std::to_string(spectra.size()) + "\" defaultDataProcessingRef=\"pwiz\">\n";
    // Each offset is taken after the indent, so it points at the '<' of its <spectrum>. Because
    // the string is later written byte for byte, a string position is also the file's byte offset.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        const TestMzmlSpectrum& s = spectra[i];
        x += "      ";
        offsets.push_back(x.size());
        // defaultArrayLength counts the m/z values, or the intensities when the m/z array is left
        // out. Arrays of different lengths are written as they are.
        const std::size_t n = s.mz.written ? s.mz.values.size() : s.intensity.values.size();
        x += "<spectrum index=\"" + std::to_string(i) + "\" id=\"" + s.id +
             "\" defaultArrayLength=\"" + std::to_string(n) + "\">\n";
        x += "        <cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" "
             "value=\"1\"/>\n";
        // The list count follows the `written` flags and may be zero.
        const int arrays = (s.mz.written ? 1 : 0) + (s.intensity.written ? 1 : 0);
        x += "        <binaryDataArrayList count=\"" + std::to_string(arrays) + "\">\n";
        if (s.mz.written)
            x += test_array_xml(s.mz, "MS:1000514", "m/z array");
        if (s.intensity.written)
            x += test_array_xml(s.intensity, "MS:1000515", "intensity array");
        x += "        </binaryDataArrayList>\n      </spectrum>\n";
    }
    x += "    </spectrumList>\n  </run>\n</mzML>\n";
    // A plain file ends at </mzML>. Only an indexed file gets the index, its offset and the
    // closing </indexedmzML>.
    if (!indexed)
        return x;
    // indexListOffset is the byte position of "<indexList". The checksum is written as the literal
    // 0.
    const std::size_t index_offset = x.size();
    x += "<indexList count=\"1\">\n  <index name=\"spectrum\">\n";
    for (std::size_t i = 0; i < spectra.size(); ++i)
        x += "    <offset idRef=\"" + spectra[i].id + "\">" + std::to_string(offsets[i]) +
             "</offset>\n";
    x += "  </index>\n</indexList>\n<indexListOffset>" + std::to_string(index_offset) +
         "</indexListOffset>\n<fileChecksum>0</fileChecksum>\n</indexedmzML>\n";
    return x;
}

inline void write_test_file(const std::string& path, const std::string& bytes)
{
    // The stream truncates any existing file. A failed open or write leaves the stream failed, so
    // the check below throws.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// "controllerType=0 controllerNumber=1 scan=N", as msconvert names the scans of a raw file.
inline std::string thermo_id(int scan)
{
    return "controllerType=0 controllerNumber=1 scan=" + std::to_string(scan);
}

// A scan of n points whose values every precision holds exactly: m/z 100 + i/4 + scan, and
// intensities (i * 7 + scan) % 1000 + 0.5.
inline TestMzmlSpectrum test_scan(int scan, int n, int mz_bits = 64, int intensity_bits = 32,
                                  bool zlib = true)
{
    TestMzmlSpectrum s;
    s.id = thermo_id(scan);
    s.mz.bits = mz_bits;
    s.mz.zlib = zlib;
    s.intensity.bits = intensity_bits;
    s.intensity.zlib = zlib;
    // For example, scan 3 and i = 5 give m/z 100 + 1.25 + 3 = 104.25 and intensity (35 + 3) % 1000
    // + 0.5 = 38.5. Quarter steps and half values are exact at 32 bits for these sizes, and
    // intensities stay between 0.5 and 999.5.
    for (int i = 0; i < n; ++i) {
        s.mz.values.push_back(100.0 + i / 4.0 + scan);
        s.intensity.values.push_back((i * 7 + scan) % 1000 + 0.5);
    }
    return s;
}
