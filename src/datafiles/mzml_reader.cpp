#include "datafiles/mzml_reader.h"

#include "datafiles/tavix_reader.h"
#include "platform/base/memory_guard.h"
#include "platform/base/no_copy.h"
#include "platform/base/regular_file.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr std::size_t stream_chunk = 4u << 20;     // bytes read at a time when streaming
constexpr std::size_t start_tag_limit = 1u << 16;  // a longer "<spectrum" start tag is no mzML
constexpr std::size_t tail_bytes = 1u << 16;       // where the index offset is looked for
constexpr std::size_t head_limit = 64u << 20;      // how far the parameter groups are looked for
constexpr std::uint64_t index_limit = 64u << 20;   // a longer offset index is streamed instead

// Base64 digit table entries that are no digits.
constexpr unsigned char b64_bad = 255, b64_space = 254, b64_pad = 253;

constexpr std::string_view spectrum_open = "<spectrum";
constexpr std::string_view spectrum_close = "</spectrum>";

void set_kind(MzmlError* kind, MzmlError value)
{
    if (kind)
        *kind = value;
}

bool fail(std::string& error, MzmlError* kind, MzmlError value, std::string text)
{
    error = std::move(text);
    set_kind(kind, value);
    return false;
}

// An opener's reason as part of a sentence: callers end the sentence themselves.
std::string clause(std::string text)
{
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// A file opened for reading, closed however the reader leaves.
class InputFile : NoCopy {
public:
    // Only a regular file: a FIFO would block the open itself.
    explicit InputFile(const std::string& path) : f_(open_regular_file(path, reason_))
    {
        struct stat st {};
        if (f_ && fstat(fileno(f_), &st) == 0)
            size_ = static_cast<std::uint64_t>(st.st_size);
        else if (f_) {
            std::fclose(f_);
            f_ = nullptr;
        }
    }
    ~InputFile()
    {
        if (f_)
            std::fclose(f_);
    }

    bool ok() const { return f_ != nullptr; }
    std::uint64_t size() const { return size_; }

    // Reads up to `count` bytes at `offset` into `out`; the number read.
    std::size_t read_at(std::uint64_t offset, char* out, std::size_t count)
    {
        if (offset > size_ || fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0)
            return 0;
        return std::fread(out, 1, count, f_);
    }
    std::size_t read_next(char* out, std::size_t count) { return std::fread(out, 1, count, f_); }
    bool seek(std::uint64_t offset)
    {
        return offset <= size_ && fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0;
    }

    const std::string& reason() const { return reason_; }

private:
    std::string reason_;  // before f_: the opener fills it
    std::FILE* f_ = nullptr;
    std::uint64_t size_ = 0;
};

std::size_t find_in(const char* data, std::size_t length, std::size_t from, std::string_view what)
{
    if (from >= length || length - from < what.size())
        return std::string_view::npos;
    const void* hit = memmem(data + from, length - from, what.data(), what.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data)
               : std::string_view::npos;
}

// The next "<spectrum" at or after `from`. Tags are rare between the base64 text that makes up
// most of a file, so the search runs from '<' to '<' with memchr.
std::size_t find_spectrum_open(const char* data, std::size_t length, std::size_t from)
{
    while (from < length) {
        const void* lt = std::memchr(data + from, '<', length - from);
        if (!lt)
            return std::string_view::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lt) - data);
        if (length - at < spectrum_open.size())
            return std::string_view::npos;
        if (std::memcmp(data + at, spectrum_open.data(), spectrum_open.size()) == 0)
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A decimal after white space: how far it reads up to its last digit, or 0 when there is no
// digit or the number does not fit 64 bits.
std::size_t read_decimal(std::string_view text, std::uint64_t& value)
{
    value = 0;
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    const std::size_t digits = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
            return 0;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return i == digits ? 0 : i;
}

// The id attribute of a "<spectrum ...>" start tag given as text.
bool id_of_start_tag(std::string_view tag, std::string& id)
{
    std::string text;
    text.reserve(tag.size() + 1);
    if (tag.size() >= 2 && tag[tag.size() - 2] == '/') {
        text.append(tag);
    } else {
        text.append(tag.substr(0, tag.size() - 1));
        text.append("/>");
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_minimal | pugi::parse_escapes))
        return false;
    const pugi::xml_attribute a = doc.first_child().attribute("id");
    if (!a)
        return false;
    id = a.value();
    return true;
}

