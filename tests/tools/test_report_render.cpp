// The class report as a person sees it: the HTML in Qt WebEngine on the test
// display, captured from the screen, and the PDF's first page rendered by
// pdftoppm. Both must show the average chart's bars in the right proportion,
// the distribution bars and the table's coloured cells.

#include "../store/StoreTestSupport.h"

#include <EventLoopWait.h>
#include <ReportCharts.h>
#include <ReportHtml.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::test;

namespace {

bool runTool(const QString &program, const QStringList &arguments, QString *error = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
                      && process.exitCode() == 0;
    if (!done && error)
        *error = QString::fromUtf8(process.readAllStandardError());
    return done;
}

bool near(QRgb pixel, const QColor &color, int tolerance)
{
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance
           && std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// The bounding boxes of the connected areas of `color` in `image` that hold
// at least `minPixels` pixels, top to bottom, left to right.
QList<QRect> areasOf(const QImage &picture, const char *color, int minPixels = 30, int tolerance = 8)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QColor wanted{QString::fromLatin1(color)};
    const int w = image.width(), h = image.height();
    std::vector<char> seen(size_t(w) * size_t(h), 0);
    QList<QRect> areas;
    std::vector<QPoint> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen[size_t(y) * w + x] || !near(image.pixel(x, y), wanted, tolerance))
                continue;
            QRect box(x, y, 1, 1);
            int pixels = 0;
            stack.push_back({x, y});
            seen[size_t(y) * w + x] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++pixels;
                box = box.united(QRect(p, QSize(1, 1)));
                const QPoint next[] = {{p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}};
                for (const QPoint &q : next) {
                    if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h || seen[size_t(q.y()) * w + q.x()])
                        continue;
                    if (!near(image.pixel(q), wanted, tolerance))
                        continue;
                    seen[size_t(q.y()) * w + q.x()] = 1;
                    stack.push_back(q);
                }
            }
            if (pixels >= minPixels)
                areas << box;
        }
    }
    return areas;
}

// A class of two pupils and two tests: the class averages 80 in one test and
// 40 in the other, so one bar is twice the other; two cells of each colour.
class ReportPicture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const StoreConfig &config = m_db.config();
        for (const char *surname : {"<i>Петров</i>", "Сидоров"}) {
            const QString id = run(config, [&](TDBTransaction &t, QString &r) {
                t.AddUser(registration(QStringLiteral("Иван"), QString::fromUtf8(surname), QStringLiteral("а"), "pw"), r);
            });
            for (const char *attempt : {"1;1;1;80", "1;1;2;40"})
                ASSERT_EQ(run(config, [&](TDBTransaction &t, QString &r) {
                              t.AddTestResult(QStringLiteral("%1;%2;x").arg(QLatin1String(attempt), id), r);
                          }),
                          "");
        }
    }

    // Two bars standing on one baseline, the first twice as tall.
    static void expectAverageBars(const QImage &shot)
    {
        const QList<QRect> bars = areasOf(shot, kAverageBarColor);
        ASSERT_EQ(bars.size(), 2);
        const QRect first = bars.at(0).height() > bars.at(1).height() ? bars.at(0) : bars.at(1);
        const QRect second = first == bars.at(0) ? bars.at(1) : bars.at(0);
        EXPECT_LT(first.left(), second.left()) << "test 1.1.1 comes first";
        EXPECT_NEAR(first.bottom(), second.bottom(), 1);
        EXPECT_NEAR(double(first.height()) / second.height(), 2.0, 0.08);
        EXPECT_NEAR(first.width(), second.width(), 1);
        EXPECT_GE(second.height(), 20);
    }

    // One distribution bar per test (both pupils in one bin), and the table's
    // two cells of each band.
    static void expectDistributionsAndTable(const QImage &shot)
    {
        EXPECT_EQ(areasOf(shot, kDistributionBarColor).size(), 2);
        const QList<QRect> high = areasOf(shot, bandColor("hi"), 60, 4);
        const QList<QRect> low = areasOf(shot, bandColor("lo"), 60, 4);
        ASSERT_EQ(high.size(), 2);
        ASSERT_EQ(low.size(), 2);
        // A column of 80s beside a column of 40s.
        EXPECT_NEAR(high.at(0).left(), high.at(1).left(), 1);
        EXPECT_LT(high.at(0).right(), low.at(0).left());
        EXPECT_NEAR(high.at(0).top(), low.at(0).top(), 1);
    }

    QString makeReport(const QStringList &extra)
    {
        QString error;
        EXPECT_TRUE(runTool(QStringLiteral(VELORIX_DB_TOOL), QStringList{"report"} + extra + QStringList{m_db.path()},
                            &error))
            << error.toStdString();
        return error;
    }

    TestDatabase m_db;
    QTemporaryDir m_dir;
};

// Kept beside the test for a person to look at.
void keep(const QImage &image, const char *name)
{
    image.save(QDir::current().filePath(QLatin1String(name)));
}

} // namespace

TEST_F(ReportPicture, BrowserShowsChartsAndTable)
{
    const QString html = m_dir.filePath("report.html");
    makeReport({"--output", html});
    QWebEngineView view;
    view.resize(1000, 960);
    view.move(0, 0);
    bool loaded = false;
    bool ok = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool success) {
        loaded = true;
        ok = success;
    });
    view.load(QUrl::fromLocalFile(html));
    view.show();
    ASSERT_TRUE(runEventsUntil([&] { return loaded; }, 30000));
    ASSERT_TRUE(ok);

    // What the page holds, as the browser parsed it: the names as typed, no script.
    QString text;
    bool answered = false;
    view.page()->runJavaScript(
        "document.querySelectorAll('script,i').length + '|' + document.querySelector('td.pupil').innerText",
        [&](const QVariant &value) {
            text = value.toString();
            answered = true;
        });
    ASSERT_TRUE(runEventsUntil([&] { return answered; }, 10000));
    EXPECT_EQ(text, "0|<i>Петров</i> Иван");

    // The screen, where the page is painted, once the bars have appeared.
    QImage shot;
    const bool painted = runEventsUntil(
        [&] {
            const QRect area(view.mapToGlobal(QPoint(0, 0)), view.size());
            shot = view.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            return areasOf(shot, kAverageBarColor).size() == 2 && areasOf(shot, kDistributionBarColor).size() == 2;
        },
        20000);
    keep(shot, "report-browser.png");
    EXPECT_TRUE(painted);
    expectAverageBars(shot);
    expectDistributionsAndTable(shot);
}

TEST_F(ReportPicture, PdfFirstPageShowsChartsAndTable)
{
    const QString pdf = m_dir.filePath("report.pdf");
    makeReport({"--pdf", pdf});
    const QString page = m_dir.filePath("page");
    QString error;
    ASSERT_TRUE(runTool(QStringLiteral("pdftoppm"), {"-r", "110", "-f", "1", "-l", "1", "-singlefile", "-png", pdf, page},
                        &error))
        << error.toStdString();
    const QImage shot(page + ".png");
    ASSERT_FALSE(shot.isNull());
    keep(shot, "report-pdf-page1.png");
    // A4 portrait.
    EXPECT_NEAR(double(shot.height()) / shot.width(), 297.0 / 210.0, 0.01);
    expectAverageBars(shot);
    expectDistributionsAndTable(shot);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
