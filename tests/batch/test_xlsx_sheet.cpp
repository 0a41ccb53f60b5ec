/*
 * Tests of the reader for a workbook's first worksheet and of parse_cell_reference. Each test
 * builds a workbook with xlsx_test's Book, or as raw zip Entries for parts Book would not write.
 * It writes the workbook into the scratch folder, reads it back with read_xlsx_first_sheet_file,
 * and checks cells in the grid by (row, column). Each refusal is checked for ok false, a reason
 * naming the problem in terms the user can act on, and an empty grid. The size limits on an
 * unpacked part, on the shared strings and on the filled cells are each tested on both sides of
 * the bound.
 */
#include "batch/xlsx_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/files.h"
#include "scratch_test.h"
#include "xlsx_files.h"

namespace {

using namespace xlsx_test;

class XlsxSheet : public ScratchTest {
protected:
    // Both read overloads write the same book.xlsx in the scratch folder, so each read replaces
    // the last file. A failed write is flagged, but the read still runs and reports its own
    // failure.
    XlsxSheet() : ScratchTest("batch") {}

    SheetReadResult read(const Book& book)
    {
        const std::string file = path("book.xlsx");
        EXPECT_TRUE(book.write(file));
        return read_xlsx_first_sheet_file(file);
    }
    // Takes zip entries as given, so a test can write parts that are broken or unusual.
    SheetReadResult read(const Entries& entries)
    {
        const std::string file = path("book.xlsx");
        EXPECT_TRUE(write_zip(file, entries));
        return read_xlsx_first_sheet_file(file);
    }
};

// Every kind of cell content, read by reference from the first sheet (not the second).
TEST_F(XlsxSheet, ReadsTheFirstSheetsCellsByReference)
{
    Book book;
    // Shared strings 0 .. 2: plain text; two rich-text runs that read joined as "rich text"; and
    // text with a phonetic reading that must be dropped, so index 2 reads "ka".
    book.strings = {"<t>plain</t>", "<r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r>",
                    "<t>ka</t><rPh sb=\"0\" eb=\"1\"><t>reading</t></rPh>"};
    // An absolute target with a ".." segment, which must still reach the sheet part.
    book.sheet_target = "/xl/worksheets/../worksheets/sheet1.xml";
    // Row 3 sparse (G, then L), row 4 without a row number and cells without references.
    book.rows[3] = shared("G3", 1) + num("L3", 500.25) + formula("N3", "2.5") +
                   "<c r=\"O3\" t=\"b\"><v>1</v></c><c r=\"P3\" t=\"e\"><v>#DIV/0!</v></c>" +
                   "<c r=\"Q3\" t=\"str\"><f>A1</f><v>from formula</v></c>" +
                   "<c r=\"R3\"><f>A1</f></c><c r=\"S3\" s=\"2\"/>";
    book.rows[5] = inline_text("A5", "inline") + shared("B5", 0) + shared("C5", 2);
    SheetReadResult r = read(book);
    ASSERT_TRUE(r.ok) << r.reason;
    const SheetGrid& g = r.grid;
    // at takes (row, column), with column letters counted from A = 1: G is 7 and L is 12.
    EXPECT_EQ(g.at(3, 7).kind, SheetCell::text);
    EXPECT_EQ(g.at(3, 7).str, "rich text");
    EXPECT_EQ(g.at(3, 12).kind, SheetCell::number);
    EXPECT_DOUBLE_EQ(g.at(3, 12).value, 500.25);
    EXPECT_EQ(g.at(3, 13).kind, SheetCell::empty);  // M3 absent
    // N3 holds a formula with a cached value, which reads as that number.
    EXPECT_EQ(g.at(3, 14).kind, SheetCell::number);
    EXPECT_DOUBLE_EQ(g.at(3, 14).value, 2.5);
    EXPECT_EQ(g.at(3, 15).kind, SheetCell::other);  // boolean
    EXPECT_EQ(g.at(3, 16).kind, SheetCell::other);  // error
    // A formula result typed as a string reads as text.
    EXPECT_EQ(g.at(3, 17).str, "from formula");
    EXPECT_EQ(g.at(3, 18).kind, SheetCell::empty);  // a formula never calculated
    EXPECT_EQ(g.at(3, 19).kind, SheetCell::empty);  // formatted, no value
    EXPECT_EQ(g.at(5, 1).str, "inline");
    EXPECT_EQ(g.at(5, 2).str, "plain");
    EXPECT_EQ(g.at(5, 3).str, "ka");

    // Rows and cells without numbers follow on from the ones before.
    Book positional;
    positional.rows[2] = num("B2", 1);
    // Every part uses prefixed names and must still be read. The relative target s.xml is reached
    // as xl/s.xml.
    SheetReadResult p = read(Entries{
        {"xl/workbook.xml",
         "<x:workbook xmlns:x=\"s\" xmlns:rel=\"r\"><x:sheets><x:sheet rel:id=\"a\"/></x:sheets>"
         "</x:workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"a\" Target=\"s.xml\"/></Relationships>"},
        {"xl/s.xml", "<x:worksheet xmlns:x=\"s\"><x:sheetData><x:row r=\"2\"><x:c><x:v>7</x:v>"
                     "</x:c><x:c><x:v>8</x:v></x:c></x:row><x:row><x:c r=\"C3\"><x:v>9</x:v>"
                     "</x:c></x:row></x:sheetData></x:worksheet>"}});
    ASSERT_TRUE(p.ok) << p.reason;
    // Row 2's cells lack references, so they take columns 1 and 2 in order. The next row lacks a
    // number and becomes row 3, which agrees with its cell's C3.
    EXPECT_DOUBLE_EQ(p.grid.at(2, 1).value, 7);
    EXPECT_DOUBLE_EQ(p.grid.at(2, 2).value, 8);
    EXPECT_DOUBLE_EQ(p.grid.at(3, 3).value, 9);
}

TEST(XlsxCellReference, ParsesExcelsGridOnly)
{
    struct Case {
        const char* ref;
        bool ok;
        int row, column;
    };
    // Columns run A .. XFD (1 .. 16384) and rows 1 .. 1048576, with optional $ signs; AA is 27.
    // One past either limit fails, as do row 0, a missing letter or digit part, trailing letters,
    // and the empty string.
    for (const Case& c :
         {Case{"A1", true, 1, 1}, Case{"L3", true, 3, 12}, Case{"$AA$10", true, 10, 27},
          Case{"XFD1048576", true, 1048576, 16384}, Case{"XFE1", false, 0, 0},
          Case{"A1048577", false, 0, 0}, Case{"A0", false, 0, 0}, Case{"12", false, 0, 0},
          Case{"A", false, 0, 0}, Case{"A1B", false, 0, 0}, Case{"", false, 0, 0}}) {
        // Row and column are compared only on success, so a failed parse may leave them in any
        // state.
        int row = 0, column = 0;
        EXPECT_EQ(parse_cell_reference(c.ref, row, column), c.ok) << c.ref;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.ref;
            EXPECT_EQ(column, c.column) << c.ref;
        }
    }
}

