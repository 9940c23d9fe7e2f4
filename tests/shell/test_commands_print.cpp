// Printing a test report: "print_test_result" through the dispatcher to Qt's
// printing, aimed at a PDF file that is read back as text.

#include "CommandsFixture.h"
#include "HtmlReportPrinter.h"

#include <CodePage.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

using namespace velorix;
using namespace velorix::test;

namespace {

// The text of a PDF file as poppler reads it; empty when it cannot.
QString pdfText(const QString &pdf)
{
    // With "-" as the output file, pdftotext writes the text to standard output, and UTF-8 output
    // keeps the Cyrillic intact for fromUtf8.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                QStringLiteral("-")});
    // If the tool cannot start, times out after 60 s or exits with an error, the result is empty,
    // so the callers' contains() checks fail instead of hanging.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Returns a factory, not a printer; every call builds a new high-resolution PDF printer writing to
// `path`, which the lambda holds by value.
HtmlReportPrinter::Target pdfTarget(const QString &path)
{
    return [path] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return printer;
    };
}

class PrintCommandTest : public CommandsTest
{
protected:
    // Call this before send(): it points the fixture's services at this printer and rebuilds, so
    // the commands built afterwards use it. Every finished signal adds its (file, printed) pair to
    // outcomes.
    void usePrinter(HtmlReportPrinter &reportPrinter)
    {
        services.printer = &reportPrinter;
        rebuild();
        QObject::connect(&reportPrinter, &HtmlReportPrinter::finished,
                         [this](const QString &file, bool printed) { outcomes << qMakePair(file, printed); });
    }

    /// Runs the event loop until a print has finished; false when none did.
    bool waitForPrint()
    {
        // Polling every 10 ms catches a print that finished before exec() started, which a direct
        // connection to finished would miss.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!outcomes.isEmpty())
                loop.quit();
        });
        poll.start(10);
        // The 60 s cap makes a print that never finishes fail the test instead of hanging it.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return !outcomes.isEmpty();
    }

    // Holds the PDFs and is removed together with the fixture.
    QTemporaryDir output;
    // One pair per finished print, in order; tests clear it themselves between cases.
    QList<QPair<QString, bool>> outcomes;
};

} // namespace

TEST_F(PrintCommandTest, TheReportIsPrintedAfterTheCommandHasReturned)
{
    const QString pdf = output.filePath("report.pdf");
    HtmlReportPrinter reportPrinter(pdfTarget(pdf));
    usePrinter(reportPrinter);
    // The registered pupil's folder is where the scratch HTML goes (see the scratch path below).
    ASSERT_EQ(send("addUser", "Иван;Петров;а;секрет;0"), QStringList({"registred=1"}));

    EXPECT_TRUE(send("print_test_result",
                     "<html><body><h1>Отчёт о тесте</h1><p>Петров Иван: 70 баллов</p></body></html>")
                    .isEmpty());
    // Queued: the command does not wait for the printer.
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // Right after send() returns, there is neither a PDF nor an outcome; only the scratch file
    // exists.
    EXPECT_TRUE(outcomes.isEmpty());
    const QString scratch = folders() + "8а/Петров Иван/tmp.html";
    EXPECT_TRUE(QFileInfo::exists(scratch));

    ASSERT_TRUE(waitForPrint());
    // Exactly one print, naming the scratch file and reporting success.
    EXPECT_EQ(outcomes, (QList<QPair<QString, bool>>{{scratch, true}}));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Отчёт о тесте")) << text.toStdString();
    EXPECT_TRUE(text.contains("Петров Иван: 70 баллов")) << text.toStdString();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(scratch)) << "the scratch file stays";
}

// With no user registered, the scratch file lies directly under folders(), and its bytes follow
// the page's declared windows-1251 charset.
TEST_F(PrintCommandTest, AReportInCodePage1251PrintsItsLetters)
{
    const QString pdf = output.filePath("cp1251.pdf");
    HtmlReportPrinter reportPrinter(pdfTarget(pdf));
    usePrinter(reportPrinter);
    send("print_test_result", "<html><head><meta charset=\"windows-1251\"></head><body>Ёлка и щука</body></html>");
    EXPECT_TRUE(fileBytes(folders() + "tmp.html").contains(toCp1251("Ёлка и щука")));
    ASSERT_TRUE(waitForPrint());
    EXPECT_TRUE(outcomes.value(0).second);
    EXPECT_TRUE(pdfText(pdf).contains("Ёлка и щука"));
}

TEST_F(PrintCommandTest, FailuresPrintNothingAndShowNothing)
{
    // A plain file, so a PDF path below it cannot be created.
    const QString blocker = output.filePath("a file");
    ASSERT_TRUE(writeBytes(blocker, "x"));
    const struct
    {
        const char *name;
        HtmlReportPrinter::Target target;
    } cases[] = {
        {"no printer", [] { return std::unique_ptr<QPrinter>(); }},
        {"printer cannot start", pdfTarget(blocker + "/report.pdf")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so waitForPrint waits for this case's outcome and not the
        // previous one's.
        outcomes.clear();
        HtmlReportPrinter reportPrinter(c.target);
        usePrinter(reportPrinter);
        EXPECT_TRUE(send("print_test_result", "<p>отчёт</p>").isEmpty());
        ASSERT_TRUE(waitForPrint());
        // Each failure still ends with finished(false) and shows no message box.
        EXPECT_EQ(outcomes.value(0).second, false);
        EXPECT_TRUE(messages().isEmpty());
    }
    // The failed print did not overwrite the blocking file.
    EXPECT_EQ(fileBytes(blocker), "x");
}

TEST_F(PrintCommandTest, APrinterGoneBeforeItsTurnPrintsNothing)
{
    const QString pdf = output.filePath("late.pdf");
    {
        // The printer is destroyed at the end of this block, before the event loop has run the
        // queued print.
        HtmlReportPrinter reportPrinter(pdfTarget(pdf));
        usePrinter(reportPrinter);
        send("print_test_result", "<p>отчёт</p>");
        services.printer = nullptr;
        rebuild();
    }
    // Giving the queue 50 ms shows that nothing prints and nothing is reported once the printer is
    // gone.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(outcomes.isEmpty());
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Printing needs a QApplication; it is created after InitGoogleTest has taken out gtest's own
    // flags.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
