#include "shell/dde_server.h"

#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/ui/fd_watch.h"
#include "shell/dde_protocol.h"
#include "shell/dde_replies.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes of reply text made per turn of the event loop for one connection: a long reply is made
// as the client reads it, so neither it nor the time to make it grows with the request.
constexpr size_t kReplyPiece = 64 * 1024;
// Unsent bytes one connection may hold: a few pieces. More means a fault of ours (replies are
// made only as the socket drains); the connection is then closed.
constexpr size_t kMaxPendingOutput = 4 * kReplyPiece;
// Requests waiting on one connection; the socket is not read while any wait, so this bounds
// what one read (4096 bytes) can hold.
constexpr size_t kReadChunk = 4096;
constexpr int kMaxConnections = 64;
constexpr auto kIdleLimit = std::chrono::seconds(60);
// How long accepting pauses when the program has no descriptor left.
constexpr auto kAcceptPause = std::chrono::seconds(1);

struct Connection {
    int fd = -1;
    int read_watch = 0;
    int write_watch = 0;
    DdeRequestFramer framer;
    std::deque<DdeRequest> requests;      // read, not answered yet
    std::optional<DdeReplyStream> reply;  // the reply being made
    std::string out;                      // reply bytes not sent yet
    size_t sent = 0;
    bool peer_done = false;           // the client closed its side
    Clock::time_point last_progress;  // last byte read or sent
};

struct Server {
    std::string service;
    std::string path;
    int listen_fd = -1;
    int listen_watch = 0;
    int timer_fd = -1;
    int timer_watch = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    int next_connection = 1;
    std::map<int, std::unique_ptr<Connection>> connections;
    bool full_noted = false;  // "too many connections" said for this episode
    bool accept_paused = false;
    Clock::time_point accept_resume;
};

std::unique_ptr<Server>& server()
{
    static std::unique_ptr<Server> s;
    return s;
}

std::string errno_text(int e) { return std::strerror(e); }

void say(const std::string& line) { console_print("Data server: " + line + "\n"); }

Clock::time_point now()
{
    if (const auto& hook = dde_server_hooks().now)
        return hook();
    return Clock::now();
}

bool real_peer_uid(int fd, uid_t& uid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    uid = cred.uid;
    return true;
}

ScreenView screen_view() { return ScreenView{screen_view_count, screen_view_x, screen_view_y}; }

DdeReplyStream open_reply(const DdeRequest& r)
{
    if (const auto& hook = dde_server_hooks().answer) {
        // A hook's text is served as it stands.
        return DdeReplyStream::with_text(hook(r.topic, r.item));
    }
    return DdeReplyStream(r.topic, r.item, current_record(), screen_view());
}

void close_connection(int id)
{
    Server* s = server().get();
    if (!s)
        return;
    auto it = s->connections.find(id);
    if (it == s->connections.end())
        return;
    Connection& c = *it->second;
    unwatch_fd(c.read_watch);
    if (c.write_watch)
        unwatch_fd(c.write_watch);
    ::close(c.fd);
    s->connections.erase(it);
    if (static_cast<int>(s->connections.size()) < kMaxConnections)
        s->full_noted = false;
}

Connection* find_connection(int id)
{
    Server* s = server().get();
    if (!s)
        return nullptr;
    auto it = s->connections.find(id);
    return it == s->connections.end() ? nullptr : it->second.get();
}

void pump(int id);

void want_write(Connection& c, int id, bool on)
{
    if (on && !c.write_watch)
        c.write_watch = watch_fd(c.fd, FdWatchKind::writable, [id] { pump(id); });
    else if (c.write_watch)
        enable_fd_watch(c.write_watch, on);
}

// Sends what is made; false when the connection was closed.
bool send_out(Connection& c, int id, bool& blocked)
{
    blocked = false;
    while (c.sent < c.out.size()) {
        const ssize_t n =
            ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.sent += static_cast<size_t>(n);
            c.last_progress = now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            blocked = true;
            return true;
        }
        say("a reply could not be sent (" + errno_text(n < 0 ? errno : EPIPE) +
            "); the client has hung up");
        close_connection(id);
        return false;
    }
    c.out.clear();
    c.sent = 0;
    return true;
}

