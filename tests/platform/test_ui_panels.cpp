#include "ui_fixture.h"

#include "platform/base/popup_responder.h"
#include "platform/ui/qt_access.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

struct PanelEvent {
    int panel, event, data1;
};
std::vector<PanelEvent> panel_events;
int panel_answer = 0;

int MainPanelCallback(int panel, int event, void*, int data1, int)
{
    panel_events.push_back({panel, event, data1});
    if (event == EVENT_CLOSE &&
        ConfirmPopup("Quit TAVIX Analysis", "Are you sure you want to quit TAVIX Analysis?"))
        QuitUserInterface(0);
    return panel_answer;
}

class Panels : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        register_panel_callback("MainPanelCallback", MainPanelCallback);
        panel_events.clear();
        panel_answer = 0;
    }
};

}  // namespace

TEST_F(Panels, LoadingTwiceGivesTwoIndependentPanels)
{
    int a = load(1);
    int b = load(1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(get_panel_number(a), 1);
    EXPECT_EQ(set_ctrl_val(a, 4, "alpha"), UI_OK);
    EXPECT_EQ(ctrl_string(a, 4), "alpha");
    EXPECT_EQ(ctrl_string(b, 4), "first");  // the resource's initial value
    std::string title;
    EXPECT_EQ(get_panel_attr(b, ATTR_TITLE, title), UI_OK);
    EXPECT_EQ(title, "Main");
}

TEST_F(Panels, LoadErrorsAreStatuses)
{
    EXPECT_EQ(load_panel(0, "missing.uir", 1), UI_ERR_NO_RESOURCE);
    EXPECT_EQ(load_panel(0, "test.uir", 99), UI_ERR_NO_SUCH_PANEL);
    EXPECT_EQ(load_panel(12345, "test.uir", 1), UI_ERR_BAD_PANEL);
    ui_register_resource("broken.uir", "panel 1 A\n");
    EXPECT_EQ(load_panel(0, "broken.uir", 1), UI_ERR_NO_RESOURCE);
}

TEST_F(Panels, ChildPanelsLiveInsideTheirParentAndGoWithIt)
{
    int main = load(1);
    int child = load(2, main);
    ASSERT_GT(child, 0);
    EXPECT_EQ(get_panel_parent(child), main);
    int top = 0, left = 0, width = 0, height = 0;
    get_panel_attr(child, ATTR_TOP, top);
    get_panel_attr(child, ATTR_LEFT, left);
    get_panel_attr(child, ATTR_WIDTH, width);
    get_panel_attr(child, ATTR_HEIGHT, height);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(left, 20);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(discard_panel(main), UI_OK);
    loaded.clear();
    EXPECT_FALSE(is_panel_handle(main));
    EXPECT_FALSE(is_panel_handle(child));
    EXPECT_EQ(set_ctrl_val(child, 2, 1.0), UI_ERR_BAD_PANEL);
    ui_test_process();
}

TEST_F(Panels, ShowHideTitleSizeAndDimming)
{
    int p = load(1);
    int visible = -1;
    get_panel_attr(p, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);  // loaded hidden
    display_panel(p);
    get_panel_attr(p, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    hide_panel(p);
    get_panel_attr(p, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);

    set_panel_attr(p, ATTR_TITLE, std::string("Dispersion Data"));
    std::string title;
    get_panel_attr(p, ATTR_TITLE, title);
    EXPECT_EQ(title, "Dispersion Data");

    // The size is the client area under the menu bar.
    EXPECT_EQ(set_panel_size(p, 434, 340), UI_OK);
    int w = 0, h = 0;
    get_panel_attr(p, ATTR_WIDTH, w);
    get_panel_attr(p, ATTR_HEIGHT, h);
    EXPECT_EQ(w, 340);
    EXPECT_EQ(h, 434);

    set_panel_attr(p, ATTR_DIMMED, 1);
    int dimmed = 0;
    get_panel_attr(p, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 1);
}

TEST_F(Panels, TabPagesArePanelsWithHandles)
{
    int p = load(3);
    int general = 0, graph = 0;
    ASSERT_EQ(get_panel_handle_from_tab_page(p, 5, 0, general), UI_OK);
    ASSERT_EQ(get_panel_handle_from_tab_page(p, 5, 1, graph), UI_OK);
    EXPECT_EQ(get_panel_handle_from_tab_page(p, 5, 2, graph), UI_ERR_BAD_INDEX);
    EXPECT_NE(general, graph);
    EXPECT_EQ(set_ctrl_val(general, 2, 1), UI_OK);
    EXPECT_EQ(ctrl_int(general, 2), 1);
    EXPECT_EQ(ctrl_int(graph, 3), 255);  // colour numeric
    EXPECT_EQ(discard_panel(general), UI_ERR_WRONG_KIND);
    EXPECT_EQ(set_ctrl_val(p, 5, 1), UI_OK);
    int page = 0;
    get_ctrl_attr(p, 5, ATTR_ACTIVE_TAB, page);
    EXPECT_EQ(page, 1);
    discard_panel(p);
    loaded.clear();
    EXPECT_FALSE(is_panel_handle(general));
}

TEST_F(Panels, TabPagesCanBeDeletedAndTheRestMoveUp)
{
    int p = load(3);
    int general = 0, graph = 0;
    ASSERT_EQ(get_panel_handle_from_tab_page(p, 5, 0, general), UI_OK);
    ASSERT_EQ(get_panel_handle_from_tab_page(p, 5, 1, graph), UI_OK);
    EXPECT_EQ(delete_tab_page(p, 5, 1, 2), UI_ERR_BAD_INDEX);
    EXPECT_EQ(delete_tab_page(p, 5, -1, 1), UI_ERR_BAD_INDEX);
    EXPECT_EQ(delete_tab_page(p, 4, 0, 1), UI_ERR_BAD_CONTROL);
    ASSERT_EQ(delete_tab_page(p, 5, 0, 1), UI_OK);
    EXPECT_FALSE(is_panel_handle(general));
    int moved = 0, count = 0;
    ASSERT_EQ(get_panel_handle_from_tab_page(p, 5, 0, moved), UI_OK);
    EXPECT_EQ(moved, graph);
    get_ctrl_attr(p, 5, ATTR_NUM_ITEMS, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ctrl_int(graph, 3), 255);  // the page that stayed keeps its controls
    ASSERT_EQ(delete_tab_page(p, 5, 0, -1), UI_OK);
    get_ctrl_attr(p, 5, ATTR_NUM_ITEMS, count);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(is_panel_handle(graph));
    ui_test_process();
}

TEST_F(Panels, CloseBoxIsAnEventTheCallbackDecides)
{
    int p = load(1);
    display_panel(p);
    PopupResponder r;
    r.confirm(0);
    ui_test_close_panel(p);
    // Answered no: the panel stays and the loop was not asked to end.
    int visible = 0;
    get_panel_attr(p, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 1);
    ASSERT_EQ(r.log().size(), 1u);
    EXPECT_EQ(r.log()[0].kind, "confirm");
    EXPECT_EQ(r.log()[0].title, "Quit TAVIX Analysis");
    EXPECT_EQ(r.log()[0].text, "Are you sure you want to quit TAVIX Analysis?");

    r.confirm(1);
    ui_test_close_panel(p);
    EXPECT_EQ(RunUserInterface(), 0);  // the quit asked before the loop ends it at once
}

TEST_F(Panels, QuitBeforeTheLoopAndFromInsideIt)
{
    QuitUserInterface(-2);
    EXPECT_EQ(RunUserInterface(), -2);
    ui_post([] { QuitUserInterface(-1); });
    EXPECT_EQ(RunUserInterface(), -1);
}

TEST_F(Panels, DroppedFilesReachThePanelCallbackInOrder)
{
    int p = load(1);
    ui_test_drop_files(p, {"/data/a.dat"});
    EXPECT_TRUE(panel_events.empty());  // drops are off until enabled
    EnableDragAndDrop(p);
    ui_test_drop_files(p, {"/data/a.dat", "/data/b c.dat"});
    ASSERT_EQ(panel_events.size(), 1u);
    EXPECT_EQ(panel_events[0].event, EVENT_FILESDROPPED);
    EXPECT_EQ(panel_events[0].data1, 2);
    EXPECT_EQ(GetDragAndDropData(), (std::vector<std::string>{"/data/a.dat", "/data/b c.dat"}));
    DisableDragAndDrop(p);
    ui_test_drop_files(p, {"/x"});
    EXPECT_EQ(panel_events.size(), 1u);
}

TEST_F(Panels, CallingThePanelCallbackFromCode)
{
    int p = load(1);
    panel_answer = 1;
    EXPECT_EQ(call_panel_callback(p, EVENT_MOUSE_POINTER_MOVE, 0, 0), 1);
    ASSERT_EQ(panel_events.size(), 1u);
    EXPECT_EQ(panel_events[0].panel, p);
}

TEST_F(Panels, WorkersCannotTouchPanelsButTheirMessagesReachTheUiThread)
{
    int p = load(1);
    std::atomic<int> from_worker{0};
    std::atomic<bool> posted_ran_on_ui{false};
    std::thread worker([&] {
        from_worker = set_ctrl_val(p, 4, "from a worker");
        if (load_panel(0, "test.uir", 1) != UI_ERR_WRONG_THREAD)
            from_worker = 1;
        ui_post([&] {
            posted_ran_on_ui = on_ui_thread();
            set_ctrl_val(p, 4, "handed back");
        });
    });
    worker.join();
    EXPECT_EQ(from_worker, UI_ERR_WRONG_THREAD);
    EXPECT_EQ(ctrl_string(p, 4), "first");
    ui_test_process();
    EXPECT_TRUE(posted_ran_on_ui);
    EXPECT_EQ(ctrl_string(p, 4), "handed back");
}

TEST_F(Panels, ActivatingAPanelReportsTheFocusChange)
{
    int a = load(1);
    int b = load(1);
    display_panel(a);
    display_panel(b);
    set_active_panel(a);
    panel_events.clear();
    set_active_panel(b);
    EXPECT_EQ(get_active_panel(), b);
    ASSERT_GE(panel_events.size(), 2u);
    EXPECT_EQ(panel_events[0].panel, a);
    EXPECT_EQ(panel_events[0].event, EVENT_LOST_FOCUS);
    EXPECT_EQ(panel_events[1].panel, b);
    EXPECT_EQ(panel_events[1].event, EVENT_GOT_FOCUS);
}

TEST_F(Panels, APopupPanelIsModalUntilRemoved)
{
    int main = load(1);
    int popup = load(3);
    display_panel(main);
    ASSERT_EQ(install_popup(popup), UI_OK);
    EXPECT_EQ(QApplication::activeModalWidget(), ui_panel_window(popup));
    ASSERT_EQ(remove_popup(popup), UI_OK);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    int visible = 1;
    get_panel_attr(popup, ATTR_VISIBLE, visible);
    EXPECT_EQ(visible, 0);
    int child = load(2, main);
    EXPECT_EQ(install_popup(child), UI_ERR_WRONG_KIND);
}

TEST_F(Panels, ChildDecorationsAddUpToTheOuterSize)
{
    int main = load(1);
    int child = load(2, main);
    display_panel(main);
    display_panel(child);
    int title = 0, frame = 0, menu = -1, width = 0, height = 0;
    get_panel_attr(child, ATTR_TITLEBAR_THICKNESS, title);
    get_panel_attr(child, ATTR_FRAME_THICKNESS, frame);
    get_panel_attr(child, ATTR_MENU_HEIGHT, menu);
    get_panel_attr(child, ATTR_WIDTH, width);
    get_panel_attr(child, ATTR_HEIGHT, height);
    EXPECT_GT(title, 0);
    EXPECT_EQ(menu, 0);  // the child has no menu bar
    QWidget* outer = ui_panel_window(child);
    EXPECT_EQ(outer->width(), width + 2 * frame);
    EXPECT_EQ(outer->height(), height + title + menu + 2 * frame);
    int main_menu = 0;
    get_panel_attr(main, ATTR_MENU_HEIGHT, main_menu);
    EXPECT_GT(main_menu, 0);
    // The canvas of the main window starts under its menu bar.
    EXPECT_EQ(ui_panel_widget(main)->y(), main_menu);
}

TEST_F(Panels, ResizingByTheUserIsAnEventResizingByCodeIsNot)
{
    int main = load(1);
    display_panel(main);
    set_panel_size(main, 300, 500);
    ui_test_process();
    for (auto& e : panel_events)
        EXPECT_NE(e.event, EVENT_PANEL_SIZE);
    ui_panel_window(main)->resize(640, 480);  // as the window manager does it
    int n = 0;
    for (auto& e : panel_events)
        n += e.event == EVENT_PANEL_SIZE;
    EXPECT_EQ(n, 1);
}

// ---- close boxes, tool windows, marked child windows ----

namespace {

constexpr const char* close_uir = R"uir(
panel 1 TOOL
  title "Tool"
  top 900  left 1500  width 200  height 300
  closecontrol 3
  control 3 CLOSE button
    label "Close"  top 10 left 10
    callback CloseButtonCallback
  end
end
panel 2 PLAIN
  title "Plain"
  width 200  height 100
end
panel 3 KEEPER
  title "Keeper"
  width 200  height 100
  callback KeeperCallback
  closecontrol 3
  control 3 CLOSE button
    label "Close"  top 10 left 10
    callback CloseButtonCallback
  end
end
panel 4 HOME
  title "Home"
  top 0  left 0  width 400  height 300
end
)uir";

int close_commits = 0;
int CloseButtonCallback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) {
        ++close_commits;
        hide_panel(panel);
    }
    return 0;
}
int KeeperCallback(int, int event, void*, int, int) { return event == EVENT_CLOSE ? 1 : 0; }

