// The script vocabulary: classes with ancestors and checked handles (a forged, a foreign or a
// gone handle is a script error, never a crash), read-only properties, var parameters, exact
// numbers, and the library's files (confined to the run's folder), dates and strings.

#include "ground/exceptions.h"
#include "report/report_bindings.h"
#include "report/report_engine.h"
#include "report/report_library.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>

namespace {

// Native object behind the script handles in these tests. The fixture registers a small class tree
// over it, the tests wrap an instance as a script global, and a script's reads, writes and calls
// come back through the registered lambdas to its fields. Each test gets a fresh registry, engine
// and set of bindings. The date, string and file tests need no instance and call the library's
// global functions. The last test leaves the fixture and goes through TrEngine.
struct Counter : QObject
{
    qint64 Value = 0;
    QString Label = QStringLiteral("c");
};

// A registry of its own with a base class and a descendant, and the library.
struct ReportBindings : ::testing::Test
{
    // B is built from both E and R, so it is declared last: members are destroyed in reverse
    // order, and the bindings go before the engine and registry they were given.
    TrBindingRegistry R;
    QJSEngine E;
    std::unique_ptr<TrScriptBindings> B;

    void SetUp() override
    {
        RegisterReportLibrary(R);
        R.AddClass(QStringLiteral("TBase"), QStringLiteral("TObject"));
        // With no setter given the property is read-only, and a script's assignment to it is an
        // error.
        R.AddProperty(QStringLiteral("TBase"), QStringLiteral("Label"), QStringLiteral("string"),
                      [](const TrCall &C) { return QJSValue(C.Self<Counter>()->Label); });
        R.AddMethod(QStringLiteral("TBase"), QStringLiteral("Name"), QStringLiteral("function Name: string"),
                    [](const TrCall &) { return QJSValue(QStringLiteral("base")); });
        R.AddClass(QStringLiteral("TCounter"), QStringLiteral("TBase"));
        // The setter takes the assigned value as argument 0 through Int, which is where a
        // fractional number is refused. The getter goes through ToScriptValue so that a 64-bit
        // value keeps its digits.
        R.AddProperty(
            QStringLiteral("TCounter"), QStringLiteral("Value"), QStringLiteral("Int64"),
            [](const TrCall &C) { return ToScriptValue(C.Engine(), C.Self<Counter>()->Value); },
            [](const TrCall &C, const QJSValue &) { C.Self<Counter>()->Value = C.Int(0); });
        // The sum is made in TrDecimal and returned as text, since a JS number could not carry all
        // its digits.
        R.AddMethod(QStringLiteral("TCounter"), QStringLiteral("Add"), QStringLiteral("function Add(const V: Currency): string"),
                    [](const TrCall &C) { return QJSValue((TrDecimal(C.Self<Counter>()->Value) + C.Dec(0)).ToString()); });
        // A var parameter arrives as a holder object: the current value is read from its "value"
        // property and SetVar puts the new one back, so {value: 21} becomes {value: 42}.
        R.AddMethod(QStringLiteral("TCounter"), QStringLiteral("Twice"), QStringLiteral("procedure Twice(var V: Integer)"),
                    [](const TrCall &C) {
                        C.SetVar(0, QJSValue(double(C.Arg(0).property(QStringLiteral("value")).toInt() * 2)));
                        return QJSValue();
                    });
        // Shares no registered ancestor with TCounter, so its handle serves as the live but wrong
        // object in the handle tests.
        R.AddClass(QStringLiteral("TOther"), QStringLiteral("TObject"));
        R.AddMethod(QStringLiteral("TOther"), QStringLiteral("Ping"), QStringLiteral("function Ping: Integer"),
                    [](const TrCall &) { return QJSValue(1); });
        B = std::make_unique<TrScriptBindings>(&E, R);
    }

