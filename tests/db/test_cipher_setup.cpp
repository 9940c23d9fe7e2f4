// The checked cipher configuration and the access mode of new database files.

#include <CipherSetup.h>
#include <EngineError.h>
#include <TACRDatabase.h>

#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

using namespace velorix::db;

namespace {

class MemoryConnection
{
public:
    MemoryConnection() { sqlite3_open(":memory:", &m_db); }
    ~MemoryConnection() { sqlite3_close_v2(m_db); }
    sqlite3 *get() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// Sets the process umask for one scope.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

TEST(CipherSetup, TheFileSchemeIsAccepted)
{
    MemoryConnection db;
    ASSERT_NE(db.get(), nullptr);
    const int cipher = sqlite3mc_cipher_index("sqlcipher");
    ASSERT_GT(cipher, 0);
    EXPECT_NO_THROW(configureCipher(db.get(), cipher, fileCipherParameters()));
    EXPECT_EQ(sqlite3mc_config_cipher(db.get(), "sqlcipher", "legacy", -1), 4);
}

TEST(CipherSetup, ARefusedStepRaisesNamingIt)
{
    MemoryConnection db;
    ASSERT_NE(db.get(), nullptr);
    const int cipher = sqlite3mc_cipher_index("sqlcipher");
    const struct
    {
        int cipher;
        QList<CipherParameter> parameters;
        const char *named;
    } cases[] = {
        {cipher, {{"legacy", 4}, {"legacy", 99}}, "setting legacy to 99"},
        {cipher, {{"kdf_iter", 0}}, "setting kdf_iter to 0"},
        {cipher, {{"no_such_parameter", 1}}, "setting no_such_parameter to 1"},
        {9999, {}, "selecting cipher 9999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        try {
            configureCipher(db.get(), c.cipher, c.parameters);
            ADD_FAILURE() << "no error raised";
        } catch (const EngineError &error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}

TEST(FileMode, NewDatabaseAndJournalGiveOthersNoAccess)
{
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir dir;
        TACRDatabase database;
        database.DatabaseFileName = dir.filePath("new.adb");
        database.CryptoParams.Password = "pw";
        {
            const Umask scoped(mask);
            database.CreateDatabase();
        }
        EXPECT_EQ(modeOf(database.DatabaseFileName), mode_t(0660));

        // The rollback journal exists while a transaction writes.
        database.ExecuteDirect("CREATE TABLE t (a)");
        database.StartTransaction();
        database.ExecuteDirect("INSERT INTO t VALUES (1)");
        EXPECT_EQ(modeOf(database.DatabaseFileName + "-journal"), mode_t(0660));
        database.Rollback();
    }
}
