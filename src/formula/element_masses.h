// Monoisotopic masses (u) of the element table, in its fixed order; the formula search and the
// Kendrick series take their masses from here so that both agree to the last digit.
#pragma once

enum ElementIndex : int {
    element_h = 0,
    element_c = 1,
    element_13c = 2,
    element_n = 3,
    element_o = 4,
    element_s = 5,
    element_34s = 6,
    element_p = 7,
    element_user1 = 8,  // user elements 1 to 6: 8 to 13
    element_electron = 14,
};
inline constexpr int kElementMassCount = 15;

inline constexpr double kMassH = 1.007825032;
inline constexpr double kMassC = 12.0;
inline constexpr double kMass13C = 13.003354838;
inline constexpr double kMassN = 14.003074005;
inline constexpr double kMassO = 15.994914622;
inline constexpr double kMassS = 31.97207069;
inline constexpr double kMass34S = 33.967866831;
inline constexpr double kMassP = 30.973761512;
inline constexpr double kMassElectron = 0.00054858;

// One CH2 unit, the step of a homologous series.
inline constexpr double kMassCH2 = 2 * kMassH + kMassC;
