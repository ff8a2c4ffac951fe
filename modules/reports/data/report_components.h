#pragma once
// The data components of report templates over the container engine: a shared application
// container (TbvxContainer), a private clone with its own query and condition (TbvxContainerEx)
// and an own container filled by its query (TbvxQuery). Each is a data set of the report engine
// and an object of the template's script: master relation, simple filters, sorting, navigation
// with a loop guard, typed reads.
//
// Values reach the report with their types: money as exact decimals, ids as 64-bit integers,
// dates as dates, never through a double. The sort by SortByFields orders the component's own
// view of the records, so a report never reorders the container the screens show.

#include "report/report_engine.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "base/obj_list.h"
#include "containers/container_types.h"
#include "containers/data_container.h"

// The engine's types of a field: what a value of it is read as.
enum TfrxFieldType { fftNumeric, fftString, fftBoolean, fftDateTime };

// What every data component of a template is: a data set of the engine and a script object.
class TbvxDataComponent : public QObject, public TrDataSet
{
    Q_OBJECT
public:
    // The class name a template stores.
    virtual QString ClassName() const = 0;
    // "Контейнер (TbvxContainer)" and the like, as the designer shows the class.
    virtual QString Description() const = 0;
    QString ComponentName() const { return m_name; }
    void SetComponentName(const QString &V) { m_name = V; }
    QString UserName() const { return m_userName.isEmpty() ? m_name : m_userName; }
    virtual void SetUserName(const QString &V) { m_userName = V; }
    // Sets a published property from its stored text; false for a name the class lacks.
    virtual bool SetProperty(const QString &Name, const QString &Value) = 0;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    // The template variables its query binds (property "Params": names separated by ";").
    QStringList Params;
    std::function<QVariant(const QString &)> Variable;

    // What the engine's base classes publish: the component's number and text for the template's
    // own use, and of a data set whether it gives rows and which of them.
    enum TRangeBegin { rbFirst, rbCurrent };
    enum TRangeEnd { reLast, reCurrent, reCount };
    qint64 Tag = 0, IndexTag = 0;
    QString DescriptionText;
    bool Enabled = true;
    TRangeBegin RangeBegin = rbFirst;
    TRangeEnd RangeEnd = reLast;
    int RangeEndCount = 0;
    // Script procedures named by the event properties ("OnGetFieldType" -> its procedure name).
    QMap<QString, QString> Events;
    // Set by a run whose script is there: call the procedure of a navigation event (OnOpen,
    // OnFirst, OnNext, OnPrior, OnClose) and let OnCheckEOF decide the end.
    std::function<void(const QString &Event)> FireEvent;
    std::function<bool(bool Eof)> CheckEof;

protected:
    using QObject::QObject;
    // Name, UserName, Params and the base classes' properties above; false for any other name.
    // Events takes only the names in AEvents.
    bool SetBaseProperty(const QString &Name, const QString &Value, std::initializer_list<const char *> AEvents = {});
    // How many of Count rows the range gives, starting at First (the current row for rbCurrent,
    // Current being -1 when there is none).
    void ApplyRange(int Count, int Current, int &First, int &Length) const;
    void Fire(const char *Event)
    {
        if (FireEvent && Events.contains(QLatin1String(Event)))
            FireEvent(QString::fromLatin1(Event));
    }
    bool CheckedEof(bool Eof) { return CheckEof && Events.contains(QStringLiteral("OnCheckEOF")) ? CheckEof(Eof) : Eof; }
    QString m_name, m_userName;
};

class TbvxCustomContainer : public TbvxDataComponent
{
    Q_OBJECT
public:
    ~TbvxCustomContainer() override;

    QString TableName() const { return m_tableName; }
    virtual void SetTableName(const QString &V);
    TbuDataContainer *Container() const { return m_container; }

    // Published properties.
    QString MasterPKFields, MasterFKFields;
    TbuAutoSortMode SortMode = TbuAutoSortMode::asAscending;
    QString SortByFields;
    QStringList Filters;
    bool CheckUp = true, CheckUpLookup = true, ForceRefresh = false;
    QString SQLSelect, WhereCondition;
    QStringList Indexes;
    bool OpenDataSource = true, CloseDataSource = false;
    // "field=alias" lines: the engine sees and reads such a field by its alias.
    QStringList FieldAliases;
    // Lets the script decide the engine type of a field (lower-case name, default type).
    std::function<TfrxFieldType(const QString &Field, TfrxFieldType Default)> OnGetFieldType;

    TbvxCustomContainer *Master() const { return m_master; }
    void SetMaster(TbvxCustomContainer *V);
    void SetMasterPKFields(const QString &V);

    bool SetProperty(const QString &Name, const QString &Value) override;

    // ---- what the engine and the script call ----
    void Initialize() override { if (OpenDataSource) Open(); }
    void Finalize() override;
    virtual void Open();
    void Close() { Fire("OnClose"); }
    void OpenEx(const QString &Where, bool GoToFirst = false);
    void First();
    void Next();
    void Prior();
    bool Eof();
    int RecordCount() const;

