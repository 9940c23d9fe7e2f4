#include "TestDatabase.h"

#include <Settings.h>
#include <uTables.h>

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

TestDatabase::TestDatabase()
{
    m_config = StoreConfig::forAppDir(m_dir.path(), MemorySettings());
    QDir(m_dir.path()).mkpath(QStringLiteral("database"));
    if (!QFile::copy(templatePath(), m_config.databasePath))
        ADD_FAILURE() << "cannot copy the template database";
    QFile::setPermissions(m_config.databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
