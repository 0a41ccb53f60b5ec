// Line and value helpers of the TAVIX header readers; also used on other text files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Result of the line readers for a line longer than kMaxTextLine (64 KiB): the file is no
// text file of ours, and the reading stops there.
constexpr int line_too_long = -3;

// Reads lines until one is not empty and returns its length (the line feed and a carriage
// return before it are dropped). -2 at the end of the file, -1 on a read error, line_too_long
// for a line longer than kMaxTextLine. With `keep_tail`, used where binary samples are scanned
// as text for a marker line, an over-long line is no error: its last kMaxTextLine bytes are
// kept, which is where a marker written after the samples stands.
int Get_Next_Line(std::FILE* file, std::string& line, bool keep_tail = false);

// Reads exactly one line, empty or not. Same results as Get_Next_Line.
int read_text_line(std::FILE* file, std::string& line, bool keep_tail = false);

// Position of `keyword` in `line` (ASCII case folded unless `exact_case`), or npos.
std::size_t find_keyword(std::string_view line, std::string_view keyword, bool exact_case);
bool starts_with_keyword(std::string_view line, std::string_view keyword, bool exact_case);

// Numbers read from the start of a text in the C format: leading blanks skipped, reading
// stops at the first character that does not belong to the number, no number gives 0.
double parse_real(std::string_view text);
int parse_int(std::string_view text);  // decimal; clamped to the int range
// How many characters of `text` parse_real reads (blanks and sign included); 0 for no number.
std::size_t real_text_length(std::string_view text);
// The whole part of a real, clamped to the int range (0 for a value that is not a number).
int whole_part(double value);