// Answers the requests of one connection in order, a piece of reply text at a time: a piece is
// made only once the one before it has gone out, and at most kReplyPiece bytes are made per
// call, so that other connections and the interface get their turn. While replies are due the
// connection's requests are not read.
void pump(int id)
{
    Connection* c = find_connection(id);
    if (!c)
        return;
    size_t made = 0;
    for (;;) {
        bool blocked = false;
        if (!send_out(*c, id, blocked))
            return;
        if (blocked) {
            enable_fd_watch(c->read_watch, false);
            want_write(*c, id, true);
            return;
        }
        if (!c->reply && c->requests.empty())
            break;
        if (made >= kReplyPiece) {
            // More to make: continue on the next turn of the event loop.
            enable_fd_watch(c->read_watch, false);
            want_write(*c, id, true);
            return;
        }
        if (!c->reply) {
            c->reply.emplace(open_reply(c->requests.front()));
            c->requests.pop_front();
        }
        const size_t before = c->out.size();
        const auto step =
            c->reply->next(c->out, kReplyPiece - made, current_record(), screen_view());
        made += std::max<size_t>(c->out.size() - before, 1);
        if (step == DdeReplyStream::Step::changed) {
            say("a reply was cut off: the spectrum it was sending changed");
            close_connection(id);
            return;
        }
        if (step == DdeReplyStream::Step::done) {
            c->out.push_back('\0');
            c->reply.reset();
        }
        if (c->out.size() - c->sent > kMaxPendingOutput) {
            say("a client that does not read its replies was closed");
            close_connection(id);
            return;
        }
    }
    // Everything asked is answered and sent.
    want_write(*c, id, false);
    if (c->peer_done) {
        close_connection(id);
        return;
    }
    enable_fd_watch(c->read_watch, true);
}

void read_requests(int id)
{
    Connection* c = find_connection(id);
    if (!c)
        return;
    char buf[kReadChunk];
    const ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
        c->last_progress = now();
        std::vector<DdeRequest> requests;
        const bool fits = c->framer.feed(std::string_view(buf, static_cast<size_t>(n)), requests);
        for (DdeRequest& r : requests)
            c->requests.push_back(std::move(r));
        if (!fits) {
            say("a request longer than " + std::to_string(kMaxDdeRequestLine) +
                " bytes closed its connection");
            close_connection(id);
            return;
        }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        // End of input (or a reset): answer what came before it, then close.
        c->peer_done = true;
        enable_fd_watch(c->read_watch, false);
    }
    pump(id);
}

void accept_connections()
{
    Server* s = server().get();
    if (!s)
        return;
    for (;;) {
        const int fd = ::accept4(s->listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Retrying at once would spin; the waiting client stays in the backlog.
                say("no descriptor left for a client (" + errno_text(errno) +
                    "); accepting pauses for a moment");
                s->accept_paused = true;
                s->accept_resume = now() + kAcceptPause;
                enable_fd_watch(s->listen_watch, false);
            }
            return;  // EAGAIN, or the client gave up before we got to it
        }
        if (static_cast<int>(s->connections.size()) >= kMaxConnections) {
            ::close(fd);
            if (!s->full_noted)
                say(std::to_string(kMaxConnections) +
                    " clients are connected; further connections are refused");
            s->full_noted = true;
            continue;
        }
        uid_t uid = 0;
        const auto& hook = dde_server_hooks().peer_uid;
        const bool known = hook ? hook(fd, uid) : real_peer_uid(fd, uid);
        if (!known || uid != ::geteuid()) {
            ::close(fd);
            say(known ? "a connection from user " + std::to_string(uid) + " was refused"
                      : "a connection whose user could not be told was refused");
            continue;
        }
        const int id = s->next_connection++;
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->last_progress = now();
        c->read_watch = watch_fd(fd, FdWatchKind::readable, [id] { read_requests(id); });
        if (c->read_watch <= 0) {
            ::close(fd);
            continue;
        }
        s->connections[id] = std::move(c);
    }
}

