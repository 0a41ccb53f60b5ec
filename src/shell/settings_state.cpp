#include "shell/settings_state.h"

ShellSettings shell_settings;
