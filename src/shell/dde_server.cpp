#include "shell/dde_server.h"

int RegisterDDEServer(const std::string&) { return 0; }

int UnregisterDDEServer(const std::string&) { return 0; }
