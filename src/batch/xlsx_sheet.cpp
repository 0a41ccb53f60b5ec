/*
 * Reads the first worksheet of an .xlsx workbook, from bytes or from a file, into a SheetGrid of
 * the cells that hold something, or gives the reason it cannot. Archive opens the zip over the
 * caller's bytes and hands out entries that count what they unpack against a limit. find_parts
 * reads the small workbook and relationship parts with pugixml to find the first sheet and the
 * shared strings. The large parts stream through XmlPull, whose events ItemText and read_grid
 * follow by element depth. Each reader throws Refusal on a problem, and read_xlsx_first_sheet
 * turns that, or a failed allocation, into a result with its reason and an empty grid.
 */
#include "batch/xlsx_sheet.h"

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "platform/base/no_copy.h"
#include "platform/base/regular_file.h"
#include "platform/base/text.h"

namespace {

constexpr int kMaxRow = 1048576;  // Excel's grid
constexpr int kMaxColumn = 16384;
// A workbook file larger than this is not a target table: it is refused before it is read.
constexpr long long kFileLimit = 256ll * 1024 * 1024;
// The workbook and its relationships are read whole into a document tree, which takes many
// times their size: they are small in any real workbook (a list of sheets).
constexpr std::uint64_t kSmallPartLimit = 1024 * 1024;
// Compared with the first eight bytes in read_xlsx_first_sheet; a match refuses the file as the
// older binary workbook format before any zip reading is tried.
constexpr unsigned char kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Thrown by the archive, XML and sheet readers below; read_xlsx_first_sheet catches it and reports
// its reason, so a refused workbook never yields a partial grid.
struct Refusal {
    std::string reason;
};

// The name of an element or attribute without its namespace prefix: writers differ in the
// prefixes they use for the spreadsheet namespace.
std::string_view local_name(const char* name)
{
    // Example: "x:sheet" gives "sheet" and "sheet" stays as it is; only the first colon splits.
    std::string_view n(name);
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The first element child with that local name, or pugixml's empty node, whose members are safe to
// call, so nested lookups such as child(child(...)) need no checks in between.
pugi::xml_node child(pugi::xml_node node, std::string_view name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            return c;
    return {};
}

// Calls f for each element child with that local name, in document order.
template <typename F>
void for_children(pugi::xml_node node, std::string_view name, F f)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            f(c);
}

class Archive : NoCopy {
public:
    // The zip source reads straight from the caller's bytes and does not free them, so the bytes
    // must outlive the archive. When opening fails the source still belongs to this code and is
    // freed here; once opened, the archive owns it.
    explicit Archive(std::string_view bytes)
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
        if (src) {
            zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
            if (!zip_)
                zip_source_free(src);
        }
        zip_error_fini(&err);
    }
    // zip_discard closes without writing anything back, matching the read-only open.
    ~Archive()
    {
        if (zip_)
            zip_discard(zip_);
    }

    bool open() const { return zip_ != nullptr; }
    bool has(const std::string& name) const { return locate(name) >= 0; }

    // The entry unpacked, never more than the limit whatever its header says.
    std::string read(const std::string& name, std::uint64_t limit = xlsx_entry_limit) const
    {
        // Reads in 64 KiB chunks until Entry::read returns 0; the limit is checked against the
        // header in open_entry and again against what is really unpacked.
        Entry entry = open_entry(name, limit);
        std::string out;
        std::vector<char> chunk(1 << 16);
        while (const size_t n = entry.read(chunk.data(), chunk.size()))
            out.append(chunk.data(), n);
        return out;
    }

    // One entry read piece by piece, so that a large part never stands whole in memory.
    class Entry {
    public:
        // Takes ownership of f, which the destructor closes unless read already closed it at the
        // end of the entry.
        Entry(zip_file_t* f, std::string name, std::uint64_t limit)
            : f_(f), name_(std::move(name)), limit_(limit)
        {}
        ~Entry()
        {
            if (f_)
                zip_fclose(f_);
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        // The moved-from entry is left without a handle, so only one of the two closes it; this is
        // what lets open_entry return an Entry by value.
        Entry(Entry&& o) noexcept : f_(o.f_), name_(std::move(o.name_)), limit_(o.limit_)
        {
            o.f_ = nullptr;
        }
        Entry& operator=(Entry&&) = delete;

        const std::string& name() const { return name_; }
        // Up to n bytes; 0 at the end of the entry.
        size_t read(char* out, size_t n)
        {
            if (!f_)
                return 0;
            // A negative count is a read error. At 0 the file is closed at once, so a failure that
            // zip_fclose reports is turned into a refusal here rather than lost in the destructor.
            const zip_int64_t got = zip_fread(f_, out, n);
            if (got < 0)
                throw Refusal{"damaged entry " + name_};
            if (got == 0) {
                const int closed = zip_fclose(f_);
                f_ = nullptr;
                if (closed != 0)
                    throw Refusal{"damaged entry " + name_};
                return 0;
            }
            // The running total decides, not the header: an entry whose header claims 1 KB but
            // unpacks 2 MB against a 1 MB limit is refused on the chunk that passes 1 MB.
            total_ += static_cast<std::uint64_t>(got);
            if (total_ > limit_)
                throw too_large(name_, limit_);
            return static_cast<size_t>(got);
        }

    private:
        zip_file_t* f_;
        std::string name_;
        std::uint64_t limit_;
        std::uint64_t total_ = 0;
    };

