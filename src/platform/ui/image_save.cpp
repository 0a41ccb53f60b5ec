#include "platform/ui/image_save.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace {

// Bitmaps and JPEG files carry no transparency for most readers: flatten onto white.
QImage flatten(const QImage& src)
{
    if (!src.hasAlphaChannel())
        return src;
    QImage flat(src.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(QPoint(0, 0), src);
    return flat;
}

}  // namespace

QImage widget_picture(QWidget* w)
{
    if (!w)
        return {};
    QImage img = w->grab().toImage();
    img.setDevicePixelRatio(1.0);
    return img;
}

int save_image_file(const QImage& image, const std::string& path, ImageFileFormat format,
                    int jpeg_quality)
{
    if (image.isNull() || path.empty())
        return IMAGE_BAD_ARGUMENT;
    const char* fmt = "PNG";
    int quality = -1;
    QImage out = image;
    switch (format) {
    case ImageFileFormat::bmp:
        fmt = "BMP";
        out = flatten(image);
        break;
    case ImageFileFormat::jpeg:
        if (jpeg_quality < 0 || jpeg_quality > 100)
            return IMAGE_BAD_ARGUMENT;
        fmt = "JPG";
        quality = jpeg_quality;
        out = flatten(image);
        break;
    case ImageFileFormat::png: break;
    }
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return IMAGE_WRITE_FAILED;
    if (!out.save(&file, fmt, quality)) {
        file.cancelWriting();
        return IMAGE_WRITE_FAILED;
    }
    return file.commit() ? IMAGE_OK : IMAGE_WRITE_FAILED;
}

int save_widget_image(QWidget* w, const std::string& path, ImageFileFormat format, int jpeg_quality)
{
    if (!w)
        return IMAGE_BAD_ARGUMENT;
    return save_image_file(widget_picture(w), path, format, jpeg_quality);
}
