/*
 * Builds the texts by which the program names its own version, and the line-by-line diagnostic
 * report. ReadRunningExecutable copies the build's version macros and the Qt application's file
 * data into the one TApplicationInfo that ApplicationInfo creates on its first call. The Format
 * methods, AppRevision and BuildSuffix turn that data into text, and the two version pairs and the
 * report put it next to the database revisions of a connection. The report goes through a
 * callback, so it does not know where its lines end up. A missing connection, connection info or
 * revision shortens a text or replaces a part of it; it is not an error.
 */
#include "session/app_info.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "session/app_version.h"
#include "session/session.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace {

const QString kShortDate = QStringLiteral("dd.MM.yyyy");

// Holds the instance inside a function, so it is constructed at the first call and does not depend
// on the order in which static objects of other sources are initialised. The pointer stays null
// until ApplicationInfo fills it.
std::unique_ptr<TApplicationInfo> &Instance()
{
    static std::unique_ptr<TApplicationInfo> instance;
    return instance;
}

} // namespace

std::function<QString()> TApplicationInfo::InstallationCode;

void TVersionInfo::SetFileVersion(quint16 AMajor, quint16 AMinor, quint16 ARelease, quint16 ABuild)
{
    FMajor = AMajor;
    FMinor = AMinor;
    FRelease = ARelease;
    FBuild = ABuild;
}

// Overwrites the fields it knows in Info and leaves the rest as they were. The file name has to be
// set before the date, because the date is looked up through it. Without a QCoreApplication object
// the name and description are not touched, and a fresh Info then keeps an invalid date, which the
// Format methods print as empty text.
void TVersionInfo::ReadRunningExecutable(TVersionInfo &Info)
{
    Info.SetFileVersion(BVX_VERSION_MAJOR, BVX_VERSION_MINOR, BVX_VERSION_RELEASE, BVX_VERSION_BUILD);
    Info.SetProductName(QStringLiteral(BVX_PRODUCT_NAME));
    Info.SetVerValue(QStringLiteral("Revision"), QString::number(BVX_SCHEMA_REVISION));
    if (QCoreApplication::instance()) {
        Info.SetFileName(QCoreApplication::applicationFilePath());
        Info.SetFileDescription(QCoreApplication::applicationName());
    }
    if (!Info.FileName().isEmpty())
        Info.SetFileDate(QFileInfo(Info.FileName()).lastModified());
#ifndef NDEBUG
    // The flag is added to those already set; IsDebugBuild tests this bit and BuildSuffix turns it
    // into " x64d".
    Info.SetFileFlags(Info.FileFlags() | VS_FF_DEBUG);
#endif
}

