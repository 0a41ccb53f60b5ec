/*
 * Tests the program's popups, answered either by a PopupResponder that gives queued answers and
 * logs each popup, or by the real Qt dialogs closed by a QTimer probe. Each test calls
 * ui_test_start first. A dialog call blocks until the dialog is gone, so a probe is started before
 * the call and polls QApplication::activeModalWidget every 5 ms inside the dialog's own event
 * loop. It then reads or closes the dialog, stops and deletes itself. Other tests cover the
 * console's standard I/O window, the dialog time-out, the start folder each dialog title
 * remembers, and which panel is active after a popup closes.
 */
#include "ui_fixture.h"

#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/qt_access.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

TEST(UiDialogs, FileDialogWritesThePathOnlyOnSuccess)
{
    ui_test_start();
    PopupResponder r;
    // The answers are used one per dialog, in order: a cancel, an existing file, then a
    // 600-character name that cannot fit the 512-byte buffer.
    r.file_cancel();
    r.file("/data/run 1.dat", VAL_EXISTING_FILE_SELECTED);
    r.file(std::string(600, 'x'), VAL_NEW_FILE_SELECTED);
    char path[512];
    std::strcpy(path, "unchanged");
    // A cancel gives 0 and must not touch the buffer.
    EXPECT_EQ(FileSelectPopupinThread(path, "Open TAVIX Data File", "*.dat", "*.dat;*.swf;*.Z", 3),
              0);
    EXPECT_STREQ(path, "unchanged");
    // An existing file gives 1 and the whole path, space included.
    EXPECT_EQ(FileSelectPopupinThread(path, "Open TAVIX Data File", "*.dat", "*.dat", 3), 1);
    EXPECT_STREQ(path, "/data/run 1.dat");
    // A path longer than the caller's buffer is an error, not a cut-off name.
    EXPECT_LT(FileSelectPopupinThread(path, "Save", "*.dat", "*.dat", 1), 0);
    EXPECT_STREQ(path, "/data/run 1.dat");
    // All three dialogs are logged, including the cancelled one and the one that failed.
    ASSERT_EQ(r.log().size(), 3u);
    EXPECT_EQ(r.log()[0].title, "Open TAVIX Data File");
}

TEST(UiDialogs, MultiFileDialogHandsBackSeparateStrings)
{
    ui_test_start();
    PopupResponder r;
    int count = 99;
    // list starts as a non-null pointer so the test can see that the call resets it to null.
    char** list = reinterpret_cast<char**>(&count);
    // No answer is queued; the call gives -1 and still clears both outputs.
    EXPECT_EQ(MultiFileSelectPopupinThread("", "*.dat", "*.dat; *.new",
                                           "Select Files to add to Queue", 0, 0, 0, &count, &list),
              -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);

    std::string long_path = "/data/" + std::string(300, 'a') + ".dat";
    // The third path is over 300 characters long.
    r.files({"/data/a.dat", "/data/b.dat", long_path});
    EXPECT_EQ(MultiFileSelectPopupinThread("", "*.dat", "*.dat", "Select", 0, 0, 0, &count, &list),
              1);
    ASSERT_EQ(count, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "/data/a.dat");
    EXPECT_STREQ(list[1], "/data/b.dat");
    EXPECT_EQ(std::string(list[2]), long_path);  // not cut at 260 bytes
    // Each path is a separate string; FreeFileList releases the list and all count strings.
    EXPECT_NE(list[0], list[1]);
    FreeFileList(list, count);
}

TEST(UiDialogs, QtFileDialogCancelledLeavesThePath)
{
    ui_test_start();
    // The real Qt dialogs, dismissed as soon as they are up.
    char path[512] = "unchanged";
    // The dismissal is armed before the blocking call, because nothing runs on the test's side
    // until the dialog returns.
    ui_test_dismiss_next_dialog();
    EXPECT_EQ(FileSelectPopupinThread(path, "Open", "*.dat", "*.dat", 3), 0);
    EXPECT_STREQ(path, "unchanged");
    ui_test_dismiss_next_dialog();
    // A dismissed confirmation counts as no.
    EXPECT_EQ(ConfirmPopup("Quit TAVIX Analysis", "Are you sure?"), 0);
}

TEST(UiDialogs, StdioWindowShowsWhatWorkersPrint)
{
    ui_test_start();
    EXPECT_FALSE(stdio_window_visible());  // hidden at start-up
    console_clear();
    // The worker is joined before events are processed, so the text is still waiting to reach the
    // UI thread.
    std::thread([] { console_printf("FFT took %.3f s\n", 0.25); }).join();
    // Processing events delivers the worker's text to the window.
    ui_test_process(20);
    EXPECT_NE(stdio_window_text().find("FFT took 0.250 s"), std::string::npos);
    set_stdio_window_visible(true);
    EXPECT_TRUE(stdio_window_visible());
    set_stdio_window_visible(false);
    EXPECT_FALSE(stdio_window_visible());
}