class CloseBoxes : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ui_register_resource("close.uir", close_uir);
        register_ctrl_callback("CloseButtonCallback", CloseButtonCallback);
        register_panel_callback("KeeperCallback", KeeperCallback);
        close_commits = 0;
    }
    int load_close(int number, int parent = 0)
    {
        const int h = load_panel(parent, "close.uir", number);
        if (h > 0 && parent == 0)
            loaded.push_back(h);
        return h;
    }
    static int visible(int panel)
    {
        int v = -1;
        get_panel_attr(panel, ATTR_VISIBLE, v);
        return v;
    }
};

}  // namespace

TEST_F(CloseBoxes, TheBoxDoesWhatThePanelsCloseControlDoes)
{
    const int tool = load_close(1);
    const int plain = load_close(2);
    const int keeper = load_close(3);
    for (int p : {tool, plain, keeper})
        display_panel(p);
    ui_test_close_panel(tool);
    EXPECT_EQ(close_commits, 1);
    EXPECT_EQ(visible(tool), 0);
    // Without a callback or a close control the box simply hides the panel.
    ui_test_close_panel(plain);
    EXPECT_EQ(visible(plain), 0);
    // A panel callback that swallows the close keeps the panel, its close control untouched.
    ui_test_close_panel(keeper);
    EXPECT_EQ(close_commits, 1);
    EXPECT_EQ(visible(keeper), 1);

    // The box in a child window's own title bar works the same way.
    const int home = load_close(4);
    display_panel(home);
    const int child = load_close(1, home);
    display_panel(child);
    ui_test_close_panel(child);
    EXPECT_EQ(close_commits, 2);
    EXPECT_EQ(visible(child), 0);
}

