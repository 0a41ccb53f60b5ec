#include "platform/ui/print_widget.h"

#include "platform/ui/image_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QWidget>

#include <algorithm>
#include <filesystem>

namespace {

bool paint_page(QPrinter& printer, const QImage& image, bool scale_to_fit)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const QRectF page =
        printer.pageLayout()
            .paintRectPixels(printer.resolution())
            .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    // Screen pixels are taken as 1/96 inch when printed at their own size.
    const double natural = printer.resolution() / 96.0;
    double scale = std::min(page.width() / image.width(), page.height() / image.height());
    if (!scale_to_fit)
        scale = std::min(scale, natural);
    const QSizeF sz(image.width() * scale, image.height() * scale);
    const QRectF target(QPointF((page.width() - sz.width()) / 2, 0), sz);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, image);
    return p.end();
}

}  // namespace

int print_image(const QImage& image, const PrintRequest& request)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return IMAGE_BAD_ARGUMENT;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(request.document_name));
    printer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
    if (!request.pdf_path.empty()) {
        // The PDF goes to a temporary file beside the target and replaces it only when complete.
        const QFileInfo target(QString::fromStdString(request.pdf_path));
        QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".print-XXXXXX.pdf")));
        if (!tmp.open())
            return IMAGE_WRITE_FAILED;
        tmp.close();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(tmp.fileName());
        if (!paint_page(printer, image, request.scale_to_fit))
            return IMAGE_WRITE_FAILED;
        std::error_code ec;
        std::filesystem::rename(tmp.fileName().toStdString(),
                                target.absoluteFilePath().toStdString(), ec);
        if (ec)
            return IMAGE_WRITE_FAILED;
        tmp.setAutoRemove(false);
        return IMAGE_OK;
    }
    if (request.show_dialog) {
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("Print"));
        if (dialog.exec() != QDialog::Accepted)
            return IMAGE_CANCELLED;
    }
    return paint_page(printer, image, request.scale_to_fit) ? IMAGE_OK : IMAGE_WRITE_FAILED;
}

int print_widget(QWidget* w, const PrintRequest& request)
{
    if (!w)
        return IMAGE_BAD_ARGUMENT;
    return print_image(widget_picture(w), request);
}
