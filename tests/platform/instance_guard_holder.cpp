// Takes the single-instance guard in a process of its own, as a second copy
// of the program would. Prints the outcome, then holds the guard until its
// standard input closes or it is killed.
//   instance_guard_holder FOLDER
#include "LockFileInstanceGuard.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    velorix::LockFileInstanceGuard guard(QLatin1String(velorix::LockFileInstanceGuard::DefaultName),
                                         QString::fromLocal8Bit(argv[1]));
    switch (guard.acquire()) {
    case velorix::InstanceGuard::Result::Acquired:
        std::puts("Acquired");
        break;
    case velorix::InstanceGuard::Result::HeldElsewhere:
        std::puts("HeldElsewhere");
        return 0;
    case velorix::InstanceGuard::Result::Unavailable:
        std::puts("Unavailable");
        return 0;
    }
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