TEST_F(CloseBoxes, ASwitchedOffBoxDoesNothingUntilSwitchedOnAgain)
{
    const int tool = load_close(1);
    const int home = load_close(4);
    display_panel(home);
    const int child = load_close(1, home);
    display_panel(tool);
    display_panel(child);
    int on = -1;
    get_panel_attr(tool, ATTR_CLOSE_ITEM_VISIBLE, on);
    EXPECT_EQ(on, 1);
    for (int p : {tool, child}) {
        ASSERT_EQ(set_panel_attr(p, ATTR_CLOSE_ITEM_VISIBLE, 0), UI_OK);
        get_panel_attr(p, ATTR_CLOSE_ITEM_VISIBLE, on);
        EXPECT_EQ(on, 0);
        ui_test_close_panel(p);
        EXPECT_EQ(visible(p), 1);  // still shown: switching the box off kept the window up
    }
    EXPECT_EQ(close_commits, 0);
    for (int p : {tool, child}) {
        ASSERT_EQ(set_panel_attr(p, ATTR_CLOSE_ITEM_VISIBLE, 1), UI_OK);
        ui_test_close_panel(p);
        EXPECT_EQ(visible(p), 0);
    }
    EXPECT_EQ(close_commits, 2);
}

TEST_F(CloseBoxes, ToolPanelsFloatOverTheMainWindowAndOpenOnTheScreen)
{
    const int home = load_close(4);
    const int early = load_close(2);  // loaded before the main window is named
    ASSERT_EQ(set_main_panel(home), 0);
    const int tool = load_close(1);  // placed far beyond an offscreen screen's edge
    display_panel(home);
    display_panel(early);
    display_panel(tool);
    ui_test_process(10);
    QWidget* main = ui_panel_window(home);
    for (int p : {early, tool}) {
        QWidget* w = ui_panel_window(p);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isWindow());
        EXPECT_EQ(w->parentWidget(), main) << p;
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::Tool)) << p;
    }
    const QRect screen = ui_panel_window(tool)->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(ui_panel_window(tool)->frameGeometry()))
        << ui_panel_window(tool)->frameGeometry().top() << " " << screen.bottom();
    EXPECT_EQ(set_main_panel(load_close(1, home)), UI_ERR_WRONG_KIND);
}