    Entry open_entry(const std::string& name, std::uint64_t limit = xlsx_entry_limit) const
    {
        // The declared size is checked first when the archive knows it, so an entry too large by
        // its header is refused before anything is unpacked.
        const zip_int64_t index = locate(name);
        if (index < 0)
            throw Refusal{name + " is missing"};
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE) && st.size > limit)
            throw too_large(name, limit);
        zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!f)
            throw Refusal{"damaged entry " + name};
        return Entry(f, name, limit);
    }

private:
    // The message gives the limit in whole MB: a limit of 1048576 bytes reads "1 MB".
    static Refusal too_large(const std::string& name, std::uint64_t limit)
    {
        return Refusal{name + " unpacks to more than " + std::to_string(limit / (1024 * 1024)) +
                       " MB"};
    }
    // An exact match first, then a case-insensitive one, so "xl/Workbook.xml" is still found; -1
    // when neither exists.
    zip_int64_t locate(const std::string& name) const
    {
        zip_int64_t i = zip_name_locate(zip_, name.c_str(), 0);
        if (i < 0)
            i = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        return i;
    }
    zip_t* zip_ = nullptr;
};

void parse(pugi::xml_document& doc, const std::string& text, const std::string& name)
{
    // encoding_auto lets pugixml detect the part's encoding; any parse error refuses the workbook
    // with the part's name.
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto))
        throw Refusal{"damaged XML in " + name};
}