// Once a second: closes connections that made no progress for a minute (a client that sends
// nothing, or does not read its reply) and ends a pause in accepting.
void tick()
{
    Server* s = server().get();
    if (!s)
        return;
    std::uint64_t expirations = 0;
    while (::read(s->timer_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    const Clock::time_point t = now();
    std::vector<int> idle;
    for (const auto& [id, c] : s->connections)
        if (t - c->last_progress >= kIdleLimit)
            idle.push_back(id);
    for (int id : idle) {
        say("a connection idle for a minute was closed");
        close_connection(id);
    }
    if (s->accept_paused && t >= s->accept_resume) {
        s->accept_paused = false;
        enable_fd_watch(s->listen_watch, true);
        accept_connections();
    }
}

// Whether a process answers on the socket at `path`.
bool someone_answers(const std::string& path, const sockaddr_un& addr)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int e = errno;
    ::close(fd);
    // A full backlog (EAGAIN) still means a listener.
    return r == 0 || e == EAGAIN || e == EINPROGRESS;
}

}  // namespace

DdeServerHooks& dde_server_hooks()
{
    static DdeServerHooks h;
    return h;
}

std::string dde_socket_path(const std::string& service_name, std::string& error)
{
    const std::string folder = user_private_folder(error);
    if (folder.empty())
        return {};
    return folder + "/" + service_name;
}

int dde_server_connection_count()
{
    return server() ? static_cast<int>(server()->connections.size()) : 0;
}

size_t dde_server_pending_bytes()
{
    size_t bytes = 0;
    if (server())
        for (const auto& [id, c] : server()->connections) {
            bytes += c->out.size() - c->sent + c->framer.pending();
            for (const DdeRequest& r : c->requests)
                bytes += r.topic.size() + r.item.size();
        }
    return bytes;
}

int RegisterDDEServer(const std::string& service_name)
{
    if (server())
        return -1;
    std::string error;
    const std::string path = dde_socket_path(service_name, error);
    if (path.empty()) {
        say("not started: " + error);
        return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        say("not started: the socket path is too long (" + path + ")");
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            say("not started: " + path + " exists and is not a socket");
            return -1;
        }
        if (someone_answers(path, addr)) {
            say("another running instance answers on " + path +
                "; this instance runs without the data server");
            return -1;
        }
        // Left behind by an instance that ended without its exit steps.
        if (::unlink(path.c_str()) != 0) {
            say("not started: cannot remove the stale socket " + path + " (" + errno_text(errno) +
                ")");
            return -1;
        }
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        say("not started: " + errno_text(errno));
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        say("not started: cannot bind " + path + " (" + errno_text(errno) + ")");
        ::close(fd);
        return -1;
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0 ||
        ::listen(fd, 8) != 0) {
        say("not started: " + path + " (" + errno_text(errno) + ")");
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    auto s = std::make_unique<Server>();
    s->service = service_name;
    s->path = path;
    s->listen_fd = fd;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->listen_watch = watch_fd(fd, FdWatchKind::readable, accept_connections);
    if (s->listen_watch <= 0) {
        say("not started: no event loop");
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    s->timer_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    const itimerspec every_second{{1, 0}, {1, 0}};
    if (s->timer_fd >= 0 && ::timerfd_settime(s->timer_fd, 0, &every_second, nullptr) == 0)
        s->timer_watch = watch_fd(s->timer_fd, FdWatchKind::readable, tick);
    if (s->timer_watch <= 0)
        say("idle connections will not be closed (" + errno_text(errno) + ")");
    server() = std::move(s);
    return 0;
}

int UnregisterDDEServer(const std::string&)
{
    Server* s = server().get();
    if (!s)
        return 0;
    std::vector<int> ids;
    for (const auto& [id, c] : s->connections)
        ids.push_back(id);
    for (int id : ids)
        close_connection(id);
    unwatch_fd(s->listen_watch);
    ::close(s->listen_fd);
    if (s->timer_watch > 0)
        unwatch_fd(s->timer_watch);
    if (s->timer_fd >= 0)
        ::close(s->timer_fd);
    // Remove the socket only while it is still ours (not one a later instance made).
    struct stat st {};
    if (::lstat(s->path.c_str(), &st) == 0 && st.st_dev == s->dev && st.st_ino == s->ino)
        ::unlink(s->path.c_str());
    server().reset();
    return 0;
}