void set_file_dialog_timeout(int ms);  // the dialog code's wait limit, shortened here

TEST(UiDialogs, AnUnansweredDialogGivesUpAfterItsTimeOut)
{
    ui_test_start();
    // Nothing answers this dialog, so the short limit makes FileSelectPopup give up with
    // VAL_NO_FILE_SELECTED instead of waiting.
    set_file_dialog_timeout(50);
    std::string path = "kept";
    FileSelectRequest req;
    req.title = "Open TAVIX Data File";
    EXPECT_EQ(FileSelectPopup(req, path), VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "kept");
    // Set back to 0 so later tests do not keep the 50 limit.
    set_file_dialog_timeout(0);
}

TEST(UiDialogs, AWorkersMessageIsShownOnTheUiThreadWithoutBlockingTheWorker)
{
    ui_test_start();
    // join returns, which shows that MessagePopup on a worker does not wait for the box to close.
    std::thread([] { MessagePopup("Peak Search Error", "Invalid region"); }).join();
    // The worker is done; the message box comes up when the UI thread handles its events.
    std::string shown;
    // The probe runs while ui_test_process handles events. It accepts the box once it is up and
    // stops, so it fires only for the first box.
    auto* probe = new QTimer(qApp);
    probe->setInterval(5);
    QObject::connect(probe, &QTimer::timeout, probe, [&shown, probe] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->windowTitle().toStdString() + ": " + box->text().toStdString();
        box->accept();
        probe->stop();
        probe->deleteLater();
    });
    probe->start();
    ui_test_process(100);
    EXPECT_EQ(shown, "Peak Search Error: Invalid region");
}

namespace {

// The folder the next real file dialog shows, read as it comes up; the dialog is then cancelled.
std::string folder_of_next_dialog(const std::function<void()>& open)
{
    // Filled by the probe while open() is still blocked inside the dialog.
    std::string shown;
    auto* probe = new QTimer(qApp);
    probe->setInterval(5);
    QObject::connect(probe, &QTimer::timeout, probe, [&shown, probe] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // cleanPath makes the folder comparable with the std::filesystem strings in the caller.
        shown = QDir::cleanPath(d->directory().absolutePath()).toStdString();
        d->reject();
        probe->stop();
        probe->deleteLater();
    });
    // Started before open(), because open() does not return until the dialog is rejected.
    probe->start();
    open();
    return shown;
}

}  // namespace

// The real dialogs start in the current spectrum's folder; without a current spectrum, in the
// folder last chosen in a dialog of the same title; never in the program's folder by default.
TEST(UiDialogs, FileDialogsStartBesideTheCurrentSpectrumElseWhereLastUsed)
{
    ui_test_start();
    // Clears folders remembered by earlier tests, so "last used" here means only this test's
    // choices.
    forget_file_dialog_folders();
    // The process id keeps runs of the test in parallel from sharing folders.
    const auto base =
        std::filesystem::temp_directory_path() / ("tavix_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "spectra");
    std::filesystem::create_directories(base / "lists");
    const std::string spectra = (base / "spectra").string(), lists = (base / "lists").string();
    std::string current;
    // The callback reads current by reference; an empty string stands for "no current spectrum".
    set_file_dialog_current_folder([&current] { return current; });
    auto open_dialog = [](const char* title) {
        return folder_of_next_dialog([title] {
            char path[512] = "";
            FileSelectPopupinThread(path, title, "*.pks", "*.pks", VAL_LOAD_BUTTON);
        });
    };

    current = spectra;
    EXPECT_EQ(open_dialog("Open Peak List"), spectra);
    // A file chosen in a dialog makes its folder that dialog's next start without a spectrum.
    {
        PopupResponder r;
        r.file(lists + "/run.pks");
        char path[512] = "";
        FileSelectPopupinThread(path, "Open Peak List", "*.pks", "*.pks", VAL_LOAD_BUTTON);
    }
    current.clear();
    EXPECT_EQ(open_dialog("Open Peak List"), lists);
    current = spectra;
    // A current spectrum takes precedence over the remembered folder again.
    EXPECT_EQ(open_dialog("Open Peak List"), spectra);

    // Cleared before current goes out of scope, since the callback refers to it.
    set_file_dialog_current_folder(nullptr);
    forget_file_dialog_folders();
    std::filesystem::remove_all(base);
}

// View > Standard I/O Window aside, a notice (a refusal, a short file, a batch reason) shows
// the hidden window once; timings and fit details never do, and a window the user hid again
// stays hidden until the next notice.
TEST(UiDialogs, NoticesShowTheHiddenStdioWindowDiagnosticsDoNot)
{
    ui_test_start();
    set_stdio_window_visible(false);
    // A timing line is a diagnostic and must leave the window hidden.
    console_print("The FFT took 0.1 seconds\n");
    ui_test_process(20);
    EXPECT_FALSE(stdio_window_visible());
    std::thread([] {
        // A notice from a worker thread shows the window once the UI thread processes events.
        console_noticef("%s holds 4 of 8 points; the rest are 0.\n", "/d/a.bin");
    }).join();
    ui_test_process(20);
    EXPECT_TRUE(stdio_window_visible());
    EXPECT_NE(stdio_window_text().find("/d/a.bin holds 4 of 8 points"), std::string::npos);
    // The user hides the window again; the next diagnostic keeps it hidden, and only the next
    // notice shows it.
    set_stdio_window_visible(false);
    console_print("Best_score = 1\n");
    ui_test_process(20);
    EXPECT_FALSE(stdio_window_visible());
    console_notice("Batch: b.dat is skipped.\n");
    ui_test_process(20);
    EXPECT_TRUE(stdio_window_visible());
    set_stdio_window_visible(false);
}

namespace {

// The next dialog is cancelled and, as a window manager may do when a dialog goes, the
// activation passes to another window.
void dismiss_next_dialog_activating(QWidget* other)
{
    // The timer stops before reject(), so it cannot fire again while the dialog is closing.
    auto* t = new QTimer(qApp);
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, t, [t, other] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        t->stop();
        t->deleteLater();
        d->reject();
        // Moving the activation to the other panel imitates a window manager; the popup code must
        // still give the activation back to the panel that was active before.
        other->activateWindow();
    });
    t->start();
}

