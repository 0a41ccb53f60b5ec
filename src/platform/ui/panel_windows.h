// Inside platform_ui only: the Qt widgets of a panel. A top-level panel is a PanelWindow, a
// child panel a ChildPanelFrame inside its parent's canvas, a tab page a bare PanelCanvas.
// Both frames lay out by hand (menu bar on top, canvas under it) so that the panel's size is
// exactly its canvas size.
#pragma once

#include <QFrame>
#include <QWidget>

class QMenuBar;
struct PanelRec;
class QLabel;
class QToolButton;

// The client area: holds the controls at their resource positions and forwards clicks, mouse
// moves, keys and file drops on the panel itself to the panel callback.
class PanelCanvas : public QWidget {
    Q_OBJECT
public:
    PanelCanvas(int panel, QWidget* parent);
    int panel() const { return panel_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int panel_;
};

// Shared behaviour of the two frames.
class PanelFrameBase {
public:
    virtual ~PanelFrameBase() = default;
    void set_menu_bar(QMenuBar* bar);
    QMenuBar* menu_bar() const { return bar_; }
    // The height above the canvas (title bar, menu bar).
    virtual int top_extra() const;
    // Places the bar and canvas; called on every resize and when the bar changes.
    virtual void place();
    void set_canvas(PanelCanvas* c) { canvas_ = c; }
    PanelCanvas* canvas() const { return canvas_; }
    // Size events while the program itself resizes are not reported to the callback.
    bool programmatic_resize = false;

protected:
    virtual QWidget* self() = 0;
    QMenuBar* bar_ = nullptr;
    PanelCanvas* canvas_ = nullptr;
};

class PanelWindow : public QWidget, public PanelFrameBase {
    Q_OBJECT
public:
    explicit PanelWindow(int panel);
    int panel() const { return panel_; }
    // Shows or removes the window manager's close button; the window stays where it is.
    void set_close_box(bool on);

protected:
    QWidget* self() override { return this; }
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Shown but not yet seen framed: the frame the window manager gives it may be larger than
    // the one it was placed with.
    void check_frame();
    int panel_;
    Qt::WindowFlags flags_with_close_box_;
    bool close_box_ = true;
    bool frame_unchecked_ = false;
};

// Moves a top-level window onto the screen (made to fit it when larger), frame included.
void keep_window_on_screen(QWidget* w);
// Where a panel's window stands on the screen with its frame, also before the window manager
// has framed it, and the strip of it the user moves it by (title bar and menu bar).
QRect window_screen_rect(PanelRec& p);
QRect window_head_rect(PanelRec& p);
// Where a widget of a panel's window stands on the screen.
QRect widget_screen_rect(const QWidget* widget, const QWidget* window);

class ChildPanelFrame : public QFrame, public PanelFrameBase {
    Q_OBJECT
public:
    ChildPanelFrame(int panel, QWidget* parent);
    int panel() const { return panel_; }
    void set_title(const QString& t);
    void set_highlighted(bool on);
    void set_close_box(bool on);
    bool highlighted() const { return highlighted_; }
    int top_extra() const override;
    void place() override;
    static int title_thickness();
    static int frame_thickness();

protected:
    QWidget* self() override { return this; }
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    int panel_;
    QLabel* title_;
    QToolButton* close_;
    bool highlighted_ = true;
    QPoint drag_from_;
    bool dragging_ = false;
    bool resizing_ = false;
};

// The frame of a panel's window (a top-level or a child panel); null for a tab page.
PanelFrameBase* frame_of(PanelRec& p);

// Delivers dropped local files to the panel when it accepts drops.
bool panel_accepts_drops(int panel);
void deliver_drop(int panel, const QList<QUrl>& urls);
