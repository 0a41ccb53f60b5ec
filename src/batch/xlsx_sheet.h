// The first worksheet of an Excel workbook (".xlsx"), read straight from the file: the workbook's
// first sheet entry, its relationship target, the shared strings and the cells by reference.
// Numbers, texts (shared, inline and cached formula results) and cached formula numbers are
// kept; booleans, errors and dates count as other content. A workbook that cannot be read is
// refused with a reason a user can act on; nothing of it is kept then.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct SheetCell {
    enum Kind { empty, number, text, other };
    Kind kind = empty;
    double value = 0;  // numbers
    std::string str;   // texts
};

// Cells by (row, column), both from 1 (A1 is (1, 1)); cells absent from the sheet are empty.
class SheetGrid {
public:
    const SheetCell& at(int row, int column) const;
    void set(int row, int column, SheetCell cell);
    size_t size() const { return cells_.size(); }

private:
    std::map<std::pair<int, int>, SheetCell> cells_;
};

// What one reading may take: an entry larger than this unpacked, or more shared strings, or a
// first worksheet with more filled cells, is refused (a small file can unpack to gigabytes).
// The worksheet and the shared strings are read as they unpack, so what the reading holds is
// about what it keeps.
inline constexpr std::uint64_t xlsx_entry_limit = 64ull * 1024 * 1024;
inline constexpr size_t xlsx_shared_string_limit = 1000000;
inline constexpr size_t xlsx_cell_limit = 100000;

struct SheetReadResult {
    bool ok = false;
    std::string reason;  // why the workbook was refused, when not ok
    SheetGrid grid;
};

// Reads the first worksheet from the bytes of a workbook file.
SheetReadResult read_xlsx_first_sheet(std::string_view bytes);
// The same from a file; a file that cannot be read is refused too.
SheetReadResult read_xlsx_first_sheet_file(const std::string& path);

// "L3" -> (3, 12); false for anything that is not a cell reference inside Excel's grid.
bool parse_cell_reference(std::string_view ref, int& row, int& column);