// Scan numbers: the ids' own when every id carries one, otherwise the 1-based positions.
void number_spectra(MzmlSpectrumList& list)
{
    bool all = !list.spectra.empty();
    for (auto& s : list.spectra) {
        s.scan = mzml_scan_of_id(list.id(s));
        if (s.scan <= 0)
            all = false;
    }
    if (all)
        return;
    long long position = 0;
    for (auto& s : list.spectra)
        s.scan = ++position;
}

// The start of every call on a file: no error yet, or the reason the file cannot be opened.
bool opened(const InputFile& file, std::string& error, MzmlError* kind)
{
    set_kind(kind, MzmlError::none);
    return file.ok() || fail(error, kind, MzmlError::open, clause(file.reason()));
}

bool looks_like_mzml(InputFile& file)
{
    std::array<char, 4096> head{};
    const std::size_t n = file.read_at(0, head.data(), head.size());
    return find_in(head.data(), n, 0, "<mzML") != std::string_view::npos ||
           find_in(head.data(), n, 0, "<indexedmzML") != std::string_view::npos;
}

// Whether the last bytes of a file close its mzML document ("</mzML>" or "</indexedmzML>",
// then only white space).
bool ends_document(InputFile& file)
{
    std::array<char, 4096> bytes{};
    const std::uint64_t size = file.size();
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size()));
    if (file.read_at(size - n, bytes.data(), n) != n)
        return false;
    std::string_view tail(bytes.data(), n);
    std::size_t end = tail.size();
    while (end > 0 && is_space(tail[end - 1]))
        --end;
    tail = tail.substr(0, end);
    for (std::string_view close : {std::string_view("</mzML>"), std::string_view("</indexedmzML>")})
        if (tail.size() >= close.size() && tail.substr(tail.size() - close.size()) == close)
            return true;
    return false;
}

// Finds every "<spectrum" start tag in one pass over the file.
bool stream_spectra(InputFile& file, MzmlSpectrumList& out, std::string& error, MzmlError* kind)
{
    out.spectra.clear();
    out.ids.clear();
    if (!file.seek(0))
        return fail(error, kind, MzmlError::open, "the file cannot be read");
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size() + 1, stream_chunk));
    std::vector<char> buf(chunk + start_tag_limit + spectrum_open.size());
    std::size_t have = 0;    // bytes in buf
    std::uint64_t base = 0;  // file offset of buf[0]
    std::string id;
    for (;;) {
        const std::size_t got = file.read_next(buf.data() + have, buf.size() - have);
        const bool eof = got < buf.size() - have;
        have += got;
        std::size_t pos = 0;
        std::size_t pending = npos;  // a start tag not read to its end yet
        for (;;) {
            const std::size_t hit = find_spectrum_open(buf.data(), have, pos);
            if (hit == npos)
                break;
            const std::size_t after = hit + spectrum_open.size();
            if (after >= have) {
                if (!eof)
                    pending = hit;
                break;
            }
            if (!is_space(buf[after]) && buf[after] != '>' && buf[after] != '/') {
                pos = after;  // "<spectrumList" and its kin
                continue;
            }
            const void* gt = std::memchr(buf.data() + hit, '>', have - hit);
            if (!gt) {
                if (eof || have - hit > start_tag_limit)
                    return fail(error, kind, MzmlError::format,
                                "a spectrum's start tag does not end (at byte " +
                                    std::to_string(base + hit) + ")");
                pending = hit;
                break;
            }
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const char*>(gt) - buf.data()) + 1;
            if (!id_of_start_tag(std::string_view(buf.data() + hit, end - hit), id))
                return fail(error, kind, MzmlError::format,
                            "a spectrum has no readable id (at byte " + std::to_string(base + hit) +
                                ")");
            out.add(base + hit, id);
            pos = end;
        }
        if (eof)
            break;
        // What may still hold the start of a tag moves to the front of the buffer.
        std::size_t keep_from = pending;
        if (keep_from == npos)
            keep_from = std::max(pos, have > spectrum_open.size() ? have - spectrum_open.size()
                                                                  : std::size_t{0});
        std::memmove(buf.data(), buf.data() + keep_from, have - keep_from);
        base += keep_from;
        have -= keep_from;
    }
    out.spectra.shrink_to_fit();
    out.ids.shrink_to_fit();
    number_spectra(out);
    return true;
}

