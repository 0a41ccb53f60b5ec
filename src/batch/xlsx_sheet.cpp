#include "batch/xlsx_sheet.h"

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "platform/base/regular_file.h"
#include "platform/base/text.h"

namespace {

constexpr int kMaxRow = 1048576;  // Excel's grid
constexpr int kMaxColumn = 16384;
// A workbook file larger than this is not a target table: it is refused before it is read.
constexpr long long kFileLimit = 256ll * 1024 * 1024;
constexpr unsigned char kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

struct Refusal {
    std::string reason;
};

// The name of an element or attribute without its namespace prefix: writers differ in the
// prefixes they use for the spreadsheet namespace.
std::string_view local_name(const char* name)
{
    std::string_view n(name);
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            return c;
    return {};
}

template <typename F>
void for_children(pugi::xml_node node, std::string_view name, F f)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            f(c);
}

// The text of a string item (<si> or <is>): its own <t>, or its rich-text runs joined. Phonetic
// runs (<rPh>) are readings, not part of the text.
std::string string_item_text(pugi::xml_node item)
{
    std::string text;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const std::string_view n = local_name(c.name());
        if (n == "t")
            text += c.child_value();
        else if (n == "r")
            text += child(c, "t").child_value();
    }
    return text;
}

class Archive {
public:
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
    ~Archive()
    {
        if (zip_)
            zip_discard(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool open() const { return zip_ != nullptr; }
    bool has(const std::string& name) const { return locate(name) >= 0; }

    // The entry unpacked, never more than the limit whatever its header says.
    std::string read(const std::string& name) const
    {
        const zip_int64_t index = locate(name);
        if (index < 0)
            throw Refusal{name + " is missing"};
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE) && st.size > xlsx_entry_limit)
            throw too_large(name);
        zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!f)
            throw Refusal{"damaged entry " + name};
        std::string out;
        std::vector<char> chunk(1 << 16);
        for (;;) {
            const zip_int64_t n = zip_fread(f, chunk.data(), chunk.size());
            if (n < 0) {
                zip_fclose(f);
                throw Refusal{"damaged entry " + name};
            }
            if (n == 0)
                break;
            out.append(chunk.data(), static_cast<size_t>(n));
            if (out.size() > xlsx_entry_limit) {
                zip_fclose(f);
                throw too_large(name);
            }
        }
        if (zip_fclose(f) != 0)
            throw Refusal{"damaged entry " + name};
        return out;
    }

private:
    static Refusal too_large(const std::string& name)
    {
        return Refusal{name + " unpacks to more than " +
                       std::to_string(xlsx_entry_limit / (1024 * 1024)) + " MB"};
    }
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
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto))
        throw Refusal{"damaged XML in " + name};
}

// A relationship target resolved against the folder of the part that names it ("xl/").
std::string resolve_target(const std::string& target)
{
    std::vector<std::string> parts;
    std::string path = target.empty() || target[0] != '/' ? "xl/" + target : target.substr(1);
    size_t start = 0;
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

SheetParts find_parts(const Archive& zip)
{
    const std::string workbook_name = "xl/workbook.xml";
    if (!zip.has(workbook_name))
        throw Refusal{"not an Excel workbook (it holds no xl/workbook.xml)"};
    pugi::xml_document workbook;
    parse(workbook, zip.read(workbook_name), workbook_name);
    const pugi::xml_node first = child(child(workbook.document_element(), "sheets"), "sheet");
    if (!first)
        throw Refusal{"the workbook holds no worksheet"};
    std::string rid;
    for (pugi::xml_attribute a = first.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view n(a.name());
        if (n.find(':') != std::string_view::npos && local_name(a.name()) == "id")
            rid = a.value();
    }
    const std::string rels_name = "xl/_rels/workbook.xml.rels";
    if (rid.empty() || !zip.has(rels_name))
        throw Refusal{"the workbook does not say where its first worksheet is"};
    pugi::xml_document rels;
    parse(rels, zip.read(rels_name), rels_name);
    SheetParts parts;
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
    if (parts.shared_strings.empty() && zip.has("xl/sharedStrings.xml"))
        parts.shared_strings = "xl/sharedStrings.xml";
    return parts;
}

std::vector<std::string> read_shared_strings(const Archive& zip, const std::string& name)
{
    std::vector<std::string> strings;
    if (name.empty() || !zip.has(name))
        return strings;
    pugi::xml_document doc;
    parse(doc, zip.read(name), name);
    for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling()) {
        if (si.type() != pugi::node_element || local_name(si.name()) != "si")
            continue;
        if (strings.size() == xlsx_shared_string_limit)
            throw Refusal{"more than 1,000,000 shared strings"};
        strings.push_back(string_item_text(si));
    }
    return strings;
}

