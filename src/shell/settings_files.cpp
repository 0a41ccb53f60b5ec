/*
 * Reads and writes the shell's settings files: dadereri.ini through ReadINI, the start-up
 * preference file that names the preference and tool files, and the preference files holding the
 * graph settings. Reading goes through read_settings_lines, which skips blank and bracket lines
 * and hands each key=value pair to a callback. Unknown keys are ignored, and numbers that do not
 * scan leave the setting as it was. Preference files are written and read through one key table,
 * and every write here goes through write_file_atomic. Failures are shown as popups, some only
 * once per key through report_settings_failure_once.
 */
#include "shell/settings_files.h"

#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

#include <cstdio>
#include <new>
#include <vector>

namespace {
// "OFF" and "off" switch a flag off; any other value (including "Off") switches it on.
int on_unless_off(const std::string& value) { return (value == "OFF" || value == "off") ? 0 : 1; }

// Numbers are scanned from the value; a value that does not scan leaves the setting alone.
void scan_into(const std::string& value, int& target)
{
    int v;
    if (scan_int(value, v))
        target = v;
}

void scan_into(const std::string& value, double& target)
{
    double v;
    if (scan_double(value, v))
        target = v;
}

// One preference-file key: how it is read into and written from the settings.
struct PreferenceKey {
    // An ordinary key sets exactly one of int_field and real_field. Both null marks THRASHWINDOW,
    // which is read and written through thrash_window outside PreferenceValues.
    const char* name;
    int PreferenceValues::*int_field;
    double PreferenceValues::*real_field;
};

// The keys in the order they are written. THRASHWINDOW is handled apart: it is thrash_window
// itself, which dadereri.ini also sets.
constexpr const char* kThrashWindowKey = "THRASHWINDOW";
const std::vector<PreferenceKey>& preference_keys()
{
    // The table is built on the first call. Its order is the order of the lines written, while
    // reading matches keys by name, so a file read back may list them in any order.
    static const std::vector<PreferenceKey> keys = {
        {"COLOR", &PreferenceValues::color, nullptr},
        {"LINESTYLE", &PreferenceValues::linestyle, nullptr},
        {"LINETHICK", &PreferenceValues::linethick, nullptr},
        {"BGCOLOR", &PreferenceValues::bgcolor, nullptr},
        {"ZOOMPAN", &PreferenceValues::zoompan, nullptr},
        {"PREVIEW", &PreferenceValues::preview, nullptr},
        {"GRID", &PreferenceValues::grid, nullptr},
        {"ADDCURSOR", &PreferenceValues::addcursor, nullptr},
        {"CHECKFFT", &PreferenceValues::checkfft, nullptr},
        {"DISABLERIGHTZOOM", &PreferenceValues::disablerightzoom, nullptr},
        {"PROCESSTAVIX", &PreferenceValues::processtavix, nullptr},
        {kThrashWindowKey, nullptr, nullptr},
        {"DOMASSRANGE", &PreferenceValues::domassrange, nullptr},
        {"LEFTRANGE", nullptr, &PreferenceValues::leftrange},
        {"RIGHTRANGE", nullptr, &PreferenceValues::rightrange},
        {"TEXTFONT", &PreferenceValues::textfont, nullptr},
        {"TEXTSIZE", &PreferenceValues::textsize, nullptr},
        {"PEAKMZ", &PreferenceValues::peakmz, nullptr},
        {"PEAKABUN", &PreferenceValues::peakabun, nullptr},
    };
    return keys;
}

// Writes a preference file: header, comment line, then every key in order.
int write_preference_file(const PreferenceValues& p, int thrash_window, const std::string& path,
                          const char* comment)
{
    return write_file_atomic(path, [&](FILE* f) {
        // Because ok is chained with &&, the first failed line skips every later write and the
        // lambda returns false; callers treat a nonzero result as failure.
        bool ok = write_line(f, kPreferenceFileHeader) == 0 && write_line(f, comment) == 0;
        for (const auto& k : preference_keys()) {
            std::string value;
            // The two mass-range doubles are written with six decimals; the other keys are written
            // as integers.
            if (k.real_field)
                value = format_fixed(p.*k.real_field, 6);
            else if (k.int_field)
                value = format_int(p.*k.int_field);
            else
                value = format_int(thrash_window);
            ok = ok && write_line(f, std::string(k.name) + "=" + value) == 0;
        }
        return ok;
    });
}

// The TEMP folder can be written when a file that did not exist can be made there. The probe
// gets a fresh unique name, so no file of the user's is ever touched.
bool temp_folder_usable(const std::string& folder)
{
    // An empty TEMP value or a folder that does not exist fails without any probe.
    if (folder.empty() || !folder_exists(folder))
        return false;
    std::string probe = unique_temp_name(folder);
    if (probe.empty())
        return false;
    // The probe is removed at once, because only its creation was the test.
    delete_file(probe);
    return true;
}

void probe_temp_folder(const std::string& folder, const ReadIniOptions& options,
                       ReadIniResult& result)
{
    // Unpacked copies of the user's data go there: a folder that another user owns, or that
    // others may write without the sticky bit, could hand them a file of theirs instead.
    if (folder_exists(folder)) {
        // Only an existing folder is checked. When it is rejected, the popup is the only outcome:
        // quit is not requested and the create question is skipped.
        const std::string unsafe = unsafe_temp_folder_reason(folder);
        if (!unsafe.empty()) {
            // The optional hook runs before any popup this check shows.
            if (options.before_temp_question)
                options.before_temp_question();
            MessagePopup("Error in dadereri.INI file",
                         unsafe + "\nPacked files cannot be opened until then.");
            return;
        }
    }
    if (temp_folder_usable(folder))
        return;
    if (options.before_temp_question)
        options.before_temp_question();
    std::string text = c_sprintf(
        "Temp Folder '%s' not found.\nPlease create the folder -OR-\nChange the folder setting by "
        "editting dadereri.INI file.\n\nDo you want to create this folder ('%s')?",
        folder.c_str(), folder.c_str());
    // Yes tries to create a private folder; No, an empty name or a failed create each set quit
    // with code -1.
    if (ConfirmPopup("Error in dadereri.INI file", text)) {
        if (folder.empty() || make_private_folder(folder) != 0) {
            MessagePopup("", "Create Temp Folder Failed.");
            result.quit_requested = true;
            result.quit_code = -1;
        }
    } else {
        result.quit_requested = true;
        result.quit_code = -1;
    }
}

void ask_highmass(ShellSettings& s)
{
    std::string answer;
    int rc = PromptPopup(
        "There was no Highest Mass value found in your DADERERI.INI file ",
        "Do you want to select a highest mass to be viewed when opening the mass domain", answer,
        32);
    // Cancel (negative rc) or a blank answer stores 0. Any other answer is scanned, and one that
    // does not scan keeps the earlier highmass_setting.
    if (rc < 0 || trim(answer).empty()) {
        s.highmass_setting = 0;
        return;
    }
    scan_into(answer, s.highmass_setting);
}
}  // namespace

