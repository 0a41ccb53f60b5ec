/*
 * Parses panel resource text into a ResFile in two passes: tokenize splits the text into lines of
 * bare and quoted tokens tagged with their source line, then Parser walks those lines with one
 * cursor, handing each panel, control, menu bar and nested menu to its own method, which consumes
 * lines up to its matching 'end'. Once everything is read, check enforces numbering, unique
 * constants and cross-references, so references may point to blocks defined later. Each error is
 * thrown as a ParseError and turned into a "line N: ..." message by parse_resource.
 */
#include "platform/ui/resource_model.h"

#include <cctype>
#include <charconv>
#include <map>
#include <set>

namespace {

struct Token {
    std::string text;
    // Set for a "..." token. The number, constant, name and attribute readers refuse quoted tokens
    // and text_arg requires one, so "5" and 5 are not interchangeable.
    bool quoted = false;
};

struct Line {
    // Source line of the tokens, kept for messages; lines without tokens are never stored, so
    // every Line has a tokens[0].
    int number = 0;
    std::vector<Token> tokens;
};

struct ParseError {
    int line;
    std::string what;
};

// Every check reports through this exception and nothing catches it before parse_resource, so a
// parse stops at the first error.
[[noreturn]] void fail(int line, const std::string& what) { throw ParseError{line, what}; }

std::vector<Line> tokenize(const std::string& text)
{
    std::vector<Line> lines;
    Line cur;
    cur.number = 1;
    size_t i = 0;
    const size_t n = text.size();
    // Blank and comment-only lines are dropped, but the line number still advances for them.
    auto flush = [&] {
        if (!cur.tokens.empty())
            lines.push_back(cur);
        cur.tokens.clear();
    };
    while (i < n) {
        char c = text[i];
        if (c == '\n') {
            flush();
            ++cur.number;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            while (i < n && text[i] != '\n')
                ++i;
        } else if (c == '"') {
            Token t;
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A newline inside quotes ends the token without closing it, so quoted text never
                // spans lines.
                if (d == '\n')
                    break;
                // A backslash as the very last character falls through to the else and is kept,
                // and the token then fails as unterminated.
                if (d == '\\' && i < n) {
                    char e = text[i++];
                    switch (e) {
                    case 'n': t.text += '\n'; break;
                    case 't': t.text += '\t'; break;
                    case 'e': t.text += '\033'; break;
                    case '"': t.text += '"'; break;
                    case '\\': t.text += '\\'; break;
                    default: fail(cur.number, std::string("unknown escape \\") + e);
                    }
                } else {
                    t.text += d;
                }
            }
            if (!closed)
                fail(cur.number, "unterminated text");
            cur.tokens.push_back(t);
        } else {
            Token t;
            // A bare token ends at blanks, '#' or '"', so x#c is x followed by a comment and a"b"
            // is two tokens; it always has at least one character, since the current one is none
            // of those.
            while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
                   text[i] != '\n' && text[i] != '#' && text[i] != '"')
                t.text += text[i++];
            cur.tokens.push_back(t);
        }
    }
    flush();
    return lines;
}

// The token read whole as a number of type T; `what` names the kind in the message otherwise.
template <typename T>
T to_number(const Token& t, int line, const char* what)
{
    T v = 0;
    auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    // The whole token must be used: "12px" stops at p and fails, as do an out-of-range value and a
    // leading '+', which from_chars does not take.
    if (t.quoted || r.ec != std::errc() || r.ptr != t.text.data() + t.text.size())
        fail(line, std::string("expected ") + what + ", found '" + t.text + "'");
    return v;
}

int to_int(const Token& t, int line) { return to_number<int>(t, line, "a whole number"); }

double to_double(const Token& t, int line) { return to_number<double>(t, line, "a number"); }