bool parse_number(std::string_view text, double& value)
{
    size_t used = 0;
    double v = 0;
    if (!scan_double(text, v, &used) || !std::isfinite(v))
        return false;
    for (size_t i = used; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
            return false;
    value = v;
    return true;
}

SheetCell read_cell(pugi::xml_node c, const std::vector<std::string>& strings,
                    const std::string& sheet_name)
{
    SheetCell cell;
    const std::string type = c.attribute("t").value();
    const pugi::xml_node v = child(c, "v");
    if (type == "inlineStr") {
        if (const pugi::xml_node is = child(c, "is")) {
            cell.kind = SheetCell::text;
            cell.str = string_item_text(is);
        }
        return cell;
    }
    if (!v)
        return cell;  // no value (a formula never calculated, or a formatted blank)
    const std::string_view text = v.child_value();
    if (type == "s") {
        int index = -1;
        size_t used = 0;
        if (!scan_int(text, index, &used) || index < 0 ||
            static_cast<size_t>(index) >= strings.size())
            throw Refusal{"damaged worksheet " + sheet_name + " (a cell names shared string " +
                          std::string(text.substr(0, 20)) + ", which is not there)"};
        cell.kind = SheetCell::text;
        cell.str = strings[static_cast<size_t>(index)];
    } else if (type == "str") {
        cell.kind = SheetCell::text;
        cell.str = std::string(text);
    } else if (type.empty() || type == "n") {
        cell.kind = parse_number(text, cell.value) ? SheetCell::number : SheetCell::other;
    } else {
        cell.kind = SheetCell::other;  // booleans, errors, dates
    }
    return cell;
}

SheetGrid read_grid(const Archive& zip, const SheetParts& parts)
{
    const std::vector<std::string> strings = read_shared_strings(zip, parts.shared_strings);
    pugi::xml_document doc;
    parse(doc, zip.read(parts.sheet), parts.sheet);
    const pugi::xml_node root = doc.document_element();
    if (local_name(root.name()) != "worksheet")
        throw Refusal{"its first sheet is not a worksheet (a chart or a dialog sheet)"};
    SheetGrid grid;
    int row = 0;
    for_children(child(root, "sheetData"), "row", [&](pugi::xml_node r) {
        // Without numbers, rows and cells follow on from the one before.
        const pugi::xml_attribute rn = r.attribute("r");
        int next = row + 1;
        if (rn && (!scan_int(rn.value(), next) || next <= row || next > kMaxRow))
            throw Refusal{"damaged worksheet " + parts.sheet + " (row number " +
                          std::string(rn.value()).substr(0, 20) + ")"};
        row = next;
        int column = 0;
        for_children(r, "c", [&](pugi::xml_node c) {
            const pugi::xml_attribute ref = c.attribute("r");
            int cell_row = row, cell_column = column + 1;
            if (ref &&
                (!parse_cell_reference(ref.value(), cell_row, cell_column) || cell_row != row))
                throw Refusal{"damaged worksheet " + parts.sheet + " (cell reference " +
                              std::string(ref.value()).substr(0, 20) + ")"};
            if (cell_column > kMaxColumn)
                throw Refusal{"damaged worksheet " + parts.sheet + " (a row past column XFD)"};
            column = cell_column;
            SheetCell cell = read_cell(c, strings, parts.sheet);
            if (cell.kind != SheetCell::empty)
                grid.set(row, column, std::move(cell));
        });
    });
    return grid;
}

}  // namespace

const SheetCell& SheetGrid::at(int row, int column) const
{
    static const SheetCell none;
    const auto it = cells_.find({row, column});
    return it == cells_.end() ? none : it->second;
}

void SheetGrid::set(int row, int column, SheetCell cell)
{
    cells_[{row, column}] = std::move(cell);
}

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
    FILE* f = open_regular_file(path, why);
    if (!f) {
        result.reason = why;
        return result;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> hold(f, std::fclose);
    std::string bytes;
    char chunk[1 << 16];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.append(chunk, n);
        if (static_cast<long long>(bytes.size()) > kFileLimit) {
            result.reason = "larger than 256 MB: not a table of targets";
            return result;
        }
    }
    if (std::ferror(f)) {
        result.reason = "could not be read";
        return result;
    }
    return read_xlsx_first_sheet(bytes);
}
