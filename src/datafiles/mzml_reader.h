// Reader of mzML files, the open format that Thermo raw files are converted to (msconvert and its
// kin). It lists the spectra of a file and decodes the m/z and intensity arrays of one of them.
// An indexed file is read through its offset index; a plain one is streamed once to find its
// spectra. Only the chosen spectrum is ever parsed as XML, so a file of any size costs one
// pass at most, and a scan costs its own bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Where one spectrum starts in the file, and its scan number. Its id is kept in the list's
// `ids`, so that a file of millions of tiny spectra costs a few dozen bytes for each.
struct MzmlSpectrumRef {
    std::uint64_t offset = 0;  // file offset of its "<spectrum" start tag
    long long scan = 0;        // the "scan=" number of the id, else the 1-based position
    std::uint64_t id_at = 0;   // where its id starts in the list's `ids`
    std::uint32_t id_size = 0;
};

struct MzmlSpectrumList {
    // In file order. A deque grows without copying what it holds, so listing costs no more than
    // the entries themselves at any moment.
    std::deque<MzmlSpectrumRef> spectra;
    std::string ids;       // the spectra's id attributes, one after another
    bool indexed = false;  // taken from the file's offset index
    // The id attribute of a spectrum of this list.
    std::string_view id(const MzmlSpectrumRef& spectrum) const;
    // Appends a spectrum at `offset` with its id (scan numbers come later).
    void add(std::uint64_t offset, std::string_view id);
    // The largest scan number, 0 for a file without spectra.
    long long last_scan() const;
    // The spectrum with scan number `scan`, null when there is none.
    const MzmlSpectrumRef* find(long long scan) const;
};

// One spectrum's arrays, converted to what a spectrum record holds.
struct MzmlArrays {
    std::vector<double> mz;
    std::vector<float> intensity;
};

// How reading failed, so that callers can word their messages; `error` holds the details.
enum class MzmlError {
    none,
    open,        // the file cannot be opened or read
    format,      // not an mzML file, or a spectrum whose XML is broken or cut short
    no_array,    // the spectrum lacks its m/z or its intensity array
    encoding,    // an array is encoded in a way this reader does not decode
    array_data,  // an array's data do not decode to the length it announces
    too_many,    // more points than a record may hold
};

// Lists the spectra of the mzML file at `path`. False, with `error` saying why, when the file
// cannot be read as mzML. A file with an index that does not fit the file is streamed instead.
bool mzml_list_spectra(const std::string& path, MzmlSpectrumList& out, std::string& error,
                       MzmlError* kind = nullptr);

// Decodes the m/z array (MS:1000514) and the intensity array (MS:1000515) of one spectrum of
// the list: 32- or 64-bit floats, zlib-compressed or not, base64-encoded. False, with `error`
// naming the problem (an unsupported encoding by its name), when they cannot be read; `out` is
// then empty. May throw std::bad_alloc for a spectrum larger than the memory left.
bool mzml_read_arrays(const std::string& path, const MzmlSpectrumList& list,
                      const MzmlSpectrumRef& spectrum, MzmlArrays& out, std::string& error,
                      MzmlError* kind = nullptr);

// The scan number carried by a spectrum id ("controllerType=0 controllerNumber=1 scan=17"
// gives 17); 0 when it carries none.
long long mzml_scan_of_id(std::string_view id);

// Base64 text to bytes, white space ignored. False for text that is not base64.
bool mzml_base64_decode(const char* text, std::size_t length, std::vector<unsigned char>& out);