// What is refused, and why in words the user can act on.
TEST_F(XlsxSheet, RefusesWhatIsNoReadableWorkbook)
{
    // Content with these leading bytes must get a reason naming the older format, not a plain zip
    // failure.
    const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest of an old workbook", 31);
    SheetReadResult r = read_xlsx_first_sheet(ole);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("Excel 97-2003"), std::string::npos) << r.reason;

    // Text such as a CSV file gets the "no zip archive" reason. Empty input is refused as well.
    r = read_xlsx_first_sheet("Column L,Column M\n1,2\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("no zip archive"), std::string::npos) << r.reason;
    EXPECT_FALSE(read_xlsx_first_sheet("").ok);

    struct Case {
        const char* what;
        Entries entries;
        const char* reason;
    };
    Book good;
    good.rows[3] = target_row(3, 1, 2, 3, 4);
    // The variants rely on entries() putting the workbook part at index 1 and the first sheet's
    // part at index 3.
    Entries no_sheets = good.entries();
    no_sheets[1].second = "<workbook><sheets/></workbook>";
    Entries damaged = good.entries();
    // The row and the cell are never closed before sheetData ends.
    damaged[3].second = "<worksheet><sheetData><row r=\"3\"><c r=\"L3\"><v>1</v></sheetData>";
    Entries missing_sheet = good.entries();
    // The workbook still names the sheet part, which is now gone.
    missing_sheet.erase(missing_sheet.begin() + 3);
    Entries bad_string = good.entries();
    // Index 5 is past the strings the book holds.
    bad_string[3].second =
        "<worksheet><sheetData><row r=\"3\">" + shared("L3", 5) + "</row></sheetData></worksheet>";
    Entries bad_ref = good.entries();
    // Cell L4 sits inside row 3.
    bad_ref[3].second = "<worksheet><sheetData><row r=\"3\"><c r=\"L4\"><v>1</v></c></row>"
                        "</sheetData></worksheet>";
    Entries chart = good.entries();
    chart[3].second = "<chartsheet/>";
    const Case cases[] = {
        {"no workbook part", {{"xl/worksheets/sheet1.xml", good.sheet_xml()}}, "xl/workbook.xml"},
        {"no sheet", no_sheets, "holds no worksheet"},
        {"damaged XML", damaged, "damaged XML in xl/worksheets/sheet1.xml"},
        {"sheet missing", missing_sheet, "(xl/worksheets/sheet1.xml) is missing"},
        {"string not there", bad_string, "shared string 5"},
        {"reference off its row", bad_ref, "cell reference L4"},
        {"chart first", chart, "not a worksheet"},
    };
    for (const Case& c : cases) {
        const SheetReadResult cr = read(c.entries);
        EXPECT_FALSE(cr.ok) << c.what;
        EXPECT_NE(cr.reason.find(c.reason), std::string::npos) << c.what << ": " << cr.reason;
        // Every refusal leaves the grid empty, so nothing of a failed sheet reaches the caller.
        EXPECT_EQ(cr.grid.size(), 0u) << c.what;
    }

    // A folder is no workbook.
    EXPECT_FALSE(read_xlsx_first_sheet_file(folder).ok);
}

