#pragma once

#include <functional>

namespace velorix::test {

/// Runs `body` as a user to whom file permission bits apply and returns its
/// verdict. As root they do not apply, so the body then runs in a child that
/// drops to "nobody" and reports through its exit status.
bool withoutPrivileges(const std::function<bool()> &body);

} // namespace velorix::test
