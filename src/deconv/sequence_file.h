// Protein sequence files: three words separated by white space: a name, the number of residues,
// and the residues as one word of one-letter codes.
#pragma once

#include <string>

struct SequenceFile {
    std::string name;       // at most kSequenceNameLength characters (the rest is dropped)
    int stated_length = 0;  // the number the file gives
    std::string residues;   // at most stated_length letters
};

// Reads a sequence file. 0 on success; otherwise -1 with `error` saying why (the file cannot be
// read, a word is missing, or the stated length is negative, not a number or larger than the
// file itself). `out` is written only on success.
int read_sequence_file(const std::string& path, SequenceFile& out, std::string& error);
