#pragma once

#include <StoreConfig.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "QtPrinters.h"

namespace velorix::test {

/// A temporary installation folder with a fresh user database in it. Every
/// instance copies one database made once per test program, so the key is
/// derived once and each test starts from empty tables.
///
/// When the environment variable VELORIX_TEST_SERVER holds a connection
/// string, the store lives on that PostgreSQL server instead, in a schema of
/// its own that goes with the instance.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    bool onServer() const { return m_config.onServer(); }

    QString appDir() const { return m_dir.path(); }
    const StoreConfig &config() const { return m_config; }
    QString path() const { return m_config.databasePath; }

    QByteArray fileBytes() const;

private:
    QTemporaryDir m_dir;
    StoreConfig m_config;
    QString m_schema;
};

/// The test server's connection string; empty when the run has none.
QString testServer();
/// `conninfo` with `schema` first on the search path.
QString inSchema(const QString &conninfo, const QString &schema);

/// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace velorix::test
