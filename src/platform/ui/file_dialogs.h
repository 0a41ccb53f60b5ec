// The program's file dialogs. They keep the call forms the callers use: the dialog runs modally
// on the UI thread, other windows keep repainting, and it gives up after 600000 ms.
#pragma once

// Status 0 nothing chosen, 1 an existing file, 2 a new file name, negative on error. pathOut
// (512 characters) receives the path only on success; a path that does not fit is an error.
int FileSelectPopupinThread(char* pathOut, const char* title, const char* defaultSpec,
                            const char* typeList, int buttonKind);
// 1 with *count and *list filled when files were chosen (the caller frees every string and the
// array with free(), or calls FreeFileList); otherwise -1 with *count 0 and *list null.
int MultiFileSelectPopupinThread(const char* defaultDir, const char* defaultSpec,
                                 const char* typeList, const char* title, int, int, int, int* count,
                                 char*** list);
void FreeFileList(char** list, int count);

// The wait limit of both dialogs.
constexpr int file_dialog_timeout_ms = 600000;