void report_settings_failure_once(const std::string& key, const std::string& title,
                                  const std::string& text)
{
    console_printf("%s\n", text.c_str());
    // The text always goes to the console, but insert().second is true only for a key not yet in
    // settings_failures_shown. So the popup appears once per key for the whole run.
    if (settings_failures_shown.insert(key).second)
        MessagePopup(title, text);
}

void report_settings_line_too_long(const std::string& path)
{
    // The key includes the path, so each file reports its long line only once.
    report_settings_failure_once("long line " + path, "Invalid File",
                                 path + "\nholds a line longer than 64 KiB: it is no settings "
                                        "file, and the rest of it is not read.");
}

bool read_settings_lines(
    const std::string& path,
    const std::function<void(const std::string& key, const std::string& value)>& on_key)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    // False means only that the file could not be opened; a memory failure or an over-long line
    // still return true.
    if (!f)
        return false;
    LineReader reader(f);
    std::string line;
    try {
        before_large_allocation(kMaxTextLine);
        while (reader.next(line)) {
            if (line.empty() || line[0] == '[')
                continue;
            // The split is at the first '=', so "A=b=c" gives key "A" and value "b=c"; a line
            // without '=' is skipped.
            auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            on_key(line.substr(0, eq), line.substr(eq + 1));
        }
    } catch (const std::bad_alloc&) {
        // Keys handed to on_key before the failure stay applied.
        std::fclose(f);
        report_not_enough_memory(path);
        return true;
    }
    std::fclose(f);
    // The report comes after the file is closed; keys read before the long line are already
    // applied.
    if (reader.too_long())
        report_settings_line_too_long(path);
    return true;
}

