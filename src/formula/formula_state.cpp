#include "formula/formula_state.h"

KendrickList odd_kendrick;
KendrickList even_kendrick;
int dbe_limit = 0;
std::vector<KendrickGroup> kendrick_groups;
double mass_error_ppm = 1.0;
int isotope_check_debug = 0;
int kendrick_mz_decimals = 5;
std::string last_formula_text;
std::string last_class_text;
int molecal_panel = -1;
int molecaluno_panel = -1;
int molecaluno_top = 60;
int molecaluno_left = 100;
int calc_single_done = 0;
int nohit_walk_stop = 0;
int single_list_sorted = 0;
int kendrick_list_panel = -1;
int petro_panel = -1;
int carbon_page = -1;
int class_page = -1;
int dbe_page = -1;
int petro_page3 = -1;
int petro_table_page = -1;
const void* kendrick_source = nullptr;
int isotope_calculator_panel = -1;
int mass_error_plot_panel = -1;
int sn_error_plot_panel = -1;
int eye_chart_panel = -1;
int nohit_walk_active = 0;
std::vector<ProcessedRecord> petro_records;

void reset_formula_state()
{
    odd_kendrick = KendrickList{};
    even_kendrick = KendrickList{};
    dbe_limit = 0;
    kendrick_groups.clear();
    mass_error_ppm = 1.0;
    isotope_check_debug = 0;
    kendrick_mz_decimals = 5;
    last_formula_text.clear();
    last_class_text.clear();
    molecal_panel = -1;
    molecaluno_panel = -1;
    molecaluno_top = 60;
    molecaluno_left = 100;
    calc_single_done = nohit_walk_stop = single_list_sorted = 0;
    kendrick_list_panel = petro_panel = -1;
    carbon_page = class_page = dbe_page = petro_page3 = petro_table_page = -1;
    kendrick_source = nullptr;
    isotope_calculator_panel = -1;
    mass_error_plot_panel = sn_error_plot_panel = eye_chart_panel = -1;
    nohit_walk_active = 0;
    petro_records.clear();
}
