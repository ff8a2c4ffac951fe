#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "ground/exceptions.h"
#include "session/app_info.h"
#include "session/session.h"

#include "qt_printers.h"
#include "testdb.h"

#include <QStringList>
#include <QVector>

using namespace bvxtest;

namespace {

class TestSession : public TBrovix3Connection
{
public:
    TestSession() : TBrovix3Connection(QStringList{QStringLiteral("test")}) {}
    void AttachOther(std::unique_ptr<TbuDBConnection> AConnection)
    {
        SetConnection(std::move(AConnection), QString(), crConnected);
    }
    TbuDBConnection &Attach()
    {
        SetConnection(std::make_unique<TbvxOraConnection>(), QString(), crConnected);
        DB()->SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        DB()->SetLoginPrompt(lmNone);
        return *DB();
    }
};

// A connection of another kind that is up and whose server answers every statement with an error.
class OtherConnection : public TbuDBConnection
{
public:
    bool Connected() const override { return true; }
    void SetConnected(bool) override {}
    QString Mode() const override { return QStringLiteral("OTHER"); }
    int MaxScriptLenght() const override { return 0; }
    bool InTransaction() const override { return false; }
    std::unique_ptr<TbuDBRecords> GetMetadataInfo(TDBObjectType, const QString &, TDBObjectType) override
    {
        return nullptr;
    }
    QString FormatTime(TDateTime, bool) override { return QString(); }
    QString FormatDateTime(TDateTime, bool, bool) override { return QString(); }

protected:
    void DoStartTransaction() override {}
    void DoCommit() override {}
    void DoRollback() override {}
    void DoChangePassword(const QString &) override {}
    std::unique_ptr<TbuDBRecords> DoSelect(const QString &, TbuDBQueryOptions, TbuBindVariables *) override
    {
        throw EbvxException(QStringLiteral("no server"));
    }
    int DoExecute(const QString &, TbuDBQueryOptions, TbuBindVariables *) override
    {
        throw EbvxException(QStringLiteral("no server"));
    }
};

using Lines = QVector<QPair<QString, QString>>;

class DiagnosticReport : public ::testing::Test
{
protected:
    TestSession session;
    TApplicationInfo info;

