// A small resource file and the offscreen UI shared by the panel tests.
#pragma once

#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

// The raw-string delimiter uir lets the quoted titles and labels inside need no escaping. Panel 1
// holds one control of each kind used by the panel tests and names menu bar BAR. Panels 4 and 5
// are marked page and are referred to by name from the tab control on panel 3. In BAR, ZOOM
// carries its own callback while the other items have none beside the bar's.
inline constexpr const char* test_uir = R"uir(
# Panels exercising each control kind.
panel 1 MAIN
  title "Main"
  width 600  height 400
  callback MainPanelCallback
  menubar BAR

  control 2 COUNT numeric_int
    label "Count"  top 30 left 10  min 0  max 10
    callback CountCallback
  end
  control 3 MZ numeric
    label "m/z"  top 30 left 120  precision 3  min -5  max 5000  value 100.25
  end
  control 4 NAME string
    label "Name"  top 80 left 10  value "first"
  end
  control 5 GO button
    label "__Go"  top 120 left 10
    callback GoCallback
  end
  control 6 APOD ring
    label "Window"  top 30 left 250
    item "None" 0
    item "Hamming" 2
    item "Hann" 3
    value 3
  end
  control 7 PEAKS listbox
    label "Peaks"  top 160 left 10  width 400  height 120
    checkmode
    callback ListCallback
  end
  control 8 CAL table
    label "Calibrants"  top 160 left 420 width 170 height 200
    column "Number" int 0 50
    column "m/z" double 4 80
    column "Name" string 0 80
    callback TableCallback
  end
  control 9 TICK timer
    interval 0.01  disabled
    callback TickCallback
  end
  control 10 SHOW checkbox
    label "Show"  top 80 left 200  dimmed
  end
  control 11 MSG textmsg
    label "Hello"  top 5 left 300
  end
  control 12 DONE progress
    top 290 left 10  width 200
  end
  control 13 NOTES textbox
    top 300 left 250
  end
  control 14 PHASE knob
    label "Zero Order (C)"  top 60 left 480  min -3.14159  max 3.14159  precision 4  value 1
  end
  control 15 BOX decoration
    top 150 left 5  width 590  height 245
  end
end

panel 2 CHILD
  title "Child"
  top 10  left 20  width 200  height 100
  control 2 VALUE numeric
    top 20 left 10
  end
end

panel 3 PREFS
  title "Preferences"
  width 300  height 200
  control 5 TABS tab
    top 0 left 0 width 300 height 200
    page GENERAL "General"
    page GRAPH "Graph"
  end
end

panel 4 GENERAL
  page
  control 2 FLAG checkbox
    label "Flag"
  end
end

panel 5 GRAPH
  page
  control 3 COLOUR colour
    value 255
  end
end

menubar 1 BAR callback BarCallback
  menu 2 FILE "__File"
    item 3 OPEN "__Open..."
    item 4 EXIT "E__xit" checked
    separator 5
    item 6 CLOSE "Close"
  end
  item 7 PLOT "__Plot"
  menu 8 VIEW "__View"
    item 9 ZOOM "Zoom" callback ZoomCallback
  end
end
)uir";

// Starts the offscreen UI and registers the resource text under "test.uir" before each test.
// load() keeps the handles of top-level panels so that TearDown can discard them.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test_start();
        // The text is registered again on every SetUp, so each test loads panels from the same
        // source.
        ui_register_resource("test.uir", test_uir);
    }
    void TearDown() override
    {
        // Only top-level panels are in the list; panels loaded under a parent are not discarded
        // here.
        for (int p : loaded)
            discard_panel(p);
        // Pending UI events are processed after the discards, before the next test starts.
        ui_test_process();
    }
    int load(int number, int parent = 0)
    {
        int h = load_panel(parent, "test.uir", number);
        // A positive handle means the load succeeded. Failed loads and child panels are not
        // tracked.
        if (h > 0 && parent == 0)
            loaded.push_back(h);
        return h;
    }
    // Handles of the top-level panels this test loaded, in load order.
    std::vector<int> loaded;
};
