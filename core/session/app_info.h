#pragma once
// What the running program says about itself: its version in the short, medium and long forms,
// the pair of application and database versions of a session, and the diagnostic report of the
// information window.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

class TBrovixConnection;

// The version data of an executable: file version, file name and date, product name, file
// description, fixed flags and named version values. An empty object stands for a file without
// version data (zeros and empty texts).
class TVersionInfo
{
public:
    static constexpr quint32 VS_FF_DEBUG = 0x1;

    TVersionInfo() = default;
    virtual ~TVersionInfo() = default;

    // The version data that the build gave the running executable.
    static void ReadRunningExecutable(TVersionInfo &Info);

    quint16 Major() const { return FMajor; }
    quint16 Minor() const { return FMinor; }
    quint16 Release() const { return FRelease; }
    quint16 Build() const { return FBuild; }
    void SetFileVersion(quint16 AMajor, quint16 AMinor, quint16 ARelease, quint16 ABuild);
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &Value) { FFileName = Value; }
    const QDateTime &FileDate() const { return FFileDate; }
    void SetFileDate(const QDateTime &Value) { FFileDate = Value; }
    const QString &ProductName() const { return FProductName; }
    void SetProductName(const QString &Value) { FProductName = Value; }
    const QString &FileDescription() const { return FFileDescription; }
    void SetFileDescription(const QString &Value) { FFileDescription = Value; }
    quint32 FileFlags() const { return FFileFlags; }
    void SetFileFlags(quint32 Value) { FFileFlags = Value; }
    // Named values ("Revision", "CompanyName", ...); empty when absent.
    QString VerValue(const QString &Name) const { return FValues.value(Name); }
    void SetVerValue(const QString &Name, const QString &Value) { FValues.insert(Name, Value); }

private:
    quint16 FMajor = 0, FMinor = 0, FRelease = 0, FBuild = 0;
    QString FFileName;
    QDateTime FFileDate;
    QString FProductName;
    QString FFileDescription;
    quint32 FFileFlags = 0;
    QHash<QString, QString> FValues;
};

// One line of the diagnostic report: both empty is a blank line, an empty value a heading.
using TDiagnosticAddLine = std::function<void(const QString &Name, const QString &Value)>;

class TApplicationInfo : public TVersionInfo
{
public:
    TApplicationInfo() = default;

    // The version value "Revision" as an integer; 0 when absent or not a number.
    qint32 AppRevision() const;
    bool IsDebugBuild() const { return (FileFlags() & VS_FF_DEBUG) != 0; }
    // " x64", with "d" in a debug build.
    QString BuildSuffix() const;
    QString FormatName() const;
    QString FormatVersionS() const;
    QString FormatVersionM() const;
    QString FormatVersionL() const;

    // Application part " / " database part, for the status line and the session registration.
    virtual QString GetAppVersion(const TBrovixConnection *Session) const;
    // The revisions the program and the database were built for, "unknown" where not known.
    virtual QString GetOptimalDBVersion(const TBrovixConnection *Session) const;

    // The report of the information window about the program, the session given (the current
    // one by default) and its database. Database errors never leave it.
    void FillDiagnosticInfo(const TDiagnosticAddLine &AddLine) const;
    void FillDiagnosticInfo(const TDiagnosticAddLine &AddLine, const TBrovixConnection *Session) const;

    // The installation code of the feature switches, set by the feature service; the report shows
    // "N/A" while there is none.
    static std::function<QString()> InstallationCode;
};

// The one instance of the process, read from the running executable on first use.
TApplicationInfo &ApplicationInfo();