// A relationship target resolved against the folder of the part that names it ("xl/").
std::string resolve_target(const std::string& target)
{
    std::vector<std::string> parts;
    // Relative targets are taken under "xl/", and absolute ones drop their leading slash; "." and
    // empty segments are dropped and ".." removes the segment before it, never going above the
    // root. Example: "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "/xl/a.xml" gives
    // "xl/a.xml" and "../b.xml" gives "b.xml".
    std::string path = target.empty() || target[0] != '/' ? "xl/" + target : target.substr(1);
    size_t start = 0;
    // The loop runs one step past the last slash (start equal to the size), so the final segment
    // is taken even with no slash after it.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

struct SheetParts {
    std::string sheet;
    std::string shared_strings;  // empty when the workbook has none
};

// Takes the first <sheet> under <sheets>, reads its relationship id and looks that id up in the
// workbook's relationships for the sheet's part name; the shared-strings part comes from the same
// list by its relationship type.
SheetParts find_parts(const Archive& zip)
{
    const std::string workbook_name = "xl/workbook.xml";
    if (!zip.has(workbook_name))
        throw Refusal{"not an Excel workbook (it holds no xl/workbook.xml)"};
    pugi::xml_document workbook;
    parse(workbook, zip.read(workbook_name, kSmallPartLimit), workbook_name);
    const pugi::xml_node first = child(child(workbook.document_element(), "sheets"), "sheet");
    if (!first)
        throw Refusal{"the workbook holds no worksheet"};
    std::string rid;
    // The id is any prefixed attribute whose local name is "id", since the prefix varies between
    // writers; when several match, the last one wins.
    for (pugi::xml_attribute a = first.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view n(a.name());
        if (n.find(':') != std::string_view::npos && local_name(a.name()) == "id")
            rid = a.value();
    }
    const std::string rels_name = "xl/_rels/workbook.xml.rels";
    if (rid.empty() || !zip.has(rels_name))
        throw Refusal{"the workbook does not say where its first worksheet is"};
    pugi::xml_document rels;
    parse(rels, zip.read(rels_name, kSmallPartLimit), rels_name);
    SheetParts parts;
    // Relationships with TargetMode External point outside the archive and are skipped. Example:
    // Id "rId1" equal to the sheet's id with Target "worksheets/sheet1.xml" gives the sheet part
    // "xl/worksheets/sheet1.xml".
    for_children(rels.document_element(), "Relationship", [&](pugi::xml_node r) {
        const std::string type = r.attribute("Type").value();
        const bool external = std::strcmp(r.attribute("TargetMode").value(), "External") == 0;
        if (external)
            return;
        if (rid == r.attribute("Id").value())
            parts.sheet = resolve_target(r.attribute("Target").value());
        else if (type.size() >= 14 && type.compare(type.size() - 14, 14, "/sharedStrings") == 0)
            parts.shared_strings = resolve_target(r.attribute("Target").value());
    });
    if (parts.sheet.empty())
        throw Refusal{"the workbook does not say where its first worksheet is"};
    if (!zip.has(parts.sheet))
        throw Refusal{"its first worksheet (" + parts.sheet + ") is missing"};
    // Without a shared-strings relationship the usual part name is tried, so cells that refer to
    // shared strings can still be read.
    if (parts.shared_strings.empty() && zip.has("xl/sharedStrings.xml"))
        parts.shared_strings = "xl/sharedStrings.xml";
    return parts;
}

// A pull reader of one XML entry, read piece by piece: the worksheet and the shared strings can
// unpack to tens of megabytes of tiny elements, which a document tree would multiply tenfold.
// It reports elements and their text in order and checks that the tags nest; it knows the
// predefined and numeric character references, CDATA sections, comments and processing
// instructions, and skips a document type declaration. UTF-8 only (what spreadsheet programs
// write).
class XmlPull {
public:
    enum Event { start_tag, end_tag, text, finished };

    explicit XmlPull(Archive::Entry& entry) : entry_(entry) {}

    Event next()
    {
        // A self-closing tag returns its start now and its end on the following call, so callers
        // always see a matched pair. Processing instructions, comments and a document type
        // declaration are skipped inside the loop, as is blank text outside the root.
        if (pending_end_) {
            pending_end_ = false;
            return close_element();
        }
        for (;;) {
            // The end of the entry counts as finished only when a root was read and every element
            // was closed; an empty entry or an unclosed tag is damaged.
            if (!available(1)) {
                if (!open_.empty() || !had_root_)
                    throw damaged();
                return finished;
            }
            if (in_cdata_ || buf_[pos_] != '<') {
                if (read_text())
                    return text;
                continue;
            }
            if (!available(2))
                throw damaged();
            const char c = buf_[pos_ + 1];
            if (c == '?') {
                skip_past("?>");
            } else if (c == '!') {
                if (starts_with("<!--")) {
                    skip_past("-->");
                } else if (starts_with("<![CDATA[")) {
                    // CDATA is accepted only inside the root; the reader then stays in CDATA mode
                    // until read_text meets "]]>".
                    if (open_.empty())
                        throw damaged();
                    pos_ += 9;
                    in_cdata_ = true;
                } else if (starts_with("<!DOCTYPE")) {
                    skip_doctype();
                } else {
                    throw damaged();
                }
            } else if (c == '/') {
                return read_end_tag();
            } else {
                return read_start_tag();
            }
        }
    }

    // The element just started or ended, without its namespace prefix.
    std::string_view name() const { return local_name(name_.c_str()); }
    // Elements open, the one just started included (1 for the root); after an end tag, the
    // depth of its parent.
    size_t depth() const { return open_.size(); }
    // An attribute of the element just started, by its full name; null when absent.
    const std::string* attribute(std::string_view attribute_name) const
    {
        // Compared with the full name as written, prefix included, unlike name().
        for (const auto& [n, v] : attributes_)
            if (n == attribute_name)
                return &v;
        return nullptr;
    }
    // A piece of character data (one text may come in several pieces).
    const std::string& text_piece() const { return text_; }

private:
    static constexpr size_t kChunk = 1 << 16;
    // A tag longer than 1 MiB or nesting deeper than 256 elements is refused as damaged, which
    // bounds the buffer and the stack of open names.
    static constexpr size_t kTagLimit = 1 << 20;
    static constexpr size_t kDepthLimit = 256;

    Refusal damaged() const { return Refusal{"damaged XML in " + entry_.name()}; }

    // At least n bytes unread in the buffer, reading on as needed; false at the end.
    bool available(size_t n)
    {
        // Before growing, the consumed bytes are erased and pos_ returns to 0, so the buffer holds
        // only unread data plus one chunk; any index into buf_ kept across this call must be
        // rebuilt from pos_.
        while (buf_.size() - pos_ < n) {
            if (at_end_)
                return false;
            if (pos_ > 0) {
                buf_.erase(0, pos_);
                pos_ = 0;
            }
            const size_t had = buf_.size();
            buf_.resize(had + kChunk);
            const size_t got = entry_.read(buf_.data() + had, kChunk);
            buf_.resize(had + got);
            if (got == 0)
                at_end_ = true;
            else if (first_read_)
                check_encoding();
            first_read_ = false;
        }
        return true;
    }

    void check_encoding()
    {
        // A zero byte among the first two, or either UTF-16 byte-order mark, means a wide
        // encoding; a one-byte entry counts its missing second byte as nonzero. A UTF-8 byte-order
        // mark is stepped over.
        const unsigned char b0 = static_cast<unsigned char>(buf_[0]);
        const unsigned char b1 = buf_.size() > 1 ? static_cast<unsigned char>(buf_[1]) : 1;
        if (b0 == 0 || b1 == 0 || (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE))
            throw Refusal{entry_.name() + " is not in UTF-8"};
        if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            pos_ = 3;
    }

    bool starts_with(std::string_view what)
    {
        return available(what.size()) && std::string_view(buf_).substr(pos_, what.size()) == what;
    }

    // Consumes everything up to and including the terminator, holding only a chunk at a time.
    void skip_past(std::string_view terminator)
    {
        // The two bytes skipped are "<?" or "<!"; the search for the terminator starts after them.
        pos_ += 2;
        for (;;) {
            const size_t at = buf_.find(terminator, pos_);
            if (at != std::string::npos) {
                pos_ = at + terminator.size();
                return;
            }
            // While the terminator is not yet in the buffer, all but the last size-1 bytes are
            // consumed, so a terminator split across two chunks is still found: for "-->" the
            // final two bytes are kept.
            if (buf_.size() - pos_ >= terminator.size())
                pos_ = buf_.size() - (terminator.size() - 1);
            if (!available(buf_.size() - pos_ + 1))
                throw damaged();
        }
    }

    // "<!DOCTYPE name [ ... ]>": the internal subset may hold '>' of its own declarations.
    void skip_doctype()
    {
        // Steps over "<!DOCTYPE"; a '>' between '[' and ']' belongs to the internal subset and
        // does not end the declaration.
        pos_ += 9;
        bool subset = false;
        for (;;) {
            if (!available(1))
                throw damaged();
            const char c = buf_[pos_++];
            if (c == '[')
                subset = true;
            else if (c == ']')
                subset = false;
            else if (c == '>' && !subset)
                return;
        }
    }

    // Character data up to the next markup (or the end of a CDATA section, or of the buffer);
    // false when it came to nothing.
    bool read_text()
    {
        // Example: with "ab&amp;c<" in the buffer the piece is "ab&c". A text cut by the end of
        // the buffer is handed over as it stands, and the rest comes as a later piece.
        text_.clear();
        while (available(1)) {
            if (in_cdata_) {
                const size_t at = buf_.find("]]>", pos_);
                if (at != std::string::npos) {
                    text_.append(buf_, pos_, at - pos_);
                    pos_ = at + 3;
                    in_cdata_ = false;
                    break;
                }
                // Keep two bytes back: they may open the terminator.
                const size_t take = buf_.size() - pos_ > 2 ? buf_.size() - pos_ - 2 : 0;
                text_.append(buf_, pos_, take);
                pos_ += take;
                // Example: a buffer ending in "xy]]" hands over "xy" and keeps "]]" for the next
                // chunk; when fewer than three bytes remain and nothing more can be read, the
                // CDATA never ends and the entry is damaged.
                if (!available(3))
                    throw damaged();
                // A piece that came to nothing (two bytes or fewer were left) loops to read more
                // instead of returning empty text.
                if (!text_.empty())
                    break;
                continue;
            }
            const char c = buf_[pos_];
            if (c == '<')
                break;
            if (c == '&') {
                append_reference(text_);
                continue;
            }
            const size_t stop = buf_.find_first_of("<&", pos_);
            const size_t end = stop == std::string::npos ? buf_.size() : stop;
            text_.append(buf_, pos_, end - pos_);
            pos_ = end;
            if (stop == std::string::npos)
                break;  // hand over what the buffer held
        }
        if (!in_cdata_ && open_.empty()) {
            // Outside the root only blanks may stand.
            if (text_.find_first_not_of(" \t\r\n") != std::string::npos)
                throw damaged();
            return false;
        }
        return !text_.empty();
    }

    // "&...;" at pos_: the character it stands for, or the '&' itself when it names nothing
    // known (as a lenient reader does).
    void append_reference(std::string& out)
    {
        // Pulls in up to twelve bytes so that a name of at most ten characters and its ';' are in
        // the buffer; the result is not needed, because a missing ';' just makes the reference
        // unknown.
        available(12);
        const size_t semi = buf_.find(';', pos_);
        const std::string_view ref = semi == std::string::npos || semi - pos_ > 11
                                         ? std::string_view()
                                         : std::string_view(buf_).substr(pos_ + 1, semi - pos_ - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [n, ch] : kNamed) {
            if (ref == n) {
                out += ch;
                pos_ = semi + 1;
                return;
            }
        }
        // Example: "&#x41;" gives 'A'. A zero code, a value past 0x10FFFF, a non-digit or a '#'
        // with no digits leaves the '&' as text.
        if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            unsigned long code = 0;
            bool ok = ref.size() > (hex ? 2u : 1u);
            for (size_t i = hex ? 2 : 1; ok && i < ref.size(); ++i) {
                const char d = ref[i];
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f')
                    v = (d | 0x20) - 'a' + 10;
                // The bound is checked before each multiplication, so code never exceeds sixteen
                // times 0x10FFFF plus a digit and cannot overflow.
                ok = v >= 0 && code <= 0x10FFFF;
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            }
            if (ok && code > 0 && code <= 0x10FFFF) {
                append_utf8(out, code);
                pos_ = semi + 1;
                return;
            }
        }
        out += '&';
        ++pos_;
    }

    // One code point in one to four bytes; for 233 the first byte is 0xC0 | (233 >> 6) = 0xC3 and
    // the second 0x80 | (233 & 0x3F) = 0xA9.
    static void append_utf8(std::string& out, unsigned long code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The whole tag from pos_ to its '>' (outside quoted values) in the buffer; its length.
    size_t tag_length()
    {
        char quote = 0;
        for (size_t i = pos_ + 1;; ++i) {
            if (i - pos_ > kTagLimit)
                throw damaged();
            // When the tag runs past the buffer, available may erase the consumed prefix and move
            // pos_ to 0, so i is rebuilt from its offset within the tag rather than kept as an
            // index.
            if (i >= buf_.size()) {
                const size_t at = i - pos_;
                if (!available(at + 1))
                    throw damaged();
                i = pos_ + at;
            }
            const char c = buf_[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i - pos_ + 1;
            }
        }
    }

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool ends_name(char c) { return blank(c) || c == '/' || c == '>' || c == '='; }

    Event read_start_tag()
    {
        const size_t len = tag_length();
        // A view into buf_ that stays valid because nothing below reads more data; the tag is
        // consumed at once.
        const std::string_view tag = std::string_view(buf_).substr(pos_ + 1, len - 2);
        pos_ += len;
        size_t i = 0;
        while (i < tag.size() && !ends_name(tag[i]))
            ++i;
        // A tag must begin with a name: "< a>" and "<>" are damaged.
        if (i == 0)
            throw damaged();
        name_.assign(tag.substr(0, i));
        attributes_.clear();
        bool self_closing = false;
        for (;;) {
            while (i < tag.size() && blank(tag[i]))
                ++i;
            if (i == tag.size())
                break;
            // A '/' counts only as the tag's last character, making the element self-closing;
            // anywhere else it starts an empty attribute name and is damaged.
            if (tag[i] == '/' && i + 1 == tag.size()) {
                self_closing = true;
                break;
            }
            const size_t name_start = i;
            while (i < tag.size() && !ends_name(tag[i]))
                ++i;
            if (i == name_start)
                throw damaged();
            std::string attribute_name(tag.substr(name_start, i - name_start));
            while (i < tag.size() && blank(tag[i]))
                ++i;
            if (i == tag.size() || tag[i] != '=')
                throw damaged();
            ++i;
            while (i < tag.size() && blank(tag[i]))
                ++i;
            if (i == tag.size() || (tag[i] != '"' && tag[i] != '\''))
                throw damaged();
            const char quote = tag[i++];
            const size_t close = tag.find(quote, i);
            if (close == std::string_view::npos)
                throw damaged();
            attributes_.emplace_back(std::move(attribute_name), decode(tag.substr(i, close - i)));
            i = close + 1;
            // Each value must be followed by a blank, a '/' or the end of the tag: "a='1'b='2'" is
            // refused.
            if (i < tag.size() && !blank(tag[i]) && tag[i] != '/')
                throw damaged();
        }
        if (open_.empty() && had_root_)
            throw damaged();  // a second root element
        if (open_.size() == kDepthLimit)
            throw damaged();
        open_.push_back(name_);
        had_root_ = true;
        pending_end_ = self_closing;
        return start_tag;
    }

    Event read_end_tag()
    {
        const size_t len = tag_length();
        // End tags are matched against the full name, prefix included, so <x:c> must be closed by
        // </x:c>; blanks before the '>' are allowed.
        std::string_view tag = std::string_view(buf_).substr(pos_ + 2, len - 3);
        while (!tag.empty() && blank(tag.back()))
            tag.remove_suffix(1);
        if (open_.empty() || tag != open_.back())
            throw damaged();
        pos_ += len;
        return close_element();
    }

    Event close_element()
    {
        // name() then reports the element that ended, for callers that check which one closed.
        name_ = std::move(open_.back());
        open_.pop_back();
        return end_tag;
    }

    // An attribute value with its references resolved.
    static std::string decode(std::string_view raw)
    {
        // Only the five predefined references are resolved, and any other '&' is kept as written.
        // Tab, newline and carriage return become spaces, as XML's attribute-value normalisation
        // asks.
        std::string out;
        out.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i] == '\t' || raw[i] == '\n' || raw[i] == '\r' ? ' ' : raw[i];
                continue;
            }
            const size_t semi = raw.find(';', i);
            const std::string_view ref = semi == std::string_view::npos
                                             ? std::string_view()
                                             : raw.substr(i + 1, semi - i - 1);
            const char* known = ref == "lt"     ? "<"
                                : ref == "gt"   ? ">"
                                : ref == "amp"  ? "&"
                                : ref == "quot" ? "\""
                                : ref == "apos" ? "'"
                                                : nullptr;
            if (known) {
                out += known;
                i = semi;
            } else {
                out += '&';
            }
        }
        return out;
    }

    Archive::Entry& entry_;
    std::string buf_;
    size_t pos_ = 0;
    bool at_end_ = false;
    bool first_read_ = true;
    bool in_cdata_ = false;
    bool had_root_ = false;
    bool pending_end_ = false;
    // Names of the open elements as written, innermost last; its size is depth().
    std::vector<std::string> open_;
    std::string name_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::string text_;
};