    // The current record, or the record matching the master's current one; null when none.
    TbuRecord CurrentRecord();
    void SetCurrentRecord(TbuRecord R);
    // The current record; raises when there is none.
    TbuRecord ValidCurrentRecord();
    // Raises "<name>: поле "<field>" не найдено".
    TbuField *FieldByName(const QString &Field) const;
    TfrxFieldType FieldType(const QString &Field);
    // A typed value of the current valid record: TrDecimal for money, qint64, QDate, QString, bool.
    QVariant Value(const QString &Field);
    bool Locate(const QString &Fields, const QVariantList &Values, TbuRecord &Found) const;

    // ---- the engine's data set: the records passing the filters, in the component's order ----
    QString Name() const override { return UserName(); }
    QStringList Fields() const override;
    int RowCount() const override;
    QVariant Value(int Row, const QString &Field) const override;

    // A typed value of one record, as the engine and the script read it.
    static QVariant TypedValue(TbuField *F, TbuRecord R);

protected:
    explicit TbvxCustomContainer(TbuDatabase *Db, QObject *Parent);
    void SetContainer(TbuDataContainer *C);
    void Sort();
    [[noreturn]] void QueryError(const QString &Message) const;
    TbuDatabase *m_db;
    TbuDataContainer *m_container = nullptr;

    void BindParams(TbuDataContainer *C) const;

private:
    void ResolveRelation();
    QList<TbuField *> KeyFields(QVariantList &Values);
    void BuildView() const;
    // The field an engine's name stands for: the one aliased so, or the name itself.
    QString FieldOfAlias(const QString &Name) const;
    // The rows of the view the engine gets: from First, Length of them.
    void ViewRange(int &First, int &Length) const;
    QString m_tableName;
    QPointer<TbvxCustomContainer> m_master;
    QList<TbuField *> m_masterKeys;
    bool m_relationDirty = true;
    // Navigation: the records of the component's order and the matching ones of the last First.
    QList<TbuRecord> m_order;
    QList<TbuRecord> m_matches;
    int m_pos = -1, m_prior = -1;
    TbuRecord m_current = nullptr;
    bool m_eof = true;
    unsigned m_eofCalls = 0;
    mutable QList<TbuRecord> m_view; // the engine's rows
    mutable bool m_viewDirty = true;
    QHash<QString, TfrxFieldType> m_types; // per open: the event runs once per field
};

// A shared application container: the screens' data, never freed by the report.
class TbvxContainer : public TbvxCustomContainer
{
    Q_OBJECT
public:
    explicit TbvxContainer(TbuDatabase *Db, QObject *Parent = nullptr) : TbvxCustomContainer(Db, Parent) {}
    QString ClassName() const override { return QStringLiteral("TbvxContainer"); }
    QString Description() const override { return QStringLiteral("Контейнер (TbvxContainer)"); }
    void SetTableName(const QString &V) override;
};

// A private clone of an application container ("frx_<name>"), with its own query and condition.
class TbvxContainerEx : public TbvxCustomContainer
{
    Q_OBJECT
public:
    explicit TbvxContainerEx(TbuDatabase *Db, QObject *Parent = nullptr) : TbvxCustomContainer(Db, Parent) {}
    ~TbvxContainerEx() override;
    QString ClassName() const override { return QStringLiteral("TbvxContainerEx"); }
    QString Description() const override { return QStringLiteral("Контейнер с условием (TbvxContainerEx)"); }
    void SetTableName(const QString &V) override;

private:
    std::unique_ptr<TbuDataContainer> m_clone;
};

// An own container ("bvxQuery.<user name>") whose fields come from its query's result.
class TbvxQuery : public TbvxCustomContainer
{
    Q_OBJECT
public:
    explicit TbvxQuery(TbuDatabase *Db, QObject *Parent = nullptr);
    ~TbvxQuery() override;
    QString ClassName() const override { return QStringLiteral("TbvxQuery"); }
    QString Description() const override { return QStringLiteral("Запрос (TbvxQuery)"); }
    void SetUserName(const QString &V) override;
    void Open() override;
    // Called after the select has made the fields; the script may add fields there.
    std::function<void(TbvxQuery *)> OnCreateFields;
    TbuField *AddBlobField(const QString &TableName, const QString &FieldName, const QString &KeyFieldName);
    void SetCapacity(quint32 Capacity);

private:
    std::unique_ptr<TbuDataContainer> m_own;
};

// A query read once, front to back: one SELECT with its binds, run so that nothing it does stays
// (the template queries' rolled-back savepoint); no container behind it.
class TbvxSinglePassQuery : public TbvxDataComponent
{
    Q_OBJECT
public:
    explicit TbvxSinglePassQuery(QObject *Parent = nullptr) : TbvxDataComponent(Parent) {}
    QString ClassName() const override { return QStringLiteral("TbvxSinglePassQuery"); }
    QString Description() const override { return QStringLiteral("Однопроходной запрос (TbvxSinglePassQuery)"); }
    bool SetProperty(const QString &Name, const QString &Value) override;
    void Initialize() override { if (OpenDataSource && Enabled) Open(); }
    void Finalize() override { Close(); }

