// The local data server over a real Unix-domain socket: the replies of each topic for spectra
// opened into real (offscreen) graph windows, the wire format, the peer check, the socket's
// folder and mode, and what start-up and exit do with an existing socket. Waits are on the
// client socket (poll) while the event loop runs, never fixed sleeps.
#include "../datafiles/peak_list_texts.h"
#include "datafiles/conversions.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/graph.h"
#include "platform/ui/panels.h"
#include "program_state.h"
#include "shell/chromatograms.h"
#include "shell/dde_protocol.h"
#include "shell/dde_replies.h"
#include "shell/dde_server.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "spectrum_windows.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kService = "VEZI Rudodera";

std::vector<double> numbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> v;
    double d = 0;
    while (in >> d)
        v.push_back(d);
    return v;
}

bool stdio_has(const std::string& needle)
{
    for (const std::string& line : console_lines())
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

class DataServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_spectrum_windows();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tavix_dde_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        main_window = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(main_window, 0);
        display_panel(main_window);
        close_all_spectra();
        spectrum_table_hooks() = {};
        shell_settings.autoload = 0;
        dde_server_hooks() = {};
        console_clear();
    }

    void TearDown() override
    {
        for (int fd : clients)
            ::close(fd);
        UnregisterDDEServer(kService);
        dde_server_hooks() = {};
        close_all_spectra();
        discard_panel(main_window);
        ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir);
    }

    std::string socket_path() const { return (dir / kService).string(); }

    // A spectrum of n points, values 1 + i % 50, bandwidth 250 kHz, shown in the point view.
    int open(int n = 1000)
    {
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        o.reader = [n](const std::string& path, ScanParams* s) {
            Set_Default_Parameters(s);
            s->path = path;
            s->points = n;
            s->domain = 1;
            s->bandwidth = 250000.0;
            s->data.assign(static_cast<size_t>(n), 0.0f);
            for (int i = 0; i < n; ++i)
                s->data[static_cast<size_t>(i)] = static_cast<float>(1 + i % 50);
            return 0;
        };
        const int entry = open_spectrum_path(o, "/data/dde.dat", main_window);
        if (entry >= 0) {
            panels[entry].axis_mode = 0;
            Update_Display(&panels[entry]);
        }
        return entry;
    }

    int connect_client()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string p = socket_path();
        std::copy(p.begin(), p.end(), addr.sun_path);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        clients.push_back(fd);
        return fd;
    }

    static void send_all(int fd, const std::string& bytes)
    {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Runs the event loop and collects what the server sends until `replies` NUL-ended replies
    // are in, or the server closes the connection (closed = true). Fails after 10 s.
    static std::vector<std::string> receive(int fd, int replies, bool* closed = nullptr)
    {
        std::vector<std::string> out;
        std::string current;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        if (closed)
            *closed = false;
        while (static_cast<int>(out.size()) < replies) {
            ProcessSystemEvents();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                char buf[65536];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    if (closed)
                        *closed = true;
                    break;
                }
                for (ssize_t i = 0; i < n; ++i) {
                    if (buf[i] == '\0') {
                        out.push_back(current);
                        current.clear();
                    } else {
                        current.push_back(buf[i]);
                    }
                }
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "no reply in time";
                break;
            }
        }
        return out;
    }

    std::string ask(int fd, const std::string& topic, const std::string& item)
    {
        send_all(fd, topic + "\t" + item + "\n");
        const std::vector<std::string> r = receive(fd, 1);
        return r.empty() ? "<none>" : r[0];
    }

    // Pumps the event loop until `done` or 10 s.
    template <class F>
    static bool pump_until(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ProcessSystemEvents();
        }
        return true;
    }

    PopupResponder popups;
    std::filesystem::path dir;
    int main_window = 0;
    std::vector<int> clients;
};

}  // namespace