// The text of a string item (<si> or <is>) that starts at `depth`: its own <t>, or its rich-text
// runs joined. Phonetic runs (<rPh>) are readings, not part of the text. Fed the reader's
// events until the item's end tag.
class ItemText {
public:
    // depth_ is the depth of the item's own start tag; in the shared strings <si> stands at 2, so
    // its <t> is at 3 and a run's <t> at 4.
    explicit ItemText(size_t depth) : depth_(depth) {}

    // Takes one event; true once the item has ended.
    bool take(XmlPull& x, XmlPull::Event e)
    {
        if (e == XmlPull::start_tag) {
            const size_t d = x.depth();
            // A run (<r>) directly under the item lets a <t> one level lower count; a <t> inside
            // <rPh> stays out because run_ is false there.
            if (d == depth_ + 1)
                run_ = x.name() == "r";
            if ((d == depth_ + 1 && x.name() == "t") ||
                (d == depth_ + 2 && run_ && x.name() == "t"))
                in_t_ = d;
        } else if (e == XmlPull::end_tag) {
            // After an end tag depth() is the parent's, so depth() + 1 is the depth of the element
            // that ended.
            if (x.depth() + 1 == in_t_)
                in_t_ = 0;
            if (x.depth() + 1 == depth_ + 1)
                run_ = false;
            // True only when the item's own element ends, so one ItemText takes exactly the events
            // between its start and end tags.
            return x.depth() + 1 == depth_;
        } else if (e == XmlPull::text && in_t_ == x.depth()) {
            // Text counts only while a <t> is the innermost open element; pieces of one text are
            // joined.
            text_ += x.text_piece();
        }
        return false;
    }
    std::string& text() { return text_; }

private:
    size_t depth_;
    size_t in_t_ = 0;
    bool run_ = false;
    std::string text_;
};

