#pragma once

#include <RecordingMessenger.h>
#include <ViewerServices.h>
#include <uPlayerForm.h>
#include <uPlayerSet.h>

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <initializer_list>
#include <memory>

namespace velorix::test {

/// What the shell gives its viewers, for the tests and benchmarks that open
/// them: an installation in a temporary folder (`app`, ending in "/"), a
/// window that owns the viewers, the real screen, recorded messages and a
/// player set with the real viewers. `services` reaches no printer and no
/// dialog until the user of this sets them, before makePlayers().
class ViewerHost
{
public:
    ViewerHost();
    ViewerHost(const ViewerHost &) = delete;
    ViewerHost &operator=(const ViewerHost &) = delete;
    ~ViewerHost();

    /// Makes "data/TYPE" for each of `types` and "folders" below `app`.
    /// False when the temporary folder or one of them cannot be made.
    [[nodiscard]] bool makeFolders(std::initializer_list<const char *> types) const;
    /// Writes `bytes` to `app` + `relative`; false when it cannot.
    [[nodiscard]] bool writeFile(const QString &relative, const QByteArray &bytes) const;
    /// A new player set on `services` with the real viewers registered. The
    /// windows of an earlier set go first: they would tell a gone set of
    /// their end.
    void makePlayers();
    /// Frees every viewer of `owner`, as the shell frees them.
    void closeAll();

    /// The open viewer of class `Form` whose MediaKey is `key`, or null.
    template<typename Form>
    Form *form(const QString &key) const
    {
        for (Form *found : viewersOfKind<Form>())
            if (found->MediaKey() == key)
                return found;
        return nullptr;
    }

    /// The viewers of class `Form` that `owner` has, shown or not.
    template<typename Form>
    QList<Form *> viewersOfKind() const
    {
        QList<Form *> forms;
        for (TPlayerForm *viewer : TPlayerForm::viewersOf(&owner))
            if (auto *found = qobject_cast<Form *>(viewer))
                forms << found;
        return forms;
    }

    QTemporaryDir dir;
    QString app;
    QWidget owner;
    SystemScreen screen;
    RecordingMessenger messages;
    ViewerServices services;
    std::unique_ptr<TPlayerSet> players;
};

} // namespace velorix::test
