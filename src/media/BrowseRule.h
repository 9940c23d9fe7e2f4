#pragma once

#include <QString>
#include <QUrl>

namespace velorix {

/// What "browse" hands to the system for one name, or why it hands nothing.
struct BrowseTarget
{
    /// The address or local file to open; empty when the name is refused.
    QUrl url;
    /// Why the name was refused; empty when it was not.
    QString refusal;
};

/// The "browse" rule. Web and mail addresses pass: http, https and ftp with
/// a host ("www." names taken as http; blanks and Cyrillic encoded as a
/// browser encodes them), mailto with an address and without the fields
/// that make a mail program attach a local file. Any other name is a file
/// the course ships: relative names are found below `contentDir`, else
/// below `installDir`, as Windows finds them (path::findCourseName());
/// absolute names must lie below either. The file must be a regular file
/// really lying there (links resolved), outside the installation's user
/// database folder, and a document by its content type and by its name:
/// programs, shared libraries, scripts, desktop entries, Windows programs
/// and Java archives are refused, whatever their mode bits say.
BrowseTarget browseTarget(const QString &name, const QString &contentDir, const QString &installDir);

} // namespace velorix
