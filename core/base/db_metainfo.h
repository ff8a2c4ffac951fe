#pragma once
// What the connected schema holds: whether a routine (stand-alone or of a "package", a schema
// here) exists, the argument lists of routines, and the columns of tables and views. Every answer
// is remembered, so that each name is described on the server once per session.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TbuDBConnection;
struct TDBColumnDescription;
struct TDBRoutineDescription;

// Called once per routine (every overload, every routine of a package) with its argument list.
using TDescribeCallback = std::function<void(const TDBRoutineDescription &ADescriber, const QString &AOjName, int ACount)>;

class TbuDBMetainfo
{
public:
    explicit TbuDBMetainfo(TbuDBConnection *ADBConnection);
    ~TbuDBMetainfo();
    TbuDBMetainfo(const TbuDBMetainfo &) = delete;
    TbuDBMetainfo &operator=(const TbuDBMetainfo &) = delete;

    TbuDBConnection *DBConnection() const { return m_connection; }
    bool CheckPublic() const { return m_checkPublic; }
    void SetCheckPublic(bool Value) { m_checkPublic = Value; }
    // Names taken as owners (schemas) in qualified names; sorted, case-insensitive.
    QStringList &KnownOwners();

    void Reset();
    // Forgets the name (ASCII letters upper-cased) only.
    void Reset(const QString &ObjectName);

    static QString ExtractProcName(const QString &RefName);
    // The name must be upper case already.
    bool IsIgnoredStr(const QString &ObjectName);
    bool IsIgnoredText(const QString &ObjectName);
    bool IsFunctionExists(const QString &FunctionName);
    void Describe(const QString &ObjectName, const TDescribeCallback &ACallBack);
    // A new column list of a table or view (empty with ASkipFillList), or null when the name is
    // no table or view. Needs the Oracle connection. The list is a TbvxOraFieldList.
    std::unique_ptr<class TbvxOraFieldList> GetTableFields(const QString &ATableOrViewName, bool ASkipFillList);
    // Whether the name is a table or view of the schema (GetTableFields without the columns).
    bool IsTableExists(const QString &ATableOrViewName);
    // The columns of a table or view (none with ASkipFillList) in the connection's neutral form;
    // False when the name is no table or view.
    bool GetTableColumns(const QString &ATableOrViewName, bool ASkipFillList, QList<TDBColumnDescription> &AColumns);
    // MaxSize of a described column (TDBColumnDescription).
    static int ColumnMaxSize(const class TbvxOraField &AColumn);

    // Whether a name is recorded, and its mark (0 exists, 1 does not); -1 when not recorded.
    int DescribedMark(const QString &Name) const;

private:
    // Key of the described entry, or empty when none.
    QString IndexOfDescribed(const QString &Name);
    void InternalDescribe(const QString &Name, bool ACheckPublic);
    void AddDescribed(const QString &Name, int Mark);
    void Dbg(const QString &Text);

    TbuDBConnection *m_connection;
    TDescribeCallback m_callback;
    bool m_checkPublic = true;
    std::unique_ptr<QStringList> m_knownOwners;
    QMap<QString, int> m_described; // sorted, case-sensitive
};
