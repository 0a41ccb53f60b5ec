// The local data server that serves the current spectrum to other programs under the service
// name "VEZI Rudodera". Registration is a no-op until the server itself is built; start-up and
// shut-down already call it where it belongs.
#pragma once

#include <string>

// 0 on success (the service answers requests from then on).
int RegisterDDEServer(const std::string& service_name);
int UnregisterDDEServer(const std::string& service_name);
