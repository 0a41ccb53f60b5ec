/*
 * Adapts the popup layer's FileSelectPopup and MultiFileSelectPopup to C-style call forms. Pointer
 * arguments become a FileSelectRequest, and the dialog runs under the file dialog time-out.
 * Results are copied into the caller's fixed buffer, or into a calloc'd list that the caller
 * frees.
 */
#include "platform/ui/file_dialogs.h"
#include "platform/base/popups.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

void set_file_dialog_timeout(int ms);  // popup_backend_qt.cpp

namespace {

// Dialog time-out for the span of one call (dialogs may nest in callbacks run meanwhile).
struct TimeoutScope {
    // The limit is set before the dialog opens and cleared to 0 when the scope ends, also when an
    // exception leaves it.
    TimeoutScope() { set_file_dialog_timeout(file_dialog_timeout_ms); }
    ~TimeoutScope() { set_file_dialog_timeout(0); }
};

// Null title, spec or type list become empty strings.
FileSelectRequest request(const char* title, const char* spec, const char* types, int kind)
{
    FileSelectRequest r;
    r.title = title ? title : "";
    r.default_spec = spec ? spec : "";
    r.type_list = types ? types : "";
    r.kind = kind;
    return r;
}

constexpr size_t path_capacity = 512;
constexpr size_t list_entry_size = 260;

}  // namespace

int FileSelectPopupinThread(char* pathOut, const char* title, const char* defaultSpec,
                            const char* typeList, int buttonKind)
{
    std::string path;
    int status;
    {
        TimeoutScope t;
        status = FileSelectPopup(request(title, defaultSpec, typeList, buttonKind), path);
    }
    // Cancel (0) and errors pass through before pathOut is examined, so a null pathOut only fails
    // once a path was chosen.
    if (status <= 0)
        return status;
    // A path the caller's buffer cannot hold would be cut into a different file name.
    if (path.size() >= path_capacity || !pathOut)
        return -1;
    // Copies the terminator too: a 511-character path fills all 512 bytes, and one of 512
    // characters was refused above.
    std::memcpy(pathOut, path.c_str(), path.size() + 1);
    return status;
}

int MultiFileSelectPopupinThread(const char*, const char* defaultSpec, const char* typeList,
                                 const char* title, int, int, int, int* count, char*** list)
{
    // Outputs are reset first, so every -1 return leaves *count 0 and *list null.
    if (count)
        *count = 0;
    if (list)
        *list = nullptr;
    if (!count || !list)
        return -1;
    std::vector<std::string> paths;
    int n;
    {
        TimeoutScope t;
        n = MultiFileSelectPopup(request(title, defaultSpec, typeList, VAL_LOAD_BUTTON), paths);
    }
    if (n <= 0 || paths.empty())
        return -1;
    auto** out = static_cast<char**>(std::calloc(paths.size(), sizeof(char*)));
    if (!out)
        return -1;
    for (size_t i = 0; i < paths.size(); ++i) {
        // At least the customary 260 bytes, more for a longer path rather than cutting it.
        size_t size = std::max(list_entry_size, paths[i].size() + 1);
        out[i] = static_cast<char*>(std::calloc(size, 1));
        if (!out[i]) {
            // Frees the i entries filled so far and then the array.
            FreeFileList(out, static_cast<int>(i));
            return -1;
        }
        std::memcpy(out[i], paths[i].c_str(), paths[i].size() + 1);
    }
    *count = static_cast<int>(paths.size());
    *list = out;
    return 1;
}

void FreeFileList(char** list, int count)
{
    if (!list)
        return;
    for (int i = 0; i < count; ++i)
        std::free(list[i]);
    std::free(list);
}
