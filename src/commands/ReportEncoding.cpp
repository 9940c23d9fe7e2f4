#include "ReportEncoding.h"

#include <CodePage.h>

#include <QRegularExpression>

namespace velorix {

namespace {

// The declaration is ASCII, so it is found alike in the text and in its bytes.
bool declaresCp1251(const QString &text)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(charset\s*=\s*["']?\s*(windows-1251|cp-?1251|x-cp1251)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return declaration.match(text).hasMatch();
}

} // namespace

QByteArray reportBytes(const QString &report)
{
    return declaresCp1251(report) ? toCp1251(report) : report.toUtf8();
}

QString reportText(const QByteArray &bytes)
{
    return declaresCp1251(QString::fromLatin1(bytes)) ? fromCp1251(bytes) : QString::fromUtf8(bytes);
}

} // namespace velorix
