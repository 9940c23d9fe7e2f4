#include "Privileges.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace velorix::test {

bool withoutPrivileges(const std::function<bool()> &body)
{
    constexpr uid_t kNobody = 65534;
    if (geteuid() != 0)
        return body();
    // Buffered output would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace velorix::test
