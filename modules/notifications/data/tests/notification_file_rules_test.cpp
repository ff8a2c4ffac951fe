// The rules of an attached file that need no database: which export filter a stored format
// names, and when the stored content must be rewritten.
#include "notifications/data/notification_files_routines.h"

#include <gtest/gtest.h>

namespace {

// Checks two pure functions of TNotificationFilesRoutines with tables of cases, without a
// connection. MatchFileFormat turns a stored format text into an index in the list of export
// filters, and ContentChanged compares a row before and after an edit to decide whether its
// content is written again.
TEST(NotificationFileRules, AStoredFormatSelectsTheFilterByExtensionThenByDescription)
{
    const QList<QPair<QString, QString>> filters{{u".pdf"_qs, u"Файл PDF"_qs},
                                                 {u".csv"_qs, u"Файл CSV"_qs},
                                                 {u".xlsx"_qs, u"Книга Excel (XLSX)"_qs},
                                                 {u".html"_qs, u"Документ HTML"_qs}};
    struct Case
    {
        QString Value;
        int Index;
    };
    // The extension matches with or without its dot and in either case. "excel" is no extension,
    // so it is found inside the description at index 2. No match and a null string both give -1.
    const Case cases[] = {
        {u"pdf"_qs, 0},   {u"PDF"_qs, 0},  {u".csv"_qs, 1},    {u"Книга Excel (XLSX)"_qs, 2},
        {u"excel"_qs, 2}, {u"html"_qs, 3}, {u"Файл"_qs, 0}, // the first filter whose description holds it
        {u"zzz"_qs, -1},  {QString(), -1},
    };
    for (const Case &k : cases)
        EXPECT_EQ(TNotificationFilesRoutines::MatchFileFormat(filters, k.Value), k.Index) << k.Value.toStdString();
}

TEST(NotificationFileRules, TheContentIsRewrittenOnlyWhenItCanHaveChanged)
{
    TNotificationFileRow stored;
    stored.Id = 7;
    stored.Name = u"Invoice.pdf"_qs;
    stored.Source = 0;
    stored.Generated = true;
    // Works on a copy, so each case differs from stored in just the field it names.
    const auto with = [&](auto Change) {
        TNotificationFileRow r = stored;
        Change(r);
        return r;
    };
    struct Case
    {
        const char *What;
        bool Inserting;
        TNotificationFileRow After;
        bool NeedWrite, Changed;
    };
    // A pending generation forces a rewrite even when the row is equal, while the archive flag
    // alone does not touch the content.
    const Case cases[] = {
        {"new row", true, stored, false, true},
        {"unchanged", false, stored, false, false},
        {"only the archive settings", false, with([](auto &r) { r.NeedToZip = true; }), false, false},
        {"generated again, pending", false, stored, true, true},
        {"no longer generated", false, with([](auto &r) { r.Generated = false; }), false, true},
        {"other source", false, with([](auto &r) { r.Source = 1; }), false, true},
        {"other name", false, with([](auto &r) { r.Name = u"Invoice.csv"_qs; }), false, true},
    };
    for (const Case &k : cases)
        EXPECT_EQ(TNotificationFilesRoutines::ContentChanged(k.Inserting, stored, k.After, k.NeedWrite), k.Changed) << k.What;
}

} // namespace