// The spectrum offsets of an indexedmzML file's index. False when the file has none that can
// be trusted; the caller then streams the file.
bool indexed_spectra(InputFile& file, MzmlSpectrumList& out)
{
    const std::uint64_t size = file.size();
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, tail_bytes));
    std::vector<char> buf(tail);
    if (file.read_at(size - tail, buf.data(), tail) != tail)
        return false;
    const std::string_view text(buf.data(), tail);
    const std::size_t tag = text.rfind("<indexListOffset>");
    if (tag == std::string_view::npos)
        return false;
    std::uint64_t offset = 0;
    if (read_decimal(text.substr(tag + std::strlen("<indexListOffset>")), offset) == 0 ||
        offset >= size)
        return false;
    const std::uint64_t length = size - offset;
    // An index is read whole only when it is what it says and of a size an index has; anything
    // else (an offset of 0, say) is streamed instead, a chunk at a time.
    char start[10];
    if (length > index_limit || file.read_at(offset, start, sizeof start) != sizeof start ||
        std::string_view(start, sizeof start) != "<indexList")
        return false;
    before_large_allocation(static_cast<std::size_t>(length));
    std::vector<char> index(static_cast<std::size_t>(length));
    if (file.read_at(offset, index.data(), index.size()) != index.size())
        return false;
    const std::size_t end = find_in(index.data(), index.size(), 0, "</indexList>");
    if (std::string_view(index.data(), index.size()).substr(0, 10) != "<indexList" ||
        end == std::string_view::npos)
        return false;
    pugi::xml_document doc;
    // Each offset's text is kept in its element rather than in a node of its own: an index of
    // millions of entries then costs a few times its bytes, not several more.
    if (!doc.load_buffer_inplace(index.data(), end + std::strlen("</indexList>"),
                                 pugi::parse_minimal | pugi::parse_escapes |
                                     pugi::parse_embed_pcdata))
        return false;
    bool found = false;
    out.spectra.clear();
    out.ids.clear();
    for (pugi::xml_node idx : doc.child("indexList").children("index")) {
        if (std::string_view(idx.attribute("name").value()) != "spectrum")
            continue;
        found = true;
        for (pugi::xml_node o : idx.children("offset")) {
            const std::string_view id = o.attribute("idRef").value();
            const std::string_view v = o.child_value();
            std::uint64_t at = 0;
            if (read_decimal(v, at) == 0 || at >= size || id.empty() || id.size() > UINT32_MAX)
                return false;
            out.add(at, id);
        }
    }
    if (!found)
        return false;
    number_spectra(out);
    return true;
}

// Reads from `offset` to the end of the spectrum that starts there. `hint` is the expected
// length. `buf` holds the fragment, `length` its size.
bool read_fragment(InputFile& file, std::uint64_t offset, std::uint64_t hint,
                   std::vector<char>& buf, std::size_t& length)
{
    const std::uint64_t left = file.size() - std::min(offset, file.size());
    std::uint64_t want = std::min<std::uint64_t>(left, std::max<std::uint64_t>(hint, 1u << 20));
    std::size_t have = 0;
    std::size_t searched = 0;
    for (;;) {
        if (want > std::numeric_limits<std::size_t>::max() / 2)
            return false;
        before_large_allocation(static_cast<std::size_t>(want));
        buf.resize(static_cast<std::size_t>(want));
        const std::size_t got = file.read_at(offset + have, buf.data() + have, buf.size() - have);
        have += got;
        // A start tag that closes itself is the whole spectrum.
        if (searched == 0) {
            const void* gt = std::memchr(buf.data(), '>', have);
            if (gt) {
                const std::size_t e =
                    static_cast<std::size_t>(static_cast<const char*>(gt) - buf.data());
                if (e > 0 && buf[e - 1] == '/') {
                    length = e + 1;
                    return true;
                }
            }
        }
        const std::size_t hit = find_in(buf.data(), have, searched, spectrum_close);
        if (hit != std::string_view::npos) {
            length = hit + spectrum_close.size();
            return true;
        }
        searched = have > spectrum_close.size() ? have - spectrum_close.size() : 0;
        if (have >= left || got == 0)
            return false;
        want = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(have) * 2);
    }
}

