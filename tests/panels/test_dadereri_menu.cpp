// The main window's menu bar as the program ships it: every item number with its label.
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

namespace {

// One expected entry of the menu bar: the item number to look up in the loaded bar and the exact
// label it must carry, with double underscores, spaces and spelling as they stand in the resource.
struct Item {
    int id;
    const char* label;
};

// Commands, submenus and top-level entries of the main menu bar.
const Item items[] = {
    {2, "__File"},
    {3, "__Open"},
    {5, "__Halvoran File..."},
    {6, "Double Halvoran File..."},
    {7, "__Odyssey File..."},
    {8, "__BRUKER File"},
    {9, "__Xcalibur RAW File"},
    {10, "__Tirsel File converted to binary"},
    {11, "Qiv File converted to binary"},
    {12, "Halvoran LCMS..."},
    {13, "ODYSSEY LCMS..."},
    {14, "Halvoran Peak List..."},
    {15, "Pelwick TOF data"},
    {16, "Phase Halvoran Data"},
    {19, "Single"},
    {20, "Single with Dispersion"},
    {21, "Dispersion"},
    {22, "Dispersion Thermo"},
    {23, "Dispersion "},
    {24, "Phase Bruker Files"},
    {28, "__Batch File Processing"},
    {30, "__Halvoran Files..."},
    {31, "__Odyssey Files..."},
    {32, "__Xcalibur Files"},
    {33, "__HD Files"},
    {34, "Petro Files"},
    {35, "__Qiv Converted Files"},
    {36, "Halvoran to Xmass"},
    {37, "Qiv Special"},
    {38, "Zip Files"},
    {40, "Zip Up Halvoran Files..."},
    {41, "ZIp Up All *.dat in DIrectory"},
    {42, "A__dd Spectra"},
    {44, "Odyssey Files..."},
    {45, "Halvoran Files..."},
    {46, "Halvoran SED Files..."},
    {47, "Halvoran FTD Files..."},
    {48, "Qiv File converted to binary"},
    {49, "__Save As ..."},
    {51, " .CSV File"},
    {52, "Binary File"},
    {53, "Binary File (XY)"},
    {54, "Halvoran File"},
    {55, "Halvoran SED File"},
    {56, "Halvoran Frequency Data"},
    {57, "Load Sequence..."},
    {58, "Load Peaklist..."},
    {59, "__Change Calibraton"},
    {61, "__Halvoran File..."},
    {62, "__Odyssey File..."},
    {63, "Save __As Wav File..."},
    {64, "Close"},
    {66, "Export to CurvEdit"},
    {68, "Print Graph"},
    {70, "Preference..."},
    {72, "E__xit"},
    {73, "__Plot"},
    {74, "__View"},
    {75, "Panel Layout"},
    {77, "1 x 1"},
    {78, "1 x 2"},
    {79, "1 x 3"},
    {80, "2 x 1"},
    {81, "2 x 2"},
    {82, "2 x 3"},
    {83, "3 x 1"},
    {84, "3 x 2"},
    {85, "3 x 3"},
    {86, "4 x 1"},
    {87, "4 x 2"},
    {88, "4 x 3"},
    {89, "Custom"},
    {90, "__Halvoran Experiment Script"},
    {91, "Halvoran Comment"},
    {92, "Phase Panel"},
    {118, "Standard I/O Window"},
    {93, "__Spectrum"},
    {94, "__Process Options..."},
    {95, "__Zero Out"},
    {96, "Process"},
    {97, "Anal__yze"},
    {98, "__Find Peak Options..."},
    {99, "Find Peaks"},
    {100, "Calibrate..."},
    {101, "Charge State"},
    {102, "Mass Determination"},
    {103, "Newmatch..."},
    {104, "Thrash..."},
    {105, "Spectrum Properties..."},
    {106, "Display THRASH Peaklist"},
    {107, "Recalibrate Open Spectrum"},
    {119, "Mascot Submission..."},
    {109, "Batch Phase Seeker"},
    {110, "Batch Phase Seeker 2"},
    {111, "Batch Phase Seeker 3"},
    {113, "Petro Daemon"},
    {114, "__Calc Std Dev"},
    {115, "__Help"},
    {116, "__About..."},
    {117, "Save panels as BMP"},
};

// Records each callback invocation as the item number and the name the callback was registered
// under. It lives at namespace scope because the plain function callbacks below capture nothing,
// and it persists between tests in one process.
std::vector<std::pair<int, std::string>> calls;

}  // namespace