TEST_F(DataServer, DataTopicSendsRelativePointsLastFirstAndTheBandwidth)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    const int fd = connect_client();
    ASSERT_GE(fd, 0);
    // No current spectrum: nothing to send, the NUL alone.
    EXPECT_EQ(ask(fd, "Data", "Y:0,9"), "");

    ASSERT_GE(open(), 0);
    // Points 0..9 hold 1..10: point 9 first, each in percent of the largest of the ten.
    EXPECT_EQ(ask(fd, "Data", "Y:0,9"),
              "100.000000 90.000000 80.000000 70.000000 60.000000 50.000000 40.000000 "
              "30.000000 20.000000 10.000000 ");

    struct Case {
        const char* item;
        const char* reply;
    } cases[] = {
        // The bandwidth whatever the range, or without one; any case.
        {"bandwidth:0,0", "250000.000000 "},
        {"Sample BandWidth:7,3", "250000.000000 "},
        {"bandwidth", "250000.000000 "},
        // Ranges are limited to the spectrum's points; an empty one sends nothing.
        {"y:998,5000", "100.000000 98.000000 "},  // points 998, 999 hold 49, 50
        {"Y:9,0", ""},
        {"Y:1000,1005", ""},
        {"Y:-3,1", "100.000000 50.000000 "},
        {"Y", ""},
        {"Y:4", ""},
        {"Xaxis:0,9", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(fd, "Data", c.item), c.reply) << c.item;

    // A range over the whole spectrum and more: the 1000 points, no more.
    EXPECT_EQ(numbers(ask(fd, "Data", "Y:-100000,2000000000")).size(), 1000u);
}

TEST_F(DataServer, ScreenTopicsSendTheVisibleRangeAndWhatWasDrawnLast)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    const int first = open(1000);
    ASSERT_GE(first, 0);
    DataRecord& r = panels[first];
    r.x_min = 100;
    r.x_max = 199;
    Update_Display(&r);
    const int fd = connect_client();
    ASSERT_GE(fd, 0);

    EXPECT_EQ(ask(fd, "Screen_Data", "Count"), "100 ");
    const std::vector<double> y = numbers(ask(fd, "Screen_Data", "Y Data"));
    ASSERT_EQ(y.size(), 100u);
    // Points 100..199 hold 1 + i % 50, sent last first: point 199 (50) is 100 %.
    EXPECT_DOUBLE_EQ(y[0], 100.0);
    EXPECT_DOUBLE_EQ(y[99], 2.0);  // point 100 holds 1
    const std::vector<double> x = numbers(ask(fd, "Screen_Data", "X Data"));
    ASSERT_EQ(x.size(), 100u);
    // m/z of the points by the record's law; the point view drew x rising, so the reply runs
    // from the last point to the first.
    EXPECT_NEAR(x[0], static_cast<float>(SPt_tomass(199, r.spectrum)), 1e-3);
    EXPECT_NEAR(x[99], static_cast<float>(SPt_tomass(100, r.spectrum)), 1e-3);

    // A second window draws: the screen view is its trace, even after the first is current again.
    const int second = open(300);
    ASSERT_GE(second, 0);
    set_active_entry(first);
    const int count = screen_view_count;
    ASSERT_GT(count, 0);
    EXPECT_EQ(ask(fd, "Screen_View", "Count"), std::to_string(count) + " ");
    const std::vector<double> vx = numbers(ask(fd, "Screen_View", "X Data"));
    const std::vector<double> vy = numbers(ask(fd, "Screen_View", "Y Data"));
    ASSERT_EQ(vx.size(), static_cast<size_t>(count));
    ASSERT_EQ(vy.size(), static_cast<size_t>(count));
    const bool forward = screen_view_x[static_cast<size_t>(count - 1)] <= screen_view_x[0];
    for (int k = 0; k < count; ++k) {
        const size_t at = static_cast<size_t>(forward ? k : count - 1 - k);
        EXPECT_NEAR(vx[static_cast<size_t>(k)], screen_view_x[at], 1e-6) << k;
        EXPECT_NEAR(vy[static_cast<size_t>(k)], screen_view_y[at], 1e-6) << k;
    }
    // The second window's range (1 .. 298 of 300 points), not the first's.
    EXPECT_EQ(count, 298);

    // Unknown topics and items: the NUL alone.
    for (const auto& [topic, item] : std::vector<std::pair<std::string, std::string>>{
             {"Spectrum", "Count"}, {"Screen_Data", "count"}, {"Screen_View", "Z Data"}, {"", ""}})
        EXPECT_EQ(ask(fd, topic, item), "") << topic << "/" << item;
}