struct CvParam {
    std::string accession;
    std::string name;
};
using ParamGroups = std::map<std::string, std::vector<CvParam>>;

// The file's referenceable parameter groups, which arrays may name instead of listing their
// parameters. Empty when the file has none before its run.
ParamGroups read_param_groups(InputFile& file)
{
    ParamGroups groups;
    std::vector<char> buf;
    std::size_t have = 0;
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size() + 1, stream_chunk));
    while (have < head_limit) {
        buf.resize(have + chunk);
        const std::size_t got = file.read_at(have, buf.data() + have, chunk);
        have += got;
        const std::size_t end = find_in(buf.data(), have, 0, "</referenceableParamGroupList>");
        const std::size_t start = find_in(buf.data(), have, 0, "<referenceableParamGroupList");
        if (end != std::string_view::npos && start != std::string_view::npos && start < end) {
            pugi::xml_document doc;
            const std::size_t stop = end + std::strlen("</referenceableParamGroupList>");
            if (!doc.load_buffer_inplace(buf.data() + start, stop - start,
                                         pugi::parse_minimal | pugi::parse_escapes))
                return groups;
            for (pugi::xml_node g : doc.first_child().children("referenceableParamGroup")) {
                auto& params = groups[g.attribute("id").value()];
                for (pugi::xml_node p : g.children("cvParam"))
                    params.push_back(
                        {p.attribute("accession").value(), p.attribute("name").value()});
            }
            return groups;
        }
        if (got < chunk || find_in(buf.data(), have, 0, "<run") != std::string_view::npos)
            return groups;
    }
    return groups;
}

enum class ArrayKind { other, mz, intensity };

struct ArrayEncoding {
    ArrayKind kind = ArrayKind::other;
    int width = 0;  // 4 or 8 bytes per value; 0 when not a float type we read
    bool zlib = false;
    bool compression_known = false;
    std::string unsupported;  // the name of an encoding we do not decode
};

std::string param_label(const CvParam& p)
{
    if (p.name.empty())
        return p.accession;
    return "\"" + p.name + "\" (" + p.accession + ")";
}

bool name_has(const std::string& name, std::string_view word)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

void apply_param(const CvParam& p, ArrayEncoding& e)
{
    const std::string& a = p.accession;
    if (a == "MS:1000514")
        e.kind = ArrayKind::mz;
    else if (a == "MS:1000515")
        e.kind = ArrayKind::intensity;
    else if (a == "MS:1000521")
        e.width = 4;
    else if (a == "MS:1000523")
        e.width = 8;
    else if (a == "MS:1000574") {
        e.zlib = true;
        e.compression_known = true;
    } else if (a == "MS:1000576")
        e.compression_known = true;
    else if (a == "MS:1000519" || a == "MS:1000522" || a == "MS:1001479" ||
             name_has(p.name, "compression") || name_has(p.name, "numpress")) {
        if (e.unsupported.empty())
            e.unsupported = param_label(p);
    }
}

template <class Target>
void convert_values(const unsigned char* bytes, std::size_t count, int width, Target* out)
{
    if (count == 0)
        return;
    if (width == static_cast<int>(sizeof(Target)) && std::endian::native == std::endian::little) {
        std::memcpy(out, bytes, count * sizeof(Target));
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char v[8];
        std::memcpy(v, bytes + i * static_cast<std::size_t>(width),
                    static_cast<std::size_t>(width));
        if constexpr (std::endian::native != std::endian::little)
            std::reverse(v, v + width);
        if (width == 4) {
            float f = 0;
            std::memcpy(&f, v, 4);
            out[i] = static_cast<Target>(f);
        } else {
            double d = 0;
            std::memcpy(&d, v, 8);
            out[i] = static_cast<Target>(d);
        }
    }
}

