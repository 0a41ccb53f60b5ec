#include "platform/ui/panel_placement.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

// The room left between a panel and the window it stands beside.
constexpr int gap = 8;
// What is left of a title bar for the mouse to take it by.
constexpr int grip_width = 48;
// The spacing of the places tried over the whole screen besides those lined up with windows.
constexpr int grid_step = 24;

long long overlap(const QRect& a, const QRect& b)
{
    const QRect i = a.intersected(b);
    return i.isEmpty() ? 0 : static_cast<long long>(i.width()) * i.height();
}

// What a place covers, the worst first.
struct Cost {
    int blocked = 0;               // title bars left without a grip
    long long main_head_area = 0;  // of the main window's title and menu bar
    int opener_commands = 0;
    int panel_commands = 0;
    long long opener_area = 0;
    long long head_area = 0;
    long long panel_area = 0;
    int main_commands = 0;  // of the main window and the spectrum
    long long spectrum_area = 0;
    long long distance = 0;  // from the opener

    auto all() const
    {
        return std::tie(blocked, main_head_area, opener_commands, panel_commands, opener_area,
                        head_area, panel_area, main_commands, spectrum_area, distance);
    }
    // What the place a panel had already is judged by: it stays there unless it leaves a title
    // bar without a grip or covers the main window's menu bar where another place would not.
    auto kept() const { return std::tie(blocked, main_head_area); }
};

// The gap between two rectangles beyond the room left beside a window, across and down.
long long distance_between(const QRect& r, const QRect& anchor)
{
    const int dx = std::max({0, anchor.left() - r.right() - 1, r.left() - anchor.right() - 1});
    const int dy = std::max({0, anchor.top() - r.bottom() - 1, r.top() - anchor.bottom() - 1});
    return std::max(0, dx - gap) + std::max(0, dy - gap);
}

class Judge {
public:
    explicit Judge(const PlacementRequest& request) : request_(request)
    {
        for (const PlacedWindow& w : request.windows) {
            heads_.push_back(w.head);
            if (w.role == PlacedWindow::Role::opener)
                anchor_ = w.frame;
            if (w.role == PlacedWindow::Role::main)
                main_head_ = w.head;
        }
        if (anchor_.isEmpty())
            for (const PlacedWindow& w : request.windows)
                if (w.role == PlacedWindow::Role::main)
                    anchor_ = w.frame.adjusted(0, w.head.height(), 0, 0);
    }

    // A place moved onto the screen.
    QPoint on_screen(QPoint at) const
    {
        const QRect& s = request_.screen;
        if (s.isEmpty())
            return at;
        const QSize& size = request_.size;
        at.setX(std::max(s.left(), std::min(at.x(), s.right() + 1 - size.width())));
        at.setY(std::max(s.top(), std::min(at.y(), s.bottom() + 1 - size.height())));
        return at;
    }

    Cost cost(QPoint at) const
    {
        const QRect r(at, request_.size);
        Cost c;
        c.blocked = heads_without_grip(r, heads_);
        for (const QRect& h : heads_)
            c.head_area += overlap(r, h);
        c.main_head_area = overlap(r, main_head_);
        for (const PlacedWindow& w : request_.windows) {
            if (!r.intersects(w.frame))
                continue;
            int commands = 0;
            for (const QRect& command : w.commands)
                commands += r.intersects(command) ? 1 : 0;
            switch (w.role) {
            case PlacedWindow::Role::opener:
                c.opener_commands += commands;
                c.opener_area += overlap(r, w.frame);
                break;
            case PlacedWindow::Role::panel:
                c.panel_commands += commands;
                c.panel_area += overlap(r, w.frame);
                break;
            case PlacedWindow::Role::spectrum:
                c.main_commands += commands;
                c.spectrum_area += overlap(r, w.frame);
                break;
            case PlacedWindow::Role::main: c.main_commands += commands; break;
            }
        }
        if (!anchor_.isEmpty())
            c.distance = distance_between(r, anchor_);
        return c;
    }

