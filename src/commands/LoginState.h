#pragma once

#include <QString>

namespace velorix {

/// Who the course shell has logged in, kept between its commands for the
/// length of the process. Only "addUser", "validateUser" and "clearUserData"
/// change it; the file commands read the folder name.
struct LoginState
{
    /// The logged-in user's database id; 0 while nobody is logged in.
    int CurrentUserId = 0;
    /// The logged-in user's personal folder relative to `AppDir` + "folders/",
    /// as the course forms it ("8а\Петров Иван" after a registration,
    /// "8а/Петров Иван" after a pupil's login, "Сидорова Анна" for a privileged
    /// user): "\" and "/" both separate its levels. Empty while nobody is
    /// logged in, which makes the root itself the personal folder.
    QString CurrentUserFolderName;
};

} // namespace velorix