// Deflate expands data at most about 1032-fold; a count beyond what the compressed bytes could
// inflate to is refused before anything is allocated for it.
constexpr std::size_t max_inflate_ratio = 1032;

// Inflates zlib data that must come to exactly `count` values of `width` bytes straight into
// `out`, a stage at a time: the inflated bytes are never held whole beside the values.
template <class Target>
bool inflate_values(const unsigned char* in, std::size_t in_size, std::size_t count, int width,
                    Target* out)
{
    if (in_size > UINT_MAX)
        return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = static_cast<uInt>(in_size);
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<unsigned char> stage(std::size_t{1} << 18);  // a multiple of 4 and 8
    std::size_t fill = 0;  // bytes in the stage not yet converted (less than one value)
    std::size_t done = 0;  // values converted
    int rc = Z_OK;
    bool too_long = false;
    while (rc == Z_OK) {
        z.next_out = stage.data() + fill;
        z.avail_out = static_cast<uInt>(stage.size() - fill);
        rc = inflate(&z, Z_NO_FLUSH);
        fill = stage.size() - z.avail_out;
        const std::size_t values = fill / w;
        if (values > count - done) {
            too_long = true;
            break;
        }
        convert_values(stage.data(), values, width, out + done);
        done += values;
        std::memmove(stage.data(), stage.data() + values * w, fill - values * w);
        fill -= values * w;
        // No progress with room in the stage: the data end before their stream does.
        if (rc == Z_BUF_ERROR)
            break;
    }
    inflateEnd(&z);
    return !too_long && rc == Z_STREAM_END && done == count && fill == 0;
}

// Decodes one array's binary text into `out` (count values).
template <class Target>
bool decode_array(const char* text, std::size_t text_length, const ArrayEncoding& e,
                  std::size_t count, std::vector<Target>& out, std::string& why)
{
    std::vector<unsigned char> raw;
    before_large_allocation(text_length);
    if (!mzml_base64_decode(text, text_length, raw)) {
        why = "its data are not base64 text";
        return false;
    }
    // The values are allocated only once the data are known to be able to hold them all: a
    // declared count costs no memory that the file's bytes do not back.
    const std::size_t bytes = count * static_cast<std::size_t>(e.width);
    if (e.zlib) {
        if (bytes / max_inflate_ratio > raw.size()) {
            why = "its " + std::to_string(raw.size()) + " bytes of zlib data cannot inflate to " +
                  std::to_string(count) + " values";
            return false;
        }
        before_large_allocation(count * sizeof(Target));
        out.resize(count);
        if (!inflate_values(raw.data(), raw.size(), count, e.width, out.data())) {
            out = {};
            why = "its zlib data do not inflate to " + std::to_string(count) + " values";
            return false;
        }
        return true;
    }
    if (raw.size() != bytes) {
        why = "it holds " + std::to_string(raw.size()) + " bytes where " + std::to_string(count) +
              " values need " + std::to_string(bytes);
        return false;
    }
    before_large_allocation(count * sizeof(Target));
    out.resize(count);
    convert_values(raw.data(), count, e.width, out.data());
    return true;
}

bool read_count(const char* text, std::uint64_t& value)
{
    const std::string_view t(text);
    std::size_t i = read_decimal(t, value);
    if (i == 0)
        return false;
    while (i < t.size() && is_space(t[i]))
        ++i;
    return i == t.size();
}

// The spectrum ends where the next one starts, as a rule (the reader checks anyway): the length
// to read first, or 0 when no spectrum follows.
std::uint64_t expected_length(const MzmlSpectrumList& list, const MzmlSpectrumRef& spectrum)
{
    std::uint64_t hint = 0;
    for (const auto& s : list.spectra)
        if (s.offset > spectrum.offset && (hint == 0 || s.offset - spectrum.offset < hint))
            hint = s.offset - spectrum.offset;
    return hint;
}

// One spectrum's text as read from the file: `buf` holds it, `length` is its size.
struct Fragment {
    std::vector<char> buf;
    std::size_t length = 0;
};

