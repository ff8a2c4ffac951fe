#include <gtest/gtest.h>

#include "session/app_info.h"
#include "session/session.h"

#include "qt_printers.h"

#include <QCoreApplication>

namespace {

TApplicationInfo MakeInfo(bool debug, const QString &revision = QString())
{
    TApplicationInfo info;
    info.SetFileVersion(7, 0, 0, 18420);
    info.SetFileFlags(debug ? TVersionInfo::VS_FF_DEBUG : 0);
    info.SetFileDate(QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
    info.SetProductName(QStringLiteral("Brovix"));
    info.SetFileDescription(QStringLiteral("Clients"));
    if (!revision.isNull())
        info.SetVerValue(QStringLiteral("Revision"), revision);
    return info;
}

struct VersionCase
{
    bool debug;
    const char *s, *m, *l;
};

TEST(ApplicationInfo, VersionTextsOfReleaseAndDebugBuilds)
{
    const VersionCase cases[] = {
        {false, "7.0.0.18420 x64", "7.0.0.18420 x64 (05.03.2026)", "Версия 7.0.0, сборка 18420 x64 (05.03.2026)"},
        {true, "7.0.0.18420 x64d", "7.0.0.18420 x64d (05.03.2026)", "Версия 7.0.0, сборка 18420 x64d (05.03.2026)"},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.debug ? "debug" : "release");
        const TApplicationInfo info = MakeInfo(c.debug);
        EXPECT_EQ(info.IsDebugBuild(), c.debug);
        EXPECT_EQ(info.FormatVersionS(), QString::fromUtf8(c.s));
        EXPECT_EQ(info.FormatVersionM(), QString::fromUtf8(c.m));
        EXPECT_EQ(info.FormatVersionL(), QString::fromUtf8(c.l));
    }
}

TEST(ApplicationInfo, NameJoinsProductAndDescriptionWhenBothAreThere)
{
    struct
    {
        const char *product, *description, *name;
    } cases[] = {{"Brovix", "Clients", "Brovix: Clients"}, {"Brovix", "", "Brovix"}, {"", "Clients", "Clients"},
                 {"", "", ""}};
    for (const auto &c : cases) {
        TApplicationInfo info;
        info.SetProductName(QString::fromUtf8(c.product));
        info.SetFileDescription(QString::fromUtf8(c.description));
        EXPECT_EQ(info.FormatName(), QString::fromUtf8(c.name)) << c.product << "|" << c.description;
    }
}

TEST(ApplicationInfo, RevisionIsZeroWhenAbsentOrNotANumber)
{
    EXPECT_EQ(MakeInfo(false).AppRevision(), 0);
    EXPECT_EQ(MakeInfo(false, QStringLiteral("r12")).AppRevision(), 0);
    EXPECT_EQ(MakeInfo(false, QStringLiteral("4711")).AppRevision(), 4711);
}

TEST(ApplicationInfo, SessionVersionPairs)
{
    TBrovix3Connection session(QStringList{QStringLiteral("test")});
    TDataBaseInfo &db = *session.DataBaseInfo();
    db.DBVer = QStringLiteral("Brovix v3.0.0");
    db.DBDate = QDateTime(QDate(2026, 12, 19), QTime(0, 0));

    // Nothing known about revisions: the medium text and the database version with its date.
    const TApplicationInfo plain = MakeInfo(false);
    EXPECT_EQ(plain.GetOptimalDBVersion(&session), QStringLiteral("unknown / unknown"));
    EXPECT_EQ(plain.GetAppVersion(&session),
              QStringLiteral("7.0.0.18420 x64 (05.03.2026) / Brovix v3.0.0 (19.12.2026)"));

    db.DBRev = 310;
    const TApplicationInfo revised = MakeInfo(true, QStringLiteral("305"));
    EXPECT_EQ(revised.GetOptimalDBVersion(&session), QStringLiteral("305 / 310"));
    EXPECT_EQ(revised.GetAppVersion(&session), QStringLiteral("305 x64d / 310"));
}

TEST(ApplicationInfo, RunningExecutableTakesTheProjectVersion)
{
    const TApplicationInfo &info = ApplicationInfo();
    EXPECT_EQ(info.FormatVersionS().section(QLatin1Char(' '), 0, 0), QStringLiteral("3.0.0.0"));
    EXPECT_EQ(info.FileName(), QCoreApplication::applicationFilePath());
    // The revision the program is built for, so that the about box shows no "unknown".
    EXPECT_GT(info.AppRevision(), 0);
    EXPECT_FALSE(info.GetOptimalDBVersion(nullptr).startsWith(QStringLiteral("unknown")));
    EXPECT_EQ(info.FileDescription(), QCoreApplication::applicationName());
    EXPECT_TRUE(info.FileDate().isValid());
    EXPECT_EQ(&info, &ApplicationInfo());
}

} // namespace
