// velorix-db: creates, checks and inspects a user database file or server,
// and imports a lab computer's file into a server.

#include "ReportHtml.h"
#include "ReportPdf.h"
#include "ToolStreams.h"

#include <IniSettings.h>
#include <ServerConnection.h>
#include <StoreConfig.h>
#include <StoreImport.h>
#include <StoreReport.h>
#include <uChecker.h>
#include <uDBInterface.h>
#include <uTables.h>

#include <EngineError.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace velorix;

namespace {

using namespace velorix::tool;

const char kHelp[] =
    "Usage: velorix-db COMMAND DATABASE-FILE\n"
    "       velorix-db COMMAND --server CONNECTION | --settings SETTINGS-FILE\n"
    "       velorix-db import DATABASE-FILE --server CONNECTION | --settings SETTINGS-FILE\n"
    "       velorix-db report [OPTIONS] DATABASE-FILE | --server CONNECTION | --settings SETTINGS-FILE\n"
    "\n"
    "Creates, checks and inspects a Velorix user database (database/velorix_db.adb),\n"
    "or the store on a PostgreSQL server a computer lab shares.\n"
    "\n"
    "Commands:\n"
    "  init DATABASE-FILE            create a new database with the tables users and results\n"
    "  check DATABASE-FILE           run the start-up check and say why a file fails\n"
    "  users DATABASE-FILE           list the registered users\n"
    "  results --csv DATABASE-FILE   write every test result as CSV to standard output\n"
    "  import DATABASE-FILE --server CONNECTION\n"
    "                                copy a computer's users and results into the server;\n"
    "                                a pupil already there (same surname, name and class\n"
    "                                letter) is merged, and a file imported once adds\n"
    "                                nothing the second time\n"
    "  report DATABASE-FILE          write the class report: for each class a table of\n"
    "                                pupils and tests, a chart of the class's average best\n"
    "                                score per test, the spread of best scores per test, who\n"
    "                                has not yet done which test of a chapter, and totals\n"
    "  --help                        show this text\n"
    "\n"
    "Options of report:\n"
    "  --output FILE     write the HTML page to FILE (default: standard output);\n"
    "                    one self-contained file, no scripts, charts inline\n"
    "  --pdf FILE        write the report as an A4 PDF to FILE; then HTML is\n"
    "                    written only with --output\n"
    "  --class CLASS     only this class, its number and letter as stored (8а);\n"
    "                    may be given more than once\n"
    "  --chapter N       only the tests of chapter N; may be given more than once\n"
    "  --all-users       include the privileged users, who belong to no class\n"
    "\n"
    "With --server CONNECTION (a libpq connection string or URI, such as\n"
    "\"postgresql://velorix@school-server/velorix?sslmode=verify-full\"), init,\n"
    "check, users and results work on the server instead of a file. The\n"
    "connection must hold no password: libpq reads it from ~/.pgpass.\n"
    "--settings SETTINGS-FILE takes the server from a host's settings file\n"
    "(DatabaseServer and DatabaseServerTimeoutMs in [GeneralSettings]), where\n"
    "the connection may hold the password: the file is its owner's alone.\n"
    "\n"
    "The database password is the installation's default unless the environment\n"
    "variable VELORIX_DB_PASSWORD holds another one.\n"
    "\n"
    "In the CSV, a text cell that a spreadsheet would take for a formula (one\n"
    "starting with =, +, -, @, a tab or a carriage return) is written quoted with\n"
    "a ' in front; numbers are written as they are.\n"
    "\n"
    "Exit status: 0 done, 1 the file is missing, not a user database, or the\n"
    "password does not open it, or the server cannot be used, or the report\n"
    "cannot be written, 2 wrong usage.\n";

// What the report command was asked for beyond the store.
struct ReportRequest
{
    // Classes, chapters and the all-users switch, passed unchanged to makeClassReport and to both
    // writers.
    ReportFilter filter;
    // Path of the HTML page; empty means standard output, unless a PDF was asked for without
    // --output, in which case no HTML is written.
    QString output;
    // Path of the PDF; empty means no PDF is made.
    QString pdf;
    // Set by any report option. main uses it to reject report options given to a command other
    // than report, and to reject them with import.
    bool any = false;
};

// Takes the report's options out of `args`. False on wrong usage.
bool takeReportOptions(QStringList &args, ReportRequest &request)
{
    // Walks the arguments in place. After a removal the next argument slides into slot i, so i
    // advances only past an argument left untouched. For example, "report --class 8а db" ends as
    // "report db" with classes holding 8а.
    for (int i = 0; i < args.size();) {
        const QString &option = args.at(i);
        const bool flag = option == QLatin1String("--all-users");
        const bool valued = option == QLatin1String("--class") || option == QLatin1String("--chapter")
                            || option == QLatin1String("--output") || option == QLatin1String("--pdf");
        if (!flag && !valued) {
            ++i;
            continue;
        }
        request.any = true;
        if (flag) {
            request.filter.allUsers = true;
            args.removeAt(i);
            continue;
        }
        // A valued option needs a non-empty next argument. Nothing else about the value is checked
        // here: "--class --pdf" takes "--pdf" as the class name.
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
            return false;
        const QString value = args.at(i + 1);
        if (option == QLatin1String("--class")) {
            request.filter.classes << value;
        } else if (option == QLatin1String("--chapter")) {
            bool ok = false;
            const int chapter = value.toInt(&ok);
            if (!ok)
                return false;
            request.filter.chapters << chapter;
        } else {
            QString &target = option == QLatin1String("--output") ? request.output : request.pdf;
            // --output and --pdf may each be given once. A second one is wrong usage, while
            // --class and --chapter accumulate.
            if (!target.isEmpty())
                return false;
            target = value;
        }
        // Drops the option and its value together, so main later sees only the command, the
        // database file and the server options.
        args.remove(i, 2);
    }
    return true;
}

// The progress line: only a person at a terminal wants it, and it goes
// before the report is written.
void drawProgress(const QString &stage, int done, int total)
{
    // The leading carriage return sends the cursor back to the line start, so each call overwrites
    // the last. The trailing spaces blank out what remains of a longer earlier line.
    std::fprintf(stderr, "\rvelorix-db report: %s %d/%d   ", qPrintable(stage), done, total);
    std::fflush(stderr);
}

void clearProgress()
{
    // Sixty spaces between two carriage returns erase the progress line and leave the cursor at
    // its start, so the next message begins on a clean line.
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
}

// A spreadsheet takes a cell that starts with one of these for a formula; a
// pupil's name or a result's text must never run as one.
bool readsAsFormula(const QString &value)
{
    // Tab and carriage return are in the set alongside the four formula signs.
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !value.isEmpty() && starts.contains(value.at(0));
}

// Numbers (negative scores) stay numbers: no formula can hide in them.
bool isPlainNumber(const QString &value)
{
    // Whole-string match: an optional sign, digits, then optionally a dot and more digits. "-3"
    // and "+7.5" pass; "-.5" and "-3e2" do not, so those get the quote prefix.
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+(\\.[0-9]+)?\\z"));
    return number.match(value).hasMatch();
}

QString csvField(const QString &value)
{
    QString cell = value;
    // RFC 4180 style: a comma, double quote or line break forces quoting, even without the formula
    // guard.
    bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
                 || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    // Example: "=1+1" becomes "'=1+1", then is quoted. "-4" is a plain number and stays -4 without
    // quotes.
    if (readsAsFormula(value) && !isPlainNumber(value)) {
        cell.prepend(QLatin1Char('\''));
        quote = true;
    }
    if (!quote)
        return cell;
    // Doubles each embedded quote before wrapping. For example, a"b becomes "a""b".
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

// Opens the database for the inspecting commands, after the same check as at start-up.
std::unique_ptr<TDBInt> openChecked(const StoreConfig &config)
{
    QString reason;
    // users and results are the tables both the users and results commands read. On failure the
    // checker's reason is printed, and the caller maps the null result to exit status 1.
    if (!TChecker().CheckDatabase(config, {QStringLiteral("users"), QStringLiteral("results")}, &reason)) {
        err() << "velorix-db: " << reason << Qt::endl;
        return nullptr;
    }
    return std::make_unique<TDBInt>(config);
}

int init(const StoreConfig &config)
{
    // Creation reports trouble by throwing; main's try block turns that into exit status 1.
    if (config.onServer())
        CreateServerTables(config);
    else
        CreateUserDatabase(config);
    // A file prints "Created <path>"; a server prints "Created the tables on <location>".
    out() << "Created " << (config.onServer() ? QStringLiteral("the tables on ") : QString())
          << config.location() << Qt::endl;
    return Ok;
}

int check(const StoreConfig &config)
{
    QString reason;
    if (TChecker().CheckDatabase(config, {QStringLiteral("users"), QStringLiteral("results")}, &reason)) {
        out() << config.location() << ": ok" << Qt::endl;
        return Ok;
    }
    err() << config.location() << ": " << reason << Qt::endl;
    return Failure;
}

int users(const StoreConfig &config)
{
    // The check runs before any query, so a missing table or a wrong password becomes a readable
    // reason and not a query error.
    const std::unique_ptr<TDBInt> store = openChecked(config);
    if (!store)
        return Failure;
    // Columns are read back by position, so their order here fixes the order of the printed
    // fields.
    const StoreRows rows = store->engine().select(
        QStringLiteral("SELECT U_id, U_SurName, U_name, U_class_numb, U_class_literal,"
                       " U_Privileges, U_last_enter_date FROM users ORDER BY U_id"), {});
    out() << "id\tsurname\tname\tclass\tprivileged\tregistered" << Qt::endl;
    for (int r = 0; r < rows.count(); ++r) {
        // Class number and letter are printed with no tab between them, so 8 and а show as "8а" in
        // one column. Privileged is yes only for the stored text "1".
        out() << rows.text(r, 0) << '\t' << rows.text(r, 1) << '\t' << rows.text(r, 2) << '\t'
              << rows.text(r, 3) << rows.text(r, 4) << '\t'
              << (rows.text(r, 5) == QLatin1String("1") ? "yes" : "no") << '\t' << rows.text(r, 6)
              << Qt::endl;
    }
    return Ok;
}

int results(const StoreConfig &config)
{
    const std::unique_ptr<TDBInt> store = openChecked(config);
    if (!store)
        return Failure;
    // The LEFT JOIN keeps results whose user is gone; their surname, name and class come back
    // empty. Without the COALESCE, a missing class letter would make the whole class cell NULL.
    const StoreRows rows = store->engine().select(QStringLiteral(
        "SELECT r.U_id, u.U_SurName, u.U_name, u.U_class_numb || COALESCE(u.U_class_literal, ''),"
        " r.R_Glava, r.R_Razv, r.R_Test_Num, r.R_Last_Res, r.R_Best_Res, r.R_Avg_Res, r.R_Num_Pop,"
        " r.R_Dop_Inf FROM results r LEFT JOIN users u ON u.U_id = r.U_id"
        " ORDER BY u.U_SurName, u.U_name, r.U_id, r.R_Glava, r.R_Razv, r.R_Test_Num"), {});
    // The header names the twelve selected columns in the same order. Each line ends in CRLF, as
    // in the header.
    out() << "user_id,surname,name,class,chapter,section,test,last,best,average,attempts,extra\r\n";
    for (int r = 0; r < rows.count(); ++r) {
        QStringList row;
        // The column count comes from the result set, not from the header, so each row has as many
        // cells as the query returned.
        for (int c = 0; c < rows.names().size(); ++c)
            row << csvField(rows.text(r, c));
        out() << row.join(QLatin1Char(',')) << "\r\n";
    }
    // The stream buffers; flushing before returning makes sure the whole CSV reaches standard
    // output.
    out().flush();
    return Ok;
}

int report(const StoreConfig &config, const ReportRequest &request)
{
    const std::unique_ptr<TDBInt> store = openChecked(config);
    if (!store)
        return Failure;
    // Progress goes to standard error, so it is drawn only when that is a terminal. Redirected
    // runs get no carriage-return clutter in logs.
    const bool terminal = isatty(STDERR_FILENO);
    const ClassReport classes = makeClassReport(store->engine(), request.filter,
                                                terminal ? ReportProgress(drawProgress) : ReportProgress());
    if (terminal)
        clearProgress();
    for (const QString &name : classes.unknownClasses)
        err() << "velorix-db: the store holds no class " << name << Qt::endl;
    // One timestamp is taken for both outputs, so the PDF and the HTML of one run show the same
    // time.
    const QDateTime madeAt = QDateTime::currentDateTime();
    if (!request.pdf.isEmpty()) {
        // Laying out a large store's pages takes a while.
        if (terminal)
            drawProgress(QStringLiteral("writing the PDF"), 0, 1);
        QString error;
        const bool written = writeReportPdf(classes, request.filter, madeAt, request.pdf, &error);
        if (terminal)
            clearProgress();
        if (!written) {
            err() << "velorix-db: cannot write " << request.pdf << ": " << error << Qt::endl;
            return Failure;
        }
    }
    // With only --pdf given, the run ends here, and standard output stays empty.
    if (!request.pdf.isEmpty() && request.output.isEmpty())
        return Ok;
    const QByteArray html =
        writeReportHtml(classes, request.filter, madeAt, ReportFlavour::Browser).html.toUtf8();
    if (request.output.isEmpty()) {
        // Text already queued in the Qt stream is flushed first, so it cannot land after or inside
        // the raw bytes written with fwrite.
        out().flush();
        if (std::fwrite(html.constData(), 1, size_t(html.size()), stdout) != size_t(html.size())
            || std::fflush(stdout) != 0) {
            err() << "velorix-db: cannot write the report to standard output" << Qt::endl;
            return Failure;
        }
        return Ok;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed write
    // leaves any earlier report at that path as it was.
    QSaveFile file(request.output);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size() || !file.commit()) {
        err() << "velorix-db: cannot write " << request.output << ": " << file.errorString() << Qt::endl;
        return Failure;
    }
    return Ok;
}

int import(const StoreConfig &file, const StoreConfig &server)
{
    const ImportReport report = importDatabaseFile(file, server);
    // A file already imported once adds nothing and still exits 0. The message gives the stored
    // time of the earlier import.
    if (report.alreadyImported) {
        out() << file.databasePath << " was imported on " << report.importedAt << "; nothing added." << Qt::endl;
        return Ok;
    }
    out() << "Imported " << file.databasePath << ": " << report.usersAdded << " pupils added, "
          << report.usersMerged << " merged; " << report.resultsAdded << " results added, "
          << report.resultsMerged << " merged";
    // The skipped count is printed only when non-zero; each merged pupil is then listed on a line
    // of its own.
    if (report.resultsSkipped > 0)
        out() << "; " << report.resultsSkipped << " results of no user in the file skipped";
    out() << '.' << Qt::endl;
    for (const QString &pupil : report.merged)
        out() << "merged: " << pupil << Qt::endl;
    return Ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // Only the PDF needs fonts and a painter; it never needs a display.
    const bool pdf = std::any_of(argv + 1, argv + argc, [](const char *arg) { return std::strcmp(arg, "--pdf") == 0; });
    // The platform variable must be set before the application object is built, because the GUI
    // application picks its platform at construction.
    if (pdf)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A GUI application is built only for --pdf, which needs fonts and painting; every other
    // command runs with the plain core application.
    const std::unique_ptr<QCoreApplication> app =
        pdf ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // Drops the program name. Qt may already have removed its own options from this list.
    QStringList args = QCoreApplication::arguments().mid(1);
    // Help wins over everything else, wherever it appears among the arguments.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out() << kHelp;
        return Ok;
    }
    // --csv is taken out everywhere. The dispatch below then requires it for results and rejects
    // it for every other command.
    const bool csv = args.removeAll(QStringLiteral("--csv")) > 0;
    ReportRequest reportRequest;
    // The report options go first, so that their values cannot be mistaken for the command or the
    // database file.
    if (!takeReportOptions(args, reportRequest)) {
        err() << kHelp;
        return Usage;
    }
    QString server;
    // Only the first --server is taken. A second one stays in args and makes the count check below
    // fail.
    const int serverAt = args.indexOf(QStringLiteral("--server"));
    if (serverAt >= 0) {
        if (serverAt + 1 >= args.size() || args.at(serverAt + 1).isEmpty()) {
            err() << kHelp;
            return Usage;
        }
        server = args.at(serverAt + 1);
        args.remove(serverAt, 2);
        // A command line is visible to every user of the computer.
        if (db::conninfoHoldsPassword(server)) {
            err() << "velorix-db: put the password in ~/.pgpass, not on the command line." << Qt::endl;
            return Usage;
        }
    }
    int serverTimeoutMs = 0;
    const int settingsAt = args.indexOf(QStringLiteral("--settings"));
    if (settingsAt >= 0) {
        // --server and --settings exclude each other, because both name the server.
        if (!server.isEmpty() || settingsAt + 1 >= args.size() || args.at(settingsAt + 1).isEmpty()) {
            err() << kHelp;
            return Usage;
        }
        IniSettings settings(args.at(settingsAt + 1));
        // A missing file and a load failure give the same message; the detail is added only when
        // the settings object has one.
        if (!QFileInfo(settings.path()).isFile() || !settings.load()) {
            err() << "velorix-db: cannot read the settings file " << settings.path()
                  << (settings.errorString().isEmpty() ? QString() : QStringLiteral(": ") + settings.errorString())
                  << Qt::endl;
            return Failure;
        }
        // An empty database path leaves the settings' server entry as the only possible store.
        // onServer() false therefore means the file names none.
        const StoreConfig fromSettings = StoreConfig::forFile(QString(), settings);
        if (!fromSettings.onServer()) {
            err() << "velorix-db: " << settings.path() << " names no DatabaseServer in [GeneralSettings]"
                  << Qt::endl;
            return Failure;
        }
        server = fromSettings.databaseServer;
        serverTimeoutMs = fromSettings.serverTimeoutMs;
        args.remove(settingsAt, 2);
    }
    // Built lazily, so a run without a server never makes a server config. A timeout of 0 keeps
    // whatever forServer sets.
    const auto serverConfig = [&] {
        StoreConfig config = StoreConfig::forServer(server);
        if (serverTimeoutMs > 0)
            config.serverTimeoutMs = serverTimeoutMs;
        return config;
    };
    const QString command = args.value(0);
    if (command == QLatin1String("import")) {
        // import takes exactly the command and the file, requires a server, and accepts neither
        // --csv nor report options.
        if (args.size() != 2 || server.isEmpty() || csv || reportRequest.any) {
            err() << kHelp;
            return Usage;
        }
        StoreConfig target = serverConfig();
        // One transaction carries the whole file; it may take a while.
        target.serverTimeoutMs = 120000;
        try {
            return import(StoreConfig::forTool(args.at(1)), target);
        } catch (const std::exception &error) {
            err() << "velorix-db: " << error.what() << Qt::endl;
            return Failure;
        }
    }
    // Without a server the command and the file remain; with one, only the command. Any other
    // leftover argument starting with -- is an unknown option.
    if (args.size() != (server.isEmpty() ? 2 : 1) || (reportRequest.any && command != QLatin1String("report"))
        || args.mid(1).filter(QRegularExpression(QStringLiteral("^--"))).size() > 0) {
        err() << kHelp;
        return Usage;
    }
    // The database file is read only when no server was given, because in that case the count
    // check guarantees it is present.
    const StoreConfig config = server.isEmpty() ? StoreConfig::forTool(args.at(1)) : serverConfig();
    try {
        // Each command pairs with the presence or absence of --csv. A mismatch, or an unknown
        // command, falls through to the help text.
        if (command == QLatin1String("init") && !csv)
            return init(config);
        if (command == QLatin1String("check") && !csv)
            return check(config);
        if (command == QLatin1String("users") && !csv)
            return users(config);
        if (command == QLatin1String("results") && csv)
            return results(config);
        if (command == QLatin1String("report") && !csv)
            return report(config, reportRequest);
    } catch (const std::exception &error) {
        err() << "velorix-db: " << error.what() << Qt::endl;
        return Failure;
    }
    // Reached for an unknown command or a wrong use of --csv; both exit with status 2.
    err() << kHelp;
    return Usage;
}
