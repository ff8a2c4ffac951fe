// Record sets to the clipboard as tab-separated text, offscreen.
#include <gtest/gtest.h>

#include "containers/container_database.h"
#include "containers/fields.h"
#include "qt_printers.h"
#include "ui/record_set_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Member initialisers run in declaration order, so the database must come before the container and
// the container before its fields. AddRecord takes its values in the order the fields were
// created.
struct Sheet : ::testing::Test {
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("tariffs"), QString());
    TbuField *id = c->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
    TbuField *name = c->CreateField(QStringLiteral("name"), fkData, ftuWideString);
    TbuField *hidden = c->CreateField(QStringLiteral("secret"), fkData, ftuString, ffuNotVisible);
    TbuRecord r1, r2, r3;

    void SetUp() override
    {
        id->SetCaption(QStringLiteral("Код"));
        name->SetCaption(QStringLiteral("Название"));
        r1 = c->AddRecord({1, QStringLiteral("Базовый"), QStringLiteral("x")});
        r2 = c->AddRecord({2, QStringLiteral("две\r\nстроки\tи таб"), QStringLiteral("y")});
        r3 = c->AddRecord({3, QStringLiteral("он сказал \"да\""), QStringLiteral("z")});
        // A known text makes sure that no test passes on what an earlier one left in the
        // clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    static QString Clip() { return QGuiApplication::clipboard()->text(); }
};

} // namespace

TEST_F(Sheet, CopyAllWithHeaderGivesOneLinePerRecordUnderTheCaptions)
{
    CopyAllToClipboard(c->Records(), rcoFieldNames);
    const QStringList lines = Clip().split(QStringLiteral("\r\n"));
    // One header and three records. A line break kept inside the second record's name would split
    // it and give five lines.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Код\tНазвание"));
    EXPECT_EQ(lines[1], QStringLiteral("1\t\"Базовый\""));
    // The line break became a blank, the tab went; the quote is doubled inside the quotes.
    EXPECT_EQ(lines[2], QStringLiteral("2\t\"две строкии таб\""));
    EXPECT_EQ(lines[3], QStringLiteral("3\t\"он сказал \"\"да\"\"\""));
}

TEST_F(Sheet, OptionsShapeTheText)
{
    TRecordSetToClipboard t(c->Records());
    EXPECT_FALSE(t.CopyFieldNames() || t.CopyRowNum() || t.NoQuotes());
    // The row number counts copied rows, not positions in the set: record 3 is copied second and
    // gets 2. The heading "#" appears only when row numbers and field names are both asked for.
    // Without quoting, the inner quotes are not doubled either.
    struct Case {
        TRecordSetClipboardOptions options;
        const char *text;
    } cases[] = {
        {rcoRowNum, "1\t1\t\"Базовый\"\r\n2\t3\t\"он сказал \"\"да\"\"\""},
        {rcoRowNum | rcoFieldNames, "#\tКод\tНазвание\r\n1\t1\t\"Базовый\"\r\n2\t3\t\"он сказал \"\"да\"\"\""},
        {rcoNoQuotes, "1\tБазовый\r\n3\tон сказал \"да\""},
    };
    for (const Case &k : cases) {
        // The same object serves each case, so the options must replace the previous ones; the
        // last case would otherwise still carry row numbers and a heading.
        t.SetOptions(k.options);
        t.CopyValues({r1, r3}, {id, name});
        EXPECT_EQ(Clip(), QString::fromUtf8(k.text)) << int(k.options);
    }
}

TEST_F(Sheet, RowsColumnsAndCells)
{
    TRecordSetToClipboard t(c->Records());
    t.CopyRecord(r1); // the hidden field is left out
    EXPECT_EQ(Clip(), QStringLiteral("1\t\"Базовый\""));
    t.CopyColumn(hidden); // but copied when asked for by name
    EXPECT_EQ(Clip(), QStringLiteral("\"x\"\r\n\"y\"\r\n\"z\""));
    // Leaving out the quotes does not turn off the clean-up of values: the line break still
    // becomes a blank and the tab still goes, or one record would spread over several lines or
    // cells.
    CopyColumnToClipboard(c->Records(), name, rcoNoQuotes);
    EXPECT_EQ(Clip(), QStringLiteral("Базовый\r\nдве строкии таб\r\nон сказал \"да\""));
    t.CopyCell(r3, hidden);
    EXPECT_EQ(Clip(), QStringLiteral("\"z\""));

    // Nothing to copy leaves the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Covers a null record, field and record set, through both the object and the free functions.
    t.CopyCell(nullptr, id);
    t.CopyCell(r1, nullptr);
    t.CopyRecord(nullptr);
    t.CopyColumn(nullptr);
    CopyAllToClipboard(nullptr, rcoFieldNames);
    CopyRecordToClipboard(c->Records(), nullptr, {});
    EXPECT_EQ(Clip(), QStringLiteral("kept"));
}

TEST_F(Sheet, ACellThatCannotBeReadSaysSo)
{
    auto broken = std::make_unique<TbuDataLookupField>(c, QStringLiteral("broken"), ftuString);
    // The getter throws for every record, yet the copy goes on: the error is confined to its cell,
    // which reads #ERR without quotes although the field is a string, and the ids beside it still
    // arrive.
    broken->SetOnGetPValue([](TbuField *, TbuRecord) -> void * { throw Exception(QStringLiteral("no value")); });
    TbuField *b = c->AddCustomField(std::move(broken));
    TRecordSetToClipboard t(c->Records());
    t.CopyValues({r1, r2}, {id, b});
    EXPECT_EQ(Clip(), QStringLiteral("1\t#ERR\r\n2\t#ERR"));
}
