// Pictures of controls and panels written to image files.
#pragma once

#include <string>

class QImage;
class QWidget;

enum class ImageFileFormat { bmp, jpeg, png };

// Status values of the image and print functions.
enum ImageStatus {
    IMAGE_OK = 0,
    IMAGE_CANCELLED = 1,       // the user closed the print dialog
    IMAGE_BAD_ARGUMENT = -10,  // no widget or image, empty path, quality out of range
    IMAGE_WRITE_FAILED = -20,  // the file could not be written (the target is left as it was)
};

// The widget as it looks now, children included, at its own size.
QImage widget_picture(QWidget* w);

// Writes the image to path through a temporary file in the same folder, renamed over the target
// only when the whole image was written. jpeg_quality 0..100 applies to JPEG only.
int save_image_file(const QImage& image, const std::string& path, ImageFileFormat format,
                    int jpeg_quality = 80);
int save_widget_image(QWidget* w, const std::string& path, ImageFileFormat format,
                      int jpeg_quality = 80);