    // A script that throws does not throw here: the error object comes back as the result.
    QJSValue Run(const QString &Js) { return E.evaluate(Js); }
    // Gives an empty string when the script succeeds, so a check for a message fails if the
    // expected error did not come.
    QString Error(const QString &Js)
    {
        const QJSValue r = E.evaluate(Js);
        return r.isError() ? r.toString() : QString();
    }
};

TEST_F(ReportBindings, MembersOfTheClassAndItsAncestorsAreServed)
{
    Counter c;
    c.Value = 7;
    B->SetGlobal(QStringLiteral("c"), B->WrapQObject(QStringLiteral("TCounter"), &c));
    EXPECT_EQ(Run(QStringLiteral("c.Name() + ':' + c.Label + ':' + c.Value")).toString(), QStringLiteral("base:c:7"));
    Run(QStringLiteral("c.Value = 42"));
    EXPECT_EQ(c.Value, 42);
    // A var parameter comes back in the holder's value.
    EXPECT_EQ(Run(QStringLiteral("var h = {value: 21}; c.Twice(h); h.value")).toInt(), 42);
    // A read-only property refuses a write, and the object keeps its value.
    EXPECT_TRUE(Error(QStringLiteral("c.Label = 'x'")).contains(QStringLiteral("только для чтения")));
    EXPECT_EQ(c.Label, QStringLiteral("c"));
}

TEST_F(ReportBindings, MoneyAndIdsStayExact)
{
    Counter c;
    // 2^53 is 9007199254740992; a double would turn this value into that one, so the last digit
    // shows whether the value passed through a JS number.
    c.Value = 9007199254740993LL; // past 2^53
    B->SetGlobal(QStringLiteral("c"), B->WrapQObject(QStringLiteral("TCounter"), &c));
    EXPECT_EQ(Run(QStringLiteral("c.Value")).toString(), QStringLiteral("9007199254740993"));
    EXPECT_EQ(Run(QStringLiteral("c.Add('0.01')")).toString(), QStringLiteral("9007199254740993.01"));
    // A fractional JS number has lost its exactness already: refused, not rounded.
    EXPECT_TRUE(Error(QStringLiteral("c.Add(0.1)")).contains(QStringLiteral("текстом")));
    EXPECT_TRUE(Error(QStringLiteral("c.Value = 0.5")).contains(QStringLiteral("не целое")));
    // Text is the way to assign an integer this long: the literal written as a JS number would be
    // rounded before the setter saw it.
    Run(QStringLiteral("c.Value = '9007199254740995'"));
    EXPECT_EQ(c.Value, 9007199254740995LL);
}

TEST_F(ReportBindings, HostileHandlesAreScriptErrors)
{
    auto c = std::make_unique<Counter>();
    Counter other;
    B->SetGlobal(QStringLiteral("c"), B->WrapQObject(QStringLiteral("TCounter"), c.get()));
    B->SetGlobal(QStringLiteral("o"), B->WrapQObject(QStringLiteral("TOther"), &other));
    struct Case
    {
        const char *Script, *Error;
    };
    // The cases take Name from the prototype and call it on a chosen "this", so the check on the
    // receiver is reached even when the receiver has no such method.
    const Case cases[] = {
        // A handle number the table never gave out.
        {"var f = Object.create(Object.getPrototypeOf(c)); Object.defineProperty(f, '__h', {value: 999}); f.Name()",
         "иное значение"},
        // A plain object carrying a live handle's number, a number, null.
        {"Object.getPrototypeOf(c).Name.call({__h: c.__h})", "иное значение"},
        {"Object.getPrototypeOf(c).Name.call(1)", "иное значение"},
        {"Object.getPrototypeOf(c).Name.call(null)", "иное значение"},
        // A live handle of another class.
        {"Object.getPrototypeOf(c).Name.call(o)", "передан объект TOther"},
        // Handles cannot be retargeted.
        {"'use strict'; c.__h = 2; c.Name()", "TypeError"},
    };
    for (const Case &k : cases)
        EXPECT_TRUE(Error(QString::fromUtf8(k.Script)).contains(QString::fromUtf8(k.Error), Qt::CaseInsensitive))
            << k.Script << " -> " << Error(QString::fromUtf8(k.Script)).toStdString();
    // The object goes while the script still holds its handle.
    c.reset();
    // The global still holds the wrapper after the native object is destroyed, so both a method
    // call and a property read must notice the loss before touching it.
    EXPECT_TRUE(Error(QStringLiteral("c.Name()")).contains(QStringLiteral("уже удалён")));
    EXPECT_TRUE(Error(QStringLiteral("c.Value")).contains(QStringLiteral("уже удалён")));
}

TEST_F(ReportBindings, RegistryKeepsAncestorsHelpAndRefusesUnservedMembers)
{
    // Adding a known class again returns false and leaves its ancestor alone; otherwise the
    // lineage below would run through TOther.
    EXPECT_FALSE(R.AddClass(QStringLiteral("TCounter"), QStringLiteral("TOther"))); // known: unchanged
    EXPECT_EQ(R.Lineage(QStringLiteral("TCounter")), (QStringList{QStringLiteral("TCounter"), QStringLiteral("TBase")}));
    // A member needs a function to serve it and a class that is already registered; lacking
    // either, AddMethod throws.
    EXPECT_THROW(R.AddMethod(QStringLiteral("TCounter"), QStringLiteral("X"), QString(), {}), EbvxException);
    EXPECT_THROW(R.AddMethod(QStringLiteral("TNone"), QStringLiteral("X"), QString(), [](const TrCall &) { return QJSValue(); }),
                 EbvxException);
    EXPECT_EQ(R.HelpOf(QStringLiteral("StartOfTheWeek")), QStringLiteral("Возвращает начало недели (понедельник, полночь)"));
    EXPECT_TRUE(R.HelpOf(QStringLiteral("AppendString")).startsWith(QStringLiteral("Объединяет Left и Right параметры")));
    // A function without a description is helped by its name.
    EXPECT_EQ(R.HelpOf(QStringLiteral("LastDelimiter")), QStringLiteral("LastDelimiter"));
    // Enumerations are constants in order.
    EXPECT_EQ(Run(QStringLiteral("rfReplaceAll + rfIgnoreCase")).toInt(), 3);
}

TEST_F(ReportBindings, FileFunctionsStayInsideTheFolder)
{
    QTemporaryDir root, outside;
    ASSERT_TRUE(root.isValid() && outside.isValid());
    QDir(root.path()).mkdir(QStringLiteral("run"));
    const QString folder = root.filePath(QStringLiteral("run"));
    // The file really exists one level above the run's folder, so a false from
    // FileExists('../secret.txt') comes from the confinement and not from a missing file.
    QFile f(root.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // The path out/x looks as if it lies inside the folder, but it resolves through this link to
    // another directory; comparing path text alone would let it pass.
    QFile::link(outside.path(), folder + QStringLiteral("/out"));
    SetScriptFolder(*B, folder);

    EXPECT_TRUE(Run(QStringLiteral("ForceDirectories('a/b')")).toBool());
    EXPECT_TRUE(QDir(folder + QStringLiteral("/a/b")).exists());
    EXPECT_TRUE(Run(QStringLiteral("DirectoryExists('a')")).toBool());
    // Only b is removed. The folder a stays, so the later path a/../../secret.txt climbs out
    // through a directory that exists.
    EXPECT_TRUE(Run(QStringLiteral("RemoveDir('a/b')")).toBool());
    const char *refused[] = {
        "FileExists('../secret.txt')",
        "DeleteFile('../secret.txt')",
        "DeleteFile('a/../../secret.txt')",
        "RenameFile('../secret.txt', 'mine.txt')",
        "CreateDir('out/x')",          // a link out of the folder
        "ForceDirectories('/tmp/bvx_script_escape')",
        "FileSetReadOnly('../secret.txt', true)",
        "RemoveDir('.')",             // the folder itself
        "SetCurrentDir('/')",
    };
    for (const char *js : refused)
        EXPECT_FALSE(Run(QString::fromUtf8(js)).toBool()) << js;
    // A false result alone would not prove that nothing was done, so the disk is checked as well.
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("secret.txt"))));
    EXPECT_FALSE(QDir(outside.path() + QStringLiteral("/x")).exists());
    EXPECT_EQ(Run(QStringLiteral("ExpandFileName('/etc/passwd')")).toString(), QString());
    // The command line is not the script's.
    EXPECT_EQ(Run(QStringLiteral("ParamCount()")).toInt(), 0);
    EXPECT_EQ(Run(QStringLiteral("ParamStr(1)")).toString(), QString());
}

