// The local data server that serves the current spectrum to other programs of the same user
// under the service name "VEZI Rudodera": a Unix-domain socket of that name in the user's
// runtime folder ($XDG_RUNTIME_DIR when it is the user's alone, or a folder of the user's own,
// mode 0700, under the temporary folder), mode 0600. A connection from another user is closed at
// once. The server runs in the UI thread's event loop and only reads; the wire format is in
// dde_protocol.h and the replies in dde_replies.h. What a client can cost is bounded: its requests
// are answered one at a time, each reply made a piece at a time as the client reads it; at most 64
// clients are connected at once, and one that makes no progress for a minute is closed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Starts serving. 0 on success; negative when this instance runs without the server (the
// reason is on the standard-I/O window): another running instance answers on the socket, the
// folder is not safe, or the socket could not be made.
int RegisterDDEServer(const std::string& service_name);
// Stops serving, closes every connection and removes our socket. 0 (also when not serving).
int UnregisterDDEServer(const std::string& service_name);

// The socket's path for a service name ("" with `error` set when no safe folder can be had;
// the fallback folder is created when missing).
std::string dde_socket_path(const std::string& service_name, std::string& error);

// Open client connections (for tests and diagnostics).
int dde_server_connection_count();
// Bytes the server holds for its clients: replies made but not sent, and requests not answered.
size_t dde_server_pending_bytes();

// Replaceable parts of the server; empty members use the real ones.
struct DdeServerHooks {
    // The peer's user id of a connected socket (SO_PEERCRED); false when it cannot be read.
    std::function<bool(int fd, uid_t& uid)> peer_uid;
    // The reply text to a request (DDE_Callback on the current entry and the trace drawn last).
    std::function<std::string(std::string_view topic, std::string_view item)> answer;
    // The clock that idle connections and pauses in accepting are measured by.
    std::function<std::chrono::steady_clock::time_point()> now;
};
DdeServerHooks& dde_server_hooks();
