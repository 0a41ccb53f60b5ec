/*
 * Holds the shared peak search settings and the calibration decimal count, initially 3.
 */
#include "peaks/search_settings.h"

PeakSearchSettings search_settings;
int cal_decimals = 3;
