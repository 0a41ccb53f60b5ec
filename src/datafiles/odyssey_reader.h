// Reader of Odyssey data files, plain or packed as ".Z" archives.
#pragma once

#include "datafiles/odyssey_layout.h"
#include "datafiles/scan_params.h"

#include <cstdio>
#include <string>

// Reads the Odyssey data file at `path` into `rec`: the transient and the bandwidth, reference
// frequency, heterodyne flag, trap voltage and calibration of its parameter table, every other
// field at its default. 0 when read; -1 after a message ("Cannot unzip file!", "Can not find
// the file!" or "This is NOT an Odyssey Data File"), and then `rec` is as it was.
int Get_Odyssey_Data(const std::string& path, ScanParams* rec);

// Opens an Odyssey file that is not packed for reading, only when it is a regular file: nullptr
// after a message saying why ("Can not find the file!" for a missing one).
std::FILE* open_plain_odyssey_file(const std::string& path);

// Takes the parameters this program uses from a parsed table into `rec`; all others are ignored.
void apply_odyssey_parameters(const OdysseyLayout& layout, ScanParams& rec);