TEST_F(CloseBoxes, ToolPanelsOutliveTheirMainWindowAndFloatOverTheNextOne)
{
    const int first = load_close(4);
    ASSERT_EQ(set_main_panel(first), 0);
    const int tool = load_close(1);
    display_panel(tool);
    ASSERT_EQ(discard_panel(first), 0);
    ui_test_process(10);
    // The tool panel's window went back to the top level instead of going with the old main.
    ASSERT_NE(ui_panel_window(tool), nullptr);
    EXPECT_EQ(ui_panel_window(tool)->parentWidget(), nullptr);
    EXPECT_EQ(visible(tool), 1);

    // A window loaded while no main window is named can become the next main window.
    const int second = load_close(4);
    ASSERT_EQ(set_main_panel(second), 0);
    EXPECT_EQ(ui_panel_window(tool)->parentWidget(), ui_panel_window(second));
    EXPECT_EQ(ui_panel_window(second)->parentWidget(), nullptr);

    // A window that floated over the main window can itself become the main window.
    const int third = load_close(4);
    ASSERT_EQ(ui_panel_window(third)->parentWidget(), ui_panel_window(second));
    ASSERT_EQ(set_main_panel(third), 0);
    EXPECT_EQ(ui_panel_window(third)->parentWidget(), nullptr);
    EXPECT_EQ(ui_panel_window(second)->parentWidget(), ui_panel_window(third));
    EXPECT_EQ(ui_panel_window(tool)->parentWidget(), ui_panel_window(third));
}