// No part, or a part that is named but absent, gives an empty list; a cell that then names a
// shared string is refused in read_cell.
std::vector<std::string> read_shared_strings(const Archive& zip, const std::string& name)
{
    std::vector<std::string> strings;
    if (name.empty() || !zip.has(name))
        return strings;
    Archive::Entry entry = zip.open_entry(name);
    XmlPull x(entry);
    std::unique_ptr<ItemText> item;
    for (XmlPull::Event e = x.next(); e != XmlPull::finished; e = x.next()) {
        if (item) {
            if (item->take(x, e)) {
                strings.push_back(std::move(item->text()));
                item.reset();
            }
        } else if (e == XmlPull::start_tag && x.depth() == 2 && x.name() == "si") {
            // The limit is checked before a new item starts, so the list never grows past it.
            if (strings.size() == xlsx_shared_string_limit)
                throw Refusal{"more than 1,000,000 shared strings"};
            item = std::make_unique<ItemText>(2);
        }
    }
    return strings;
}

bool parse_number(std::string_view text, double& value)
{
    size_t used = 0;
    double v = 0;
    // Only blanks may follow the number: "12.5\n" is a number, "12.5x" is not, and a value that is
    // not finite is refused.
    if (!scan_double(text, v, &used) || !std::isfinite(v))
        return false;
    for (size_t i = used; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
            return false;
    value = v;
    return true;
}

// What one <c> element held: its type attribute, its first <v> and its first <is>.
struct RawCell {
    std::string type;
    bool has_value = false;
    std::string value;
    bool has_inline = false;
    std::string inline_text;
};

// Maps the cell's type attribute to a SheetCell: an inline string, a shared string by index, a
// formula's string, a number, or other; a cell with no value stays empty and read_grid does not
// store it.
SheetCell read_cell(const RawCell& c, const std::vector<std::string>& strings,
                    const std::string& sheet_name)
{
    SheetCell cell;
    if (c.type == "inlineStr") {
        if (c.has_inline) {
            cell.kind = SheetCell::text;
            cell.str = c.inline_text;
        }
        return cell;
    }
    if (!c.has_value)
        return cell;  // no value (a formula never calculated, or a formatted blank)
    const std::string_view text = c.value;
    if (c.type == "s") {
        int index = -1;
        size_t used = 0;
        // The index must parse and lie from 0 to the list's size minus 1; with 3 shared strings,
        // "3" or "-1" refuses the whole sheet.
        if (!scan_int(text, index, &used) || index < 0 ||
            static_cast<size_t>(index) >= strings.size())
            throw Refusal{"damaged worksheet " + sheet_name + " (a cell names shared string " +
                          std::string(text.substr(0, 20)) + ", which is not there)"};
        cell.kind = SheetCell::text;
        cell.str = strings[static_cast<size_t>(index)];
    } else if (c.type == "str") {
        cell.kind = SheetCell::text;
        cell.str = c.value;
    } else if (c.type.empty() || c.type == "n") {
        // A number cell whose text is not a finite number is kept as other, not dropped.
        cell.kind = parse_number(text, cell.value) ? SheetCell::number : SheetCell::other;
    } else {
        cell.kind = SheetCell::other;  // booleans, errors, dates
    }
    return cell;
}

// Reads the worksheet as it streams by: only the cells found are kept, at most the cell limit.
SheetGrid read_grid(const Archive& zip, const SheetParts& parts)
{
    // The shared strings are read in full first, because the worksheet's cells refer to them by
    // index while it streams.
    const std::vector<std::string> strings = read_shared_strings(zip, parts.shared_strings);
    Archive::Entry entry = zip.open_entry(parts.sheet);
    XmlPull x(entry);
    SheetGrid grid;
    const auto damaged_sheet = [&](const std::string& what, const std::string* value) {
        return Refusal{"damaged worksheet " + parts.sheet + " (" + what +
                       (value ? " " + value->substr(0, 20) : std::string()) + ")"};
    };
    // Depths follow the sheet's layout: <worksheet> 1, <sheetData> 2, <row> 3, <c> 4, and <v> or
    // <is> 5; the flags say which of these is open.
    bool sheet_data_seen = false, in_sheet_data = false, in_row = false, in_cell = false;
    int row = 0, column = 0;
    RawCell cell;
    size_t in_value = 0;  // depth of the cell's first <v> while it is open
    std::unique_ptr<ItemText> item;
    for (XmlPull::Event e = x.next(); e != XmlPull::finished; e = x.next()) {
        const size_t d = x.depth();
        if (e == XmlPull::start_tag && d == 1 && x.name() != "worksheet")
            throw Refusal{"its first sheet is not a worksheet (a chart or a dialog sheet)"};
        // While an inline string is open, every event, its end tag included, goes to its ItemText.
        if (item) {
            if (item->take(x, e)) {
                cell.inline_text = std::move(item->text());
                item.reset();
            }
            continue;
        }
        if (e == XmlPull::text) {
            // Text counts only directly inside the cell's first <v>; pieces split across buffers
            // are joined.
            if (in_value && d == in_value)
                cell.value += x.text_piece();
            continue;
        }
        if (e == XmlPull::end_tag) {
            // d is the parent's depth here: the element that ended stood at d + 1.
            if (in_value && d + 1 == in_value) {
                in_value = 0;
            } else if (in_cell && d + 1 == 4) {
                in_cell = false;
                SheetCell c = read_cell(cell, strings, parts.sheet);
                if (c.kind != SheetCell::empty) {
                    if (grid.size() == xlsx_cell_limit)
                        throw Refusal{"its first worksheet holds more than 100,000 filled "
                                      "cells: not a table of targets"};
                    grid.set(row, column, std::move(c));
                }
            } else if (in_row && d + 1 == 3) {
                in_row = false;
            } else if (in_sheet_data && d + 1 == 2) {
                in_sheet_data = false;
            }
            continue;
        }
        // A start tag at depth d.
        if (d == 2 && !sheet_data_seen && x.name() == "sheetData") {
            sheet_data_seen = in_sheet_data = true;
        } else if (d == 3 && in_sheet_data && x.name() == "row") {
            // Without numbers, rows and cells follow on from the one before.
            in_row = true;
            // Example: rows with r="1", then one without r, then r="5" become rows 1, 2 and 5; an
            // r of 3 after that, or one past 1048576, refuses the sheet.
            const std::string* rn = x.attribute("r");
            int next = row + 1;
            if (rn && (!scan_int(*rn, next) || next <= row || next > kMaxRow))
                throw damaged_sheet("row number", rn);
            row = next;
            column = 0;
        } else if (d == 4 && in_row && x.name() == "c") {
            in_cell = true;
            const std::string* ref = x.attribute("r");
            // Without r a cell takes the next column; with r it must name the current row.
            // Example: in row 2, "B2" then a cell without r gives columns 2 and 3, while "B3" is
            // refused.
            int cell_row = row, cell_column = column + 1;
            if (ref && (!parse_cell_reference(*ref, cell_row, cell_column) || cell_row != row))
                throw damaged_sheet("cell reference", ref);
            // parse_cell_reference already refuses a column past XFD, so this catches a cell
            // without r that follows column 16384.
            if (cell_column > kMaxColumn)
                throw damaged_sheet("a row past column XFD", nullptr);
            column = cell_column;
            cell = RawCell{};
            if (const std::string* t = x.attribute("t"))
                cell.type = *t;
        } else if (d == 5 && in_cell && x.name() == "v" && !cell.has_value) {
            cell.has_value = true;
            in_value = d;
        } else if (d == 5 && in_cell && x.name() == "is" && !cell.has_inline) {
            cell.has_inline = true;
            item = std::make_unique<ItemText>(d);
        }
    }
    return grid;
}

}  // namespace

