/*
 * Tests menu bars loaded from resources: callbacks bound by name, numbered items and separators,
 * ticking and dimming, adding and removing items, and bars run as pop-up menus. The fixture
 * registers the callback names before loading panel 1, so the resource can bind them, and keeps
 * that panel's bar. Each callback appends to chosen. ZoomCallback negates the item and the
 * fallback adds 1000, so a test can tell which callback ran.
 */
#include "ui_fixture.h"

namespace {

// One callback call as the menu code passed it.
struct MenuEvent {
    int menubar, item, panel;
    void* data;
};
// Shared by all callbacks and cleared in SetUp.
std::vector<MenuEvent> chosen;

void BarCallback(int menubar, int item, void* data, int panel)
{
    chosen.push_back({menubar, item, panel, data});
}
void ZoomCallback(int menubar, int item, void* data, int panel)
{
    chosen.push_back({menubar, -item, panel, data});
}
void unbound(int menubar, int item, void*, int panel)
{
    chosen.push_back({menubar, 1000 + item, panel, nullptr});
}

class Menus : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        register_menu_callback("BarCallback", BarCallback);
        register_menu_callback("ZoomCallback", ZoomCallback);
        chosen.clear();
        p = load(1);
        // The bar is the one loaded with panel 1, not loaded on its own.
        bar = get_panel_menu_bar(p);
    }
    int p = 0, bar = 0;
};

}  // namespace

TEST_F(Menus, TheResourceBarComesWithThePanel)
{
    ASSERT_GT(bar, 0);
    EXPECT_TRUE(is_menu_item(bar, 2));
    EXPECT_TRUE(is_menu_item(bar, 5));  // separators have numbers too
    std::string label;
    get_menu_bar_attr(bar, 4, ATTR_ITEM_NAME, label);
    EXPECT_EQ(label, "E__xit");
    int ticked = 0;
    get_menu_bar_attr(bar, 4, ATTR_CHECKED, ticked);
    EXPECT_EQ(ticked, 1);
    // A second copy of the panel has its own bar.
    int q = load(1);
    EXPECT_NE(get_panel_menu_bar(q), bar);
}

TEST_F(Menus, ChoosingAnItemCallsItsCallbackWithThePanel)
{
    call_menu_callback(bar, 3, p);
    call_menu_callback(bar, 9, p);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].item, 3);
    EXPECT_EQ(chosen[0].menubar, bar);
    EXPECT_EQ(chosen[0].panel, p);
    EXPECT_EQ(chosen[1].item, -9);  // the item's own callback, not the bar's
    // 99 is not an item on this bar, so no callback runs.
    EXPECT_EQ(call_menu_callback(bar, 99, p), UI_ERR_BAD_INDEX);
}

TEST_F(Menus, UnregisteredCallbacksGoToTheFallback)
{
    set_unbound_menu_callback(unbound);
    // NobodyHome is never registered, so item 2 can only reach the fallback.
    ui_register_resource("unbound.uir", "menubar 1 M callback NobodyHome\n  item 2 X \"x\"\nend\n");
    int m = load_menu_bar(0, "unbound.uir", 1);
    ASSERT_GT(m, 0);
    call_menu_callback(m, 2, 0);
    set_unbound_menu_callback(nullptr);
    // With the fallback set to null the second call adds nothing, so chosen holds one event.
    call_menu_callback(m, 2, 0);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].item, 1002);
    discard_menu_bar(m);
}

TEST_F(Menus, TickDimInsertAndDelete)
{
    set_menu_bar_attr(bar, 6, ATTR_CHECKED, 1);
    set_menu_bar_attr(bar, 3, ATTR_DIMMED, 1);
    set_menu_bar_attr(bar, 8, ATTR_DIMMED, 1);  // a whole top menu
    int v = 0;
    get_menu_bar_attr(bar, 6, ATTR_CHECKED, v);
    EXPECT_EQ(v, 1);
    get_menu_bar_attr(bar, 3, ATTR_DIMMED, v);
    EXPECT_EQ(v, 1);
    get_menu_bar_attr(bar, 8, ATTR_DIMMED, v);
    EXPECT_EQ(v, 1);
    // Item 5 is a separator, which cannot be ticked.
    EXPECT_EQ(set_menu_bar_attr(bar, 5, ATTR_CHECKED, 1), UI_ERR_WRONG_KIND);

    // Recent files go before Exit, with a separator.
    int sep = insert_separator(bar, 2, 4);
    int recent = new_menu_item(bar, 2, "1 /data/a.dat", sep, BarCallback, &chosen);
    // New items are numbered after the resource's items, the highest of which is 9.
    ASSERT_GT(sep, 9);
    ASSERT_GT(recent, sep);
    EXPECT_EQ(new_menu_item(bar, 2, "x", 9, nullptr, nullptr),
              UI_ERR_BAD_INDEX);  // 9 is not in File
    EXPECT_EQ(new_menu_item(bar, 3, "x", -1, nullptr, nullptr),
              UI_ERR_BAD_INDEX);  // 3 is no submenu
    call_menu_callback(bar, recent, p);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].item, recent);
    // The data pointer given to new_menu_item reaches the callback unchanged.
    EXPECT_EQ(chosen[0].data, &chosen);

    EXPECT_EQ(discard_menu_item(bar, recent), UI_OK);
    EXPECT_FALSE(is_menu_item(bar, recent));
    // Removing a submenu removes what is in it.
    EXPECT_EQ(discard_menu_item(bar, 8), UI_OK);
    EXPECT_FALSE(is_menu_item(bar, 9));
    // Menu 8 is already gone, so a second removal is a bad index.
    EXPECT_EQ(discard_menu_item(bar, 8), UI_ERR_BAD_INDEX);
}

TEST_F(Menus, BarsRunAsPopUpMenus)
{
    display_panel(p);
    ui_test_choose_in_next_popup_menu(bar, 6);
    // Runs menu 2 as a pop-up: the chosen item is returned and its callback is called with the
    // panel.
    EXPECT_EQ(run_popup_menu(bar, 2, p, 40, 50), 6);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].item, 6);
    EXPECT_EQ(chosen[0].panel, p);

    // A pop-up menu of its own (no panel), the whole bar offered.
    int floating = load_menu_bar(0, "test.uir", 1);
    ui_test_choose_in_next_popup_menu(floating, 7);
    // Menu 0 offers the whole bar; the callback still receives p as the panel.
    EXPECT_EQ(run_popup_menu(floating, 0, p, 10, 10), 7);
    EXPECT_EQ(chosen.back().menubar, floating);
    discard_menu_bar(floating);
}