// What a small file may unpack to is bounded.
TEST_F(XlsxSheet, RefusesHugeEntriesAndTooManyStrings)
{
    Book big;
    big.rows[3] = target_row(3, 1, 2, 3, 4);
    Entries e = big.entries();
    // The spaces alone fill xlsx_entry_limit, so with the tags the part exceeds it. The reason
    // must name the part and the 64 MB bound.
    e[3].second = "<worksheet>" + std::string(xlsx_entry_limit, ' ') + "</worksheet>";
    SheetReadResult r = read(e);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("xl/worksheets/sheet1.xml unpacks to more than 64 MB"),
              std::string::npos)
        << r.reason;

    Book many;
    many.rows[3] = target_row(3, 1, 2, 3, 4);
    // One string over the limit is refused. After one is dropped, exactly the limit is accepted.
    many.strings.assign(xlsx_shared_string_limit + 1, "");
    r = read(many);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("more than 1,000,000 shared strings"), std::string::npos) << r.reason;
    many.strings.pop_back();
    r = read(many);
    EXPECT_TRUE(r.ok) << r.reason;
}

// The worksheet is read as it unpacks: what XML allows around a cell's content reads as the
// content itself, and what breaks the nesting is refused.
TEST_F(XlsxSheet, ReadsTheXmlAroundCellsAndRefusesBrokenNesting)
{
    struct Case {
        const char* what;
        std::string sheet;  // the worksheet part whole
        const char* text;   // L3's text, or null when the workbook is refused
    };
    // head carries an XML declaration before the root. Each case splices its cells between head
    // and tail.
    const std::string head = "<?xml version=\"1.0\"?>\n<worksheet><sheetData><row r=\"3\">";
    const std::string tail = "</row></sheetData></worksheet>";
    auto inline_l3 = [&](const std::string& t) {
        return head + "<c r=\"L3\" t=\"inlineStr\"><is>" + t + "</is></c>" + tail;
    };
    // Character references come out as bytes: &#65; is A, &#x42; is B, and &#xe9; is that code
    // point's two-byte UTF-8. Unknown named references and a bare & are kept as written. CDATA is
    // taken literally. Comments and processing instructions vanish, even with > or -- inside.
    const Case cases[] = {
        {"references", inline_l3("<t>a&amp;b &lt;&gt; &quot;&apos; &#65;&#x42;&#xe9;</t>"),
         "a&b <> \"' AB\xC3\xA9"},
        {"an unknown reference stays", inline_l3("<t>R&amp;D &nbsp; &</t>"), "R&D &nbsp; &"},
        {"CDATA", inline_l3("<t><![CDATA[<b>&amp;</b>]]></t>"), "<b>&amp;</b>"},
        {"comments and instructions", inline_l3("<t>a<!-- > -- -->b<?pi x?>c</t>"), "abc"},
        {"runs, not readings", inline_l3("<r><t>x</t></r><rPh><t>y</t></rPh><r><t>z</t></r>"),
         "xz"},
        {"kept blanks", inline_l3("<t xml:space=\"preserve\"> a </t>"), " a "},
        {"a byte-order mark and a document type",
         "\xEF\xBB\xBF<!DOCTYPE worksheet [<!ENTITY e \"x\">]>" +
             inline_l3("<t>t</t>").substr(head.find("<worksheet>")),
         "t"},
        {"attributes in single quotes, blanks around =",
         head + "<c r = 'L3' t='str'><v>q</v></c>" + tail, "q"},
        {"an unclosed cell", head + "<c r=\"L3\" t=\"str\"><v>q</v></row></sheetData></worksheet>",
         nullptr},
        {"an end tag of another element", head + "<c r=\"L3\" t=\"str\"><v>q</w></c>" + tail,
         nullptr},
        {"cut short", head + "<c r=\"L3\" t=\"str\"><v>q</v></c>", nullptr},
        {"a second root", inline_l3("<t>t</t>") + "<worksheet/>", nullptr},
        {"an attribute without quotes", head + "<c r=L3 t=\"str\"><v>q</v></c>" + tail, nullptr},
        {"UTF-16", std::string("\xFF\xFE<\0w\0", 6), nullptr},
    };
    for (const Case& c : cases) {
        Book book;
        Entries e = book.entries();
        e[3].second = c.sheet;
        const SheetReadResult r = read(e);
        // A null text marks a refusal: broken or cut-short nesting, a second root, an unquoted
        // attribute, or UTF-16 input. The UTF-16 input is built with an explicit length because it
        // holds zero bytes. Each refusal needs a reason and an empty grid.
        if (!c.text) {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_FALSE(r.reason.empty()) << c.what;
            EXPECT_EQ(r.grid.size(), 0u) << c.what;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
        EXPECT_EQ(r.grid.at(3, 12).kind, SheetCell::text) << c.what;
        EXPECT_EQ(r.grid.at(3, 12).str, c.text) << c.what;
    }
}

// A sheet far longer than one read of the archive: tags, references and CDATA sections fall
// across the reads, and every cell still reads whole.
TEST_F(XlsxSheet, CellsAcrossReadsOfALongSheet)
{
    Book book;
    // Each row holds a number cell and an inline string that mixes a hex reference, &amp;, a CDATA
    // section holding the row number, and &lt;. Over 3000 rows these land at many offsets, some
    // across the boundary between reads.
    for (int r = 1; r <= 3000; ++r) {
        const std::string n = std::to_string(r);
        std::string& cells = book.rows[r];
        cells = num("A" + n, r + 0.5);
        cells += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>&#x4E;&amp;<![CDATA[";
        cells += n;
        cells += "]]>&lt;</t></is></c>";
    }
    const SheetReadResult r = read(book);
    ASSERT_TRUE(r.ok) << r.reason;
    // Two cells per row, 6000 in all.
    ASSERT_EQ(r.grid.size(), 6000u);
    for (int row = 1; row <= 3000; ++row) {
        ASSERT_DOUBLE_EQ(r.grid.at(row, 1).value, row + 0.5) << row;
        // Row 7, for example, must read "N&7<".
        ASSERT_EQ(r.grid.at(row, 2).str, "N&" + std::to_string(row) + "<") << row;
    }
}

// A small file of many number cells unpacks to tens of megabytes: the reading stops at the cell
// cap with the reason instead of holding every cell.
TEST_F(XlsxSheet, RefusesASheetOfMoreCellsThanTheCap)
{
    // Cells carry no reference and go 1000 to a row, so cell i lands at row i/1000+1, column
    // i%1000+1. Each cell is 15 characters, hence 16 reserved per cell.
    auto sheet_of = [](size_t cells) {
        std::string x = "<worksheet><sheetData>";
        x.reserve(cells * 16 + 64);
        for (size_t i = 0; i < cells; ++i) {
            if (i % 1000 == 0)
                x += i ? "</row><row>" : "<row>";
            x += "<c><v>7</v></c>";
        }
        return x + "</row></sheetData></worksheet>";
    };
    Book book;
    Entries e = book.entries();
    // One cell over xlsx_cell_limit: the reading must stop at the cap with an empty grid.
    e[3].second = sheet_of(xlsx_cell_limit + 1);
    SheetReadResult r = read(e);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("more than 100,000 filled cells"), std::string::npos) << r.reason;
    EXPECT_EQ(r.grid.size(), 0u);

    // Exactly the limit is accepted. That is 100 rows of 1000 cells, so the last cell is at row
    // 100, column 1000.
    e[3].second = sheet_of(xlsx_cell_limit);
    r = read(e);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.grid.size(), xlsx_cell_limit);
    EXPECT_DOUBLE_EQ(r.grid.at(100, 1000).value, 7);
}

}  // namespace