    // The places worth trying, the likelier first: beside the opener, then beside every other
    // window, the corners of the screen, and then lined up with the windows' edges, their rows
    // of commands and a grid over the whole screen.
    std::vector<QPoint> places() const
    {
        const QSize& size = request_.size;
        std::vector<QPoint> out;
        const auto beside = [&](const QRect& a) {
            out.push_back({a.right() + 1 + gap, a.top()});
            out.push_back({a.left(), a.bottom() + 1 + gap});
            out.push_back({a.left() - gap - size.width(), a.top()});
            out.push_back({a.left(), a.top() - gap - size.height()});
            out.push_back({a.right() + 1 + gap, a.bottom() + 1 - size.height()});
        };
        if (!anchor_.isEmpty())
            beside(anchor_);
        for (const PlacedWindow& w : request_.windows)
            beside(w.frame);
        const QRect& s = request_.screen;
        if (!s.isEmpty()) {
            out.push_back(s.topLeft());
            out.push_back({s.right() + 1 - size.width(), s.top()});
            out.push_back({s.left(), s.bottom() + 1 - size.height()});
            out.push_back({s.right() + 1 - size.width(), s.bottom() + 1 - size.height()});
        }

        std::vector<int> xs, ys;
        const auto edges = [&](const QRect& r, bool rows_only) {
            ys.insert(ys.end(), {r.top(), r.bottom() + 1 + gap, r.top() - gap - size.height(),
                                 r.bottom() + 1 - size.height()});
            if (!rows_only)
                xs.insert(xs.end(), {r.left(), r.right() + 1 + gap, r.left() - gap - size.width(),
                                     r.right() + 1 - size.width()});
        };
        for (const PlacedWindow& w : request_.windows) {
            edges(w.frame, false);
            ys.push_back(w.head.bottom() + 1);
            for (const QRect& command : w.commands)
                edges(command, true);
        }
        if (!s.isEmpty()) {
            for (int x = s.left(); x <= s.right() + 1 - size.width(); x += grid_step)
                xs.push_back(x);
            for (int y = s.top(); y <= s.bottom() + 1 - size.height(); y += grid_step)
                ys.push_back(y);
        }
        for (std::vector<int>* v : {&xs, &ys}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
        for (int y : ys)
            for (int x : xs)
                out.push_back({x, y});
        return out;
    }

private:
    const PlacementRequest& request_;
    std::vector<QRect> heads_;
    QRect main_head_;
    QRect anchor_;
};

}  // namespace

int heads_without_grip(const QRect& r, const std::vector<QRect>& heads)
{
    int count = 0;
    for (const QRect& h : heads) {
        if (!r.intersects(h) || r.top() > h.top() + h.height() / 2)
            continue;
        const int left = std::max(0, r.left() - h.left());
        const int right = std::max(0, h.right() - r.right());
        if (left + right < grip_width)
            ++count;
    }
    return count;
}