const SheetCell& SheetGrid::at(int row, int column) const
{
    // A missing cell returns one shared default-constructed SheetCell, so the reference stays
    // valid after the call.
    static const SheetCell none;
    const auto it = cells_.find({row, column});
    return it == cells_.end() ? none : it->second;
}

void SheetGrid::set(int row, int column, SheetCell cell)
{
    // A second cell at the same place replaces the first.
    cells_[{row, column}] = std::move(cell);
}

// Letters are a column in bijective base 26, case ignored: "A" is 1, "Z" 26, "AA" 27 and "XFD" 24
// × 676 + 6 × 26 + 4 = 16384. A '$' may stand before the letters and before the digits, as in
// "$B$7" (row 7, column 2).
bool parse_cell_reference(std::string_view ref, int& row, int& column)
{
    size_t i = 0;
    long col = 0;
    while (i < ref.size() && ref[i] == '$')
        ++i;
    const size_t letters = i;
    while (i < ref.size() &&
           ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        col = col * 26 + (ref[i] | 0x20) - 'a' + 1;
        // Checked after each step, so a long run of letters or digits stops before it can
        // overflow.
        if (col > kMaxColumn)
            return false;
        ++i;
    }
    if (i == letters)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    long r = 0;
    const size_t digits = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        r = r * 10 + (ref[i] - '0');
        if (r > kMaxRow)
            return false;
        ++i;
    }
    // The reference needs letters, then digits, then nothing more, with a row of at least 1: "B",
    // "B0" and "B7x" are refused.
    if (i == digits || i != ref.size() || r < 1)
        return false;
    row = static_cast<int>(r);
    column = static_cast<int>(col);
    return true;
}