bool is_constant(const std::string& s)
{
    // First character a capital or '_', the rest capitals, digits or '_': PANEL_1 passes, Panel
    // and 1X do not.
    if (s.empty() || !(std::isupper(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isupper(static_cast<unsigned char>(c)) ||
              std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

std::string constant_or_none(const Token& t, int line)
{
    // A bare '-' stands for no constant and gives the empty string; callers that need a constant
    // test for empty.
    if (t.text == "-" && !t.quoted)
        return {};
    if (t.quoted || !is_constant(t.text))
        fail(line,
             "'" + t.text + "' is not a constant name (capitals, digits and '_', or '-' for none)");
    return t.text;
}

std::string identifier(const Token& t, int line)
{
    // Letters of either case, digits and '_'; a leading digit is not refused.
    if (t.quoted || t.text.empty())
        fail(line, "expected a name");
    for (char c : t.text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            fail(line, "'" + t.text + "' is not a name");
    return t.text;
}

std::string text_arg(const Token& t, int line)
{
    if (!t.quoted)
        fail(line, "expected a quoted text, found '" + t.text + "'");
    return t.text;
}

ResValue value_arg(const Token& t, int line)
{
    ResValue v;
    v.present = true;
    // A quoted literal is text; anything else must read as a number.
    if (t.quoted) {
        v.is_text = true;
        v.text = t.text;
    } else {
        v.number = to_double(t, line);
    }
    return v;
}

class Parser {
public:
    explicit Parser(std::vector<Line> lines) : lines_(std::move(lines)) {}

    ResFile run()
    {
        ResFile f;
        // Each top-level line must open a panel or a menu bar, and the method it calls moves pos_
        // past that block's 'end'. check runs only after the whole file is read, so a panel may
        // name a menu bar or tab page defined further down.
        while (pos_ < lines_.size()) {
            const Line& l = lines_[pos_];
            const std::string& kw = l.tokens[0].text;
            if (kw == "panel") {
                f.panels.push_back(parse_panel());
            } else if (kw == "menubar") {
                f.menubars.push_back(parse_menubar());
            } else {
                fail(l.number, "expected 'panel' or 'menubar', found '" + kw + "'");
            }
        }
        check(f);
        return f;
    }

private:
    std::vector<Line> lines_;
    size_t pos_ = 0;

    static void need(const Line& l, size_t count, const char* form)
    {
        // Exact count: extra tokens after a head or 'end' are refused too.
        if (l.tokens.size() != count)
            fail(l.number, std::string("expected: ") + form);
    }

    // Walks "key value key value flag ..." pairs of one attribute line.
    template <class F>
    static void pairs(const Line& l, const std::map<std::string, int>& arity, F&& apply)
    {
        // Each key's arity says how many tokens follow it, 0 for a flag and 1 for a value: "top 10
        // dimmed left 5" applies top, dimmed, then left. A repeated key is applied again, so the
        // last one wins.
        size_t i = 0;
        while (i < l.tokens.size()) {
            const Token& k = l.tokens[i];
            auto it = arity.find(k.text);
            if (k.quoted || it == arity.end())
                fail(l.number, "unknown attribute '" + k.text + "'");
            if (i + 1 + it->second > l.tokens.size())
                fail(l.number, "'" + k.text + "' needs a value");
            // Flags get a null token, so apply may only dereference it for keys of arity 1.
            apply(k.text, it->second ? &l.tokens[i + 1] : nullptr);
            i += 1 + it->second;
        }
    }

    ResPanel parse_panel()
    {
        // lines_ is never changed during the parse, so references into it stay valid.
        const Line& head = lines_[pos_++];
        need(head, 3, "panel NUMBER CONSTANT");
        ResPanel p;
        p.line = head.number;
        p.number = to_int(head.tokens[1], head.number);
        p.constant = constant_or_none(head.tokens[2], head.number);
        // constant_or_none accepts '-', but a panel must have a name.
        if (p.constant.empty())
            fail(head.number, "a panel needs a constant");
        static const std::map<std::string, int> arity = {
            {"title", 1},    {"top", 1},     {"left", 1}, {"width", 1},       {"height", 1},
            {"callback", 1}, {"menubar", 1}, {"page", 0}, {"closecontrol", 1}};
        for (;;) {
            if (pos_ >= lines_.size())
                fail(head.number, "panel " + p.constant + " has no 'end'");
            const Line& l = lines_[pos_];
            const std::string& kw = l.tokens[0].text;
            if (kw == "end") {
                need(l, 1, "end");
                ++pos_;
                return p;
            }
            // parse_control consumes the control's head and its lines up to its own 'end', so pos_
            // is not advanced here.
            if (kw == "control") {
                p.controls.push_back(parse_control());
                continue;
            }
            // Any other line is an attribute line, so a stray keyword is reported as an unknown
            // attribute.
            ++pos_;
            pairs(l, arity, [&](const std::string& k, const Token* v) {
                if (k == "title")
                    p.title = text_arg(*v, l.number);
                else if (k == "top")
                    p.top = to_int(*v, l.number);
                else if (k == "left")
                    p.left = to_int(*v, l.number);
                else if (k == "width")
                    p.width = to_int(*v, l.number);
                else if (k == "height")
                    p.height = to_int(*v, l.number);
                else if (k == "callback")
                    p.callback = identifier(*v, l.number);
                else if (k == "menubar")
                    p.menubar = constant_or_none(*v, l.number);
                else if (k == "page")
                    p.page = true;
                else if (k == "closecontrol")
                    p.close_control = to_int(*v, l.number);
            });
        }
    }

    ResControl parse_control()
    {
        const Line& head = lines_[pos_++];
        need(head, 4, "control NUMBER CONSTANT KIND");
        ResControl c;
        c.line = head.number;
        c.number = to_int(head.tokens[1], head.number);
        // Unlike a panel, a control may use '-' for no constant.
        c.constant = constant_or_none(head.tokens[2], head.number);
        if (!ctrl_kind_from_name(head.tokens[3].text, c.kind))
            fail(head.number, "unknown control kind '" + head.tokens[3].text + "'");
        static const std::map<std::string, int> arity = {
            {"label", 1},     {"top", 1},      {"left", 1},     {"width", 1},  {"height", 1},
            {"callback", 1},  {"min", 1},      {"max", 1},      {"step", 1},   {"precision", 1},
            {"value", 1},     {"interval", 1}, {"rows", 1},     {"dimmed", 0}, {"hidden", 0},
            {"indicator", 0}, {"disabled", 0}, {"checkmode", 0}};
        for (;;) {
            if (pos_ >= lines_.size())
                fail(head.number, "control has no 'end'");
            const Line& l = lines_[pos_++];
            const std::string& kw = l.tokens[0].text;
            if (kw == "end") {
                need(l, 1, "end");
                return c;
            }
            // item, column and page lines have fixed forms of their own; everything else is read
            // as attribute pairs.
            if (kw == "item") {
                if (l.tokens.size() != 2 && l.tokens.size() != 3)
                    fail(l.number, "expected: item \"LABEL\" [VALUE]");
                ResItem it;
                it.label = text_arg(l.tokens[1], l.number);
                if (l.tokens.size() == 3)
                    it.value = value_arg(l.tokens[2], l.number);
                c.items.push_back(it);
                continue;
            }
            if (kw == "column") {
                need(l, 5, "column \"LABEL\" TYPE PRECISION WIDTH");
                ResColumn col;
                col.label = text_arg(l.tokens[1], l.number);
                col.type = l.tokens[2].text;
                if (col.type != "double" && col.type != "int" && col.type != "string")
                    fail(l.number, "column type must be double, int or string");
                col.precision = to_int(l.tokens[3], l.number);
                col.width = to_int(l.tokens[4], l.number);
                c.columns.push_back(col);
                continue;
            }
            if (kw == "page") {
                need(l, 3, "page PANEL_CONSTANT \"TAB TEXT\"");
                ResPage pg;
                pg.panel = constant_or_none(l.tokens[1], l.number);
                pg.label = text_arg(l.tokens[2], l.number);
                c.pages.push_back(pg);
                continue;
            }
            pairs(l, arity, [&](const std::string& k, const Token* v) {
                if (k == "label")
                    c.label = text_arg(*v, l.number);
                else if (k == "top")
                    c.top = to_int(*v, l.number);
                else if (k == "left")
                    c.left = to_int(*v, l.number);
                else if (k == "width")
                    c.width = to_int(*v, l.number);
                else if (k == "height")
                    c.height = to_int(*v, l.number);
                else if (k == "callback")
                    c.callback = identifier(*v, l.number);
                else if (k == "min") {
                    c.min = to_double(*v, l.number);
                    // The flags tell an explicit 0 from an unset limit, since min and max default
                    // to 0.
                    c.has_min = true;
                } else if (k == "max") {
                    c.max = to_double(*v, l.number);
                    c.has_max = true;
                } else if (k == "step")
                    c.step = to_double(*v, l.number);
                else if (k == "precision")
                    c.precision = to_int(*v, l.number);
                else if (k == "value")
                    c.value = value_arg(*v, l.number);
                else if (k == "interval")
                    c.interval = to_double(*v, l.number);
                else if (k == "rows")
                    c.rows = to_int(*v, l.number);
                else if (k == "dimmed")
                    c.dimmed = true;
                else if (k == "hidden")
                    c.visible = false;
                else if (k == "indicator")
                    c.indicator = true;
                else if (k == "disabled")
                    c.enabled = false;
                else if (k == "checkmode")
                    c.check_mode = true;
            });
        }
    }

    static void item_options(const Line& l, size_t from, ResMenuItem& it)
    {
        static const std::map<std::string, int> arity = {
            {"callback", 1}, {"shortcut", 1}, {"dimmed", 0}, {"checked", 0}};
        Line rest;
        rest.number = l.number;
        // The options after the fixed head tokens are copied into a Line of the same number so
        // pairs can walk them from the start.
        rest.tokens.assign(l.tokens.begin() + static_cast<long>(from), l.tokens.end());
        pairs(rest, arity, [&](const std::string& k, const Token* v) {
            if (k == "callback")
                it.callback = identifier(*v, l.number);
            else if (k == "shortcut")
                it.shortcut = text_arg(*v, l.number);
            else if (k == "dimmed")
                it.dimmed = true;
            else if (k == "checked")
                it.checked = true;
        });
    }

    // Items up to the matching "end"; `inherited` is the callback of the enclosing menu.
    void parse_items(std::vector<ResMenuItem>& out, const std::string& inherited, int open_line)
    {
        // Recursive: a nested 'menu' reads its children up to its own 'end' before it is appended,
        // so each 'end' closes the innermost open menu. A missing 'end' is reported at the line
        // that opened the menu.
        for (;;) {
            if (pos_ >= lines_.size())
                fail(open_line, "menu has no 'end'");
            const Line& l = lines_[pos_++];
            const std::string& kw = l.tokens[0].text;
            if (kw == "end") {
                need(l, 1, "end");
                return;
            }
            ResMenuItem it;
            it.line = l.number;
            if (kw == "separator") {
                if (l.tokens.size() != 2)
                    fail(l.number, "expected: separator NUMBER");
                // A separator carries only a number: no constant, label or callback, not even an
                // inherited one.
                it.separator = true;
                it.number = to_int(l.tokens[1], l.number);
            } else if (kw == "item" || kw == "menu") {
                if (l.tokens.size() < 4)
                    fail(l.number, "expected: " + kw + " NUMBER CONSTANT \"LABEL\" [options]");
                it.number = to_int(l.tokens[1], l.number);
                it.constant = constant_or_none(l.tokens[2], l.number);
                it.label = text_arg(l.tokens[3], l.number);
                item_options(l, 4, it);
                // An item without its own callback takes the enclosing one, and a submenu passes
                // the result on: with a bar callback onMenu, a menu FILE without one and all its
                // items get onMenu.
                if (it.callback.empty())
                    it.callback = inherited;
                if (kw == "menu") {
                    it.submenu = true;
                    parse_items(it.children, it.callback, l.number);
                }
            } else {
                fail(l.number, "expected 'item', 'menu', 'separator' or 'end', found '" + kw + "'");
            }
            out.push_back(std::move(it));
        }
    }

    ResMenuBar parse_menubar()
    {
        const Line& head = lines_[pos_++];
        // 3 tokens, or 5 with 'callback NAME' at the end.
        if (head.tokens.size() != 3 && head.tokens.size() != 5)
            fail(head.number, "expected: menubar NUMBER CONSTANT [callback NAME]");
        ResMenuBar b;
        b.line = head.number;
        b.number = to_int(head.tokens[1], head.number);
        b.constant = constant_or_none(head.tokens[2], head.number);
        if (b.constant.empty())
            fail(head.number, "a menu bar needs a constant");
        if (head.tokens.size() == 5) {
            if (head.tokens[3].text != "callback")
                fail(head.number, "expected 'callback'");
            b.callback = identifier(head.tokens[4], head.number);
        }
        parse_items(b.items, b.callback, head.number);
        return b;
    }

    static void check_items(const std::vector<ResMenuItem>& items, const std::string& prefix,
                            std::set<int>& numbers, std::set<std::string>& names)
    {
        // Numbers share one set for the whole bar, submenus included. Constants are prefixed by
        // the path of enclosing constants, so item OPEN in menu FILE of bar MAIN is
        // MAIN_FILE_OPEN, checked against names shared with the whole file.
        for (const auto& it : items) {
            if (it.number <= 0)
                fail(it.line, "menu item numbers start at 1");
            if (!numbers.insert(it.number).second)
                fail(it.line, "menu item number " + std::to_string(it.number) + " used twice");
            // An item without a constant passes the prefix unchanged to its children; only leaf
            // items and separators can lack one, since a submenu without one fails below.
            std::string name = prefix;
            if (!it.constant.empty()) {
                name = prefix + "_" + it.constant;
                if (!names.insert(name).second)
                    fail(it.line, "constant " + name + " defined twice");
            } else if (it.submenu) {
                fail(it.line, "a menu needs a constant");
            }
            check_items(it.children, name, numbers, names);
        }
    }

    static void check(const ResFile& f)
    {
        // Panel and menu bar numbers are counted apart, but names is one set for the whole file:
        // panels, menu bars, PANEL_CONTROL names and menu item paths must all differ, so a panel
        // A_B clashes with control B of panel A.
        std::set<int> panel_numbers, bar_numbers;
        std::set<std::string> names;
        for (const auto& p : f.panels) {
            if (p.number <= 0)
                fail(p.line, "panel numbers start at 1");
            if (!panel_numbers.insert(p.number).second)
                fail(p.line, "panel number " + std::to_string(p.number) + " used twice");
            if (!names.insert(p.constant).second)
                fail(p.line, "constant " + p.constant + " defined twice");
            if (p.width <= 0 || p.height <= 0)
                fail(p.line, "a panel needs a positive width and height");
            if (!p.menubar.empty() && !f.menubar_by_constant(p.menubar))
                fail(p.line, "no menu bar " + p.menubar + " in this file");
            // Control numbers only have to be unique within their panel.
            std::set<int> numbers;
            for (const auto& c : p.controls) {
                if (c.number <= 0)
                    fail(c.line, "control numbers start at 1");
                if (!numbers.insert(c.number).second)
                    fail(c.line, "control number " + std::to_string(c.number) + " used twice in " +
                                     p.constant);
                if (!c.constant.empty() && !names.insert(p.constant + "_" + c.constant).second)
                    fail(c.line, "constant " + p.constant + "_" + c.constant + " defined twice");
                for (const auto& pg : c.pages) {
                    const ResPanel* page = f.panel_by_constant(pg.panel);
                    if (!page)
                        fail(c.line, "no panel " + pg.panel + " for a tab page");
                    // A tab page may be any other panel of the file; only the panel holding the
                    // tab control is refused.
                    if (page == &p)
                        fail(c.line, "a panel cannot be its own tab page");
                }
                if (!c.pages.empty() && c.kind != CtrlKind::Tab)
                    fail(c.line, "only tab controls have pages");
                if (!c.columns.empty() && c.kind != CtrlKind::Table)
                    fail(c.line, "only tables have columns");
                if (!c.items.empty() && c.kind != CtrlKind::Ring && c.kind != CtrlKind::ListBox)
                    fail(c.line, "only rings and list boxes have items");
            }
            // The close box must name a control number of this same panel.
            if (p.close_control != 0 && !numbers.count(p.close_control))
                fail(p.line, "panel " + p.constant + " has no control " +
                                 std::to_string(p.close_control) + " for its close box");
        }
        for (const auto& b : f.menubars) {
            if (b.number <= 0)
                fail(b.line, "menu bar numbers start at 1");
            if (!bar_numbers.insert(b.number).second)
                fail(b.line, "menu bar number " + std::to_string(b.number) + " used twice");
            if (!names.insert(b.constant).second)
                fail(b.line, "constant " + b.constant + " defined twice");
            std::set<int> numbers;
            check_items(b.items, b.constant, numbers, names);
        }
    }
};

}  // namespace

const char* ctrl_kind_name(CtrlKind kind)
{
    // Covers every enumerator; the nullptr after the switch is only reached for values outside the
    // enumeration.
    switch (kind) {
    case CtrlKind::Numeric: return "numeric";
    case CtrlKind::NumericInt: return "numeric_int";
    case CtrlKind::String: return "string";
    case CtrlKind::TextMsg: return "textmsg";
    case CtrlKind::TextBox: return "textbox";
    case CtrlKind::Button: return "button";
    case CtrlKind::CheckBox: return "checkbox";
    case CtrlKind::Toggle: return "toggle";
    case CtrlKind::Colour: return "colour";
    case CtrlKind::Ring: return "ring";
    case CtrlKind::ListBox: return "listbox";
    case CtrlKind::Table: return "table";
    case CtrlKind::Tab: return "tab";
    case CtrlKind::Timer: return "timer";
    case CtrlKind::Progress: return "progress";
    case CtrlKind::Graph: return "graph";
    case CtrlKind::Knob: return "knob";
    case CtrlKind::Decoration: return "decoration";
    }
    return nullptr;
}

bool ctrl_kind_from_name(const std::string& name, CtrlKind& kind)
{
    // Tries each value from 0 to Decoration in turn, which relies on the kinds being numbered from
    // 0 with Decoration last; a kind added after it needs this bound moved.
    for (int k = 0; k <= static_cast<int>(CtrlKind::Decoration); ++k) {
        if (name == ctrl_kind_name(static_cast<CtrlKind>(k))) {
            kind = static_cast<CtrlKind>(k);
            return true;
        }
    }
    return false;
}

namespace {

// The first item whose `field` is `key`, or null.
template <typename T, typename Key>
const T* find_by(const std::vector<T>& items, Key T::*field, const Key& key)
{
    // Linear scan returning the first match; the pointer stays valid while the vector is not
    // changed.
    for (const T& item : items)
        if (item.*field == key)
            return &item;
    return nullptr;
}

}  // namespace

const ResPanel* ResFile::panel(int number) const
{
    return find_by(panels, &ResPanel::number, number);
}

const ResPanel* ResFile::panel_by_constant(const std::string& constant) const
{
    return find_by(panels, &ResPanel::constant, constant);
}

const ResMenuBar* ResFile::menubar(int number) const
{
    return find_by(menubars, &ResMenuBar::number, number);
}

const ResMenuBar* ResFile::menubar_by_constant(const std::string& constant) const
{
    return find_by(menubars, &ResMenuBar::constant, constant);
}

bool parse_resource(const std::string& text, ResFile& out, std::string& error)
{
    try {
        // out is assigned only after run returns, so on failure it keeps what it held.
        out = Parser(tokenize(text)).run();
        return true;
    } catch (const ParseError& e) {
        error = "line " + std::to_string(e.line) + ": " + e.what;
        return false;
    }
}

std::string mnemonic_to_qt(const std::string& label)
{
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        // Only a "__" with a character after it is a mnemonic: the ++i skips the second underscore
        // and the loop moves on to that character, which is copied as usual, so "__&" gives "&&&".
        // A trailing "__" stays literal, and "Save __As & Exit" becomes "Save &As && Exit".
        if (label.compare(i, 2, "__") == 0 && i + 2 < label.size()) {
            out += '&';
            ++i;
        } else if (label[i] == '&') {
            out += "&&";
        } else {
            out += label[i];
        }
    }
    return out;
}
