#include "platform/ui/image_save.h"

#include "platform/base/files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPixmap>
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
    // Encoded first, then written by the program's own atomic writer, which knows the folders
    // where a link at the name is replaced rather than followed.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !out.save(&buffer, fmt, quality))
        return IMAGE_WRITE_FAILED;
    buffer.close();
    return write_binary_file_atomic(path, bytes.constData(), static_cast<size_t>(bytes.size())) == 0
               ? IMAGE_OK
               : IMAGE_WRITE_FAILED;
}

int save_widget_image(QWidget* w, const std::string& path, ImageFileFormat format, int jpeg_quality)
{
    if (!w)
        return IMAGE_BAD_ARGUMENT;
    return save_image_file(widget_picture(w), path, format, jpeg_quality);
}
