// The colours the program draws and writes with by name, as 0xRRGGBB (the graph and table
// layers' colour values).
#pragma once

inline constexpr int kBlack = 0x000000;
inline constexpr int kWhite = 0xFFFFFF;
inline constexpr int kRed = 0xFF0000;
inline constexpr int kGreen = 0x00FF00;
inline constexpr int kDarkGreen = 0x008000;
inline constexpr int kBlue = 0x0000FF;
inline constexpr int kMagenta = 0xFF00FF;
