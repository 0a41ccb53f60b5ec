/*
 * Implements the Qt widgets behind a panel. PanelCanvas turns presses, double clicks, pointer
 * moves and keys on the client area into panel events. PanelWindow and ChildPanelFrame each frame
 * one canvas and lay out an optional menu bar above it through place(). A top-level window refuses
 * Qt's close and reports the close box as a panel event, and after it is shown it checks once
 * whether the window manager's frame has pushed it off the screen. A child frame draws its own
 * title bar and close button, and moves or resizes itself with the mouse.
 */
#include "platform/ui/panel_windows.h"
#include "platform/ui/ui_state.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

namespace {
// The child frame's title bar height and border width in pixels. title_thickness, frame_thickness,
// top_extra and place all read these.
constexpr int title_height = 20;
constexpr int frame_width = 2;
constexpr int grip = 8;  // the bottom-right corner that resizes a child panel

// Both kinds of panel window take files dropped on them when their panel accepts drops.
void accept_drag(int panel, QDragEnterEvent* e)
{
    // Only drags that carry URLs are accepted, and only onto a panel with drops enabled.
    // deliver_drop later keeps just the local files among them.
    if (panel_accepts_drops(panel) && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void take_drop(int panel, QDropEvent* e)
{
    if (!panel_accepts_drops(panel))
        return;
    e->acceptProposedAction();
    deliver_drop(panel, e->mimeData()->urls());
}

}  // namespace

PanelCanvas::PanelCanvas(int panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    // release_floating in panels.cpp tells the program's other windows apart by the absence of
    // this property.
    setProperty("tavix_panel", panel);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    // Mouse-pointer moves are panel events even without a button held.
    setMouseTracking(true);
}

void PanelCanvas::mousePressEvent(QMouseEvent* e)
{
    // Any button other than the right one is reported as a left click.
    int ev = e->button() == Qt::RightButton ? EVENT_RIGHT_CLICK : EVENT_LEFT_CLICK;
    QPoint p = e->position().toPoint();
    if (QWidget* top = window())
        top->raise();
    // A click on a covered child panel brings its frame in front of its siblings before the panel
    // sees the event.
    if (parentWidget() && qobject_cast<ChildPanelFrame*>(parentWidget()))
        parentWidget()->raise();
    setFocus(Qt::MouseFocusReason);
    // data1 is the y coordinate and data2 the x, both in canvas coordinates.
    dispatch_panel_event(panel_, ev, p.y(), p.x());
}

void PanelCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    int ev = e->button() == Qt::RightButton ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_LEFT_DOUBLE_CLICK;
    dispatch_panel_event(panel_, ev, p.y(), p.x());
}

void PanelCanvas::mouseMoveEvent(QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    dispatch_panel_event(panel_, EVENT_MOUSE_POINTER_MOVE, p.y(), p.x());
}

void PanelCanvas::keyPressEvent(QKeyEvent* e)
{
    // A callback result of 1 consumes the key. Any other result hands the key on to the base
    // class.
    if (dispatch_panel_event(panel_, EVENT_KEYPRESS, e->key(), static_cast<int>(e->modifiers())) ==
        1)
        return;
    QWidget::keyPressEvent(e);
}

void PanelFrameBase::set_menu_bar(QMenuBar* bar)
{
    // The previous bar is only hidden, not deleted, and it stays a child of this frame.
    if (bar_ && bar_ != bar)
        bar_->hide();
    bar_ = bar;
    if (bar_) {
        bar_->setParent(self());
        // A non-native bar is laid out inside the window by place() instead of going to a platform
        // menu.
        bar_->setNativeMenuBar(false);
        bar_->show();
    }
    place();
}

int PanelFrameBase::top_extra() const { return bar_ ? bar_->sizeHint().height() : 0; }

void PanelFrameBase::place()
{
    QWidget* w = self();
    int y = 0;
    if (bar_) {
        int h = bar_->sizeHint().height();
        bar_->setGeometry(0, 0, w->width(), h);
        y = h;
    }
    // The canvas takes what is left under the bar, clamped at zero when the window is shorter than
    // the bar.
    if (canvas_)
        canvas_->setGeometry(0, y, w->width(), std::max(0, w->height() - y));
}

PanelWindow::PanelWindow(int panel) : QWidget(nullptr), panel_(panel)
{
    setProperty("tavix_panel", panel);
    // The widget has to survive any close request, because closeEvent ignores the close and only
    // discarding the panel deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void PanelWindow::closeEvent(QCloseEvent* e)
{
    // A panel closes only when its code hides or discards it; the close box is an event.
    e->ignore();
    press_close_box(panel_);
}

void PanelWindow::set_close_box(bool on)
{
    // Returning early on repeated calls keeps flags_with_close_box_ from being overwritten by
    // flags that already lack the button.
    if (on == close_box_)
        return;
    close_box_ = on;
    Qt::WindowFlags f = flags_with_close_box_;
    if (!on) {
        // The current flags are saved so that turning the box on again restores them exactly.
        // CustomizeWindowHint together with explicit hints is what lets Qt drop the single close
        // button.
        flags_with_close_box_ = windowFlags();
        f = flags_with_close_box_ | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
            Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
        f.setFlag(Qt::WindowCloseButtonHint, false);
    }
    // Told to the window in place: setWindowFlags would hide it and lose its place.
    overrideWindowFlags(f);
    if (QWindow* native = windowHandle())
        native->setFlags(f);
}

void PanelWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    check_frame();
    place();
    // Only resizes made by the user reach the callback. apply_size sets programmatic_resize around
    // its own resize, and a hidden window reports nothing.
    if (!programmatic_resize && isVisible())
        dispatch_panel_event(panel_, EVENT_PANEL_SIZE, 0, 0);
}

void PanelWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // While the window manager has not framed the window yet, its frame and geometry are equal.
    // The first move or resize after the frame arrives then runs check_frame.
    frame_unchecked_ = frameGeometry() == geometry();
}

void PanelWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    check_frame();
}

void PanelWindow::check_frame()
{
    if (!frame_unchecked_ || !isVisible() || frameGeometry() == geometry())
        return;
    // The flag is cleared before keep_window_on_screen because that call moves or resizes the
    // window, which would otherwise re-enter this check. The check therefore runs at most once per
    // showing.
    frame_unchecked_ = false;
    keep_window_on_screen(this);
}

void PanelWindow::dragEnterEvent(QDragEnterEvent* e) { accept_drag(panel_, e); }

void PanelWindow::dropEvent(QDropEvent* e) { take_drop(panel_, e); }

ChildPanelFrame::ChildPanelFrame(int panel, QWidget* parent) : QFrame(parent), panel_(panel)
{
    setProperty("tavix_panel", panel);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(frame_width);
    setAutoFillBackground(true);
    title_ = new QLabel(this);
    title_->setAutoFillBackground(true);
    // The right margin of 20 keeps the title text clear of the close button, which is title_height
    // pixels wide.
    title_->setContentsMargins(4, 0, 20, 0);
    // highlighted_ starts true so that this call gets past the early return and paints the plain
    // bar.
    set_highlighted(false);
    // Presses pass through the label to the frame, so that a press on the title starts a drag.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("\u00d7"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    // As with a top-level window, the close button only reports the close to the panel and never
    // hides the frame itself.
    connect(close_, &QToolButton::clicked, this, [this] { press_close_box(panel_); });
}

void ChildPanelFrame::set_close_box(bool on)
{
    close_->setVisible(on);
    close_->setEnabled(on);
}

int ChildPanelFrame::title_thickness() { return title_height; }
int ChildPanelFrame::frame_thickness() { return frame_width; }

void ChildPanelFrame::set_title(const QString& t) { title_->setText(t); }

