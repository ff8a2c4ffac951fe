// Objects the program lends to scripts: present only while registered, the same object on every
// call, made on the first call, and a failure to make one fails that call only.
#include <gtest/gtest.h>

#include "ground/exceptions.h"
#include "report/report_script.h"

#include <QObject>

namespace {

class TCounter : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int Next() { return ++N; }
    int N = 0;
};

TrScriptHost Host()
{
    TrScriptHost H;
    H.HasVariable = [](const QString &) { return false; };
    H.Variable = [](const QString &) { return QVariant(); };
    H.SetVariable = [](const QString &, const QVariant &) {};
    H.Field = [](const QString &, const QString &) { return QVariant(); };
    return H;
}

} // namespace

TEST(ReportScriptLent, AScriptReachesALentObjectOnlyWhileRegistered)
{
    TCounter Counter;
    int Made = 0;
    bool Fail = true;
    RegisterScriptObject(QStringLiteral("Thing"), [&]() -> QObject * {
        ++Made;
        if (Fail)
            throw Exception(QStringLiteral("нет устройства"));
        return &Counter;
    });
    EXPECT_TRUE(IsScriptObjectRegistered(QStringLiteral("Thing")));
    EXPECT_THROW(TrScript("r", QStringLiteral("Thing().Next();"), Host(), 5000), EbvxException);
    Fail = false;
    TrScript("r", QStringLiteral("Thing().Next(); Thing().Next();"), Host(), 5000);
    EXPECT_EQ(Counter.N, 2);
    UnregisterScriptObject(QStringLiteral("Thing"));
    EXPECT_THROW(TrScript("r", QStringLiteral("Thing().Next();"), Host(), 5000), EbvxException);
    EXPECT_EQ(Counter.N, 2);
}

#include "report_script_lent_test.moc"