// A chromatogram's first and last scans are data like the others (no DC or end bin to leave
// out): the view as opened, Full > Display and Full > Reset all show every scan, every point
// drawn inside the axes.
TEST_F(DataServer, ChromatogramShowsEveryScanInsideTheAxes)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    // Six scans 30 s apart; two compounds elute, at 90 s and at 180 s.
    const std::vector<double> times = {60, 90, 120, 150, 180, 210};
    const std::vector<double> sums = {400, 5000, 600, 500, 4000, 300};
    std::vector<std::string> lists;
    for (size_t i = 0; i < times.size(); ++i) {
        lists.push_back((dir / c_sprintf("run_%03d_Z.pks", static_cast<int>(i) + 1)).string());
        ASSERT_EQ(
            write_text_file_atomic(lists.back(), batch_list({{500.0, 10, sums[i]}}, times[i])), 0);
    }
    const int c = open_lcms_series(lists, source_tavix, main_window);
    ASSERT_GE(c, 0);
    ASSERT_EQ(active_panel, c);
    const int fd = connect_client();
    ASSERT_GE(fd, 0);
    const int graph = panels[c].graph_panel;

    auto check = [&](const char* view) {
        SCOPED_TRACE(view);
        EXPECT_EQ(ask(fd, "Screen_Data", "Count"), "6 ");
        std::vector<double> x = numbers(ask(fd, "Screen_Data", "X Data"));
        std::sort(x.begin(), x.end());
        EXPECT_EQ(x, times);
        const std::vector<double> y = numbers(ask(fd, "Screen_Data", "Y Data"));
        ASSERT_EQ(y.size(), 6u);
        EXPECT_DOUBLE_EQ(*std::max_element(y.begin(), y.end()), 100.0);

        const std::vector<double> vx = numbers(ask(fd, "Screen_View", "X Data"));
        const std::vector<double> vy = numbers(ask(fd, "Screen_View", "Y Data"));
        ASSERT_EQ(vx.size(), 6u);
        ASSERT_EQ(vy.size(), 6u);
        double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
        graph_get_axis_range(graph, PLOTPANEL_GRAPH, GRAPH_X_AXIS, x_lo, x_hi);
        graph_get_axis_range(graph, PLOTPANEL_GRAPH, GRAPH_Y_AXIS, y_lo, y_hi);
        // The replies are single-precision values with six decimals.
        const double slack = 1e-6 * (y_hi - y_lo);
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_GE(vx[k], x_lo) << k;
            EXPECT_LE(vx[k], x_hi) << k;
            EXPECT_GE(vy[k], y_lo - slack) << k;
            EXPECT_LE(vy[k], y_hi + slack) << k;
        }
    };
    check("as opened");
    plot_menu_item(c, PLOTMENU_ZOOM_FULL_DISPLAY);
    check("Full > Display");
    plot_menu_item(c, PLOTMENU_ZOOM_FULL_RESET);
    check("Full > Reset");
}

TEST_F(DataServer, RequestsFollowOneAnotherAndOverlongLinesCloseTheConnection)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    ASSERT_GE(open(), 0);
    const int fd = connect_client();
    ASSERT_GE(fd, 0);
    // Three requests in one write, split oddly: three replies in order.
    send_all(fd, "Data\tbandwidth:0,0\nScreen_Da");
    send_all(fd, "ta\tCount\nNothing\tat all\n");
    const std::vector<std::string> replies = receive(fd, 3);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], "250000.000000 ");
    EXPECT_EQ(replies[1], std::to_string(static_cast<int>(panels[active_panel].x_max) -
                                         static_cast<int>(panels[active_panel].x_min) + 1) +
                              " ");
    EXPECT_EQ(replies[2], "");

    // A line of exactly the limit (LF included) is answered; one byte more closes at once.
    std::string item(kMaxDdeRequestLine - std::string("Data\t\n").size(), 'x');
    item.replace(0, 9, "bandwidth");
    EXPECT_EQ(ask(fd, "Data", item), "250000.000000 ");
    send_all(fd, "Data\t" + item + "x\n");
    bool closed = false;
    EXPECT_TRUE(receive(fd, 1, &closed).empty());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(pump_until([] { return dde_server_connection_count() == 0; }));
    // Other connections are not affected.
    const int again = connect_client();
    ASSERT_GE(again, 0);
    EXPECT_EQ(ask(again, "Data", "bandwidth"), "250000.000000 ");
}

