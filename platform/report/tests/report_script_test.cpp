// The template's script: before-print handlers change texts per row, money stays exact text,
// an endless loop is stopped, and the script reaches nothing of the system.

#include "ground/exceptions.h"
#include "report/report_decimal.h"
#include "report/report_engine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

// Builds a template whose object names matter: the engine calls the script function
// <name>_OnBeforePrint for the object of that name, so the tests hook in through "no" and "mark".
// Total is a text variable, printed by the summary band after the last row.
TrTemplate WithScript(const QString &Script)
{
    TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Счета" version="1.0">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <variable name="Total" type="string">0</variable>
  <band kind="master" name="M" height="5" dataset="Bills">
    <text name="no" x="0" y="0" w="20" h="5">[Bills.bill_no]</text>
    <text name="mark" x="30" y="0" w="40" h="5">-</text>
  </band>
  <band kind="summary" name="S" height="6"><text name="s" x="0" y="0" w="100" h="5">[Total]</text></band>
</report>)");
    t.Script = Script;
    return t;
}

// The first id is 2^53 + 1, which a double would turn into ...992. The last amount has 16 digits,
// and doubles of that size lie about 0.016 apart, so cents added to it stay right only in decimal
// arithmetic.
std::shared_ptr<TrMemoryDataSet> Bills()
{
    auto ds = std::make_shared<TrMemoryDataSet>(QStringLiteral("Bills"),
                                                QStringList{QStringLiteral("bill_no"), QStringLiteral("amount")});
    // 0.1 + 0.2 and a bill id past 2^53 go wrong through a double.
    ds->AddRow({qint64(9007199254740993LL), QVariant::fromValue(TrDecimal::Parse(QStringLiteral("0.10")))});
    ds->AddRow({qint64(2), QVariant::fromValue(TrDecimal::Parse(QStringLiteral("0.20")))});
    ds->AddRow({qint64(3), QVariant::fromValue(TrDecimal::Parse(QStringLiteral("99999999999999.99")))});
    return ds;
}

// Adds the Bills data set itself, so the caller must not add it. The texts come from the first
// page in printing order, two for each row ("no", then "mark") and the summary last, which is why
// the tests read a handler's first result at index 1.
QStringList RunTexts(TrEngine &E)
{
    E.AddDataSet(Bills());
    TrPreparedPages pages;
    EXPECT_TRUE(E.Prepare(pages));
    return pages.Count() ? pages.Page(0).Texts() : QStringList();
}

// Returns the message of a failed run, or an empty string when the run succeeds, so a contains()
// check also fails if no error came. Only EbvxException is caught. A failed run must leave no
// pages behind, not even those of rows printed before the error.
QString RunError(const QString &Script, int LimitMs = 10000)
{
    TrEngine e(WithScript(Script));
    e.SetScriptTimeLimit(LimitMs);
    e.AddDataSet(Bills());
    TrPreparedPages pages;
    try {
        e.Prepare(pages);
    } catch (const EbvxException &x) {
        EXPECT_EQ(pages.Count(), 0);
        return x.Message();
    }
    return QString();
}

} // namespace

TEST(ReportScript, BeforePrintChangesAnObjectPerRowAndMoneyStaysExact)
{
    TrEngine e(WithScript(QStringLiteral(R"(
        function mark_OnBeforePrint(o) {
            var a = Report.Field("Bills.amount");
            o.Text = (typeof a) + ":" + a + (Report.Compare(a, "1") > 0 ? " крупный" : "");
            Report.SetVariable("Total", Report.Add(Report.GetVariable("Total"), a));
        }
        function no_OnBeforePrint(o) { o.Text = "№" + Report.Field("Bills.bill_no"); }
    )")));
    // The handler sees each amount as a string, 0.10 arriving as "0.1", and only the last one is
    // greater than 1. Total grows from 0 to 0.1, 0.3 and then 100000000000000.29, which the
    // summary prints.
    const QStringList texts = RunTexts(e);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("№9007199254740993"), QStringLiteral("string:0.1"),
                                  QStringLiteral("№2"), QStringLiteral("string:0.2"),
                                  QStringLiteral("№3"), QStringLiteral("string:99999999999999.99 крупный"),
                                  QStringLiteral("100000000000000.29")}));
    // The variable the script set is a text, not a double.
    EXPECT_EQ(e.Template().Variable(QStringLiteral("Total")).typeId(), QMetaType::QString);
}