// Uses the UiTest fixture, which provides load() and the loaded list.
class PopupFocus : public UiTest {};

}  // namespace

TEST_F(PopupFocus, ThePanelActiveBeforeAPopupIsActiveAgainAfterIt)
{
    const int first = load(1);
    const int second = load(2);
    display_panel(first);
    display_panel(second);
    QWidget* first_window = ui_panel_window(first);
    QWidget* second_window = ui_panel_window(second);
    ASSERT_TRUE(first_window && second_window);
    set_active_panel(second);
    ui_test_process(20);
    ASSERT_EQ(QApplication::activeWindow(), second_window);

    std::string text;
    std::vector<std::string> paths;
    FileSelectRequest req;
    req.title = "Select";
    // One entry for each popup kind; the name is printed with any failure.
    const std::vector<std::pair<const char*, std::function<void()>>> popups = {
        {"message", [] { MessagePopup("Qiv Special", "Done."); }},
        {"confirm", [] { ConfirmPopup("Overwrite", "Overwrite the file?"); }},
        {"prompt", [&] { PromptPopup("Name", "Name of the run:", text, 20); }},
        {"buttons",
         [] {
             GenericMessagePopup("Choose", "Which?", {"One", "Two"});
         }},
        {"file", [&] { FileSelectPopup(req, text); }},
        {"files", [&] { MultiFileSelectPopup(req, paths); }},
        {"folder", [&] { DirSelectPopup("", "Folder", false, text); }},
    };
    for (const auto& [name, open] : popups) {
        // Armed before open(), which blocks until the probe rejects the dialog.
        dismiss_next_dialog_activating(first_window);
        open();
        ui_test_process(20);
        EXPECT_EQ(QApplication::activeWindow(), second_window) << name;
        EXPECT_EQ(get_active_panel(), second) << name;
        // Makes the second panel active again, so one failure does not spill into the next popup's
        // check.
        set_active_panel(second);
        ui_test_process(20);
    }
}

TEST_F(PopupFocus, APanelShownAsAPopupGivesTheActivationBackWhenItGoes)
{
    const int first = load(1);
    const int second = load(2);
    display_panel(first);
    display_panel(second);
    set_active_panel(second);
    ui_test_process(20);
    QWidget* second_window = ui_panel_window(second);
    ASSERT_EQ(QApplication::activeWindow(), second_window);

    // A popup panel can go in two ways: it is removed as a popup, or the panel itself is
    // discarded.
    for (bool discard : {false, true}) {
        const int popup = load(3);
        install_popup(popup);
        ui_test_process(20);
        EXPECT_EQ(QApplication::activeWindow(), ui_panel_window(popup));
        if (discard) {
            // Taken off the fixture's loaded list, because the panel is discarded here.
            loaded.pop_back();
            discard_panel(popup);
        } else {
            remove_popup(popup);
        }
        ui_test_process(20);
        EXPECT_EQ(QApplication::activeWindow(), second_window)
            << (discard ? "discarded" : "removed");
    }
}