TEST_F(DataServer, LargeRepliesArriveWholeAndAHungUpClientIsNoted)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    const int entry = open(400000);
    ASSERT_GE(entry, 0);
    const int fd = connect_client();
    ASSERT_GE(fd, 0);
    // About 4 MB of text, far more than a socket buffer: sent as the client reads.
    const std::vector<double> y = numbers(ask(fd, "Screen_Data", "Y Data"));
    EXPECT_EQ(static_cast<int>(y.size()),
              static_cast<int>(panels[entry].x_max) - static_cast<int>(panels[entry].x_min) + 1);

    // A client that asks for a large reply and hangs up: one line in the standard-I/O window.
    const int gone = connect_client();
    ASSERT_GE(gone, 0);
    send_all(gone, "Screen_Data\tY Data\n");
    ::close(gone);
    clients.pop_back();
    EXPECT_TRUE(pump_until([] { return stdio_has("could not be sent"); }));
    EXPECT_TRUE(pump_until([] { return dde_server_connection_count() == 1; }));
    // The server still answers.
    EXPECT_EQ(ask(fd, "Data", "bandwidth"), "250000.000000 ");
}

// A client that asks for the whole spectrum 150 times in one write and never reads: the server
// holds a few pieces of reply for it, no more, goes on answering others, and closes it once it
// has made no progress for a minute. A half-closed client gets every reply, then the close.
TEST_F(DataServer, AClientThatNeverReadsCostsLittleAndIdleClientsAreClosed)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    ASSERT_GE(open(400000), 0);
    const int hog = connect_client();
    ASSERT_GE(hog, 0);
    std::string burst;
    for (int k = 0; k < 150; ++k)
        burst += "Data\tY:0,2000000000\n";
    send_all(hog, burst);
    const int other = connect_client();
    ASSERT_GE(other, 0);
    size_t most = 0;
    for (int turn = 0; turn < 300; ++turn) {
        ProcessSystemEvents();
        most = std::max(most, dde_server_pending_bytes());
    }
    // One 4 MB reply would be 150 times that; the server holds a few 64 KiB pieces at most.
    EXPECT_LT(most, 512u * 1024) << most;
    EXPECT_EQ(ask(other, "Data", "bandwidth"), "250000.000000 ");

    // Half closed: three requests, then the client's side shut; three replies, then the end.
    const int half = connect_client();
    ASSERT_GE(half, 0);
    send_all(half, "Data\tbandwidth\nData\tY:0,1\nNo\tsuch\n");
    ASSERT_EQ(::shutdown(half, SHUT_WR), 0);
    bool closed = false;
    const std::vector<std::string> replies = receive(half, 4, &closed);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], "250000.000000 ");
    EXPECT_EQ(replies[1], "100.000000 50.000000 ");
    EXPECT_EQ(replies[2], "");
    EXPECT_TRUE(closed);

    // A minute later without progress, both remaining clients are closed with a line each.
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(61);
    dde_server_hooks().now = [later] { return later; };
    EXPECT_TRUE(pump_until([] { return dde_server_connection_count() == 0; }));
    EXPECT_TRUE(stdio_has("idle for a minute"));
    dde_server_hooks().now = nullptr;
    const int again = connect_client();
    ASSERT_GE(again, 0);
    EXPECT_EQ(ask(again, "Data", "bandwidth"), "250000.000000 ");
}

