#include "shell/dde_server.h"

#include "platform/base/console.h"
#include "platform/ui/fd_watch.h"
#include "shell/dde_protocol.h"
#include "shell/dde_replies.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Connection {
    int fd = -1;
    int read_watch = 0;
    int write_watch = 0;
    DdeRequestFramer framer;
    std::string out;  // reply bytes not sent yet
    size_t sent = 0;
    bool peer_done = false;  // the client closed its side
};

struct Server {
    std::string service;
    std::string path;
    int listen_fd = -1;
    int listen_watch = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    int next_connection = 1;
    std::map<int, std::unique_ptr<Connection>> connections;
};

std::unique_ptr<Server>& server()
{
    static std::unique_ptr<Server> s;
    return s;
}

std::string errno_text(int e) { return std::strerror(e); }

void say(const std::string& line) { console_print("Data server: " + line + "\n"); }

bool real_peer_uid(int fd, uid_t& uid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    uid = cred.uid;
    return true;
}

std::string answer(std::string_view topic, std::string_view item)
{
    if (const auto& hook = dde_server_hooks().answer)
        return hook(topic, item);
    const ScreenView view{screen_view_count, screen_view_x, screen_view_y};
    return DDE_Callback(topic, item, current_record(), view);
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
}

Connection* find_connection(int id)
{
    Server* s = server().get();
    if (!s)
        return nullptr;
    auto it = s->connections.find(id);
    return it == s->connections.end() ? nullptr : it->second.get();
}

// Sends what is queued. While a reply waits for room, the connection's requests are not read
// (the client gets its replies in order and cannot make us queue without bound).
void flush(int id)
{
    Connection* c = find_connection(id);
    if (!c)
        return;
    while (c->sent < c->out.size()) {
        const ssize_t n = ::send(c->fd, c->out.data() + c->sent, c->out.size() - c->sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c->sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            enable_fd_watch(c->read_watch, false);
            if (!c->write_watch)
                c->write_watch = watch_fd(c->fd, FdWatchKind::writable, [id] { flush(id); });
            else
                enable_fd_watch(c->write_watch, true);
            return;
        }
        say("a reply could not be sent (" + errno_text(n < 0 ? errno : EPIPE) +
            "); the client has hung up");
        close_connection(id);
        return;
    }
    c->out.clear();
    c->sent = 0;
    if (c->write_watch)
        enable_fd_watch(c->write_watch, false);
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
    std::vector<DdeRequest> requests;
    char buf[4096];
    bool overflow = false;
    for (;;) {
        const ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            if (!c->framer.feed(std::string_view(buf, static_cast<size_t>(n)), requests)) {
                overflow = true;
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of input (or a reset): answer what came before it, then close.
        c->peer_done = true;
        enable_fd_watch(c->read_watch, false);
        break;
    }
    if (overflow) {
        say("a request longer than " + std::to_string(kMaxDdeRequestLine) +
            " bytes closed its connection");
        close_connection(id);
        return;
    }
    for (const DdeRequest& r : requests)
        c->out += frame_dde_reply(answer(r.topic, r.item));
    if (!c->out.empty())
        flush(id);
    else if (c->peer_done)
        close_connection(id);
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
            return;  // EAGAIN, or the client gave up before we got to it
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
        c->read_watch = watch_fd(fd, FdWatchKind::readable, [id] { read_requests(id); });
        if (c->read_watch <= 0) {
            ::close(fd);
            continue;
        }
        s->connections[id] = std::move(c);
    }
}

// Our own folder under the temporary folder, mode 0700; "" with `error` when it cannot be made
// safe (another user's folder, a link, not a folder).
std::string private_folder(std::string& error)
{
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    std::string folder = (tmp / ("tavix-" + std::to_string(::geteuid()))).string();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + " (" + errno_text(errno) + ")";
        return {};
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        error = "cannot read " + folder + " (" + errno_text(errno) + ")";
        return {};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        error = folder + " is not a folder of this user";
        return {};
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        error = "cannot make " + folder + " private (" + errno_text(errno) + ")";
        return {};
    }
    return folder;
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
    std::string folder;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/')
        folder = run;
    else
        folder = private_folder(error);
    if (folder.empty())
        return {};
    return folder + "/" + service_name;
}

int dde_server_connection_count()
{
    return server() ? static_cast<int>(server()->connections.size()) : 0;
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
    // Remove the socket only while it is still ours (not one a later instance made).
    struct stat st {};
    if (::lstat(s->path.c_str(), &st) == 0 && st.st_dev == s->dev && st.st_ino == s->ino)
        ::unlink(s->path.c_str());
    server().reset();
    return 0;
}