// Reads the spectrum that starts at `at`; true when it is whole and has the id `id`.
bool fragment_with_id(InputFile& file, std::uint64_t at, std::uint64_t hint, const std::string& id,
                      Fragment& f)
{
    if (!read_fragment(file, at, hint, f.buf, f.length))
        return false;
    const void* gt = std::memchr(f.buf.data(), '>', f.length);
    if (std::string_view(f.buf.data(), f.length).substr(0, spectrum_open.size()) != spectrum_open ||
        !gt)
        return false;
    const std::size_t e = static_cast<std::size_t>(static_cast<const char*>(gt) - f.buf.data()) + 1;
    std::string found;
    return id_of_start_tag(std::string_view(f.buf.data(), e), found) && found == id;
}

// Reads the spectrum where the list puts it; where an index no longer fits the file (edited, or
// cut short), where streaming finds its id.
bool load_spectrum(InputFile& file, const MzmlSpectrumList& list, const MzmlSpectrumRef& spectrum,
                   const std::string& id, Fragment& f)
{
    if (fragment_with_id(file, spectrum.offset, expected_length(list, spectrum), id, f))
        return true;
    if (!list.indexed)
        return false;
    MzmlSpectrumList streamed;
    std::string why;
    if (!stream_spectra(file, streamed, why, nullptr))
        return false;
    for (const auto& s : streamed.spectra)
        if (streamed.id(s) == id)
            return fragment_with_id(file, s.offset, 0, id, f);
    return false;
}

// The file's parameter groups, read when an array first names one.
class LazyParamGroups {
public:
    explicit LazyParamGroups(InputFile& file) : file_(file) {}
    const ParamGroups& get()
    {
        if (!groups_)
            groups_ = read_param_groups(file_);
        return *groups_;
    }

private:
    InputFile& file_;
    std::optional<ParamGroups> groups_;
};

// What one array's parameters, its own and those of the groups it names, say of it.
bool array_encoding(pugi::xml_node array, LazyParamGroups& groups, ArrayEncoding& enc,
                    std::string& error, MzmlError* kind)
{
    for (pugi::xml_node p : array.children()) {
        const std::string_view name = p.name();
        if (name == "cvParam") {
            apply_param({p.attribute("accession").value(), p.attribute("name").value()}, enc);
        } else if (name == "referenceableParamGroupRef") {
            const ParamGroups& all = groups.get();
            const auto g = all.find(p.attribute("ref").value());
            if (g == all.end())
                return fail(error, kind, MzmlError::format,
                            "an array of the spectrum names the missing parameter group \"" +
                                std::string(p.attribute("ref").value()) + "\"");
            for (const CvParam& c : g->second)
                apply_param(c, enc);
        }
    }
    return true;
}

// One array of the spectrum that is to be read.
struct FoundArray {
    pugi::xml_node node;
    ArrayEncoding enc;
    std::uint64_t count = 0;
};

// The first m/z and the first intensity array of the spectrum, each with its length: its own
// "arrayLength" or the spectrum's default. A missing one keeps an empty node.
bool find_arrays(pugi::xml_node spectrum, std::uint64_t default_count, InputFile& file,
                 FoundArray& mz, FoundArray& intensity, std::string& error, MzmlError* kind)
{
    LazyParamGroups groups(file);
    for (pugi::xml_node a : spectrum.child("binaryDataArrayList").children("binaryDataArray")) {
        ArrayEncoding enc;
        if (!array_encoding(a, groups, enc, error, kind))
            return false;
        if (enc.kind == ArrayKind::other)
            continue;
        FoundArray& f = enc.kind == ArrayKind::mz ? mz : intensity;
        if (f.node)
            continue;  // the first array of each kind counts
        f.node = a;
        f.enc = enc;
        f.count = default_count;
        if (const pugi::xml_attribute len = a.attribute("arrayLength"))
            if (!read_count(len.value(), f.count))
                return fail(error, kind, MzmlError::format,
                            "an array of the spectrum has an invalid arrayLength");
    }
    return true;
}

