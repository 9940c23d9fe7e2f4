#include "TestDatabase.h"

#include <ServerConnection.h>
#include <Settings.h>
#include <uTables.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace velorix::test {

namespace {

QString templatePath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const StoreConfig config =
            StoreConfig::forFile(dir.filePath(QStringLiteral("template.adb")), MemorySettings());
        CreateUserDatabase(config);
        return config.databasePath;
    }();
    return path;
}

} // namespace

QString testServer()
{
    return QString::fromUtf8(qgetenv("VELORIX_TEST_SERVER"));
}

QString inSchema(const QString &conninfo, const QString &schema)
{
    return conninfo + QStringLiteral(" options='-csearch_path=%1'").arg(schema);
}

TestDatabase::TestDatabase()
{
    m_config = StoreConfig::forAppDir(m_dir.path(), MemorySettings());
    if (!testServer().isEmpty()) {
        static int serial = 0;
        m_schema = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        try {
            db::ServerConnection(testServer(), 10000).exec(QStringLiteral("CREATE SCHEMA ") + m_schema);
            m_config.databaseServer = inSchema(testServer(), m_schema);
            m_config.serverTimeoutMs = 10000;
            CreateServerTables(m_config);
        } catch (const std::exception &error) {
            ADD_FAILURE() << "cannot make the test schema: " << error.what();
        }
        return;
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("database"));
    if (!QFile::copy(templatePath(), m_config.databasePath))
        ADD_FAILURE() << "cannot copy the template database";
    QFile::setPermissions(m_config.databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TestDatabase::~TestDatabase()
{
    if (m_schema.isEmpty())
        return;
    // Kept connections into the schema would hold it.
    db::ServerConnection::dropKept();
    try {
        db::ServerConnection(testServer(), 10000).exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
    } catch (const std::exception &error) {
        ADD_FAILURE() << "cannot drop the test schema: " << error.what();
    }
}

QByteArray TestDatabase::fileBytes() const
{
    return readFile(m_config.databasePath);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace velorix::test