TEST_F(CloseBoxes, OneChildWindowCanBeMarkedAndGivenTheFocusQuietly)
{
    const int home = load_close(4);
    display_panel(home);
    const int a = load_close(2, home), b = load_close(2, home);
    display_panel(a);
    display_panel(b);
    int on = -1;
    get_panel_attr(a, ATTR_TITLE_HIGHLIGHTED, on);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(set_panel_attr(a, ATTR_TITLE_HIGHLIGHTED, 1), 0);
    get_panel_attr(a, ATTR_TITLE_HIGHLIGHTED, on);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(set_panel_attr(home, ATTR_TITLE_HIGHLIGHTED, 1), UI_ERR_WRONG_KIND);

    EXPECT_EQ(set_panel_focus(a), 0);
    EXPECT_EQ(get_active_panel(), a);
    EXPECT_EQ(set_panel_focus(b), 0);
    EXPECT_EQ(get_active_panel(), b);
    // When the window gets the activation back, the focus is where it was put last.
    ui_test_dialog_round_trip(home);
    EXPECT_EQ(get_active_panel(), b);
}

namespace {

constexpr const char* place_uir = R"uir(
panel 1 APP
  title "App"
  top 40  left 40  width 700  height 480
  menubar APPBAR
end
panel 2 OPTIONS
  title "Options"
  width 200  height 150
end
panel 3 FOUND
  title "Found"
  width 220  height 160
end
menubar 1 APPBAR
  menu 2 FILE "File"
    item 3 QUIT "Quit"
  end
end
)uir";

}  // namespace