// Refuses arrays that are missing, encoded in a way this reader does not decode, of different
// lengths, or longer than a record may hold.
bool arrays_readable(const FoundArray& mz, const FoundArray& intensity, const std::string& id,
                     std::string& error, MzmlError* kind)
{
    if (!mz.node)
        return fail(error, kind, MzmlError::no_array,
                    "the spectrum \"" + id + "\" has no m/z array");
    if (!intensity.node)
        return fail(error, kind, MzmlError::no_array,
                    "the spectrum \"" + id + "\" has no intensity array");
    for (const FoundArray* f : {&mz, &intensity}) {
        const char* what = f == &mz ? "m/z" : "intensity";
        if (!f->enc.unsupported.empty())
            return fail(error, kind, MzmlError::encoding,
                        std::string("the ") + what + " array is encoded as " + f->enc.unsupported +
                            ", which cannot be read");
        if (f->enc.width == 0)
            return fail(error, kind, MzmlError::encoding,
                        std::string("the ") + what +
                            " array is neither 32- nor 64-bit floating point");
        if (!f->enc.compression_known)
            return fail(error, kind, MzmlError::encoding,
                        std::string("the ") + what + " array does not say how it is compressed");
    }
    if (mz.count != intensity.count)
        return fail(error, kind, MzmlError::array_data,
                    "the m/z array holds " + std::to_string(mz.count) +
                        " values and the intensity array " + std::to_string(intensity.count));
    if (mz.count > static_cast<std::uint64_t>(max_tavix_points))
        return fail(error, kind, MzmlError::too_many,
                    "the spectrum holds " + std::to_string(mz.count) + " points; at most " +
                        std::to_string(max_tavix_points) + " can be read");
    return true;
}

// The base64 text of an array ("" when it has none).
const char* binary_text(const FoundArray& array)
{
    const pugi::xml_node text = array.node.child("binary").first_child();
    return text ? text.value() : "";
}

// Decodes both arrays, which arrays_readable() has passed, into `out`; `out` is left empty when
// either cannot be read.
bool decode_arrays(const FoundArray& mz, const FoundArray& intensity, MzmlArrays& out,
                   std::string& error, MzmlError* kind)
{
    const std::size_t count = static_cast<std::size_t>(mz.count);
    std::string why;
    const char* mz_chars = binary_text(mz);
    if (!decode_array(mz_chars, std::strlen(mz_chars), mz.enc, count, out.mz, why)) {
        out = {};
        return fail(error, kind, MzmlError::array_data, "the m/z array cannot be read: " + why);
    }
    const char* in_chars = binary_text(intensity);
    if (!decode_array(in_chars, std::strlen(in_chars), intensity.enc, count, out.intensity, why)) {
        out = {};
        return fail(error, kind, MzmlError::array_data,
                    "the intensity array cannot be read: " + why);
    }
    return true;
}

}  // namespace

std::string_view MzmlSpectrumList::id(const MzmlSpectrumRef& spectrum) const
{
    if (spectrum.id_at > ids.size() || spectrum.id_size > ids.size() - spectrum.id_at)
        return {};
    return std::string_view(ids).substr(static_cast<std::size_t>(spectrum.id_at), spectrum.id_size);
}

void MzmlSpectrumList::add(std::uint64_t offset, std::string_view id)
{
    MzmlSpectrumRef ref;
    ref.offset = offset;
    ref.id_at = ids.size();
    ref.id_size = static_cast<std::uint32_t>(std::min<std::size_t>(id.size(), UINT32_MAX));
    ids.append(id.substr(0, ref.id_size));
    spectra.push_back(ref);
}

long long MzmlSpectrumList::last_scan() const
{
    long long last = 0;
    for (const auto& s : spectra)
        last = std::max(last, s.scan);
    return last;
}

const MzmlSpectrumRef* MzmlSpectrumList::find(long long scan) const
{
    for (const auto& s : spectra)
        if (s.scan == scan)
            return &s;
    return nullptr;
}

long long mzml_scan_of_id(std::string_view id)
{
    std::size_t at = 0;
    while ((at = id.find("scan=", at)) != std::string_view::npos) {
        if (at == 0 || is_space(id[at - 1])) {
            long long n = 0;
            std::size_t k = at + 5;
            const std::size_t first = k;
            for (; k < id.size() && id[k] >= '0' && id[k] <= '9'; ++k) {
                if (n > (std::numeric_limits<long long>::max() - 9) / 10)
                    return 0;
                n = n * 10 + (id[k] - '0');
            }
            if (k > first && (k == id.size() || is_space(id[k])))
                return n;
        }
        at += 5;
    }
    return 0;
}

