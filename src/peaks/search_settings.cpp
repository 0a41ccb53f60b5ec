#include "peaks/search_settings.h"

PeakSearchSettings search_settings;
