// The formula search as the calculator panels drive it: each call reads its panel (MOLECAL for
// the batch search, MOLECALUNO for the single-peak search) at the moment of the search, works on
// the program's Kendrick lists and writes its results back into the panel. Without the panel
// loaded, its start values apply and the ion mode follows the caller's positive flag.
#pragma once

#include "formula/formula_search.h"

// The element tables of the two calculators (start values when the panel is not loaded). 0.
int FillInMasslist(ElementMassTable& table);
int FillInMasslist2(ElementMassTable& table);

// A calculator's settings as its controls hold them now; messages and questions through the
// program's reporter (unattended while a remote job runs), `verbose` from the shell.
FormulaSearchSettings molecal_search_settings();
FormulaSearchSettings molecaluno_search_settings();

// The batch search on record `record_index` of the odd (odd 1) or even Kendrick list, with
// MOLECAL's settings and `ppm` as the tolerance. Hits, 0 for No Hit, -1 when the user quit at
// the tolerance warning.
int find_masses(double mass, int record_index, double ppm, int odd, int cap1, int cap2,
                int positive, int ignore_topdown);

// The single-peak search with MOLECALUNO's settings and `ppm`: lists into its FORMULA list
// (hit_index < 0, sorted when SORT is on) or writes candidate hit_index into the series of the
// record and shows its mass in THEORMASS. Accepted candidates, 0 for No Hit, -1 when quit.
int find_masses_single(double mass, double ppm, int cap1, int cap2, int positive, int hit_index,
                       int odd, int record_index, int listed_hits);

// The theoretical mass of a record under MOLECAL's table when that panel is loaded, else
// MOLECALUNO's, else the table without a panel.
double CalculateTheorMass(KendrickRecord& record, IonMode mode);
double CalculateTheorMass(KendrickRecord& record, int positive);

// The series writer on the program's lists with MOLECAL's table (the table without a panel when
// it is not loaded) and IGNOREOVERS of MOLECAL, else of MOLECALUNO. Confidence 0 writes No Hit.
void assign_single_hit(int record_index, const FormulaCandidate& candidate, int odd,
                       double confidence, int marker_kind, double ppm, IonMode mode,
                       int assigned_value);

// Sorts MOLECALUNO's result list by value (|ppm|); each item's value becomes its position
// before the sort, a single item's value 0. 0.
int SortSingleFormCalc();

// Appends one result line for the candidate to MOLECALUNO's list, |ppm| as its value.
void WriteFormulatoPanel(const FormulaCandidate& candidate, double ppm, double dbe);
