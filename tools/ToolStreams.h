#pragma once

#include <QTextStream>

#include <cstdio>

namespace velorix::tool {

/// The tools' exit statuses.
enum ExitCode { Ok = 0, Failure = 1, Usage = 2 };

/// The command-line tools' standard output and error, as text streams.
inline QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

inline QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

} // namespace velorix::tool
