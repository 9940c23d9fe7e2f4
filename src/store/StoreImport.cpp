/*
 * Copies one database file's users and results into a server store. Both stores are checked first,
 * and the file is fingerprinted. All file rows are read and the file is released before the server
 * is opened. One serializable server transaction then checks the fingerprint, maps each file user
 * to a server id (a matching pupil or a newly inserted one), adds or merges each result under the
 * mapped id, and records the fingerprint with the counts. Because that transaction may rerun, the
 * work inside it starts from an empty report each time.
 */
#include "StoreImport.h"

#include "StoreEngine.h"
#include "StoreResults.h"
#include "uChecker.h"
#include "uDBInterface.h"

#include <EngineError.h>
#include <FolderHandle.h>
#include <IntegerText.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace velorix {

namespace {

// These user columns are bound as integers, or as a null QVariant when the file's text is not an
// integer.
const QStringList kIntegerUserColumns = {QStringLiteral("U_class_numb"), QStringLiteral("U_last_test_id"),
                                         QStringLiteral("U_Privileges")};

QVariant integerOrNull(const QString &text)
{
    const std::optional<qint32> value = toInt32(text);
    // Unreadable text becomes a null QVariant rather than 0, so it is bound as a null value.
    return value ? QVariant(*value) : QVariant();
}

QString fingerprintOf(const QString &path)
{
    QFile file;
    QString why;
    if (!openFileForReading(file, path, nullptr, &why))
        throw db::EngineError(QStringLiteral("The file cannot be read: %1.").arg(why));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw db::EngineError(QStringLiteral("The file %1 cannot be read.").arg(path));
    // The fingerprint is the SHA-256 of the file's bytes in hex. A copy under another name
    // therefore has the same fingerprint and counts as already imported.
    return QString::fromLatin1(hash.result().toHex());
}

qint32 checkedSum(qint32 a, qint32 b)
{
    qint32 sum = 0;
    // __builtin_add_overflow reports wrapping instead of letting it happen. For example, a highest
    // id of 2147483647 plus 1 raises here.
    if (__builtin_add_overflow(a, b, &sum))
        throw db::EngineError(QStringLiteral("The merged attempts overflow."));
    return sum;
}

} // namespace