// A tool panel without a place of its own opens under the main window's menu bar, never over
// it; the next one opens beside the panel the user works in rather than over it; and a panel
// loaded again (as a new peak list is) opens where the user last left its predecessor.
TEST_F(CloseBoxes, ToolPanelsOpenClearOfTheMenuBarBesideTheOpenerAndWhereLeft)
{
    ui_register_resource("place.uir", place_uir);
    const int app = load_panel(0, "place.uir", 1);
    loaded.push_back(app);
    ASSERT_EQ(set_main_panel(app), 0);
    display_panel(app);
    ui_test_process(10);
    QWidget* main = ui_panel_window(app);
    int menu_height = 0;
    get_panel_attr(app, ATTR_MENU_HEIGHT, menu_height);
    ASSERT_GT(menu_height, 0);
    const int below_bar = main->geometry().top() + menu_height;
    const QRect screen = main->screen()->availableGeometry();

    const int options = load_panel(0, "place.uir", 2);
    loaded.push_back(options);
    display_panel(options);
    ui_test_process(10);
    QWidget* ow = ui_panel_window(options);
    EXPECT_GE(ow->frameGeometry().top(), below_bar);
    EXPECT_TRUE(screen.contains(ow->frameGeometry()));
    EXPECT_TRUE(main->geometry().contains(ow->frameGeometry().topLeft()));

    ASSERT_EQ(set_active_panel(options), 0);
    ui_test_process(10);
    int found = load_panel(0, "place.uir", 3);
    display_panel(found);
    ui_test_process(10);
    QWidget* fw = ui_panel_window(found);
    EXPECT_GE(fw->frameGeometry().top(), below_bar);
    EXPECT_FALSE(fw->frameGeometry().intersects(ow->frameGeometry()));
    EXPECT_TRUE(screen.contains(fw->frameGeometry()));

    // The user moves it; the next one opens there, and so does one shown again after hiding.
    const QPoint moved(
        std::min(ow->frameGeometry().left() + 30, screen.right() + 1 - fw->frameGeometry().width()),
        below_bar + 200);
    fw->move(moved);
    ui_test_process(10);
    discard_panel(found);
    ui_test_process(10);
    found = load_panel(0, "place.uir", 3);
    loaded.push_back(found);
    display_panel(found);
    ui_test_process(10);
    EXPECT_EQ(ui_panel_window(found)->pos(), moved);
    hide_panel(found);
    display_panel(found);
    EXPECT_EQ(ui_panel_window(found)->pos(), moved);
}

