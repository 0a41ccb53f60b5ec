// The panel resource files: a small declarative text format (src/panels/FORMAT.md) that the
// build compiles into the program. This is the parsed form, shared by the loader and by the
// generator of the constants headers; it holds no Qt types.
#pragma once

#include <string>
#include <vector>

enum class CtrlKind {
    Numeric,  // double
    NumericInt,
    String,
    TextMsg,
    TextBox,
    Button,
    CheckBox,
    Toggle,
    Colour,
    Ring,
    ListBox,
    Table,
    Tab,
    Timer,
    Progress,
    Graph,
    Knob,        // a dial for a double in [min, max]
    Decoration,  // a frame around other controls; no value
};

// Name used in resource files ("numeric", "ring", ...); nullptr for an unknown kind.
const char* ctrl_kind_name(CtrlKind kind);
bool ctrl_kind_from_name(const std::string& name, CtrlKind& kind);

// A literal from a resource file: a number or a quoted text.
struct ResValue {
    bool present = false;
    bool is_text = false;
    double number = 0;
    std::string text;
};

struct ResItem {
    std::string label;
    ResValue value;  // absent: the item's index is its value
};

struct ResColumn {
    std::string label;
    std::string type = "double";  // "double", "int" or "string"
    int precision = 2;
    int width = 80;
};

struct ResPage {
    std::string panel;  // constant of a panel in the same file
    std::string label;  // tab text
};

struct ResControl {
    int line = 0;
    int number = 0;
    std::string constant;
    CtrlKind kind = CtrlKind::Numeric;
    std::string label;
    int top = 0, left = 0, width = -1, height = -1;
    std::string callback;
    bool dimmed = false;
    bool visible = true;
    bool indicator = false;  // read-only
    bool has_min = false, has_max = false;
    double min = 0, max = 0;
    double step = 0;     // 0: the kind's default
    int precision = -1;  // -1: the kind's default
    ResValue value;
    std::vector<ResItem> items;
    std::vector<ResColumn> columns;
    int rows = 0;  // initial table rows
    std::vector<ResPage> pages;
    double interval = 1.0;    // timer, seconds
    bool enabled = true;      // timer
    bool check_mode = false;  // list box with check marks
};

struct ResPanel {
    int line = 0;
    int number = 0;
    std::string constant;
    std::string title;
    int top = -1, left = -1;  // -1: let the window system place it
    int width = 400, height = 300;
    std::string callback;
    std::string menubar;    // constant of a menu bar in the same file
    bool page = false;      // only used as a tab page
    int close_control = 0;  // the control that the close box commits; 0 for none
    std::vector<ResControl> controls;
};

struct ResMenuItem {
    int line = 0;
    int number = 0;
    std::string constant;  // empty when the item has none
    std::string label;
    bool separator = false;
    bool submenu = false;
    std::string callback;  // inherited from the enclosing menu or bar when empty
    bool dimmed = false;
    bool checked = false;
    std::string shortcut;
    std::vector<ResMenuItem> children;
};

struct ResMenuBar {
    int line = 0;
    int number = 0;
    std::string constant;
    std::string callback;
    std::vector<ResMenuItem> items;
};

struct ResFile {
    std::vector<ResPanel> panels;
    std::vector<ResMenuBar> menubars;

    const ResPanel* panel(int number) const;
    const ResPanel* panel_by_constant(const std::string& constant) const;
    const ResMenuBar* menubar(int number) const;
    const ResMenuBar* menubar_by_constant(const std::string& constant) const;
};

// Parses and checks a resource text (numbers and constants unique, references resolved).
// On failure returns false and sets `error` to "line N: what is wrong".
bool parse_resource(const std::string& text, ResFile& out, std::string& error);

// The label as shown: "__X" marks X as the mnemonic. Returns the label in Qt's form ("&X", with
// literal ampersands doubled).
std::string mnemonic_to_qt(const std::string& label);
