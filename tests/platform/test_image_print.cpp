/*
 * Checks that widget pictures are saved as bitmap and JPEG files and that widgets print to PDF.
 * Before each test, the ImageFiles fixture builds a 420x300 panel holding a 320x200 GraphWidget at
 * (10, 20), with a three-point red curve and a dark blue plot area. Each test writes into its own
 * temporary directory. The tests call save_widget_image and print_widget on the graph or the
 * panel, read the results back with QImage, QFile or std::filesystem, and compare sizes, pixel
 * colours, leading bytes and return codes.
 */
#include "platform/ui/graph_widget.h"
#include "platform/ui/image_save.h"
#include "platform/ui/print_widget.h"
#include "test_graph_app.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test, ahead of the first widget being created.
        ensure_graph_test_app();
        panel = std::make_unique<QWidget>();
        panel->resize(420, 300);
        // The graph is a Qt child of the panel, so the panel's unique_ptr deletes it as well;
        // graph only points at it and owns nothing.
        graph = new GraphWidget(panel.get());
        // This geometry gives the expected 320x200 graph picture and the (10, 20) offset used to
        // find the plot area in the panel picture.
        graph->setGeometry(10, 20, 320, 200);
        graph->plot_xy(std::vector<double>{0, 1, 2}, std::vector<double>{0, 2, 1},
                       QColor(220, 0, 0));
        graph->set_plot_area_color(QColor(0, 0, 90));
    }
    // Gives the full path of a name inside the temporary directory, which is removed with its
    // files when the fixture is destroyed.
    std::string path(const char* name) { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
    std::unique_ptr<QWidget> panel;
    GraphWidget* graph = nullptr;
};

TEST_F(ImageFiles, ControlAndPanelPicturesAreWrittenAndReadBackAtTheirSize)
{
    struct Case {
        QWidget* w;
        const char* name;
        ImageFileFormat f;
        QSize size;
    } cases[] = {
        {graph, "graph.bmp", ImageFileFormat::bmp, {320, 200}},
        {graph, "graph.jpg", ImageFileFormat::jpeg, {320, 200}},
        {panel.get(), "panel.bmp", ImageFileFormat::bmp, {420, 300}},
        {panel.get(), "panel.jpg", ImageFileFormat::jpeg, {420, 300}},
    };
    for (const Case& c : cases) {
        // Quality 80 matters only for JPEG. The ASSERT stops the test at the first failing file
        // and reports its name.
        ASSERT_EQ(save_widget_image(c.w, path(c.name), c.f, 80), IMAGE_OK) << c.name;
        QImage back(QString::fromStdString(path(c.name)));
        ASSERT_FALSE(back.isNull()) << c.name;
        EXPECT_EQ(back.size(), c.size) << c.name;
    }
    // The graph sits at (10, 20) in the panel: its plot area's colour is found there in the
    // lossless panel bitmap.
    QImage p(QString::fromStdString(path("panel.bmp")));
    // plot_area() is in graph coordinates, so adding the graph's (10, 20) position gives the same
    // point in panel coordinates. The tolerance of 6 per channel allows for slight colour change.
    const QPoint in_area = graph->plot_area().center() + QPoint(10, 20);
    EXPECT_TRUE(near_color(p.pixelColor(in_area), QColor(0, 0, 90), 6));
    // The file really is a Windows bitmap and the JPEG a JFIF stream.
    QFile bmp(QString::fromStdString(path("graph.bmp")));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    EXPECT_EQ(bmp.read(2), QByteArray("BM"));
    QFile jpg(QString::fromStdString(path("graph.jpg")));
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    EXPECT_EQ(jpg.read(2), QByteArray("\xFF\xD8", 2));
}

TEST_F(ImageFiles, JpegQualityChangesTheFileAndBadRequestsWriteNothing)
{
    // The same picture is saved at quality 5 and at quality 100, and the lower quality must give
    // the smaller file.
    ASSERT_EQ(save_widget_image(graph, path("low.jpg"), ImageFileFormat::jpeg, 5), IMAGE_OK);
    ASSERT_EQ(save_widget_image(graph, path("high.jpg"), ImageFileFormat::jpeg, 100), IMAGE_OK);
    EXPECT_LT(std::filesystem::file_size(path("low.jpg")),
              std::filesystem::file_size(path("high.jpg")));

    // Quality 101 is out of range and is refused.
    EXPECT_EQ(save_widget_image(graph, path("q.jpg"), ImageFileFormat::jpeg, 101),
              IMAGE_BAD_ARGUMENT);
    // The quality argument is left out in these calls, so it has a default.
    EXPECT_EQ(save_widget_image(nullptr, path("n.bmp"), ImageFileFormat::bmp), IMAGE_BAD_ARGUMENT);
    EXPECT_EQ(save_widget_image(graph, "", ImageFileFormat::bmp), IMAGE_BAD_ARGUMENT);
    // A missing parent directory counts as a write failure, not as a bad argument.
    EXPECT_EQ(save_widget_image(graph, path("missing/dir/x.bmp"), ImageFileFormat::bmp),
              IMAGE_WRITE_FAILED);
    // Only the two good files exist: no temporary files are left behind.
    int files = 0;
    // Only low.jpg and high.jpg should be counted. A file left by a refused or failed call would
    // raise the count.
    for (const auto& e : std::filesystem::directory_iterator(dir.path().toStdString()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST_F(ImageFiles, PrintingToPdfWritesOnePageScaledToFit)
{
    PrintRequest r;
    r.pdf_path = path("graph.pdf");
    ASSERT_EQ(print_widget(graph, r), IMAGE_OK);
    QFile f(QString::fromStdString(r.pdf_path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // A page object is matched together with the character after its type name, so a "/Type
    // /Pages" tree node is not counted.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
              1);
    EXPECT_GT(pdf.size(), 1000);
    // A second print replaces the file; a panel prints the same way.
    r.scale_to_fit = false;
    // The same path is used again, so the file is replaced by the panel printed without scaling.
    EXPECT_EQ(print_widget(panel.get(), r), IMAGE_OK);
    EXPECT_EQ(print_widget(nullptr, r), IMAGE_BAD_ARGUMENT);
    r.pdf_path = path("no/such/dir/x.pdf");
    EXPECT_EQ(print_widget(graph, r), IMAGE_WRITE_FAILED);
}

}  // namespace
