/*
 * Checks the text resource parser and the mnemonic converter. A panel with a checkbox and a ring,
 * and a menu bar with a nested menu, are parsed into a ResFile, and the test reads their fields
 * back. Malformed texts must fail with an error that names both the line and the kind of mistake.
 * mnemonic_to_qt must turn the doubled-underscore mnemonic into Qt's ampersand form.
 */
#include "platform/ui/resource_model.h"

#include <gtest/gtest.h>

TEST(UiResources, PanelsControlsAndMenusAreRead)
{
    // Quoted strings may hold escaped quotes and '#' starts a comment. Several attributes and
    // flags can share a line. Ring items may carry no value, a number or a quoted text.
    const char* text = R"(
panel 11 PARENT   # the main window
  title "TAVIX \"Analysis\""  width 900 height 600
  callback ParentCallback  menubar BAR
  control 18 PETRO checkbox
    label "Petro"  top 4 left 8  dimmed hidden
  end
  control 4 APOD ring
    item "None"
    item "Hann" 3
    item "Text" "t"
  end
end
menubar 1 BAR callback MenuCallback
  menu 2 FILE "__File"
    item 5 OPEN "__Open"
    separator 65
    item 72 EXIT "E__xit" callback ExitCallback dimmed
  end
  item 73 PLOT "__Plot" checked
end
)";
    ResFile f;
    std::string error;
    ASSERT_TRUE(parse_resource(text, f, error)) << error;
    const ResPanel* p = f.panel(11);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title, "TAVIX \"Analysis\"");
    EXPECT_EQ(p->width, 900);
    EXPECT_EQ(p->menubar, "BAR");
    ASSERT_EQ(p->controls.size(), 2u);
    const ResControl& c = p->controls[0];
    EXPECT_EQ(c.kind, CtrlKind::CheckBox);
    EXPECT_TRUE(c.dimmed);
    // The hidden flag in the text shows up as visible being false.
    EXPECT_FALSE(c.visible);
    const ResControl& r = p->controls[1];
    ASSERT_EQ(r.items.size(), 3u);
    // An item written without a value has present false, a bare number fills number, and a quoted
    // value sets is_text.
    EXPECT_FALSE(r.items[0].value.present);
    EXPECT_EQ(r.items[1].value.number, 3);
    EXPECT_TRUE(r.items[2].value.is_text);
    const ResMenuBar* b = f.menubar(1);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->items.size(), 2u);
    const ResMenuItem& file = b->items[0];
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[0].callback, "MenuCallback");  // inherited from the bar
    // The separator takes a slot among the menu's children, so FILE counts three entries.
    EXPECT_TRUE(file.children[1].separator);
    EXPECT_EQ(file.children[2].callback, "ExitCallback");
    EXPECT_TRUE(file.children[2].dimmed);
    EXPECT_TRUE(b->items[1].checked);
}

TEST(UiResources, MistakesAreReportedWithTheirLine)
{
    // Each case pairs a text with a substring naming the reported line and a substring naming the
    // mistake.
    struct Case {
        const char* text;
        const char* line;
        const char* what;
    };
    // The expected lines show where each error is placed. A duplicate number is reported at its
    // second use. A missing 'end' or an unknown menubar name is reported at the panel's opening
    // line. An unknown tab page is reported at its control's line.
    const Case cases[] = {
        {"panel 1 A\n  control 2 X numeric\n  end\n  control 2 Y string\n  end\nend\n", "line 4",
         "used twice"},
        {"panel 1 A\n  colour 3\nend\n", "line 2", "unknown attribute"},
        {"panel 1 A\n  title \"x\n", "line 2", "unterminated"},
        {"panel 1 A\n  width 10\n", "line 1", "no 'end'"},
        {"panel 1 A\n  menubar NOPE\nend\n", "line 1", "no menu bar NOPE"},
        {"panel 1 A\n  control 2 X slider\n  end\nend\n", "line 2", "unknown control kind"},
        {"panel 1 A\nend\npanel 2 A\nend\n", "line 3", "defined twice"},
        {"menubar 1 M\n  item 2 X \"a\"\n  item 2 Y \"b\"\nend\n", "line 3", "used twice"},
        {"panel 1 A\n  control 2 T tab\n    page MISSING \"x\"\n  end\nend\n", "line 2",
         "no panel MISSING"},
        {"panel 1 A\n  top x\nend\n", "line 2", "whole number"},
    };
    for (const auto& c : cases) {
        ResFile f;
        std::string error;
        EXPECT_FALSE(parse_resource(c.text, f, error)) << c.text;
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
}

TEST(UiResources, MnemonicsBecomeQtAmpersands)
{
    // A doubled underscore marks the mnemonic letter, while a single underscore is kept as it is.
    // A literal ampersand is doubled so that Qt shows it rather than taking it as a mnemonic.
    EXPECT_EQ(mnemonic_to_qt("__File"), "&File");
    EXPECT_EQ(mnemonic_to_qt("E__xit"), "E&xit");
    EXPECT_EQ(mnemonic_to_qt("Save & Close"), "Save && Close");
    EXPECT_EQ(mnemonic_to_qt("a_b"), "a_b");
}