namespace {

// An application window, an opener half the screen's size and two panels too big to stand
// beside it on the screen, sized for the screen the tests run on.
std::string cascade_uir(const QRect& screen)
{
    const int w = screen.width(), h = screen.height();
    const auto panel = [](int number, const char* name, int width, int height) {
        return "panel " + std::to_string(number) + " " + name + "\n  title \"" + name +
               "\"\n  width " + std::to_string(width) + "  height " + std::to_string(height) +
               "\nend\n";
    };
    return "panel 1 APP\n  title \"App\"\n  top 40  left 40  width " + std::to_string(w / 2) +
           "  height " + std::to_string(h / 2) + "\n  menubar APPBAR\nend\n" +
           panel(2, "OPENER", w / 2, h / 2) + panel(3, "LIST", w * 6 / 10, h * 5 / 10) +
           panel(4, "TABLES", w * 8 / 10, h * 6 / 10) + panel(5, "STATUS", 200, 120) +
           "menubar 1 APPBAR\n  menu 2 FILE \"File\"\n    item 3 QUIT \"Quit\"\n  end\nend\n";
}

}  // namespace

// Two panels opened together that cannot stand clear of the panel that opened them (a Kendrick
// list and its tables from a peak list, on a small screen) stand on the screen, and the second
// leaves the first one's title bar in reach instead of burying it.
TEST_F(CloseBoxes, PanelsTooBigToStandApartLeaveEachOthersTitleBarInReach)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    ui_register_resource("cascade.uir", cascade_uir(screen));
    const int app = load_panel(0, "cascade.uir", 1);
    loaded.push_back(app);
    ASSERT_EQ(set_main_panel(app), 0);
    display_panel(app);
    const int opener = load_panel(0, "cascade.uir", 2);
    loaded.push_back(opener);
    display_panel(opener);
    ASSERT_EQ(set_active_panel(opener), 0);
    ui_test_process(10);
    const int list = load_panel(0, "cascade.uir", 3);
    const int tables = load_panel(0, "cascade.uir", 4);
    loaded.push_back(list);
    loaded.push_back(tables);
    display_panel(list);
    display_panel(tables);
    ui_test_process(10);
    const TestRect l = ui_test_window_rect(list);
    const TestRect t = ui_test_window_rect(tables);
    for (const TestRect& r : {l, t})
        EXPECT_TRUE(screen.contains(QRect(r.x, r.y, r.width, r.height)));
    // The list's title bar: below the tables, or with a grip left beside them.
    const TestRect head = ui_test_head_rect(list);
    const bool under = t.y <= head.y + head.height / 2 && t.y + t.height > head.y &&
                       t.x < head.x + head.width && head.x < t.x + t.width;
    const int left_free = std::max(0, t.x - head.x);
    const int right_free = std::max(0, head.x + head.width - (t.x + t.width));
    EXPECT_TRUE(!under || left_free + right_free >= 48)
        << "list at " << l.x << "," << l.y << ", tables at " << t.x << "," << t.y;
}

namespace {

// A main window filling most of the screen, a spectrum window inside it with its own menu bar,
// and two tool panels that fit beside the spectrum, sized for the screen the tests run on.
std::string spectrum_uir(const QRect& screen)
{
    const int w = screen.width(), h = screen.height();
    const auto n = [](int v) { return std::to_string(v); };
    return "panel 1 APP\n  title \"App\"\n  top " + n(screen.top() + 40) + "  left " +
           n(screen.left()) + "  width " + n(w * 9 / 10) + "  height " + n(h * 8 / 10) +
           "\n  menubar BAR\nend\n"
           "panel 2 SPECTRUM\n  title \"Spectrum\"\n  top 10  left 10  width " +
           n(w * 4 / 10) + "  height " + n(h * 4 / 10) + "\n  menubar BAR\nend\n" +
           "panel 3 FOUND\n  title \"Found\"\n  width " + n(w / 4) + "  height " + n(h / 4) +
           "\nend\n" + "panel 4 ZOOM\n  title \"Zoom\"\n  width " + n(w / 5) + "  height " +
           n(h / 6) + "\nend\n" +
           "menubar 1 BAR\n  menu 2 FILE \"File\"\n    item 3 QUIT \"Quit\"\n  end\nend\n";
}

}  // namespace

