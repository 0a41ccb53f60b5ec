// The Qt side of MessagePopup, ConfirmPopup, PromptPopup and the file dialogs: modal dialogs on
// the UI thread. Called from a worker, a message is handed to the UI thread without waiting
// (the UI thread may be waiting for that worker); questions wait for the answer.
#include "platform/base/popups.h"
#include "platform/ui/active_window.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/ui_state.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Milliseconds before a file dialog rejects itself; 0 or less means never. Only prepare reads it,
// so it reaches the file_select and multi_file_select dialogs but not dir_select.
int dialog_timeout_ms = 0;

// Runs f on the UI thread and returns its result. On the UI thread it calls f directly; from
// another thread it queues f to qApp's thread and blocks until f has run. Because of that wait, f
// may capture the caller's locals by reference. R must be default-constructible and assignable.
template <class F>
auto on_ui(F&& f) -> decltype(f())
{
    using R = decltype(f());
    if (on_ui_thread())
        return f();
    R result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

QWidget* dialog_parent()
{
    QWidget* w = QApplication::activeWindow();
    // An invisible active window would make a poor parent, so the dialog becomes top-level
    // instead.
    return w && w->isVisible() ? w : nullptr;
}

// Window managers elide a title wider than its window, and the prompts' titles are often longer
// than their one-line questions: wide enough for the title plus the frame's buttons.
int title_width(const QString& title)
{
    // For example, a title 300 pixels wide gives a width of 420.
    return QFontMetrics(QApplication::font()).horizontalAdvance(title) + 120;
}

void fit_title(QMessageBox& box)
{
    // The spacer goes in a new bottom row spanning every column, so the box is never narrower than
    // title_width. A layout that is not a grid is left as it is.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(title_width(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

void message(const std::string& title, const std::string& text)
{
    // Title and text are captured by value because ui_post may run the lambda after message has
    // returned and the caller's strings are gone.
    auto show = [title, text] {
        const PopupKind kind = message_popup_kind(title);
        // Any kind other than error or warning gets the information icon.
        const QMessageBox::Icon icon = kind == PopupKind::error     ? QMessageBox::Critical
                                       : kind == PopupKind::warning ? QMessageBox::Warning
                                                                    : QMessageBox::Information;
        KeepActiveWindow keep;
        QMessageBox box(icon, qstr(title), qstr(text), QMessageBox::Ok, dialog_parent());
        fit_title(box);
        box.exec();
    };
    if (on_ui_thread())
        show();
    else
        ui_post(show);
}

int confirm(const std::string& title, const std::string& text)
{
    // Returns 1 for Yes and 0 for No or a closed box. Yes is the default button, so Enter
    // confirms.
    return on_ui([&] {
        KeepActiveWindow keep;
        QMessageBox box(QMessageBox::Question, qstr(title), qstr(text),
                        QMessageBox::Yes | QMessageBox::No, dialog_parent());
        box.setDefaultButton(QMessageBox::Yes);
        fit_title(box);
        return box.exec() == QMessageBox::Yes ? 1 : 0;
    });
}

// Returns 0 and sets response on OK, and -1 on Cancel or close with response untouched. A max_len
// of 0 or less leaves the length unlimited. The widgets are children of d and are destroyed with
// it.
int prompt(const std::string& title, const std::string& text, std::string& response, int max_len)
{
    return on_ui([&] {
        KeepActiveWindow keep;
        QDialog d(dialog_parent());
        d.setWindowTitle(qstr(title));
        d.setMinimumWidth(title_width(d.windowTitle()));
        auto* lay = new QVBoxLayout(&d);
        auto* label = new QLabel(qstr(text), &d);
        label->setWordWrap(true);
        auto* edit = new QLineEdit(&d);
        if (max_len > 0)
            edit->setMaxLength(max_len);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        lay->addWidget(label);
        lay->addWidget(edit);
        lay->addWidget(buttons);
        if (d.exec() != QDialog::Accepted)
            return -1;
        response = sstr(edit->text());
        return 0;
    });
}

// Returns the index of the clicked button in the order of buttons. For example, {"Save",
// "Discard", "Cancel"} with Discard clicked returns 1. With no buttons a lone OK is added. A box
// closed with no button matched also returns 0.
int generic(const std::string& title, const std::string& text,
            const std::vector<std::string>& buttons)
{
    return on_ui([&] {
        KeepActiveWindow keep;
        QMessageBox box(QMessageBox::NoIcon, qstr(title), qstr(text), QMessageBox::NoButton,
                        dialog_parent());
        std::vector<QAbstractButton*> made;
        // The extra slot leaves room for the fallback OK button.
        made.reserve(buttons.size() + 1);
        for (const auto& b : buttons)
            made.push_back(box.addButton(qstr(mnemonic_to_qt(b)), QMessageBox::AcceptRole));
        if (made.empty())
            made.push_back(box.addButton(QMessageBox::Ok));
        fit_title(box);
        box.exec();
        for (size_t i = 0; i < made.size(); ++i)
            if (box.clickedButton() == made[i])
                return static_cast<int>(i);
        return 0;
    });
}

// A spec with * or ? is used as a name filter; any other spec is used as a file name to preselect.
bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void prepare(QFileDialog& d, const FileSelectRequest& req)
{
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setWindowTitle(qstr(req.title));
    QStringList filters;
    // For example, with types *.txt and *.csv, spec *.dat and restrict_ext false, the filters are:
    // "All readable files (*.txt *.csv)", *.dat, *.txt, *.csv, "All files (*)".
    const std::vector<std::string> types = split_type_list(req.type_list);
    // Several kinds of file: the first filter shows them all at once, so no file the caller
    // reads hides behind a filter the user must pick first.
    if (types.size() > 1) {
        QStringList all;
        for (const auto& t : types)
            all << qstr(t);
        filters << QStringLiteral("All readable files (%1)").arg(all.join(QLatin1Char(' ')));
    }
    if (!req.default_spec.empty() && has_wildcard(req.default_spec))
        filters << qstr(req.default_spec);
    for (const auto& t : types)
        if (!filters.contains(qstr(t)))
            filters << qstr(t);
    if (!req.restrict_ext)
        filters << QStringLiteral("All files (*)");
    d.setNameFilters(filters);
    if (!req.default_dir.empty())
        d.setDirectory(qstr(req.default_dir));
    if (!req.default_spec.empty() && !has_wildcard(req.default_spec))
        d.selectFile(qstr(req.default_spec));
    if (dialog_timeout_ms > 0)
        QTimer::singleShot(dialog_timeout_ms, &d, &QDialog::reject);
}

int file_select(const FileSelectRequest& req, std::string& path)
{
    return on_ui([&] {
        KeepActiveWindow keep;
        QFileDialog d(dialog_parent());
        prepare(d, req);
        // In save mode the chosen path need not exist, and overwrite is not confirmed here.
        bool save = req.kind == VAL_SAVE_BUTTON;
        d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (save)
            d.setOption(QFileDialog::DontConfirmOverwrite, true);  // callers ask themselves
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
            return int(VAL_NO_FILE_SELECTED);
        QString chosen = d.selectedFiles().first();
        path = sstr(chosen);
        // The result depends on whether the chosen path exists on disk now, not on the dialog
        // mode.
        return QFileInfo::exists(chosen) ? int(VAL_EXISTING_FILE_SELECTED)
                                         : int(VAL_NEW_FILE_SELECTED);
    });
}

int multi_file_select(const FileSelectRequest& req, std::vector<std::string>& paths)
{
    return on_ui([&] {
        KeepActiveWindow keep;
        QFileDialog d(dialog_parent());
        prepare(d, req);
        d.setFileMode(QFileDialog::ExistingFiles);
        if (d.exec() != QDialog::Accepted)
            return 0;
        // Paths are appended without clearing the vector, and the count returned is the vector's
        // size afterwards. On cancel the vector is left untouched.
        for (const QString& f : d.selectedFiles())
            paths.push_back(sstr(f));
        return static_cast<int>(paths.size());
    });
}

int dir_select(const std::string& default_dir, const std::string& title, bool allow_create,
               std::string& path)
{
    return on_ui([&] {
        KeepActiveWindow keep;
        QFileDialog d(dialog_parent());
        d.setOption(QFileDialog::DontUseNativeDialog, true);
        d.setOption(QFileDialog::ShowDirsOnly, true);
        // When allow_create is false the dialog is read-only, so no folder can be made from it.
        d.setOption(QFileDialog::ReadOnly, !allow_create);
        d.setFileMode(QFileDialog::Directory);
        d.setWindowTitle(qstr(title));
        if (!default_dir.empty())
            d.setDirectory(qstr(default_dir));
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
            return 0;
        path = sstr(d.selectedFiles().first());
        return 1;
    });
}

}  // namespace

// While set, file dialogs close by themselves (nothing chosen) after this many milliseconds.
void set_file_dialog_timeout(int ms) { dialog_timeout_ms = ms; }

void install_qt_popups()
{
    // Bundles the dialog functions into one PopupBackend and hands it over to set_popup_backend.
    PopupBackend b;
    b.message = message;
    b.confirm = confirm;
    b.prompt = prompt;
    b.generic = generic;
    b.file_select = file_select;
    b.multi_file_select = multi_file_select;
    b.dir_select = dir_select;
    set_popup_backend(std::move(b));
}