void ChildPanelFrame::set_highlighted(bool on)
{
    if (on == highlighted_)
        return;
    highlighted_ = on;
    // Plain windows get a muted bar, the highlighted one the selection colours and a bold title.
    const QPalette base = palette();
    QPalette pal = base;
    // The colours come from the frame's own palette rather than the label's, so earlier highlight
    // changes do not carry over into later ones.
    pal.setColor(QPalette::Window, base.color(on ? QPalette::Highlight : QPalette::Dark));
    pal.setColor(QPalette::WindowText,
                 base.color(on ? QPalette::HighlightedText : QPalette::Window));
    title_->setPalette(pal);
    QFont f = title_->font();
    f.setBold(on);
    title_->setFont(f);
}

int ChildPanelFrame::top_extra() const
{
    // The canvas begins below the border, the title bar and any menu bar. With a 22-pixel bar, for
    // example, that is 2 + 20 + 22 = 44.
    return frame_width + title_height + PanelFrameBase::top_extra();
}

void ChildPanelFrame::place()
{
    // The width inside the two borders. A 300-wide frame gives 296, and the close button then sits
    // at x = 2 + 296 - 20 = 278.
    int inner_w = std::max(0, width() - 2 * frame_width);
    title_->setGeometry(frame_width, frame_width, inner_w, title_height);
    close_->setGeometry(frame_width + inner_w - title_height, frame_width, title_height,
                        title_height);
    int y = frame_width + title_height;
    if (bar_) {
        int h = bar_->sizeHint().height();
        bar_->setGeometry(frame_width, y, inner_w, h);
        y += h;
    }
    if (canvas_)
        canvas_->setGeometry(frame_width, y, inner_w, std::max(0, height() - y - frame_width));
}

void ChildPanelFrame::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    place();
    if (!programmatic_resize && isVisible())
        dispatch_panel_event(panel_, EVENT_PANEL_SIZE, 0, 0);
}

void ChildPanelFrame::mousePressEvent(QMouseEvent* e)
{
    raise();
    if (canvas_)
        canvas_->setFocus(Qt::MouseFocusReason);
    // Any button raises the frame and gives its canvas the keyboard focus, but only the left
    // button starts a move or a resize.
    if (e->button() != Qt::LeftButton)
        return;
    QPoint p = e->position().toPoint();
    drag_from_ = e->globalPosition().toPoint();
    // A press in the bottom-right 8-by-8 corner resizes the frame. Otherwise a press above the
    // canvas, in the border or the title bar, moves it.
    resizing_ = p.x() >= width() - grip && p.y() >= height() - grip;
    dragging_ = !resizing_ && p.y() < frame_width + title_height;
}

void ChildPanelFrame::mouseMoveEvent(QMouseEvent* e)
{
    QPoint g = e->globalPosition().toPoint();
    QPoint d = g - drag_from_;
    // Each event applies the step since the previous event and then resets the origin. This makes
    // the frame follow the pointer in global coordinates while it moves under it.
    if (dragging_) {
        move(pos() + d);
        drag_from_ = g;
    } else if (resizing_) {
        // The frame is never made narrower than 60 pixels or shorter than its top strip plus 20
        // pixels of canvas.
        resize(std::max(60, width() + d.x()), std::max(top_extra() + 20, height() + d.y()));
        drag_from_ = g;
    }
}

void ChildPanelFrame::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    resizing_ = false;
}

void ChildPanelFrame::dragEnterEvent(QDragEnterEvent* e) { accept_drag(panel_, e); }

void ChildPanelFrame::dropEvent(QDropEvent* e) { take_drop(panel_, e); }

PanelFrameBase* frame_of(PanelRec& p)
{
    // Only the two frame classes derive from PanelFrameBase, so a bare tab-page canvas gives null.
    if (auto* w = qobject_cast<PanelWindow*>(p.window.data()))
        return w;
    if (auto* f = qobject_cast<ChildPanelFrame*>(p.window.data()))
        return f;
    return nullptr;
}