SheetReadResult read_xlsx_first_sheet(std::string_view bytes)
{
    SheetReadResult result;
    if (bytes.size() >= sizeof kOleSignature &&
        std::memcmp(bytes.data(), kOleSignature, sizeof kOleSignature) == 0) {
        result.reason = "an Excel 97-2003 workbook: save it as an Excel workbook (*.xlsx) and "
                        "import that";
        return result;
    }
    // The archive borrows the bytes only for its own life, which ends before this function
    // returns. find_parts runs before read_grid, so a workbook with no sheet to be found is
    // refused before any worksheet is streamed.
    try {
        Archive zip(bytes);
        if (!zip.open())
            throw Refusal{"not an Excel workbook (*.xlsx): it is no zip archive"};
        result.grid = read_grid(zip, find_parts(zip));
        result.ok = true;
    } catch (const Refusal& r) {
        result.reason = r.reason;
        result.grid = {};
    } catch (const std::bad_alloc&) {
        result.reason = "too large to read";
        result.grid = {};
    }
    return result;
}

SheetReadResult read_xlsx_first_sheet_file(const std::string& path)
{
    SheetReadResult result;
    std::string why;
    // open_regular_file gives null with its reason in why, and that reason is reported as it
    // stands.
    FILE* f = open_regular_file(path, why);
    if (!f) {
        result.reason = why;
        return result;
    }
    // The holder closes the file on every return below, the early ones included.
    std::unique_ptr<FILE, int (*)(FILE*)> hold(f, std::fclose);
    std::string bytes;
    char chunk[1 << 16];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.append(chunk, n);
        // The size is checked after each 64 KiB chunk, so at most one chunk past 256 MB is held
        // before the file is refused.
        if (static_cast<long long>(bytes.size()) > kFileLimit) {
            result.reason = "larger than 256 MB: not a table of targets";
            return result;
        }
    }
    // fread returning 0 means either the end or an error; ferror tells them apart.
    if (std::ferror(f)) {
        result.reason = "could not be read";
        return result;
    }
    // bytes lives until this call returns, which covers the whole life of the archive built over
    // it.
    return read_xlsx_first_sheet(bytes);
}