qint32 TApplicationInfo::AppRevision() const
{
    bool ok = false;
    // Text that is empty or no number fails the conversion. Callers test the result for > 0, so 0
    // means "no revision" to them.
    const qint32 value = VerValue(QStringLiteral("Revision")).trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString TApplicationInfo::BuildSuffix() const
{
    return IsDebugBuild() ? QStringLiteral(" x64d") : QStringLiteral(" x64");
}

// Joins product and description with ": " when both are set; with one of them empty the other
// stands alone, without the separator.
QString TApplicationInfo::FormatName() const
{
    if (ProductName().isEmpty())
        return FileDescription();
    if (FileDescription().isEmpty())
        return ProductName();
    return ProductName() + QStringLiteral(": ") + FileDescription();
}

QString TApplicationInfo::FormatVersionS() const
{
    return QStringLiteral("%1.%2.%3.%4%5").arg(Major()).arg(Minor()).arg(Release()).arg(Build()).arg(BuildSuffix());
}

QString TApplicationInfo::FormatVersionM() const
{
    return QStringLiteral("%1 (%2)").arg(FormatVersionS(), FileDate().toString(kShortDate));
}

QString TApplicationInfo::FormatVersionL() const
{
    // The suffix follows the build number.
    return QStringLiteral("Версия %1.%2.%3, сборка %4%5 (%6)")
        .arg(Major())
        .arg(Minor())
        .arg(Release())
        .arg(Build())
        .arg(BuildSuffix(), FileDate().toString(kShortDate));
}

// Each side prefers its revision number and falls back to version and date. Revision 120 with
// DBRev 118 gives "120 x64 / 118" in a release build; without a revision the left side is
// FormatVersionM.
QString TApplicationInfo::GetAppVersion(const TBrovixConnection *Session) const
{
    const qint32 revision = AppRevision();
    const QString app = revision > 0 ? QString::number(revision) + BuildSuffix() : FormatVersionM();
    // Stands in for a missing session or missing database info, so the code below needs no null
    // test. It must live as long as db, which may point to it.
    const TDataBaseInfo none;
    const TDataBaseInfo *db = Session && Session->DataBaseInfo() ? Session->DataBaseInfo() : &none;
    const QString dbPart = db->DBRev > 0 ? QString::number(db->DBRev)
                                         : QStringLiteral("%1 (%2)").arg(db->DBVer, db->DBDate.toString(kShortDate));
    return app + QStringLiteral(" / ") + dbPart;
}

// Unlike GetAppVersion it has no fallback to versions or dates and adds no build suffix: revision
// 120 without a session gives "120 / unknown".
QString TApplicationInfo::GetOptimalDBVersion(const TBrovixConnection *Session) const
{
    const QString unknown = QStringLiteral("unknown");
    const qint32 revision = AppRevision();
    const TDataBaseInfo *db = Session ? Session->DataBaseInfo() : nullptr;
    const qint32 dbRev = db ? db->DBRev : 0;
    return (revision > 0 ? QString::number(revision) : unknown) + QStringLiteral(" / ") +
           (dbRev > 0 ? QString::number(dbRev) : unknown);
}

void TApplicationInfo::FillDiagnosticInfo(const TDiagnosticAddLine &AddLine) const
{
    FillDiagnosticInfo(AddLine, CurrentConnection());
}

// The report runs from what needs least to what needs most: program data, revisions, connection
// settings, then queries. It ends early when the session has no connection object, and again when
// that object is not connected. A null Session is allowed. AddLine is called without a test, so it
// must hold a function; what it throws outside the two query blocks reaches the caller.
void TApplicationInfo::FillDiagnosticInfo(const TDiagnosticAddLine &AddLine, const TBrovixConnection *Session) const
{
    const QString na = QStringLiteral("N/A");
    const auto blank = [&] { AddLine(QString(), QString()); };

    AddLine(QStringLiteral("Application Info"), QString());
    AddLine(QStringLiteral("  AppName"), FormatName());
    AddLine(QStringLiteral("  ExeName"), FileName());
    AddLine(QStringLiteral("  Version"), FormatVersionM());
    const TGlobalConfig *config = GlobalConfig();
    AddLine(QStringLiteral("  IniFile"), config ? config->GetSectionPath(QStringLiteral("server")) : QString());

    const qint32 revision = AppRevision();
    const TDataBaseInfo *dbInfo = Session ? Session->DataBaseInfo() : nullptr;
    const qint32 appRev = dbInfo ? dbInfo->AppRev : 0;
    const qint32 dbRev = dbInfo ? dbInfo->DBRev : 0;
    // Headings are written only when a line will follow them, so the whole section disappears when
    // all three revisions are 0.
    if (revision > 0 || appRev > 0 || dbRev > 0) {
        blank();
        AddLine(QStringLiteral("Revisions Info"), QString());
        if (revision > 0) {
            AddLine(QStringLiteral("  AppSide"), QString());
            AddLine(QStringLiteral("    Ap Rev"), QString::number(revision));
        }
        if (appRev > 0 || dbRev > 0) {
            AddLine(QStringLiteral("  DataBase Side"), QString());
            if (appRev > 0)
                AddLine(QStringLiteral("    Ap Rev"), QString::number(appRev));
            if (dbRev > 0)
                AddLine(QStringLiteral("    DB Rev"), QString::number(dbRev));
        }
    }

    TbuDBConnection *db = Session ? Session->DB() : nullptr;
    if (!db)
        return;
    blank();
    AddLine(QStringLiteral("Connection Info"), QString());
    AddLine(QStringLiteral("  Mode"), db->Mode());
    AddLine(QStringLiteral("  Host"), db->Database());
    AddLine(QStringLiteral("  Login"), db->User());
    // Read once, so the "No" line and the later decision to skip the queries rest on the same
    // answer.
    const bool connected = db->Connected();
    if (!connected)
        AddLine(QStringLiteral("  Connected"), QStringLiteral("No"));

    if (const QString library = db->ClientLibrary(); !library.isEmpty()) {
        // Our client library has no registry key, home or TNS file; only the library is named.
        blank();
        AddLine(QStringLiteral("OCI Info"), QString());
        AddLine(QStringLiteral("  DLL"), library);
    }

    if (!connected)
        return;
    blank();
    AddLine(QStringLiteral("DataBase Info"), QString());
    QString dbName;
    // The query reads a system view and may fail, for instance for lack of rights. The error is
    // swallowed here so that the report goes on and shows "N/A" for this one value.
    try {
        const QVariant v = db->Select(QStringLiteral("select value from sys.v_$parameter where name = :1"),
                                      QVariantList{QStringLiteral("db_name")});
        dbName = v.isNull() ? QString() : v.toString();
    } catch (...) {
        dbName.clear();
    }
    AddLine(QStringLiteral("  DB_NAME"), dbName.isEmpty() ? na : dbName);
    QString code;
    // Calling an empty std::function throws, hence the test. A provider that throws is treated
    // like one that returns no code.
    if (InstallationCode) {
        try {
            code = InstallationCode();
        } catch (...) {
            code.clear();
        }
    }
    AddLine(QStringLiteral("  CL_NAME"), code.isEmpty() ? na : code);
    try {
        auto rows = db->Select(QStringLiteral("select parameter, value from sys.nls_database_parameters "
                                              "where parameter in ('NLS_CHARACTERSET', 'NLS_NCHAR_CHARACTERSET', "
                                              "'NLS_RDBMS_VERSION') order by parameter"),
                               TbuDBQueryOptions(), QVariantList());
        for (; !rows->Eof(); rows->Next())
            AddLine(QStringLiteral("  ") + rows->GetAsString(0), rows->GetAsString(1));
    } catch (...) {
        // The list ends where the error came.
    }
}

// The data is read once and kept for the life of the process. The first call should therefore come
// after the QCoreApplication object exists; otherwise the file name, date and description stay
// empty for all later callers.
TApplicationInfo &ApplicationInfo()
{
    auto &instance = Instance();
    if (!instance) {
        instance = std::make_unique<TApplicationInfo>();
        TVersionInfo::ReadRunningExecutable(*instance);
    }
    return *instance;
}