    void SetUp() override
    {
        info.SetFileVersion(3, 0, 0, 7);
        info.SetProductName(QStringLiteral("Brovix"));
        info.SetFileDescription(QStringLiteral("Clients"));
        info.SetFileName(QStringLiteral("/opt/brovix/bin/clients"));
        info.SetFileDate(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    }
    void TearDown() override { TApplicationInfo::InstallationCode = nullptr; }

    Lines Report() const
    {
        Lines out;
        info.FillDiagnosticInfo([&](const QString &n, const QString &v) { out.append({n, v}); }, &session);
        return out;
    }
    // The lines after the heading up to the next blank line.
    static Lines Section(const Lines &all, const QString &heading)
    {
        Lines out;
        const int at = all.indexOf(QPair<QString, QString>(heading, QString()));
        if (at < 0)
            return out;
        for (int i = at + 1; i < all.size() && !(all[i].first.isEmpty() && all[i].second.isEmpty()); ++i)
            out.append(all[i]);
        return out;
    }
    static QStringList Headings(const Lines &all)
    {
        QStringList out;
        for (int i = 0; i < all.size(); ++i)
            if (all[i].second.isEmpty() && !all[i].first.startsWith(QLatin1Char(' ')) && !all[i].first.isEmpty())
                out.append(all[i].first);
        return out;
    }
};

TEST_F(DiagnosticReport, ConnectedSessionHasEverySection)
{
    TbuDBConnection &db = session.Attach();
    db.Connect();
    TApplicationInfo::InstallationCode = [] { return QStringLiteral("KRV"); };

    const Lines all = Report();
    EXPECT_EQ(Headings(all),
              (QStringList{"Application Info", "Connection Info", "OCI Info", "DataBase Info"}));
    const Lines app = Section(all, QStringLiteral("Application Info"));
    ASSERT_EQ(app.size(), 4);
    EXPECT_EQ(app[0], qMakePair(QStringLiteral("  AppName"), QStringLiteral("Brovix: Clients")));
    EXPECT_EQ(app[1], qMakePair(QStringLiteral("  ExeName"), QStringLiteral("/opt/brovix/bin/clients")));
    EXPECT_EQ(app[2], qMakePair(QStringLiteral("  Version"), info.FormatVersionM()));
    EXPECT_EQ(app[3].first, QStringLiteral("  IniFile"));

    const Lines conn = Section(all, QStringLiteral("Connection Info"));
    ASSERT_EQ(conn.size(), 3); // no "Connected" line while connected
    EXPECT_EQ(conn[0], qMakePair(QStringLiteral("  Mode"), QStringLiteral("OCI")));
    EXPECT_EQ(conn[1], qMakePair(QStringLiteral("  Host"), db.Database()));
    EXPECT_EQ(conn[2], qMakePair(QStringLiteral("  Login"), db.User()));

    const Lines dbInfo = Section(all, QStringLiteral("DataBase Info"));
    ASSERT_EQ(dbInfo.size(), 5);
    EXPECT_EQ(dbInfo[0], qMakePair(QStringLiteral("  DB_NAME"), QString::fromStdString(testDatabaseName())));
    EXPECT_EQ(dbInfo[1], qMakePair(QStringLiteral("  CL_NAME"), QStringLiteral("KRV")));
    EXPECT_EQ(dbInfo[2].first, QStringLiteral("  NLS_CHARACTERSET"));
    EXPECT_EQ(dbInfo[2].second, QStringLiteral("UTF8"));
    EXPECT_EQ(dbInfo[3].first, QStringLiteral("  NLS_NCHAR_CHARACTERSET"));
    EXPECT_EQ(dbInfo[4].first, QStringLiteral("  NLS_RDBMS_VERSION"));
    EXPECT_FALSE(dbInfo[4].second.isEmpty());
}

TEST_F(DiagnosticReport, RevisionsOnlyWhereKnown)
{
    EXPECT_FALSE(Headings(Report()).contains(QStringLiteral("Revisions Info")));

    session.DataBaseInfo()->DBRev = 310;
    Lines rev = Section(Report(), QStringLiteral("Revisions Info"));
    EXPECT_EQ(rev, (Lines{{"  DataBase Side", ""}, {"    DB Rev", "310"}}));

    info.SetVerValue(QStringLiteral("Revision"), QStringLiteral("305"));
    session.DataBaseInfo()->AppRev = 300;
    rev = Section(Report(), QStringLiteral("Revisions Info"));
    EXPECT_EQ(rev, (Lines{{"  AppSide", ""},
                          {"    Ap Rev", "305"},
                          {"  DataBase Side", ""},
                          {"    Ap Rev", "300"},
                          {"    DB Rev", "310"}}));
}

TEST_F(DiagnosticReport, SessionWithoutLiveConnectionSaysSoAndAsksNothing)
{
    // No connection at all: the program's lines only.
    EXPECT_EQ(Headings(Report()), QStringList{"Application Info"});

    session.Attach();
    const Lines all = Report();
    EXPECT_EQ(Headings(all), (QStringList{"Application Info", "Connection Info", "OCI Info"}));
    EXPECT_TRUE(Section(all, QStringLiteral("Connection Info"))
                    .contains(qMakePair(QStringLiteral("  Connected"), QStringLiteral("No"))));
}

TEST_F(DiagnosticReport, DatabaseErrorsGiveNotAvailable)
{
    TbuDBConnection &db = session.Attach();
    db.Connect();
    PGconnPtr admin = connectTestDb();
    exec(admin.get(), "alter view sys.v_$parameter rename to v_$parameter_gone");
    exec(admin.get(), "alter view sys.nls_database_parameters rename to nls_gone");
    TApplicationInfo::InstallationCode = []() -> QString { throw EbvxException(QStringLiteral("no features")); };

    Lines dbInfo;
    EXPECT_NO_THROW(dbInfo = Section(Report(), QStringLiteral("DataBase Info")));
    exec(admin.get(), "alter view sys.v_$parameter_gone rename to v_$parameter");
    exec(admin.get(), "alter view sys.nls_gone rename to nls_database_parameters");
    EXPECT_EQ(dbInfo, (Lines{{"  DB_NAME", "N/A"}, {"  CL_NAME", "N/A"}}));
    // The connection still serves after the failed selects.
    EXPECT_EQ(db.Select(QStringLiteral("select 1 from dual"), QVariantList()).toInt(), 1);
}

TEST_F(DiagnosticReport, OtherConnectionKindHasNoOciBlock)
{
    session.AttachOther(std::make_unique<OtherConnection>());
    const Lines all = Report();
    EXPECT_EQ(Headings(all), (QStringList{"Application Info", "Connection Info", "DataBase Info"}));
    EXPECT_EQ(Section(all, QStringLiteral("Connection Info")).first(),
              qMakePair(QStringLiteral("  Mode"), QStringLiteral("OTHER")));
    EXPECT_EQ(Section(all, QStringLiteral("DataBase Info")), (Lines{{"  DB_NAME", "N/A"}, {"  CL_NAME", "N/A"}}));
}

} // namespace