    QString SQLSelect, WhereCondition;
    bool OpenDataSource = true;
    bool DoublePass = false; // the report's option: a single pass cannot be read twice
    // Runs the select (the report module's rolled-back template query). A forward-only result
    // (a database cursor) is read a row at a time; any other is walked the same way.
    std::function<std::unique_ptr<TrDataSet>(const TrDataSetDef &, const QVariantMap &)> Runner;
    // Bind values set by the script, by name.
    QVariantMap BindVariables;

    void Open();
    void OpenEx(const QString &Where, bool GoToFirst = false);
    void Close();
    bool IsOpen() const { return bool(m_src); }
    void First();
    void Next();
    void Prior();
    bool Eof();
    // The value of a column of the current row (or of the prior row after Prior).
    QVariant Value(const QString &Field) const;

    QString Name() const override { return UserName(); }
    QStringList Fields() const override;
    // The rows passed so far.
    int RowCount() const override { return m_pos; }
    // The current row's value, whichever row is asked: the rows before it are gone.
    QVariant Value(int Row, const QString &Field) const override;
    bool ForwardOnly() const override { return true; }
    bool HasRow() const override { return m_src && !m_prior && m_hasCur; }
    bool FetchNext() override;

private:
    int Column(const QString &Field) const;
    void ReadRow();
    std::unique_ptr<TrDataSet> m_src;
    QStringList m_fields;
    std::vector<bool> m_firstOfName; // no column before it has its name
    mutable int m_nextColumn = 0;    // the column after the one asked last
    int m_srcRow = 0;          // a result that is not a cursor: its row
    QVariantList m_cur, m_prev; // the current row and the one before (one step back)
    bool m_hasCur = false, m_hasPrev = false;
    int m_pos = 0;
    bool m_prior = false;
    unsigned m_eofCalls = 0;
};

// Statements of a template's script: one text with its binds (never text built from values).
// A template is code that runs in every user's session, so a command runs only in an approved
// template, each statement in a savepoint of its own that a failure rolls back. It never ends
// work it did not begin: Commit and Rollback end only a transaction the command itself opened
// (nothing of the user's was pending), and what such a transaction still holds when the run ends
// is rolled back.
class TbvxCommand : public TbvxDataComponent
{
    Q_OBJECT
public:
    explicit TbvxCommand(QObject *Parent = nullptr) : TbvxDataComponent(Parent) {}
    ~TbvxCommand() override;
    QString ClassName() const override { return QStringLiteral("TbvxCommand"); }
    QString Description() const override { return QStringLiteral("Команда (TbvxCommand)"); }
    bool SetProperty(const QString &Name, const QString &Value) override;
    void Initialize() override {}
    void Finalize() override;

    QString Query;
    // Bind values set by the script, by name.
    QVariantMap BindVariables;
    // Set by the report module: the running template is approved ("Утверждён").
    bool Allowed = false;
    // The connection (default: the session's).
    std::function<class TbuDBConnection *()> Connection;

    // Rows processed; AutoCommit commits the command's own transaction.
    int Execute(bool AutoCommit = false);
    // Query once per row of Rows, each ":name" bound to the row's field of that name; all rows
    // or none (one savepoint). An empty set runs nothing; a text without ":name" is refused.
    int BatchExec(const TrDataSet &Rows, bool AutoCommit = false);
    void Commit();
    void Rollback();
    bool OwnTransaction() const { return m_own; }

    QString Name() const override { return UserName(); }
    QStringList Fields() const override { return {}; }
    int RowCount() const override { return 0; }
    QVariant Value(int, const QString &) const override { return QVariant(); }

private:
    TbuDBConnection *Db() const;
    // Checks and opens the command's work; false when nothing of the user's was pending.
    TbuDBConnection *Begin(bool AutoCommit);
    bool m_own = false;
};

// The where macros of a single-pass query's text with condition Where.
QString ApplyWhereMacros(const QString &Sql, const QString &Where);

// The components a template declares (data sets with a class), made over Db; unknown classes
// and properties raise, so that a template never half-loads.
QList<std::shared_ptr<TbvxDataComponent>> CreateComponents(const TrTemplate &Template, TbuDatabase *Db);
// Adds the components to an engine: their data sets, Initialize before the run, and their
// handles under their names in the run's script. Their query binds read the engine's variables;
// Runner runs the single-pass queries.
// Cursor: what a single-pass query reads through (a held cursor); Runner when not given.
void AttachComponents(TrEngine &Engine, const QList<std::shared_ptr<TbvxDataComponent>> &Components,
                      std::function<std::unique_ptr<TrDataSet>(const TrDataSetDef &, const QVariantMap &)> Runner = {},
                      std::function<std::unique_ptr<TrDataSet>(const TrDataSetDef &, const QVariantMap &)> Cursor = {});
