#include "formula/formula_state.h"

KendrickList odd_kendrick;
KendrickList even_kendrick;
int dbe_limit = 0;
int kendrick_mz_decimals = 5;

void reset_formula_state()
{
    odd_kendrick = KendrickList{};
    even_kendrick = KendrickList{};
    dbe_limit = 0;
    kendrick_mz_decimals = 5;
}