namespace {

struct Best {
    QPoint at;
    Cost cost;
    bool found = false;
};

Best best_place(const Judge& judge)
{
    Best best;
    for (const QPoint& place : judge.places()) {
        const QPoint at = judge.on_screen(place);
        const Cost c = judge.cost(at);
        if (!best.found || c.all() < best.cost.all())
            best = {at, c, true};
    }
    return best;
}

// The place wanted, when it is to be kept.
std::optional<QPoint> kept_place(const PlacementRequest& request, const Judge& judge,
                                 const Best& best)
{
    if (!request.wanted)
        return std::nullopt;
    const QPoint at = judge.on_screen(*request.wanted);
    if (!best.found || !(best.cost.kept() < judge.cost(at).kept()))
        return at;
    return std::nullopt;
}

PlacedWindow moved_to(const PlacedWindow& w, QPoint to)
{
    const QPoint d = to - w.frame.topLeft();
    PlacedWindow out = w;
    out.frame.translate(d);
    out.head.translate(d);
    for (QRect& c : out.commands)
        c.translate(d);
    return out;
}

int commands_under(const QRect& r, const PlacedWindow& w)
{
    int n = 0;
    for (const QRect& c : w.commands)
        n += r.intersects(c) ? 1 : 0;
    return n;
}

// Whether a grip of a title bar is left beside the windows in front of it (those covering it
// from its top down, as heads_without_grip judges).
bool gripped(const QRect& head, const std::vector<QRect>& front)
{
    std::vector<std::pair<int, int>> covered;
    for (const QRect& f : front)
        if (f.intersects(head) && f.top() <= head.top() + head.height() / 2)
            covered.emplace_back(std::max(f.left(), head.left()),
                                 std::min(f.right(), head.right()) + 1);
    std::sort(covered.begin(), covered.end());
    int from = head.left();
    for (const auto& [left, right] : covered) {
        if (left - from >= grip_width)
            return true;
        from = std::max(from, right);
    }
    return head.right() + 1 - from >= grip_width;
}

// The opener moved up or down the least that lets the panel stand clear of its buttons, with
// no title bar buried and the main window's head clear.
std::optional<PanelPlaces> opener_aside(const PlacementRequest& request, const Best& best)
{
    if (!best.found || best.cost.opener_commands == 0 || request.screen.isEmpty())
        return std::nullopt;
    std::size_t index = request.windows.size();
    QRect main_head;
    for (std::size_t i = 0; i < request.windows.size(); ++i) {
        const PlacedWindow& w = request.windows[i];
        if (w.role == PlacedWindow::Role::opener && w.movable)
            index = i;
        if (w.role == PlacedWindow::Role::main)
            main_head = w.head;
    }
    if (index == request.windows.size())
        return std::nullopt;
    const PlacedWindow& opener = request.windows[index];
    constexpr int step = 8, reach = 64;
    std::optional<PanelPlaces> out;
    int fewest = best.cost.opener_commands;
    for (int d = step; d <= reach && fewest > 0; d += step)
        for (int dy : {d, -d}) {
            const QRect f = opener.frame.translated(0, dy);
            if (!request.screen.contains(f) || f.intersects(main_head))
                continue;
            PlacementRequest r = request;
            r.wanted.reset();
            r.windows[index] = moved_to(opener, f.topLeft());
            bool buries = false;
            for (std::size_t i = 0; i < r.windows.size() && !buries; ++i)
                if (i != index && r.windows[i].role != PlacedWindow::Role::main)
                    buries = !gripped(r.windows[i].head, {f});
            if (buries)
                continue;
            const Best b = best_place(Judge(r));
            if (b.found && b.cost.blocked == 0 && b.cost.main_head_area == 0 &&
                b.cost.opener_commands < fewest) {
                fewest = b.cost.opener_commands;
                out = PanelPlaces{b.at, {{index, f.topLeft()}}};
            }
        }
    return out;
}

// The panel shown last before the new one (one command often shows two) stepping aside where
// the new panel covers its buttons: the new panel is placed as though that one were not there,
// and that one then where the new panel leaves the most of its buttons in sight, its title bar
// and every other one gripped and the main window's head clear. It moves only when more of its
// buttons are then in sight.
PanelPlaces newest_aside(const PlacementRequest& request, const Best& best)
{
    PanelPlaces out{best.at, {}};
    std::size_t index = request.windows.size();
    for (std::size_t i = 0; i < request.windows.size(); ++i)
        if (request.windows[i].role == PlacedWindow::Role::panel)
            index = i;
    if (index == request.windows.size() || !request.windows[index].movable ||
        request.screen.isEmpty())
        return out;
    const PlacedWindow& q = request.windows[index];
    const int under = commands_under(QRect(best.at, request.size), q);
    if (under == 0)
        return out;
    PlacementRequest without = request;
    without.wanted.reset();
    without.windows.erase(without.windows.begin() + static_cast<std::ptrdiff_t>(index));
    const Best alone = best_place(Judge(without));
    if (!alone.found)
        return out;
    const QRect r(alone.at, request.size);
    QRect opener;
    for (const PlacedWindow& w : request.windows)
        if (w.role == PlacedWindow::Role::opener)
            opener = w.frame;
    const QRect& s = request.screen;
    const QSize size = q.frame.size();
    int fewest = under;
    long long nearest = 0;
    std::optional<QPoint> to;
    // A grid over the screen, with its bottom and right edges.
    const auto steps = [](int first, int last) {
        std::vector<int> v;
        for (int at = first; at < last; at += gap)
            v.push_back(at);
        v.push_back(std::max(first, last));
        return v;
    };
    const std::vector<int> ys = steps(s.top(), s.bottom() + 1 - size.height());
    const std::vector<int> xs = steps(s.left(), s.right() + 1 - size.width());
    for (int y : ys)
        for (int x : xs) {
            const PlacedWindow m = moved_to(q, {x, y});
            const int n = commands_under(r, m);
            const long long far =
                static_cast<long long>(std::abs(x - q.frame.left())) + std::abs(y - q.frame.top());
            if (n > fewest || (n == fewest && (!to || far >= nearest)))
                continue;
            // The opener may stand in front of it (a command of it made it active).
            if (!gripped(m.head, {r, opener}))
                continue;
            bool clear = true;
            for (std::size_t j = 0; j < request.windows.size() && clear; ++j) {
                const PlacedWindow& w = request.windows[j];
                if (j == index)
                    continue;
                clear = w.role == PlacedWindow::Role::main ? !m.frame.intersects(w.head)
                                                           : gripped(w.head, {m.frame, r});
            }
            if (!clear)
                continue;
            fewest = n;
            nearest = far;
            to = QPoint(x, y);
        }
    if (to && fewest < under)
        return {alone.at, {{index, *to}}};
    return out;
}

}  // namespace

QPoint choose_panel_place(const PlacementRequest& request)
{
    const Judge judge(request);
    const Best best = best_place(judge);
    if (const std::optional<QPoint> kept = kept_place(request, judge, best))
        return *kept;
    return best.found ? best.at : judge.on_screen(request.screen.topLeft());
}

PanelPlaces choose_panel_places(const PlacementRequest& request)
{
    const Judge judge(request);
    const Best best = best_place(judge);
    if (const std::optional<QPoint> kept = kept_place(request, judge, best))
        return {*kept, {}};
    if (!best.found)
        return {judge.on_screen(request.screen.topLeft()), {}};
    if (std::optional<PanelPlaces> aside = opener_aside(request, best)) {
        // The opener moved: the rest is judged where it now stands.
        PlacementRequest now = request;
        const PanelMove& m = aside->moves.front();
        now.windows[m.window] = moved_to(now.windows[m.window], m.to);
        PanelPlaces then = newest_aside(now, {aside->at, Judge(now).cost(aside->at), true});
        then.moves.insert(then.moves.begin(), m);
        return then;
    }
    return newest_aside(request, best);
}