// At most 64 clients at once: the 65th is closed at once with one line; once one goes, a new
// client is served.
TEST_F(DataServer, ConnectionsBeyondTheCapAreRefused)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    ASSERT_GE(open(), 0);
    std::vector<int> fds;
    for (int k = 0; k < 70; ++k) {
        const int fd = connect_client();
        ASSERT_GE(fd, 0) << k;
        fds.push_back(fd);
        for (int turn = 0; turn < 3; ++turn)
            ProcessSystemEvents();
    }
    EXPECT_TRUE(pump_until([] { return dde_server_connection_count() == 64; }));
    int lines = 0;
    for (const std::string& line : console_lines())
        lines += line.find("further connections are refused") != std::string::npos;
    EXPECT_EQ(lines, 1);
    // The last client was refused: it reads the end of the connection.
    bool closed = false;
    EXPECT_TRUE(receive(fds.back(), 1, &closed).empty());
    EXPECT_TRUE(closed);
    // The first is served; closing it makes room.
    EXPECT_EQ(ask(fds.front(), "Data", "bandwidth"), "250000.000000 ");
    ::close(fds.front());
    clients.erase(clients.begin());
    EXPECT_TRUE(pump_until([] { return dde_server_connection_count() == 63; }));
    const int fresh = connect_client();
    ASSERT_GE(fresh, 0);
    EXPECT_EQ(ask(fresh, "Data", "bandwidth"), "250000.000000 ");
}

// With no descriptor left for the accepted socket, the server says so once and pauses accepting
// instead of retrying at once; the waiting client is served once descriptors are back.
TEST_F(DataServer, AcceptingPausesWhenNoDescriptorIsLeft)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    ASSERT_GE(open(), 0);
    // The lowest free descriptor number: with the limit just above it, the client's socket takes
    // it and the server's accept finds none.
    int lowest = 0;
    while (::fcntl(lowest, F_GETFD) != -1)
        ++lowest;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(lowest) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const int fd = connect_client();
    for (int turn = 0; turn < 200; ++turn)
        ProcessSystemEvents();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_GE(fd, 0);
    int lines = 0;
    for (const std::string& line : console_lines())
        lines += line.find("no descriptor left") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(dde_server_connection_count(), 0);

    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    dde_server_hooks().now = [later] { return later; };
    EXPECT_TRUE(pump_until([] { return dde_server_connection_count() == 1; }));
    dde_server_hooks().now = nullptr;
    EXPECT_EQ(ask(fd, "Data", "bandwidth"), "250000.000000 ");
}

TEST_F(DataServer, PeersOfAnotherUserAreClosedAtOnce)
{
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    ASSERT_GE(open(), 0);
    struct Case {
        bool known;
        uid_t uid;
        bool answered;
    } cases[] = {
        {true, ::geteuid(), true},
        {true, ::geteuid() + 1, false},
        {true, 0, ::geteuid() == 0},
        {false, ::geteuid(), false},  // a peer whose credentials cannot be read
    };
    for (const Case& c : cases) {
        dde_server_hooks().peer_uid = [c](int, uid_t& uid) {
            uid = c.uid;
            return c.known;
        };
        const int fd = connect_client();
        ASSERT_GE(fd, 0);
        send_all(fd, "Data\tbandwidth\n");
        bool closed = false;
        const std::vector<std::string> r = receive(fd, 1, &closed);
        if (c.answered) {
            ASSERT_EQ(r.size(), 1u) << c.uid;
            EXPECT_EQ(r[0], "250000.000000 ");
        } else {
            EXPECT_TRUE(r.empty()) << c.uid;
            EXPECT_TRUE(closed) << c.uid;
        }
    }
    EXPECT_TRUE(stdio_has("was refused"));
}