TEST(ReportScript, ErrorsStopTheRunWithAMessage)
{
    // Some scripts fail while they are loaded and others only when a row calls their handler. Both
    // ways must end the run with a message that names the cause.
    const struct {
        const char *Script;
        const char *Message;
    } cases[] = {
        {"function mark_OnBeforePrint(o) { o.Text = nosuch; }", "mark_OnBeforePrint"},
        {"syntax error here (", "Ошибка в сценарии шаблона \"Счета\""},
        // A fractional number would be money through a double.
        {"Report.SetVariable('Total', 0.1);", "дробное число передаётся текстом"},
        {"Report.GetVariable('Nope');", "Неизвестная переменная \"Nope\""},
        {"function mark_OnBeforePrint(o) { Report.Field('Bills.nope'); }", "Поле \"Bills.nope\" не найдено"},
        {"Report.Add('1', 'abc');", "\"abc\" не число"},
    };
    // The operands after << are evaluated only when the check fails, so the second run of the
    // script happens just for the failure report.
    for (const auto &c : cases)
        EXPECT_TRUE(RunError(QString::fromUtf8(c.Script)).contains(QString::fromUtf8(c.Message)))
            << c.Script << " -> " << RunError(QString::fromUtf8(c.Script)).toStdString();
}

TEST(ReportScript, AnEndlessLoopIsStopped)
{
    // One loop hangs while the script is loaded and the other inside a handler, so the limit of
    // 300 ms has to cover both. The bound of 60 seconds below only proves that the run ended, and
    // leaves room for a slow machine.
    for (const char *script : {"for (;;) {}", "function mark_OnBeforePrint(o) { while (true) o.Text += 'x'; }"}) {
        QElapsedTimer t;
        t.start();
        const QString msg = RunError(QString::fromLatin1(script), 300);
        EXPECT_TRUE(msg.contains(QStringLiteral("прерван"))) << script << " -> " << msg.toStdString();
        EXPECT_LT(t.elapsed(), 60000);
    }
    // The engine keeps working for the next run of the same template.
    TrEngine e(WithScript(QStringLiteral("var n = 0; function mark_OnBeforePrint(o) { o.Text = String(++n); }")));
    // The limit applies to this run as well, and a short script stays well within it. Index 1 is
    // the "mark" of the first row, so "1" shows that n started from 0.
    e.SetScriptTimeLimit(300);
    EXPECT_EQ(RunTexts(e).at(1), QStringLiteral("1"));
}

TEST(ReportScript, TheScriptReachesNoSqlFilesOrProcesses)
{
    // What a script might try: none of these objects exist or load anything.
    const char *probes[] = {
        "typeof Qt", "typeof XMLHttpRequest", "typeof require", "typeof process", "typeof console",
        "typeof QSqlDatabase", "typeof Report.parent", "typeof Report.ExecSQL", "typeof print",
        "typeof Report.deleteLater",
    };
    // typeof gives "undefined" for an unknown name instead of raising an error, so each probe can
    // be read as a printed text. A handler carries it out, since a text is changed through the
    // object the handler receives.
    for (const char *p : probes) {
        TrEngine e(WithScript(QStringLiteral("var r = %1; function mark_OnBeforePrint(o) { o.Text = r; }").arg(QString::fromLatin1(p))));
        const QStringList texts = RunTexts(e);
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts.at(1), QStringLiteral("undefined")) << p;
    }
    // Modules would read files.
    for (const char *s : {"import('/etc/passwd')", "import x from '/etc/passwd';"})
        EXPECT_TRUE(RunError(QString::fromLatin1(s)).contains(QStringLiteral("import"))) << s;
    // Template queries are not reachable from the script: the query runner is not exposed.
    EXPECT_TRUE(RunError(QStringLiteral("Report.Field('Secret.x');")).contains(QStringLiteral("Поля читаются только")));
}
