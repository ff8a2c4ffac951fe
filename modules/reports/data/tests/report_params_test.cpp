// The parameter set: name rules, typed values in one invariant form whatever the locale,
// defaults by run mode, the text form and the reset.

#include "reports/data/report_params.h"
#include "base/mail.h"
#include "qt_printers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST(ReportParams, NamesValuesAndDefaults)
{
    TbvxReportParams p;
    // An empty value is accepted; IsNull below then reports the parameter as null.
    EXPECT_EQ(p.Add("begin_dt", ""), 0);
    struct {
        const char *name;
        const char *error;
    } bad[] = {{"", "Error param name: \"\""}, {"1abc", "Error param name: \"1abc\""}, {"имя", "Error param name: \"имя\""},
               {"BEGIN_DT", "Param \"BEGIN_DT\" is already exists"}};
    // A name may not be empty, start with a digit or use Cyrillic letters, and BEGIN_DT clashes
    // with begin_dt because case is ignored.
    for (const auto &b : bad) {
        try {
            p.Add(QString::fromUtf8(b.name), "x");
            ADD_FAILURE() << b.name;
        } catch (const EbvxReportParamError &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(b.error));
        }
    }
    EXPECT_TRUE(p.IsNull("Begin_Dt"));
    EXPECT_THROW(p.AsString("none"), EbvxReportParamError);
    EXPECT_EQ(p.AsStringDef("none", "d"), "d");
    EXPECT_EQ(p.AsIntegerDef("begin_dt", 7), 7); // empty is no integer
    // The boolean default covers only a missing name: an empty value reads as false, whereas
    // AsIntegerDef above falls back to its default.
    EXPECT_FALSE(p.AsBooleanDef("begin_dt", true)); // present but empty
    EXPECT_TRUE(p.AsBooleanDef("none", true));
    // In this mode a missing name throws even from a getter with a default; the same call returned
    // "d" before the switch.
    p.RunMode = TRunMode::rmTaskExecute;
    EXPECT_THROW(p.AsStringDef("none", "d"), EbvxReportParamError);
}

