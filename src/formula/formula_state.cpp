#include "formula/formula_state.h"

KendrickList odd_kendrick;
KendrickList even_kendrick;
int dbe_limit = 0;
int kendrick_mz_decimals = 5;
std::string last_formula_text;
std::string last_class_text;
int molecal_panel = -1;
int molecaluno_panel = -1;

void reset_formula_state()
{
    odd_kendrick = KendrickList{};
    even_kendrick = KendrickList{};
    dbe_limit = 0;
    kendrick_mz_decimals = 5;
    last_formula_text.clear();
    last_class_text.clear();
    molecal_panel = -1;
    molecaluno_panel = -1;
}
