// The middle of a remote petroleum job: the job's element limits put into the two formula
// calculators, the most abundant CH2 series chosen, the single-peak calculator's proposals for
// one of its peaks checked against the classes the job allows, the spectrum recalibrated on the
// series (normally, then by walking calibration when the job asks), and the formulas of all
// series assigned. Each step sets controls of the open panels (PDRAVO, MOLECAL, MOLECALUNO, the
// Kendrick list) and presses their buttons through their callbacks.
#pragma once

#include <string>

// The job's element limits (PDRAVO) into MOLECAL (FillMolPanels) or MOLECALUNO (FillMolPanels2):
// C, H, N, O, S from the job, P and every user element 0 to 0, the porphyrin elements when the
// job allows them, radical ions for the APPI ionisations. MOLECAL also gets TOPDOWN on. 0.
int FillMolPanels();
int FillMolPanels2();
// User element 3 of MOLECAL (MOLECALUNO for the 2 form) becomes vanadium with maximum
// `vanadium`, user element 4 nickel with maximum `nickel`, both of valence 4. 0.
int SetMolCaltoPorphorin(int vanadium, int nickel);
int SetMolCaltoPorphorin2(int vanadium, int nickel);

inline constexpr double kVanadiumMass = 50.943962097;
inline constexpr double kNickelMass = 57.935344696;

// Checks the Kendrick list's series with the largest summed relative abundance (the earlier one
// on equal sums) as a double-click on its first line would. 0.
int AssignMostAbundantKendrick();
int AssignMostAbundantKendrickWalking();

// A fresh single-peak calculator on the first checked Kendrick line (the first line when none
// is), with the job's limits, the ion mode of the spectrum's trap voltage (negative at 0 and
// below) and the job's tolerance (AUTOCALERR when `normal` is 1, AUTOCALERR2 otherwise); its
// candidates are listed. 0, or -1 (no line), -2 (the line is the separator), -3.
int RecalData(int normal);
int RecalNormal();
int RecalWalking();

// The candidates of the single-peak calculator whose class the job allows (PDRAVO's class
// boxes), counted; `class_out` gets the class pattern of the last one ("N1 O2 " and the escape
// that opens the next column), which becomes the list's current line. With `use_ref_file` the
// class and DBE come from the reference file instead (VerifyRefFileClass).
int VerifyAllowedClass(std::string& class_out, int use_ref_file, const std::string& ref_file);
// Line 2 of `ref_file` is the class text, line 5 the DBE: the candidates of that class with
// exactly that DBE are counted and the last becomes current; `class_out` gets the class text. 0
// for a file that cannot be read or has fewer than five lines.
int VerifyRefFileClass(std::string& class_out, const std::string& ref_file);
// 1 when a candidate of the single-peak calculator has class `cls` (a pattern as
// VerifyAllowedClass gives it), else 0. Nothing is selected.
int ApplyClassConstraint(const std::string& cls);

// The calculator's current candidate written into its series and the series' CH2 ladder fitted
// and applied as the calibration: walking 0 the plain fit, 1 walking calibration with the points
// per segment of calibration type `type`. 0, also when no calculator is left to choose from (an
// earlier pass's applied calibration took it); kJobNotCalibrated when the pass had a calculator
// but nothing was applied: no candidate chosen, the quick calibration refused, or fewer than two
// calibrants (or no fit) left in the calibration table.
int UpdatePeakListCal(int walking, int type);
int UpdatePeakListCalNormal();
int UpdatePeakListCalWalking(int type);
int UpdatePeakListCal3(int type);

// The batch calculator opened afresh with the job's limits, and the formulas of all series
// assigned; with `filter` on, the heteroatom-class filter judges each candidate. 0.
int AssignMolForms(int filter);

// Steps of the job that have nothing to do. 0.
int ReKendrick();
int ReKendrickWalking();
int ReKendrick3();
int Recal3Term();
int FindMostAbundantKendrick3();
int MergeAllGroupstoCalTable();