TEST_F(ReportBindings, FileFunctionsWithoutAFolderFail)
{
    // SetScriptFolder was not called here, and the functions answer false instead of falling back
    // to the process's current directory.
    EXPECT_FALSE(Run(QStringLiteral("ForceDirectories('a')")).toBool());
    EXPECT_FALSE(Run(QStringLiteral("FileExists('a')")).toBool());
}

TEST_F(ReportBindings, DatesAndStrings)
{
    struct Case
    {
        const char *Script, *Result;
    };
    // JS months count from 0, so new Date(2024, 1, 29) is 29 February. Day 60 of 2024 is the same
    // date, 31 + 29. String positions count from 1: "Пётр " takes five characters, so the match is
    // at 6. Functions that change their text take a {value: ...} holder, and the script reads it
    // after the call.
    const Case cases[] = {
        {"fmt(StartOfAWeek(2020, 1))", "2019-12-30 00:00:00.000"},      // ISO week 1 of 2020
        {"fmt(EndOfAWeek(2020, 1))", "2020-01-05 23:59:59.999"},
        {"fmt(StartOfTheWeek(new Date(2024, 1, 29, 15, 0)))", "2024-02-26 00:00:00.000"},
        {"fmt(EndOfTheMonth(new Date(2024, 1, 10)))", "2024-02-29 23:59:59.999"},
        {"fmt(EndOfAMonth(2023, 12))", "2023-12-31 23:59:59.999"},
        {"fmt(StartOfADay(2024, 60))", "2024-02-29 00:00:00.000"},
        {"fmt(EndOfTheYear('15.06.2021'))", "2021-12-31 23:59:59.999"},
        {"StringReplace('aAaA', 'a', 'x', 0)", "xAaA"},
        {"StringReplace('aAaA', 'a', 'x')", "xxxx"},
        {"StringReplace('aAaA', 'a', 'x', 1)", "xAxA"},
        {"AppendString('', ', ', 'b')", "b"},
        {"AppendString('a', ', ', '')", "a"},
        {"AppendString('a', ', ', 'b')", "a, b"},
        {"'' + Q_PosText('иванов', 'Пётр ИВАНОВ')", "6"},
        {"'' + Q_PosStr('a', 'abc', 9)", "0"},
        {"'' + LastDelimiter('/.', 'a/b.c')", "4"},
        {"ChangeFileExt('a.b/c', '.pdf')", "a.b/c.pdf"},
        {"ExtractFileExt('/x/y.tar.gz')", ".gz"},
        {"var s = {value: 'abcdef'}; Q_Delete(s, 2, 3); s.value", "aef"},
        {"var s = {value: 'один ДВА два'}; Q_ReplaceFirstText(s, 'два', '2') + s.value", "6один 2 два"},
        // The obsolete names of old templates.
        {"ReplaceText('Счёт и счёт', 'СЧЁТ', 'акт')", "акт и акт"},
        {"ReplaceStr('Счёт и счёт', 'счёт', 'акт')", "Счёт и акт"},
        {"var f = {value: 'Иванов  Пётр'}; ConvertFIO(f, '.') + '|' + f.value", "Иванов  Пётр|Иванов  Пётр"},
        {"ConvertFIO('Петров П.')", "Петров П."},
    };
    // The helpers stay in the engine's global scope, so they must be evaluated before the cases. p
    // pads with zeros and keeps the last w characters: p(1, 2) gives "01". fmt reads local time
    // and adds 1 to the month.
    Run(QStringLiteral("function p(n, w) { return ('000' + n).slice(-w); }"
                       "function fmt(d) { return d.getFullYear() + '-' + p(d.getMonth() + 1, 2) + '-' + p(d.getDate(), 2) + ' ' +"
                       " p(d.getHours(), 2) + ':' + p(d.getMinutes(), 2) + ':' + p(d.getSeconds(), 2) + '.' + p(d.getMilliseconds(), 3); }"));
    for (const Case &k : cases)
        EXPECT_EQ(Run(QString::fromUtf8(k.Script)).toString(), QString::fromUtf8(k.Result)) << k.Script;
    // Month 13 is an error; it does not roll over into January of the next year as a JS Date
    // would.
    EXPECT_TRUE(Error(QStringLiteral("StartOfAMonth(2024, 13)")).contains(QStringLiteral("даты нет")));
    for (const char *n : {"ReplaceStr", "ReplaceText", "ConvertFIO"}) {
        // This looks in the process-wide registry, not the fixture's R. The list is kept in a
        // local so that both ends of the search and the iterator found belong to the same list.
        const auto globals = TrBindingRegistry::Global().Globals();
        const auto it = std::find_if(globals.begin(), globals.end(), [n](const TrBindingGlobal &g) { return g.Name == QLatin1String(n); });
        ASSERT_NE(it, globals.end()) << n;
        EXPECT_EQ(it->Category, "Obsolete") << n;
        EXPECT_TRUE(it->Help.startsWith(QStringLiteral("Устаревшая процедура/функция"))) << n;
    }
}

// The engine lends its caller's objects to the run's script.
TEST(ReportBindingsEngine, TheRunsScriptSeesWhatTheCallerPublishes)
{
    TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="r" version="1.0"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="50" h="5">[Out]</text></band></report>)");
    // Out is empty in the template, so the title can print a-b:ok only if the script ran before
    // the band was built and its SetVariable reached the [Out] expression.
    t.Script = QStringLiteral("Report.SetVariable('Out', AppendString('a', '-', 'b') + ':' + Lent);");
    TrEngine e(t);
    // The hook must be set before Prepare, because the script names Lent as a plain global and
    // would fail if it were not defined.
    e.OnEquipScript = [](TrScriptBindings &B) { B.SetGlobal(QStringLiteral("Lent"), QJSValue(QStringLiteral("ok"))); };
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    EXPECT_TRUE(pages.Page(0).Texts().contains(QStringLiteral("a-b:ok")));
}

} // namespace
