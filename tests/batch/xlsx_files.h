// Workbooks written by the tests themselves: a zip archive (libzip) holding the parts of an
// ".xlsx" file, with cells given as their XML.
#pragma once

#include <zip.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/text.h"

namespace xlsx_test {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes the entries into a new zip archive; true when it was written.
inline bool write_zip(const std::string& path, const Entries& entries)
{
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, text] : entries) {
        // libzip reads the buffer when the archive is closed: the entries outlive this loop.
        zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

inline std::string num(const std::string& ref, double v)
{
    return "<c r=\"" + ref + "\"><v>" + c_sprintf("%.10g", v) + "</v></c>";
}
inline std::string shared(const std::string& ref, int index)
{
    return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
}
inline std::string inline_text(const std::string& ref, const std::string& text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
inline std::string formula(const std::string& ref, const std::string& cached)
{
    return "<c r=\"" + ref + "\"><f>SUM(A1:A2)</f><v>" + cached + "</v></c>";
}

// The parts of a workbook whose first sheet holds `rows` (row number -> its cells' XML) and
// whose shared strings are `strings` (each an <si> body). The first sheet is "Targets"; a second
// sheet follows it so that "first" means something.
struct Book {
    std::map<int, std::string> rows;
    std::vector<std::string> strings;
    std::string sheet_target = "worksheets/sheet1.xml";

    std::string sheet_xml() const
    {
        std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                        "2006/main\"><sheetData>";
        for (const auto& [r, cells] : rows)
            x += "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
        return x + "</sheetData></worksheet>";
    }
    std::string strings_xml() const
    {
        std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"http://"
                        "schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (const std::string& s : strings)
            x += "<si>" + s + "</si>";
        return x + "</sst>";
    }
    Entries entries() const
    {
        const std::string ns = "http://schemas.openxmlformats.org/";
        return {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\"?><Types xmlns=\"" + ns + "package/2006/content-types\"/>"},
            {"xl/workbook.xml",
             "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns +
                 "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                 "officeDocument/2006/relationships\"><sheets>"
                 "<sheet name=\"Targets\" sheetId=\"1\" r:id=\"rId7\"/>"
                 "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<?xml version=\"1.0\"?><Relationships xmlns=\"" + ns +
                 "package/2006/relationships\">"
                 "<Relationship Id=\"rId2\" Type=\"" +
                 ns +
                 "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
                 "<Relationship Id=\"rId7\" Type=\"" +
                 ns + "officeDocument/2006/relationships/worksheet\" Target=\"" + sheet_target +
                 "\"/><Relationship Id=\"rId9\" Type=\"" + ns +
                 "officeDocument/2006/relationships/sharedStrings\" "
                 "Target=\"sharedStrings.xml\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml", sheet_xml()},
            {"xl/worksheets/sheet2.xml",
             "<worksheet><sheetData><row r=\"3\"><c r=\"L3\"><v>999</v></c></row>"
             "</sheetData></worksheet>"},
            {"xl/sharedStrings.xml", strings_xml()},
        };
    }
    bool write(const std::string& path) const { return write_zip(path, entries()); }
};

// Row r of a target table: L and M the window, N the tolerance, O the charge, G a label.
inline std::string target_row(int r, double min_mz, double max_mz, double tol, double charge)
{
    const std::string n = std::to_string(r);
    return num("L" + n, min_mz) + num("M" + n, max_mz) + num("N" + n, tol) + num("O" + n, charge);
}

}  // namespace xlsx_test
