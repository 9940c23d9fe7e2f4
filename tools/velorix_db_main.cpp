// velorix-db: creates, checks and inspects a user database file.

#include <StoreConfig.h>
#include <uChecker.h>
#include <uDBInterface.h>
#include <uTables.h>

#include <EngineError.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

using namespace velorix;

namespace {

enum ExitCode { Ok = 0, Failure = 1, Usage = 2 };

const char kHelp[] =
    "Usage: velorix-db COMMAND DATABASE-FILE\n"
    "\n"
    "Creates, checks and inspects a Velorix user database (database/velorix_db.adb).\n"
    "\n"
    "Commands:\n"
    "  init DATABASE-FILE            create a new database with the tables users and results\n"
    "  check DATABASE-FILE           run the start-up check and say why a file fails\n"
    "  users DATABASE-FILE           list the registered users\n"
    "  results --csv DATABASE-FILE   write every test result as CSV to standard output\n"
    "  --help                        show this text\n"
    "\n"
    "The database password is the installation's default unless the environment\n"
    "variable VELORIX_DB_PASSWORD holds another one.\n"
    "\n"
    "In the CSV, a text cell that a spreadsheet would take for a formula (one\n"
    "starting with =, +, -, @, a tab or a carriage return) is written quoted with\n"
    "a ' in front; numbers are written as they are.\n"
    "\n"
    "Exit status: 0 done, 1 the file is missing, not a user database, or the\n"
    "password does not open it, 2 wrong usage.\n";

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// A spreadsheet takes a cell that starts with one of these for a formula; a
// pupil's name or a result's text must never run as one.
bool readsAsFormula(const QString &value)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !value.isEmpty() && starts.contains(value.at(0));
}

// Numbers (negative scores) stay numbers: no formula can hide in them.
bool isPlainNumber(const QString &value)
{
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+(\\.[0-9]+)?\\z"));
    return number.match(value).hasMatch();
}

QString csvField(const QString &value)
{
    QString cell = value;
    bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
                 || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    if (readsAsFormula(value) && !isPlainNumber(value)) {
        cell.prepend(QLatin1Char('\''));
        quote = true;
    }
    if (!quote)
        return cell;
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

// Opens the database for the inspecting commands, after the same check as at start-up.
std::unique_ptr<TDBInt> openChecked(const StoreConfig &config)
{
    QString reason;
    if (!TChecker().CheckDatabase(config, {QStringLiteral("users"), QStringLiteral("results")}, &reason)) {
        err() << "velorix-db: " << reason << Qt::endl;
        return nullptr;
    }
    return std::make_unique<TDBInt>(config);
}

int init(const StoreConfig &config)
{
    CreateUserDatabase(config);
    out() << "Created " << config.databasePath << Qt::endl;
    return Ok;
}

int check(const StoreConfig &config)
{
    QString reason;
    if (TChecker().CheckDatabase(config, {QStringLiteral("users"), QStringLiteral("results")}, &reason)) {
        out() << config.databasePath << ": ok" << Qt::endl;
        return Ok;
    }
    err() << config.databasePath << ": " << reason << Qt::endl;
    return Failure;
}

int users(const StoreConfig &config)
{
    const std::unique_ptr<TDBInt> store = openChecked(config);
    if (!store)
        return Failure;
    const StoreRows rows = store->engine().select(
        QStringLiteral("SELECT U_id, U_SurName, U_name, U_class_numb, U_class_literal,"
                       " U_Privileges, U_last_enter_date FROM users ORDER BY U_id"), {});
    out() << "id\tsurname\tname\tclass\tprivileged\tregistered" << Qt::endl;
    for (int r = 0; r < rows.count(); ++r) {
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
    const StoreRows rows = store->engine().select(QStringLiteral(
        "SELECT r.U_id, u.U_SurName, u.U_name, u.U_class_numb || COALESCE(u.U_class_literal, ''),"
        " r.R_Glava, r.R_Razv, r.R_Test_Num, r.R_Last_Res, r.R_Best_Res, r.R_Avg_Res, r.R_Num_Pop,"
        " r.R_Dop_Inf FROM results r LEFT JOIN users u ON u.U_id = r.U_id"
        " ORDER BY u.U_SurName, u.U_name, r.U_id, r.R_Glava, r.R_Razv, r.R_Test_Num"), {});
    out() << "user_id,surname,name,class,chapter,section,test,last,best,average,attempts,extra\r\n";
    for (int r = 0; r < rows.count(); ++r) {
        QStringList row;
        for (int c = 0; c < rows.names().size(); ++c)
            row << csvField(rows.text(r, c));
        out() << row.join(QLatin1Char(',')) << "\r\n";
    }
    out().flush();
    return Ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out() << kHelp;
        return Ok;
    }
    const bool csv = args.removeAll(QStringLiteral("--csv")) > 0;
    if (args.size() != 2) {
        err() << kHelp;
        return Usage;
    }
    const QString command = args.at(0);
    const StoreConfig config = StoreConfig::forTool(args.at(1));
    try {
        if (command == QLatin1String("init") && !csv)
            return init(config);
        if (command == QLatin1String("check") && !csv)
            return check(config);
        if (command == QLatin1String("users") && !csv)
            return users(config);
        if (command == QLatin1String("results") && csv)
            return results(config);
    } catch (const std::exception &error) {
        err() << "velorix-db: " << error.what() << Qt::endl;
        return Failure;
    }
    err() << kHelp;
    return Usage;
}