ReadIniResult ReadINI(ShellSettings& s, const std::string& folder, const ReadIniOptions& options)
{
    ReadIniResult result;
    // Keys are applied in file order, so a repeated key ends with its last value, and each TEMP
    // line probes its folder as it is read.
    result.found = read_settings_lines(join_path(folder, kIniFileName),
                                       [&](const std::string& key, const std::string& value) {
                                           if (key == "WINZIP") {
                                               s.winzip_path = value;
                                               // An empty WINZIP value switches it off.
                                               s.winzip_on = value.empty() ? 0 : 1;
                                           } else if (key == "TEMP") {
                                               s.temp_dir = value;
                                               // A quit request from the probe does not stop the
                                               // rest of the file from being read.
                                               probe_temp_folder(value, options, result);
                                           } else if (key == "HIGHMASS") {
                                               // An empty HIGHMASS value asks the user while the
                                               // file is being read.
                                               if (value.empty())
                                                   ask_highmass(s);
                                               else
                                                   scan_into(value, s.highmass_setting);
                                           } else if (key == "DRAGNDROPFTYPE") {
                                               // An empty value or TAVIX selects TAVIX; any
                                               // unlisted word leaves drop_type unchanged.
                                               if (value.empty() || value == "TAVIX")
                                                   s.drop_type = DROP_TAVIX;
                                               else if (value == "ODYSSEY")
                                                   s.drop_type = DROP_ODYSSEY;
                                               else if (value == "BRUKER")
                                                   s.drop_type = DROP_BRUKER;
                                           } else if (key == "AUTOCALMASSERRORLIMIT") {
                                               scan_into(value, s.autocal_error_limit);
                                           } else if (key == "AUTOCALUNITS") {
                                               scan_into(value, s.autocal_units);
                                           } else if (key == "THRASHWINDOW") {
                                               // As an example, THRASHWINDOW=0 switches the flag
                                               // on, because only OFF and off switch it off.
                                               s.thrash_window = on_unless_off(value);
                                           } else if (key == "QUICKZOOM") {
                                               s.quick_zoom = on_unless_off(value);
                                           } else if (key == "FFTSPEED") {
                                               s.fft_timing = on_unless_off(value);
                                           } else if (key == "MASCOTINBOX") {
                                               s.mascot_inbox = value;
                                           } else if (key == "SYNTHBATCH") {
                                               // Unlike the flags above, these two are on only for
                                               // ON or on; any other value switches them off.
                                               s.synth_batch = value == "ON" || value == "on";
                                           } else if (key == "PETRODAEMON") {
                                               s.petro_daemon = value == "ON" || value == "on";
                                           } else if (key == "PETROROOT") {
                                               s.petro_root = value;
                                           } else if (key == "PETROINPUT") {
                                               s.petro_input = value;
                                           } else if (key == "PETROOUTPUT") {
                                               s.petro_output = value;
                                           } else if (key == "PETROFAIL") {
                                               s.petro_fail = value;
                                           } else if (key == "PETROUSERS") {
                                               s.petro_users = value;
                                           } else if (key == "PETROINTERVAL") {
                                               scan_into(value, s.petro_interval);
                                           }
                                       });
    // When the file is missing, the settings keep their earlier values and found is false.
    if (!result.found)
        MessagePopup("Dadereri.ini not found.", "Unable to locate dadereri.ini.");
    return result;
}

std::string default_preference_file_path(const std::string& folder)
{
    return join_path(folder, kDefaultPreferenceName);
}

std::string default_tool_path(const std::string& folder)
{
    return join_path(folder, kDefaultToolName);
}

namespace {

// Where the start-up settings file or the preference file it names is missing: the default
// files, both switches on and TAVIX drops, written at once as the new start-up file.
void use_default_preference(ShellSettings& s, const std::string& folder)
{
    // The new start-up file is written at once; a failed write shows its popup but does not change
    // these values.
    s.preference_file_path = default_preference_file_path(folder);
    s.tool_path = default_tool_path(folder);
    s.autoload = 1;
    s.autosave = 1;
    s.drop_type = DROP_TAVIX;
    CreatePreference(s, folder);
}

}  // namespace

int OpenPreference(ShellSettings& s, const std::string& folder)
{
    // Here the drop type is a number under DRAGNDROPTYPE, while dadereri.ini names it by word
    // under DRAGNDROPFTYPE.
    bool found = read_settings_lines(join_path(folder, kPreferenceIniName),
                                     [&](const std::string& key, const std::string& value) {
                                         if (key == "AUTOLOAD")
                                             scan_into(value, s.autoload);
                                         else if (key == "AUTOSAVE")
                                             scan_into(value, s.autosave);
                                         else if (key == "DRAGNDROPTYPE")
                                             scan_into(value, s.drop_type);
                                         else if (key == "FILE")
                                             s.preference_file_path = value;
                                         else if (key == "TOOL")
                                             s.tool_path = value;
                                     });
    // Defaults apply only when the file cannot be opened; a file missing some keys keeps the
    // earlier values for those.
    if (!found)
        use_default_preference(s, folder);
    // The result is 1 in every case.
    return 1;
}