TEST_F(DataServer, TheSocketIsPrivateAStaleOneIsReplacedAndALiveOneIsLeftAlone)
{
    const std::string path = socket_path();
    // A socket left by an instance that died: nobody listens on it.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::copy(path.begin(), path.end(), addr.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int fd = connect_client();
    ASSERT_GE(fd, 0);
    ASSERT_GE(open(), 0);
    EXPECT_EQ(ask(fd, "Data", "bandwidth"), "250000.000000 ");

    // A second instance finds ours answering: it runs without the server and says so, and
    // ours is untouched.
    EXPECT_EQ(RegisterDDEServer(kService), -1);  // already serving in this process
    ::close(fd);
    clients.clear();

    // Exit removes our socket.
    EXPECT_EQ(UnregisterDDEServer(kService), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A live socket of another instance (a listener made here) is left alone.
    const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), addr.sun_path);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(other, 4), 0);
    console_clear();
    EXPECT_LT(RegisterDDEServer(kService), 0);
    EXPECT_TRUE(stdio_has("another running instance answers"));
    EXPECT_TRUE(std::filesystem::exists(path));
    const int to_other = connect_client();
    EXPECT_GE(to_other, 0);
    ::close(other);

    // A file that is not a socket is never removed.
    std::filesystem::remove(path);
    {
        std::ofstream(path) << "keep";
    }
    console_clear();
    EXPECT_LT(RegisterDDEServer(kService), 0);
    EXPECT_TRUE(stdio_has("is not a socket"));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(DataServer, WithoutARuntimeFolderAPrivateFolderIsUsed)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::filesystem::path tmp = dir / "tmp";
    std::filesystem::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const std::filesystem::path own = tmp / ("tavix-" + std::to_string(::geteuid()));

    // Made with mode 0700; an existing one of ours that others could read is made private.
    std::string error;
    EXPECT_EQ(dde_socket_path(kService, error), (own / kService).string());
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::filesystem::permissions(own, std::filesystem::perms::all);
    ASSERT_EQ(RegisterDDEServer(kService), 0);
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    struct stat st {};
    ASSERT_EQ(::lstat((own / kService).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    UnregisterDDEServer(kService);

    // A link in its place is refused: the server stays off.
    std::filesystem::remove_all(own);
    std::filesystem::create_directory_symlink(dir, own);
    console_clear();
    EXPECT_EQ(dde_socket_path(kService, error), "");
    EXPECT_LT(RegisterDDEServer(kService), 0);
    EXPECT_TRUE(stdio_has("not a folder of this user"));
    ::unsetenv("TMPDIR");
}

TEST(DataRequests, LinesAreFramedAndBoundedAndItemsScanned)
{
    DdeRequestFramer f;
    std::vector<DdeRequest> got;
    EXPECT_TRUE(f.feed("Data\tY:0,9\nScreen_View", got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].topic, "Data");
    EXPECT_EQ(got[0].item, "Y:0,9");
    EXPECT_TRUE(f.feed("\tX Data\nno tab\n", got));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].item, "X Data");
    EXPECT_EQ(got[2].topic, "no tab");
    EXPECT_EQ(got[2].item, "");
    // 255 bytes and the LF pass; a partial line that can no longer fit fails, and stays failed.
    EXPECT_TRUE(f.feed(std::string(255, 'a') + "\n", got));
    EXPECT_EQ(got.size(), 4u);
    EXPECT_TRUE(f.feed(std::string(255, 'a'), got));
    EXPECT_FALSE(f.feed("b", got));
    EXPECT_FALSE(f.feed("\n", got));
    EXPECT_EQ(got.size(), 4u);

    struct Case {
        const char* item;
        const char* name;
        bool has_range;
        int first, last;
    } cases[] = {
        {"Y:0,9", "Y", true, 0, 9},
        {"y: 3 , -4", "y", true, 3, -4},
        {"bandwidth", "bandwidth", false, 0, 0},
        {"Y:", "Y", false, 0, 0},
        {"Y:5", "Y", false, 5, 0},
        {"Y:+2,x", "Y", false, 2, 0},
        {"Y:99999999999,1", "Y", false, 0, 0},
        {":1,2", "", true, 1, 2},
        {"a:b:1,2", "a", false, 0, 0},
    };
    for (const Case& c : cases) {
        const DataItem d = parse_data_item(c.item);
        EXPECT_EQ(d.name, c.name) << c.item;
        EXPECT_EQ(d.has_range, c.has_range) << c.item;
        if (c.has_range) {
            EXPECT_EQ(d.first, c.first) << c.item;
            EXPECT_EQ(d.last, c.last) << c.item;
        }
    }
}

