// Printing pictures of controls and panels, and text files, through the print dialog or into a
// PDF file.
#pragma once

#include <functional>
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

// A text file as it stands, page after page in a fixed-pitch font (tabs every 8 columns, lines
// too long for the page cut at its edge). Returns an ImageStatus; IMAGE_BAD_ARGUMENT when the
// file cannot be read.
int print_text_file(const std::string& path, const PrintRequest& request);

// Prints a text file through the print dialog, or with the printer that set_text_printer put in
// its place (tests). Returns an ImageStatus.
int PrintTextFile(const std::string& path);
using TextPrinter = std::function<int(const std::string& path)>;
// Replaces the printer of PrintTextFile (an empty one restores the print dialog); returns the one
// before.
TextPrinter set_text_printer(TextPrinter printer);
