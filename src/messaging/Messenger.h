#pragma once

#include <QString>

namespace velorix {

/// Shows the program's messages to the user: one modal box each, with one OK
/// button, returning when the user has closed it. Texts are plain text, never
/// markup, whatever a movie sends.
class Messenger
{
public:
    enum class Kind {
        Warning,     ///< caption "Предупреждение"
        Error,       ///< caption "Ошибка"
        Information, ///< caption "Информация"
        Plain        ///< caption: the application title
    };

    virtual ~Messenger() = default;

    virtual void show(Kind kind, const QString &text) = 0;

    void warning(const QString &text) { show(Kind::Warning, text); }
    void error(const QString &text) { show(Kind::Error, text); }
    void information(const QString &text) { show(Kind::Information, text); }
    void plain(const QString &text) { show(Kind::Plain, text); }

    /// The caption of a box of `kind`; `applicationTitle` for plain boxes.
    static QString caption(Kind kind, const QString &applicationTitle);
};

/// Tells the user why a media object did not open: the message for a
/// PlayerSet::Open() result; nothing for a success.
void reportOpenResult(Messenger &messenger, int result);

} // namespace velorix