// A panel opened from a spectrum window inside the main window (its menu bar, the spectrum's
// own commands) stands beside that window where the screen has room: never over its title and
// menu bar, nor over the spectrum; the next one cascades clear of the first one's title bar.
TEST_F(CloseBoxes, PanelsOpenedFromASpectrumWindowStandBesideIt)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    ui_register_resource("spectrum.uir", spectrum_uir(screen));
    const int app = load_panel(0, "spectrum.uir", 1);
    loaded.push_back(app);
    ASSERT_EQ(set_main_panel(app), 0);
    display_panel(app);
    const int spectrum = load_panel(app, "spectrum.uir", 2);
    display_panel(spectrum);
    set_panel_attr(spectrum, ATTR_TITLE_HIGHLIGHTED, 1);
    ASSERT_EQ(set_active_panel(spectrum), 0);
    ui_test_process(10);
    QWidget* sw = ui_panel_window(spectrum);
    const QRect spectrum_rect(sw->mapToGlobal(QPoint(0, 0)), sw->size());

    const int found = load_panel(0, "spectrum.uir", 3);
    loaded.push_back(found);
    display_panel(found);
    ui_test_process(10);
    const QRect f = ui_panel_window(found)->frameGeometry();
    EXPECT_FALSE(f.intersects(spectrum_rect)) << "found at " << f.x() << "," << f.y();
    EXPECT_TRUE(screen.contains(f));

    // The next, from the same spectrum's menu: clear of it and of the first panel.
    const int zoom = load_panel(0, "spectrum.uir", 4);
    loaded.push_back(zoom);
    display_panel(zoom);
    ui_test_process(10);
    const QRect z = ui_panel_window(zoom)->frameGeometry();
    EXPECT_FALSE(z.intersects(spectrum_rect)) << "zoom at " << z.x() << "," << z.y();
    EXPECT_FALSE(z.intersects(f));
    EXPECT_TRUE(screen.contains(z));
}

// Panels shown while the main window is hidden (those of an unattended worker's jobs) stand at
// the screen's corner with nothing to place them beside. Once the main window is back, one still
// shown gets its place clear of the menu bar, and the corner is not remembered for the next
// panel of its resource.
TEST_F(CloseBoxes, PanelsShownWhileTheMainWindowIsHiddenArePlacedWhenItIsBack)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    ui_register_resource("cascade.uir", cascade_uir(screen));
    const int app = load_panel(0, "cascade.uir", 1);
    loaded.push_back(app);
    ASSERT_EQ(set_main_panel(app), 0);
    display_panel(app);
    ui_test_process(10);
    int menu_height = 0;
    get_panel_attr(app, ATTR_MENU_HEIGHT, menu_height);
    const int below_bar = ui_panel_window(app)->geometry().top() + menu_height;

    hide_panel(app);
    int status = load_panel(0, "cascade.uir", 5);
    const int left_shown = load_panel(0, "cascade.uir", 2);
    loaded.push_back(left_shown);
    for (int p : {status, left_shown}) {
        display_panel(p);
        ui_panel_window(p)->move(screen.topLeft());
    }
    ui_test_process(10);
    discard_panel(status);

    display_panel(app);
    ui_test_process(10);
    EXPECT_GE(ui_panel_window(left_shown)->frameGeometry().top(), below_bar);
    EXPECT_TRUE(screen.contains(ui_panel_window(left_shown)->frameGeometry()));
    status = load_panel(0, "cascade.uir", 5);
    loaded.push_back(status);
    display_panel(status);
    ui_test_process(10);
    EXPECT_GE(ui_panel_window(status)->frameGeometry().top(), below_bar);
}