// Loads the PARENT panel from dadereri.uir and looks up every table entry by its item number, so
// the table's order does not matter. Numbers that are not in the table are checked only where they
// are listed below.
TEST(DadereriMenu, EveryItemHasItsNumberAndLabel)
{
    ui_test_start();
    register_panel_resources();
    int parent = load_panel(0, "dadereri.uir", PARENT);
    ASSERT_GT(parent, 0);
    std::string title;
    get_panel_attr(parent, ATTR_TITLE, title);
    EXPECT_EQ(title, "TAVIX Analysis");
    int bar = get_panel_menu_bar(parent);
    ASSERT_GT(bar, 0);
    for (const auto& it : items) {
        std::string label;
        // ASSERT stops at the first number the bar does not know, since comparing its label would
        // mean nothing; streaming the id names the failing entry.
        ASSERT_EQ(get_menu_bar_attr(bar, it.id, ATTR_ITEM_NAME, label), UI_OK) << it.id;
        EXPECT_EQ(label, it.label) << it.id;
    }
    // These four numbers have no label in the table; the test only requires that they exist as
    // items of the bar.
    for (int sep : {65, 67, 69, 71})
        EXPECT_TRUE(is_menu_item(bar, sep)) << sep;
    // Pins three constants from the panel header. The first two are the numbers of the Exit and
    // Single entries above, so the header and the resource must agree.
    EXPECT_EQ(PARENTMENU_FILE_EXIT, 72);
    EXPECT_EQ(PARENTMENU_FILE_OPEN_PHASE_SINGLE, 19);
    EXPECT_EQ(PARENT_PETRO, 18);
    discard_panel(parent);
}

namespace {
// Each stub only records which item reached it under which registered name, so the test can tell
// which of the four functions the resource binds to an item.
void menu_cb(int, int item, void*, int) { calls.emplace_back(item, "MenuCallback"); }
void batch_cb(int, int item, void*, int) { calls.emplace_back(item, "MenuBatchCallback"); }
void layout_cb(int, int item, void*, int) { calls.emplace_back(item, "FourByThree_callback"); }
void std_cb(int, int item, void*, int) { calls.emplace_back(item, "StdDev_callback"); }
}  // namespace

TEST(DadereriMenu, ItemsReachTheirCallbacks)
{
    ui_test_start();
    register_panel_resources();
    // Registration comes before load_panel. The resource refers to its callbacks by these strings,
    // which are the names the stubs record.
    register_menu_callback("MenuCallback", menu_cb);
    register_menu_callback("MenuBatchCallback", batch_cb);
    register_menu_callback("FourByThree_callback", layout_cb);
    register_menu_callback("StdDev_callback", std_cb);
    int parent = load_panel(0, "dadereri.uir", PARENT);
    int bar = get_panel_menu_bar(parent);
    // Cleared after loading and before the calls, so only the nine invocations below are compared.
    calls.clear();
    // Nine sample items: six for the general callback and one each for the batch, panel layout and
    // standard deviation callbacks. The order here is the order expected below.
    for (int id : {5, 64, 72, 96, 99, 116, 30, 88, 114})
        call_menu_callback(bar, id, parent);
    const std::vector<std::pair<int, std::string>> expected = {
        {5, "MenuCallback"},       {64, "MenuCallback"},         {72, "MenuCallback"},
        {96, "MenuCallback"},      {99, "MenuCallback"},         {116, "MenuCallback"},
        {30, "MenuBatchCallback"}, {88, "FourByThree_callback"}, {114, "StdDev_callback"}};
    // Vector equality checks the routing and also that each item fired exactly once, in order.
    EXPECT_EQ(calls, expected);
    discard_panel(parent);
}