TEST(ReportParams, TypedValuesReadTheSameInAnyLocale)
{
    // QLocale::setDefault acts on the whole process, so the old default is kept here and put back
    // once the values have been read.
    const QLocale keep;
    TbvxReportParams p;
    // Russian and German both write a decimal comma, so a value that followed the locale would
    // show up as 1234567,89.
    QLocale::setDefault(QLocale(QLocale::Russian));
    p.SetAsDecimal("sum", TrDecimal::Parse("1234567.89"));
    p.SetAsDate("dt", QDateTime(QDate(2026, 3, 1), QTime(13, 5)));
    p.SetAsBoolean("flag", true);
    // This is 2^53 + 1, which a double can't hold: a detour through floating point would bring
    // back 9007199254740992.
    p.SetAsInteger("id", 9007199254740993LL);
    const QString text = p.ParamsAsString();
    EXPECT_EQ(text, "sum=1234567.89\ndt=2026-03-01T13:05:00\nflag=1\nid=9007199254740993");
    QLocale::setDefault(QLocale(QLocale::German));
    TbvxReportParams q;
    // The extra line end must neither add a parameter nor stick to the last value, or id would no
    // longer read as an integer.
    q.SetParamsAsString(text + "\r\n");
    EXPECT_EQ(q.AsDecimal("sum").ToString(), "1234567.89");
    EXPECT_EQ(q.AsDate("dt"), QDateTime(QDate(2026, 3, 1), QTime(13, 5)));
    EXPECT_TRUE(q.AsBoolean("flag"));
    EXPECT_EQ(q.AsInteger("id"), 9007199254740993LL);
    QLocale::setDefault(keep);
    // An invalid QDateTime is stored as null.
    q.SetAsDate("dt", QDateTime());
    EXPECT_TRUE(q.IsNull("dt"));

    // Every field gets a non-default value first, so the checks show that Reset clears them all
    // but RunMode.
    q.RunMode = TRunMode::rmBatch;
    q.ContextName = "clients";
    q.CopiesQty = 3;
    q.TaskParams = std::make_unique<TbvxTaskParams>();
    q.Reset();
    EXPECT_EQ(q.RunMode, TRunMode::rmBatch);
    EXPECT_TRUE(q.ContextName.isEmpty());
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.CopiesQty, 0);
    EXPECT_FALSE(q.TaskParams);
    // A queued task's temporary folder is a sub-folder with "/", never "\".
    q.RunMode = TRunMode::rmTaskExecute;
    // Reset dropped the task parameters, and the folder name needs the TaskID they carry.
    q.TaskParams = std::make_unique<TbvxTaskParams>();
    q.TaskParams->TaskID = 42;
    const QString folder = q.GetTempFolder();
    EXPECT_TRUE(folder.endsWith("/42"));
    // Private: not the shared temporary folder, and only the user may enter it.
    EXPECT_FALSE(QFileInfo(folder).path() == QDir::tempPath());
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // For the parent folder only access by others is checked; group rights are left open here.
    EXPECT_EQ(QFile::permissions(QFileInfo(folder).path()) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

TEST(ReportParams, AValueWithLineBreaksOrBackslashesComesBackWhole)
{
    struct Case
    {
        const char *Value;
    };
    // "C:\temp\new" and "\r as typed" hold a real backslash followed by a letter, which must not
    // come back as a control character; "tail\" ends in one, with no letter after it.
    const Case cases[] = {{"Строка 1\r\nСтрока 2"}, {"a\nb"}, {"end\r"}, {"C:\\temp\\new"}, {"\\r as typed"}, {"tail\\"}, {""}};
    TbvxReportParams p;
    for (const Case &c : cases)
        p.Add(QStringLiteral("p%1").arg(p.Count()), QString::fromUtf8(c.Value));
    // A plain parameter at the end shows whether an earlier value spills over into the next line.
    // With it there are 8 parameters, so 7 line breaks in the text.
    p.Add(QStringLiteral("after"), QStringLiteral("x"));
    const QString text = p.ParamsAsString();
    EXPECT_EQ(text.count(u'\n'), p.Count() - 1) << "one line per parameter";
    EXPECT_FALSE(text.contains(u'\r'));
    TbvxReportParams q;
    q.SetParamsAsString(text);
    // Stops the test here on a mismatch, since the loop indexes q by the count of p.
    ASSERT_EQ(q.Count(), p.Count());
    for (int i = 0; i < p.Count(); ++i) {
        EXPECT_EQ(q.Names(i), p.Names(i));
        EXPECT_EQ(q.Values(i), p.Values(i)) << p.Values(i).toStdString();
    }
    // A backslash before any other letter is kept, so older texts with paths still read.
    q.SetParamsAsString(QStringLiteral("path=D:\\files\\x"));
    EXPECT_EQ(q.AsString(QStringLiteral("path")), QStringLiteral("D:\\files\\x"));
}

namespace {

TEST(ReportParams, ATasksExportFilterIsARegisteredOneAndItsMailStartsEmpty)
{
    TbvxTaskParams t;
    // Both objects must exist right after construction, as the next lines dereference them.
    ASSERT_TRUE(t.Mail && t.MailQueueParams);
    EXPECT_TRUE(t.Mail->Subject().isEmpty());
    EXPECT_EQ(t.MailQueueParams->QueuePriority, 0);
    t.CreateExportFilter(QStringLiteral("TfrxPDFExport")); // an old name finds our filter
    EXPECT_EQ(t.ExportFilterClass, "TrPdfExport");
    t.CreateExportFilter(QString());
    EXPECT_EQ(t.ExportFilterClass, "TrPdfExport") << "an empty name keeps the filter";
    try {
        t.CreateExportFilter(QStringLiteral("TfrxRTFExport"));
        ADD_FAILURE() << "a filter the suite does not write was taken";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Export filter TfrxRTFExport not registered"));
    }
    // The refused name left the earlier filter in place.
    EXPECT_EQ(t.ExportFilterClass, "TrPdfExport");
}

} // namespace