int CreatePreference(const ShellSettings& s, const std::string& folder)
{
    std::string path = join_path(folder, kPreferenceIniName);
    int rc = write_file_atomic(path, [&](FILE* f) {
        // Writing stops at the first failed line. The keys are the five that OpenPreference reads
        // by name.
        return write_line(f, kPreferenceIniHeader) == 0 &&
               write_line(f, "AUTOLOAD=" + format_int(s.autoload)) == 0 &&
               write_line(f, "AUTOSAVE=" + format_int(s.autosave)) == 0 &&
               write_line(f, "DRAGNDROPTYPE=" + format_int(s.drop_type)) == 0 &&
               write_line(f, "FILE=" + s.preference_file_path) == 0 &&
               write_line(f, "TOOL=" + s.tool_path) == 0;
    });
    if (rc != 0) {
        MessagePopup("ERROR!",
                     "Sorry! The preference settings could not be saved in " + path + ".");
        return -1;
    }
    return 0;
}

int CreatePreferenceFile(const std::string& folder)
{
    std::string path = default_preference_file_path(folder);
    PreferenceValues defaults;
    // The default file gets PreferenceValues' default values and THRASHWINDOW=0.
    if (write_preference_file(defaults, 0, path, kDefaultPreferenceComment) != 0) {
        report_settings_failure_once("write " + path, "ERROR!",
                                     "Sorry! The default preference file could not be written "
                                     "in " +
                                         path + ".");
        return -1;
    }
    return 0;
}

int LoadPreferenceFile(ShellSettings& s, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        MessagePopup("ERROR!", "Sorry! Error occurs when loading preference file.");
        return 0;
    }
    // Read into a copy: a file that turns out not to be a preference file changes nothing.
    ShellSettings read = s;
    LineReader reader(f);
    std::string line;
    bool valid = true;
    try {
        before_large_allocation(kMaxTextLine);
        // The first line must equal the header exactly. An empty file or any other first line
        // leaves valid false, so no key is read.
        valid = reader.next(line) && line == kPreferenceFileHeader;
        const auto& keys = preference_keys();
        while (valid && reader.next(line)) {
            if (line.empty() || line[0] == '[')
                continue;
            auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string key = line.substr(0, eq);
            std::string value = line.substr(eq + 1);
            // Keys are matched by name against the table; an unknown key is ignored, and a
            // repeated key ends with its last value.
            for (const auto& k : keys) {
                if (key != k.name)
                    continue;
                if (k.real_field)
                    scan_into(value, read.pref.*k.real_field);
                else if (k.int_field)
                    scan_into(value, read.pref.*k.int_field);
                else
                    scan_into(value, read.thrash_window);
                break;
            }
            // This runs after each key=value line, so read.saved ends equal to read.pref; a file
            // with no such lines leaves saved as copied from s.
            save_graph_copies(read);
        }
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        report_not_enough_memory(path);
        return 0;
    }
    std::fclose(f);
    // An over-long line also rejects the file, and s stays unchanged.
    if (!valid || reader.too_long()) {
        MessagePopup("Invalid File", "Sorry! Invalid preference file.");
        return 0;
    }
    s = std::move(read);
    return 1;
}

int SavePreference(const ShellSettings& s, const std::string& path)
{
    // The current pref values are written, not the saved copies.
    if (write_preference_file(s.pref, s.thrash_window, path, kSavedPreferenceComment) != 0) {
        MessagePopup("ERROR!", "Sorry! The preference file " + path + " could not be written.");
        return -1;
    }
    return 0;
}

int SetupPreferenceFiles(ShellSettings& s, const std::string& folder)
{
    OpenPreference(s, folder);
    // When the named preference file is missing, a default file is created in folder and the
    // start-up settings are reset to point at it, even if that creation failed. The result is 0 in
    // every case.
    if (!file_exists(s.preference_file_path)) {
        CreatePreferenceFile(folder);
        use_default_preference(s, folder);
    }
    return 0;
}

void apply_preference_switches(ShellSettings& s)
{
    s.fft_timing = s.pref.checkfft;
    // Any nonzero disablerightzoom gives quick_zoom 0, and 0 gives 1.
    s.quick_zoom = s.pref.disablerightzoom == 0 ? 1 : 0;
}

void save_graph_copies(ShellSettings& s) { s.saved = s.pref; }

void clamp_mass_range(PreferenceValues& p, double xmin, double xmax)
{
    // With xmin 100 and xmax 2000, leftrange 50 becomes 100; a rightrange of 3000 or 80 becomes
    // 2000.
    if (xmin > p.leftrange)
        p.leftrange = xmin;
    if (p.rightrange > xmax || p.rightrange < xmin)
        p.rightrange = xmax;
}
