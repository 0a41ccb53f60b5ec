/*
 * Renders a picture or a text file onto a QPrinter, into a PDF file or to a printer picked in the
 * print dialog. print_image and print_text_file set up a high-resolution printer and hand print_to
 * a painting callback (paint_page or paint_text), which print_to calls once for the chosen
 * destination. print_widget goes through print_image, and PrintTextFile goes through
 * print_text_file unless set_text_printer has stored a replacement in the shared text_printer
 * slot.
 */
#include "platform/ui/print_widget.h"

#include "platform/ui/active_window.h"
#include "platform/ui/image_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryFile>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

namespace {

bool paint_page(QPrinter& printer, const QImage& image, bool scale_to_fit)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    // Only the size of the printable area matters: the rectangle is moved so its corner is 0,0,
    // where the painter's coordinates on a printer start.
    const QRectF page =
        printer.pageLayout()
            .paintRectPixels(printer.resolution())
            .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    // Screen pixels are taken as 1/96 inch when printed at their own size.
    const double natural = printer.resolution() / 96.0;
    // Largest scale at which the whole image fits; with scale_to_fit off it is capped at natural
    // size, so a big image still shrinks. At 1200 dpi a 400x300 image on a 9600x12000 area would
    // fit at 24 but prints at 12.5, as 5000x3750 placed 2300 pixels from the left.
    double scale = std::min(page.width() / image.width(), page.height() / image.height());
    if (!scale_to_fit)
        scale = std::min(scale, natural);
    const QSizeF sz(image.width() * scale, image.height() * scale);
    const QRectF target(QPointF((page.width() - sz.width()) / 2, 0), sz);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, image);
    return p.end();
}

// Lines of a text file without their line ends, tabs expanded to every 8th column.
QStringList text_lines(const QByteArray& bytes)
{
    QStringList lines;
    for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString expanded;
        for (const QChar c : line) {
            if (c == QLatin1Char('\t')) {
                // Pads to the next multiple of 8 of the expanded width: in "ab\tc" the tab becomes
                // 6 spaces and c lands in column 8.
                expanded += QString(8 - expanded.size() % 8, QLatin1Char(' '));
            } else {
                expanded += c;
            }
        }
        lines.push_back(expanded);
    }
    // The line end of the last line starts no further line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    // Empty input gives no lines, since its single empty piece is dropped above.
    return lines;
}

bool paint_text(QPrinter& printer, const QStringList& lines)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(9);
    p.setFont(font);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QFontMetricsF metrics(font, &printer);
    const double step = metrics.lineSpacing();
    // At least one row, so the modulo below never divides by zero.
    const int per_page = std::max(1, static_cast<int>(page.height() / step));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 && i % per_page == 0 && !printer.newPage())
            return false;
        const double y = (i % per_page) * step + metrics.ascent();
        p.drawText(QPointF(0, y), lines[i]);
    }
    return p.end();
}

TextPrinter& text_printer()
{
    // Empty until set_text_printer stores one; PrintTextFile tests it for that.
    static TextPrinter printer;
    return printer;
}

// Paints through `paint` to the request's PDF file (written beside it first and moved over it
// only when complete) or, after the print dialog when asked for, to the printer.
int print_to(QPrinter& printer, const PrintRequest& request,
             const std::function<bool(QPrinter&)>& paint)
{
    if (!request.pdf_path.empty()) {
        const QFileInfo target(QString::fromStdString(request.pdf_path));
        // Created in the target's directory so the final rename stays on one file system; open
        // creates the file under a unique name, and it is closed again for QPrinter to write
        // through that name.
        QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".print-XXXXXX.pdf")));
        if (!tmp.open())
            return IMAGE_WRITE_FAILED;
        tmp.close();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(tmp.fileName());
        // On any failure from here the temporary file is removed when tmp goes out of scope, and
        // an existing target is left as it was.
        if (!paint(printer))
            return IMAGE_WRITE_FAILED;
        std::error_code ec;
        std::filesystem::rename(tmp.fileName().toStdString(),
                                target.absoluteFilePath().toStdString(), ec);
        if (ec)
            return IMAGE_WRITE_FAILED;
        // The file now lives under the target's name, so the destructor must not try to remove it.
        tmp.setAutoRemove(false);
        return IMAGE_OK;
    }
    if (request.show_dialog) {
        KeepActiveWindow keep;
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("Print"));
        if (dialog.exec() != QDialog::Accepted)
            return IMAGE_CANCELLED;
    }
    return paint(printer) ? IMAGE_OK : IMAGE_WRITE_FAILED;
}

}  // namespace

int print_image(const QImage& image, const PrintRequest& request)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return IMAGE_BAD_ARGUMENT;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(request.document_name));
    // Wider than tall prints landscape; a square picture prints portrait.
    printer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
    return print_to(printer, request,
                    [&](QPrinter& to) { return paint_page(to, image, request.scale_to_fit); });
}

int print_widget(QWidget* w, const PrintRequest& request)
{
    if (!w)
        return IMAGE_BAD_ARGUMENT;
    // An empty picture is refused by print_image's own check.
    return print_image(widget_picture(w), request);
}

int print_text_file(const std::string& path, const PrintRequest& request)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return IMAGE_BAD_ARGUMENT;
    // Read and split once, before any dialog, so the painting callback only reuses the lines.
    const QStringList lines = text_lines(file.readAll());
    file.close();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(request.document_name));
    return print_to(printer, request, [&](QPrinter& to) { return paint_text(to, lines); });
}

int PrintTextFile(const std::string& path)
{
    if (text_printer())
        return text_printer()(path);
    PrintRequest r;
    // Default request: dialog shown, document named after the file name without its directory.
    r.document_name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    return print_text_file(path, r);
}

TextPrinter set_text_printer(TextPrinter printer)
{
    // Stores the new one and hands back the old one, so a caller can put it back later.
    return std::exchange(text_printer(), std::move(printer));
}
