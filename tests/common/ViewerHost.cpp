#include "ViewerHost.h"

#include <ViewerFactories.h>

#include <QDir>
#include <QFile>
#include <QUrl>

namespace velorix::test {

ViewerHost::ViewerHost()
    : app(dir.path() + QLatin1Char('/'))
{
    services.appDir = app;
    services.messenger = &messages;
}

ViewerHost::~ViewerHost()
{
    closeAll();
}

bool ViewerHost::makeFolders(std::initializer_list<const char *> types) const
{
    if (!dir.isValid())
        return false;
    for (const char *type : types)
        if (!QDir().mkpath(app + QStringLiteral("data/") + QLatin1String(type)))
            return false;
    return QDir().mkpath(app + QStringLiteral("folders"));
}

bool ViewerHost::writeFile(const QString &relative, const QByteArray &bytes) const
{
    QFile file(app + relative);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void ViewerHost::makePlayers()
{
    closeAll();
    players = std::make_unique<TPlayerSet>(app, screen, [](const QUrl &) {});
    registerViewers(*players, owner, services);
}

void ViewerHost::closeAll()
{
    qDeleteAll(TPlayerForm::viewersOf(&owner));
}

} // namespace velorix::test