bool mzml_base64_decode(const char* t, std::size_t n, std::vector<unsigned char>& out)
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> m{};
        m.fill(b64_bad);
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (unsigned char i = 0; i < 64; ++i)
            m[static_cast<unsigned char>(digits[i])] = i;
        for (unsigned char c : {' ', '\t', '\n', '\r'})
            m[c] = b64_space;
        m['='] = b64_pad;
        return m;
    }();
    const auto* s = reinterpret_cast<const unsigned char*>(t);
    out.resize(n / 4 * 3 + 3);
    unsigned char* o = out.data();
    std::uint32_t acc = 0;
    int sextets = 0;
    int pads = 0;
    std::size_t i = 0;
    while (i < n) {
        if (sextets == 0 && pads == 0) {
            while (i + 4 <= n) {
                const unsigned a = table[s[i]], b = table[s[i + 1]], c = table[s[i + 2]],
                               d = table[s[i + 3]];
                if ((a | b | c | d) >= 64)
                    break;
                const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o += 3;
                i += 4;
            }
            if (i >= n)
                break;
        }
        const unsigned char c = table[s[i++]];
        if (c < 64) {
            if (pads)
                return false;
            acc = acc << 6 | c;
            if (++sextets == 4) {
                o[0] = static_cast<unsigned char>(acc >> 16);
                o[1] = static_cast<unsigned char>(acc >> 8);
                o[2] = static_cast<unsigned char>(acc);
                o += 3;
                sextets = 0;
                acc = 0;
            }
        } else if (c == b64_space) {
            continue;
        } else if (c == b64_pad) {
            if (++pads > 2)
                return false;
        } else {
            return false;
        }
    }
    if (pads && sextets + pads != 4)
        return false;
    if (sextets == 1)
        return false;
    if (sextets == 2) {
        *o++ = static_cast<unsigned char>(acc >> 4);
    } else if (sextets == 3) {
        *o++ = static_cast<unsigned char>(acc >> 10);
        *o++ = static_cast<unsigned char>(acc >> 2);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

bool mzml_list_spectra(const std::string& path, MzmlSpectrumList& out, std::string& error,
                       MzmlError* kind)
{
    out = {};
    InputFile file(path);
    if (!opened(file, error, kind))
        return false;
    if (!looks_like_mzml(file))
        return fail(error, kind, MzmlError::format, "the file is not an mzML file");
    if (indexed_spectra(file, out)) {
        out.indexed = true;
        return true;
    }
    // A file that ends before its document does was cut short: its list would look whole but
    // miss the spectra after the cut (an index, which sits at the end, is lost with them).
    if (!ends_document(file))
        return fail(error, kind, MzmlError::format,
                    "the file is cut short: it ends before its mzML document does");
    return stream_spectra(file, out, error, kind);
}

bool mzml_read_arrays(const std::string& path, const MzmlSpectrumList& list,
                      const MzmlSpectrumRef& spectrum, MzmlArrays& out, std::string& error,
                      MzmlError* kind)
{
    out = {};
    InputFile file(path);
    if (!opened(file, error, kind))
        return false;
    const std::string wanted_id(list.id(spectrum));
    Fragment fragment;
    if (!load_spectrum(file, list, spectrum, wanted_id, fragment))
        return fail(error, kind, MzmlError::format,
                    "the spectrum \"" + wanted_id + "\" is cut short or broken");

    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(fragment.buf.data(), fragment.length,
                                 pugi::parse_minimal | pugi::parse_escapes))
        return fail(error, kind, MzmlError::format,
                    "the spectrum \"" + wanted_id + "\" is not well-formed XML");
    const pugi::xml_node node = doc.child("spectrum");
    std::uint64_t default_count = 0;
    if (!read_count(node.attribute("defaultArrayLength").value(), default_count))
        return fail(error, kind, MzmlError::format,
                    "the spectrum \"" + wanted_id + "\" has no valid defaultArrayLength");

    FoundArray mz, intensity;
    return find_arrays(node, default_count, file, mz, intensity, error, kind) &&
           arrays_readable(mz, intensity, wanted_id, error, kind) &&
           decode_arrays(mz, intensity, out, error, kind);
}
