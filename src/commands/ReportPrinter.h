#pragma once

#include <QString>

namespace velorix {

/// Prints a test report that the course shell wrote as an HTML file.
class ReportPrinter
{
public:
    virtual ~ReportPrinter() = default;

    /// Arranges for the HTML file `htmlFile` to be printed and returns without
    /// waiting for it. Reports nothing: without a printer, or when anything
    /// fails, nothing is printed and nothing is shown. Must not raise.
    virtual void printLater(const QString &htmlFile) = 0;
};

} // namespace velorix
