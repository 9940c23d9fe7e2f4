#include <CodePage.h>
#include <uCrypto.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velorix;

namespace {
const QString kKey = QStringLiteral("ALPHA_MASK");
}

TEST(StringCipher, KnownValues)
{
    // Byte j is combined with key[(j + 1) mod L]: "a" ^ "L", then "b" ^ "P", ...
    const struct { QString plain; QString key; QString cipher; } cases[] = {
        {QString(), kKey, QString()},
        {QStringLiteral("a"), kKey, QStringLiteral("2D")},
        {QStringLiteral("ab"), kKey, QStringLiteral("2D32")},
        // Position 9 uses key position 0 ("A"), position 10 key position 1 ("L").
        {QStringLiteral("0123456789A"), kKey,
         QStringLiteral("7C617A726B78776473780D")},
        // A byte equal to its key byte becomes "00" and the rest survives.
        {QStringLiteral("Lx"), kKey, QStringLiteral("0028")},
        // Key of length 1: every byte meets the same key byte.
        {QStringLiteral("abc"), QStringLiteral("\x01"), QStringLiteral("606362")},
        // Cyrillic letters are code page 1251 bytes 0xC0..0xFF: "Я" is 0xDF, ^ "L" (0x4C).
        {QStringLiteral("Я"), kKey, QStringLiteral("93")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EncryptString(c.plain, c.key), c.cipher) << c.plain.toStdString();
        EXPECT_EQ(DecryptString(c.cipher, c.key), c.plain) << c.plain.toStdString();
    }
}

TEST(StringCipher, RoundTripsEveryCodePageCharacter)
{
    QString all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98)
            all += fromCp1251(QByteArray(1, char(b)));
    const QString cipher = EncryptString(all, kKey);
    EXPECT_EQ(cipher.size(), 2 * all.size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(cipher).hasMatch());
    EXPECT_EQ(DecryptString(cipher, kKey), all);
}

TEST(StringCipher, DecoderToleratesItsInputs)
{
    const QString cipher = EncryptString(QStringLiteral("пароль"), kKey);
    EXPECT_EQ(DecryptString(cipher.toLower(), kKey), QStringLiteral("пароль"));
    EXPECT_EQ(DecryptString(cipher + QLatin1Char('F'), kKey), QStringLiteral("пароль"));
    // Stops at the first pair that is not hexadecimal.
    EXPECT_EQ(DecryptString(cipher.left(4) + QStringLiteral("zz") + cipher.mid(6), kKey),
              QStringLiteral("па"));
    // A decoded zero byte does not end the text.
    EXPECT_EQ(DecryptString(EncryptString(QStringLiteral("aLb"), QStringLiteral("xxL")),
                            QStringLiteral("xxL")).size(), 3);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(toCp1251(QStringLiteral("Ёж€")), QByteArray("\xA8\xE6\x88"));
    EXPECT_EQ(toCp1251(QStringLiteral("a😀b中")), QByteArray("a?b?"));
    EXPECT_EQ(fromCp1251(QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")), QStringLiteral("Привет"));
}

TEST(CodePage, EveryByteReadsBackAsItself)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString text = fromCp1251(byte);
        ASSERT_EQ(text.size(), 1) << b;
        if (b == 0x98) {
            EXPECT_EQ(text, QString(QChar::ReplacementCharacter)) << "the one unassigned byte";
            EXPECT_EQ(toCp1251(text), QByteArray("?"));
        } else {
            EXPECT_EQ(toCp1251(text), byte) << b;
        }
    }
}

TEST(CodePage, SqueezingIsTheRoundTripThroughTheCodePage)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("ascii only; 123"),
        QStringLiteral("Фамилия17;Имя17;б;пароль17"),
        QStringLiteral("Ёж€ № «»"),
        QStringLiteral("a😀b中c"),
        QString(QChar(0)) + QStringLiteral("nul"),
        QString(QChar(0xD800)) + QStringLiteral("lone high, lone low") + QChar(0xDC00),
        QString(QChar::ReplacementCharacter),
    };
    for (const QString &text : cases)
        EXPECT_EQ(squeezeToCp1251(text), fromCp1251(toCp1251(text))) << text.toStdString();
    EXPECT_EQ(squeezeToCp1251(QStringLiteral("a😀b中")), QStringLiteral("a?b?"));
}
