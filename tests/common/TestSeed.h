#pragma once

#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

namespace velorix::test {

/// A generator for tests that vary their timing at random. The seed is
/// printed so a failing run can be repeated with VELORIX_TEST_SEED=<seed>.
inline QRandomGenerator seededRandom(const char *testName)
{
    quint32 seed = 0;
    const char *given = std::getenv("VELORIX_TEST_SEED");
    if (given && *given)
        seed = quint32(std::strtoul(given, nullptr, 10));
    else
        seed = QRandomGenerator::system()->generate();
    std::fprintf(stderr, "%s: VELORIX_TEST_SEED=%u\n", testName, unsigned(seed));
    return QRandomGenerator(seed);
}

} // namespace velorix::test
