// Printing pictures of controls and panels through the print dialog, or into a PDF file.
#pragma once

#include <string>

class QImage;
class QWidget;

struct PrintRequest {
    // When set, the page goes to this PDF file and no dialog is shown.
    std::string pdf_path;
    // Ask the user for the printer and its settings first.
    bool show_dialog = true;
    // Scale the picture to fill the printable page, keeping its aspect ratio; otherwise print it
    // at its screen size (shrunk only when it does not fit).
    bool scale_to_fit = true;
    std::string document_name = "TAVIX Analysis";
};

// Returns an ImageStatus (image_save.h): IMAGE_OK, IMAGE_CANCELLED when the dialog was closed,
// negative on failure.
int print_image(const QImage& image, const PrintRequest& request);
int print_widget(QWidget* w, const PrintRequest& request);