ImportReport importDatabaseFile(const StoreConfig &file, const StoreConfig &server)
{
    const QStringList tables = {QStringLiteral("users"), QStringLiteral("results")};
    QString reason;
    // Either store failing the check stops the import before any row is read or written.
    if (!TChecker().CheckDatabase(file, tables, &reason))
        throw db::EngineError(reason);
    if (!TChecker().CheckDatabase(server, tables, &reason))
        throw db::EngineError(reason);
    const QString fingerprint = fingerprintOf(file.databasePath);

    StoreRows users;
    StoreRows results;
    {
        // The block ends source's lifetime before the server is opened; the rows stay in users and
        // results.
        TDBInt source(file);
        users = source.engine().select(QStringLiteral("SELECT * FROM users ORDER BY U_id"), {});
        // rowid is the file's order of addition, so for each test the first stored row is met
        // first.
        results = source.engine().select(QStringLiteral("SELECT * FROM results ORDER BY rowid"), {});
    }

    TDBInt target(server);
    StoreEngine &engine = target.engine();
    ImportReport report;
    engine.transaction(StoreEngine::Isolation::Serializable, [&] {
        // The transaction may run this lambda again after a lost race. Without the reset, counts
        // and merged names would pile up across attempts.
        report = ImportReport();
        const StoreRows seen = engine.select(
            QStringLiteral("SELECT imported_at FROM imported_files WHERE fingerprint = :fingerprint"),
            {{QStringLiteral("fingerprint"), fingerprint}});
        if (seen.count() > 0) {
            report.alreadyImported = true;
            report.importedAt = seen.text(0, 0);
            // Returning normally commits a transaction that wrote nothing.
            return;
        }

        // Maps each file U_id to the id the same pupil has on the server.
        QHash<qint32, qint32> serverIds;
        for (int r = 0; r < users.count(); ++r) {
            const StoreParams identity = {{QStringLiteral("surname"), users.text(r, QStringLiteral("U_SurName"))},
                                          {QStringLiteral("name"), users.text(r, QStringLiteral("U_name"))},
                                          {QStringLiteral("letter"), users.text(r, QStringLiteral("U_class_literal"))}};
            // A pupil matches on surname, name and class letter only; the class number is not
            // compared.
            const StoreRows there = engine.select(
                QStringLiteral("SELECT U_id FROM users WHERE U_SurName = :surname AND U_name = :name"
                               " AND U_class_literal = :letter"),
                identity);
            const qint32 fileId = users.integer(r, QStringLiteral("U_id"));
            if (there.count() > 0) {
                // With several matching server rows, the first one returned supplies the id.
                const qint32 id = there.integer(0, QStringLiteral("U_id"));
                serverIds.insert(fileId, id);
                ++report.usersMerged;
                report.merged << QStringLiteral("%1 %2 %3%4 (id %5)")
                                     .arg(users.text(r, QStringLiteral("U_SurName")),
                                          users.text(r, QStringLiteral("U_name")),
                                          users.text(r, QStringLiteral("U_class_numb")),
                                          users.text(r, QStringLiteral("U_class_literal")))
                                     .arg(id);
                continue;
            }
            // Read again for every new user, so each insert sees the id the previous one took.
            const qint32 id = checkedSum(engine.highestUserId(), 1);
            StoreParams row;
            for (const QString &column : userColumns()) {
                const QString value = users.text(r, column);
                if (column == QLatin1String("U_id"))
                    row.emplace_back(column, id);
                else if (kIntegerUserColumns.contains(column))
                    row.emplace_back(column, integerOrNull(value));
                else if (column == QLatin1String("U_is_passwd_remem"))
                    row.emplace_back(column, value == QLatin1String("True"));
                else
                    row.emplace_back(column, value);
            }
            engine.insert(QStringLiteral("users"), row);
            serverIds.insert(fileId, id);
            ++report.usersAdded;
        }

        const QString where = QStringLiteral(" WHERE U_id = :id AND R_Glava = :chapter AND R_Razv = :section"
                                             " AND R_Test_Num = :test");
        for (int r = 0; r < results.count(); ++r) {
            const auto id = serverIds.constFind(results.integer(r, QStringLiteral("U_id")));
            // Results whose user is not in the file's users table are counted as skipped and not
            // written.
            if (id == serverIds.constEnd()) {
                ++report.resultsSkipped;
                continue;
            }
            const StoreParams test = {{QStringLiteral("id"), *id},
                                      {QStringLiteral("chapter"), results.integer(r, QStringLiteral("R_Glava"))},
                                      {QStringLiteral("section"), results.integer(r, QStringLiteral("R_Razv"))},
                                      {QStringLiteral("test"), results.integer(r, QStringLiteral("R_Test_Num"))}};
            const qint32 last = results.integer(r, QStringLiteral("R_Last_Res"));
            const qint32 best = results.integer(r, QStringLiteral("R_Best_Res"));
            const qint32 average = results.integer(r, QStringLiteral("R_Avg_Res"));
            const qint32 attempts = results.integer(r, QStringLiteral("R_Num_Pop"));
            const QString extra = results.text(r, QStringLiteral("R_Dop_Inf"));
            // rowLock() adds " FOR UPDATE" on a server, holding the matched row until commit, and
            // adds nothing on a file.
            const StoreRows there = engine.select(QStringLiteral("SELECT * FROM results") + where
                                                      + engine.rowLock(),
                                                  test);
            StoreParams values = test;
            values.insert(values.end(), {{QStringLiteral("last"), last}, {QStringLiteral("extra"), extra}});
            // With no row for this test, the file's best, average and attempt count are inserted
            // as they are.
            if (there.count() == 0) {
                values.insert(values.end(), {{QStringLiteral("best"), best},
                                             {QStringLiteral("average"), average},
                                             {QStringLiteral("attempts"), attempts}});
                engine.execute(QStringLiteral("INSERT INTO results (U_id, R_Glava, R_Razv, R_Test_Num, R_Last_Res,"
                                              " R_Best_Res, R_Avg_Res, R_Num_Pop, R_Dop_Inf) VALUES (:id, :chapter,"
                                              " :section, :test, :last, :best, :average, :attempts, :extra)"),
                               values);
                ++report.resultsAdded;
                continue;
            }
            // With several stored rows for the test, the first one returned is the one merged
            // into.
            const qint32 haveAttempts = there.integer(0, QStringLiteral("R_Num_Pop"));
            const qint32 haveAverage = there.integer(0, QStringLiteral("R_Avg_Res"));
            const qint32 allAttempts = checkedSum(haveAttempts, attempts);
            // A merged row must count at least one attempt; for example, 0 + 0 raises here instead
            // of dividing by zero.
            if (allAttempts <= 0)
                throw db::EngineError(QStringLiteral("A result row counts no attempts."));
            // Computed in 64 bits before dividing. For example, a server average of 80 over 3
            // attempts and a file average of 60 over 1 gives 240 + 60 = 300, and 300 / 4 = 75.
            const qint64 weighted = qint64(haveAverage) * haveAttempts + qint64(average) * attempts;
            values.insert(values.end(),
                          {{QStringLiteral("best"), std::max(best, there.integer(0, QStringLiteral("R_Best_Res")))},
                           {QStringLiteral("average"), roundedQuotient(weighted, allAttempts)},
                           {QStringLiteral("attempts"), allAttempts}});
            engine.execute(QStringLiteral("UPDATE results SET R_Last_Res = :last, R_Best_Res = :best,"
                                          " R_Avg_Res = :average, R_Num_Pop = :attempts, R_Dop_Inf = :extra")
                               + where,
                           values);
            ++report.resultsMerged;
        }

        // Recorded in the same transaction, so a rollback leaves no record and the file can be
        // imported again.
        engine.execute(QStringLiteral("INSERT INTO imported_files (fingerprint, file_name, users_added, users_merged,"
                                      " results_added, results_merged) VALUES (:fingerprint, :name, :usersAdded,"
                                      " :usersMerged, :resultsAdded, :resultsMerged)"),
                       {{QStringLiteral("fingerprint"), fingerprint},
                        {QStringLiteral("name"), QFileInfo(file.databasePath).absoluteFilePath()},
                        {QStringLiteral("usersAdded"), report.usersAdded},
                        {QStringLiteral("usersMerged"), report.usersMerged},
                        {QStringLiteral("resultsAdded"), report.resultsAdded},
                        {QStringLiteral("resultsMerged"), report.resultsMerged}});
    });
    // The report holds what the last, committed attempt of the lambda did.
    return report;
}

} // namespace velorix
