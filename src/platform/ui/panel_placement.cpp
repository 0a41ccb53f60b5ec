#include "platform/ui/panel_placement.h"

#include <algorithm>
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

QPoint choose_panel_place(const PlacementRequest& request)
{
    const Judge judge(request);
    QPoint best;
    Cost best_cost;
    bool found = false;
    for (const QPoint& place : judge.places()) {
        const QPoint at = judge.on_screen(place);
        const Cost c = judge.cost(at);
        if (!found || c.all() < best_cost.all()) {
            best = at;
            best_cost = c;
            found = true;
        }
    }
    if (request.wanted) {
        const QPoint at = judge.on_screen(*request.wanted);
        if (!found || !(best_cost.kept() < judge.cost(at).kept()))
            return at;
    }
    return found ? best : judge.on_screen(request.screen.topLeft());
}