TEST(DataReplies, SendersWriteFloatsInTheirOrder)
{
    const float rising[] = {1.0f, 2.0f, 4.0f};
    EXPECT_EQ(DDE_Send_Relative(rising), "100.000000 50.000000 25.000000 ");
    // Nothing above 0: zeros, not a division by zero.
    const float none[] = {0.0f, -2.0f};
    EXPECT_EQ(DDE_Send_Relative(none), "0.000000 0.000000 ");
    EXPECT_EQ(DDE_Send_Relative({}), "");
    // Rounded to 4-byte floats before writing.
    const double d[] = {0.1, 1234.56789};
    EXPECT_EQ(DDE_Send_Data_Double(d, 1), "0.100000 1234.567871 ");
    EXPECT_EQ(DDE_Send_Data_Double(d, 0), "1234.567871 0.100000 ");
    const float s[] = {1.5f, -3e38f};
    EXPECT_EQ(numbers(DDE_Send_Data_Single(s, 0)).front(), static_cast<double>(-3e38f));
    const int ints[] = {7, -1};
    EXPECT_EQ(DDE_Send_Int(ints), "-1 7 ");
}

// A spectrum with its own m/z axis (an mzML scan) sends that axis over the visible points, not
// the calibration law's values for their indices; one without sends the law's.
TEST(DataReplies, ScreenDataSendsTheSpectrumsOwnAxis)
{
    DataRecord r;
    Set_Default_Parameters(&r.spectrum);
    r.spectrum.domain = domain_explicit_mz;
    r.spectrum.points = 101;
    r.spectrum.data.assign(101, 1.0f);
    for (int i = 0; i <= 100; ++i)
        r.spectrum.x_axis.push_back(100.0 + i);
    r.x_min = 10;
    r.x_max = 20;
    const std::vector<double> x = numbers(DDE_Callback("Screen_Data", "X Data", &r, {}));
    ASSERT_EQ(x.size(), 11u);
    EXPECT_EQ(x.front(), 110.0);
    EXPECT_EQ(x.back(), 120.0);
    // A visible range past the axis sends the values there are.
    r.x_max = 500;
    const std::vector<double> tail = numbers(DDE_Callback("Screen_Data", "X Data", &r, {}));
    ASSERT_EQ(tail.size(), 91u);
    EXPECT_EQ(tail.back(), 200.0);

    r.spectrum.x_axis.clear();
    r.spectrum.domain = domain_frequency_mz;
    r.x_max = 20;
    const std::vector<double> law = numbers(DDE_Callback("Screen_Data", "X Data", &r, {}));
    ASSERT_EQ(law.size(), 11u);
    EXPECT_NEAR(law.front(), SPt_tomass(10.0, r.spectrum), 1e-3 * law.front());
}

namespace {

// Runs `work` once the program waits for the user at the consent panel.
void when_waiting_for_consent(const std::function<void()>& work)
{
    ui_post([work] {
        int visible = 0;
        if (consent_panel > 0)
            get_panel_attr(consent_panel, ATTR_VISIBLE, visible);
        if (!visible)
            when_waiting_for_consent(work);
        else
            work();
    });
}

}  // namespace

TEST_F(DataServer, StartUpServesAndExitRemovesTheSocket)
{
    // The settings folder of a program run; its TEMP is the same scratch folder.
    const std::filesystem::path program = dir / "program";
    std::filesystem::create_directories(program);
    {
        std::ofstream(program / "dadereri.ini")
            << "WINZIP=/usr/bin/unzip\r\nTEMP=" << program.string() << "\r\nHIGHMASS=3000\r\n";
    }
    discard_panel(main_window);
    main_window = 0;
    if (is_panel_handle(consent_panel))
        discard_panel(consent_panel);
    reset_program_state();
    bool asked = false;
    when_waiting_for_consent([&] {
        const int fd = connect_client();
        ASSERT_GE(fd, 0);
        // No spectrum yet; the screen view holds the two points start-up gives it.
        EXPECT_EQ(ask(fd, "Data", "bandwidth"), "");
        EXPECT_EQ(ask(fd, "Screen_View", "Count"), "2 ");
        asked = true;
        ui_test_click(consent_panel, COPYRIGHT_EXIT);
    });
    EXPECT_EQ(run_tavix_analysis(program.string(), 0), 0);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(std::filesystem::exists(socket_path()));
    EXPECT_EQ(dde_server_connection_count(), 0);
}
