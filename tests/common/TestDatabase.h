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
class TestDatabase
{
public:
    TestDatabase();

    QString appDir() const { return m_dir.path(); }
    const StoreConfig &config() const { return m_config; }
    QString path() const { return m_config.databasePath; }

    QByteArray fileBytes() const;

private:
    QTemporaryDir m_dir;
    StoreConfig m_config;
};

/// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace velorix::test
