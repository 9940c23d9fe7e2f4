/*
 * Tests two text helpers: RemoveChars, which drops every occurrence of any character in a given
 * set, and FileLabel, which replaces the part of a file name before its first underscore with the
 * type name a caller-supplied lookup returns. Each test walks a table of cases and reports the
 * input text when a case fails.
 */
#include <TextFields.h>
#include <uMisc.h>

#include <QHash>

#include <gtest/gtest.h>

using namespace velorix;

TEST(RemoveChars, DeletesEveryOccurrenceOfEachCharacter)
{
    const struct
    {
        const char *text;
        const char *chars;
        const char *expected;
    } cases[] = {
        {"\"Пётр\";Петров;б", "\"", "Пётр;Петров;б"},
        {"\"\"\"", "\"", ""},
        {"a\"b'c\"d", "\"'", "abcd"},
        {"без кавычек", "\"", "без кавычек"},
        {"что-то", "", "что-то"},
        {"", "\"", ""},
    };
    // The set is applied character by character, so "\"'" removes both kinds of quote; an empty
    // set leaves the text as it was, and an empty text stays empty.
    for (const auto &c : cases) {
        EXPECT_EQ(RemoveChars(QString::fromUtf8(c.text), QString::fromUtf8(c.chars)),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(FileLabel, ReplacesTheTitlePrefixByTheTypeName)
{
    // The media catalogue's lookup is handed in; a few of its titles do here.
    const QHash<QString, QString> titles{{"Видео", "video"}, {"Фотография", "photo"},
                                         {"Анимация", "animation"}};
    QStringList asked;
    // The lookup records every title it is asked for, so the test can check which prefix FileLabel
    // hands over, even when the answer is empty.
    const TitleLookup lookup = [&](const QString &title) {
        asked << title;
        return titles.value(title);
    };

    const struct
    {
        const char *fileName;
        const char *label;
        const char *prefix; // what the catalogue is asked for
    } cases[] = {
        {"Видео_Падение тел.avi", "video_Падение тел.avi", "Видео"},
        {"Фотография_Гроза_2.jpg", "photo_Гроза_2.jpg", "Фотография"},
        {"Анимация_Опыт.dfg", "animation_Опыт.dfg", "Анимация"},
        {"_схема.doc", "_схема.doc", ""},
        {"tmp.html", "", "tmp.html"},
        {"Видео", "video", "Видео"},
        {"Отчёт_тест 1.html", "_тест 1.html", "Отчёт"},
        {"видео_регистр.avi", "_регистр.avi", "видео"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        // asked is shared by all cases, so it is emptied before each one.
        asked.clear();
        EXPECT_EQ(FileLabel(QString::fromUtf8(c.fileName), lookup), QString::fromUtf8(c.label)) << c.fileName;
        // Exactly one question is asked per name: the text before the first underscore, or the
        // whole name if it has none. For "Видео_Падение тел.avi" the prefix "Видео" gives "video",
        // so the label is "video_Падение тел.avi". The lookup is case sensitive, so a lower-case
        // prefix finds nothing and only "_регистр.avi" remains.
        EXPECT_EQ(asked, QStringList{QString::fromUtf8(c.prefix)}) << c.fileName;
    }
}
