/*
 * Defines the run's one settings instance and the set of settings-file failures already shown.
 */
#include "shell/settings_state.h"

ShellSettings shell_settings;
std::set<std::string> settings_failures_shown;
