#pragma once
// Prepares a template into pages: data sets (the caller's records or a template query through the
// caller's runner), typed variables, bands, groups, details, totals, two passes for the page
// total. The prepared page model is what the renderer paints, the preview shows and tests assert.

#include "report/report_template.h"

#include <QHash>
#include <QVariantMap>

#include <functional>
#include <memory>

// A data set as the engine reads it: rows in the data set's own order and filter.
class TrDataSet
{
public:
    virtual ~TrDataSet() = default;
    virtual QString Name() const = 0;
    virtual QStringList Fields() const = 0;
    virtual int RowCount() const = 0;
    // Values keep their types: integers as qint64, money as TrDecimal, texts as QString.
    virtual QVariant Value(int Row, const QString &Field) const = 0;

    // A data set read once, front to back, straight from a database cursor: only the current
    // row is held, Value answers it whatever the row asked, and RowCount counts the rows passed.
    // A master band walks it; it cannot be a detail or carry totals that read rows again.
    virtual bool ForwardOnly() const { return false; }
    virtual bool HasRow() const { return false; }
    // Moves to the next row; false past the last.
    virtual bool FetchNext() { return false; }
};

class TrMemoryDataSet : public TrDataSet
{
public:
    TrMemoryDataSet(QString Name, QStringList Fields) : m_name(std::move(Name)), m_fields(std::move(Fields)) {}
    QString Name() const override { return m_name; }
    QStringList Fields() const override { return m_fields; }
    int RowCount() const override { return int(m_rows.size()); }
    QVariant Value(int Row, const QString &Field) const override;
    void AddRow(QVariantList Values) { m_rows.append(std::move(Values)); }

private:
    QString m_name;
    QStringList m_fields;
    QList<QVariantList> m_rows;
};

// Runs a template's query with its parameters (typed values) and returns the rows.
using TrQueryRunner = std::function<std::unique_ptr<TrDataSet>(const TrDataSetDef &Def, const QVariantMap &Params)>;

struct TrPreparedObject
{
    TrObjectKind Kind = TrObjectKind::Text;
    QString Name;
    QRectF Rect; // mm on the page
    QString Text;
    QString FontFamily;
    double FontSize = 10;
    bool Bold = false;
    int Align = 0;
    bool Frame = false;
    double LineWidth = 0.2;
    QByteArray Picture;
};

struct TrPreparedPage
{
    double Width = 210, Height = 297;
    QList<TrPreparedObject> Objects;
    // The texts of the page in reading order, for find and tests.
    QStringList Texts() const;
};

// The pages of a run or a pack. Past MemoryPages pages the rest go to a temporary file of the
// user's and are read back one at a time, so that large packs do not hold every page in memory.
// A reference from Page stays valid until the next call of Page.
class QIODevice;

// An entry of the outline: a heading and the page it starts on.
struct TrOutlineItem
{
    QString Text;
    int Page = 0;
    int Level = 0; // 0: a document of a pack or a report's top group; deeper groups below
};

class TrPreparedPages
{
public:
    static constexpr int MemoryPages = 500;

    // The outline the preview shows: group headers, and the documents of a pack.
    void AddOutline(const QString &Text, int Page, int Level = 0) { m_outline.append({Text, Page, Level}); }
    const QList<TrOutlineItem> &Outline() const { return m_outline; }
    // Puts the entries from index From one level deeper under a heading at From (a pack's document).
    void NestOutline(int From, const QString &Heading, int Page)
    {
        for (qsizetype i = From; i < m_outline.size(); ++i)
            ++m_outline[i].Level;
        m_outline.insert(From, {Heading, Page, 0});
    }

    int Count() const { return int(m_pages.size() + m_offsets.size()); }
    const TrPreparedPage &Page(int Index) const;
    void Append(TrPreparedPage Page);
    // Drops the pages from Count on: a failed document of a pack takes its pages back out.
    void Truncate(int ACount);
    void Clear();
    // The first page (0-based) holding Text at or after From, -1 when none.
    int Find(const QString &Text, int From = 0) const;
    int PagesOnDisk() const { return int(m_offsets.size()); }

    // The engine's own prepared format (files ".fp3"): the pages as they are, read back without
    // the template or its data. Load replaces the pages; a device that does not hold that
    // format, or breaks off, raises and leaves the pages empty.
    void SaveToStream(QIODevice &ADevice) const;
    void LoadFromStream(QIODevice &ADevice);

private:
    QList<TrPreparedPage> m_pages;
    QList<TrOutlineItem> m_outline;
    // Spilled pages: their offsets in a file that only grows (copies share it).
    std::shared_ptr<class QTemporaryFile> m_spill;
    QList<qint64> m_offsets;
    mutable TrPreparedPage m_cached;
    mutable int m_cachedIndex = -1;
};

enum class TrProgressType { Running, Numbering, Exporting, Printing };

// "Формируется страница %d" and the like.
QString ProgressText(TrProgressType Type, int Page);

class TrEngine
{
public:
    explicit TrEngine(TrTemplate Template);
    ~TrEngine();

    TrTemplate &Template() { return m_template; }
    // The caller's records under the data set name the bands use.
    void AddDataSet(std::shared_ptr<TrDataSet> DataSet);
    void SetQueryRunner(TrQueryRunner Runner) { m_runner = std::move(Runner); }
    // A typed variable: a text stays a text, whatever it holds (no re-parsing).
    void SetVariable(const QString &Name, const QVariant &Value) { m_template.SetVariable(Name, Value); }

    // How long one call into the template's script may run before it is stopped with an error.
    void SetScriptTimeLimit(int Ms) { m_scriptTimeLimitMs = Ms; }

    // Publishes the caller's objects (data components, parameter set) to the run's script.
    std::function<void(class TrScriptBindings &)> OnEquipScript;
    // Called once the script's top level has run (its procedures exist), before the dialogs and bands.
    std::function<void()> OnScriptReady;

    // Shows a dialog page of the template before the bands; returning false stops the run (the
    // user cancelled). Without it a run keeps what the template and the script put there.
    std::function<bool(class TrDialog &)> OnShowDialog;

    // Called after every page; returning false stops the run.
    std::function<bool(TrProgressType, int Page)> OnProgress;

    // Prepares into Pages (emptied first unless Append). Returns false when stopped; the pages the
    // run added are taken out again when it stops or fails (the error goes on).
    bool Prepare(TrPreparedPages &Pages, bool Append = false);
    bool Terminated() const { return m_terminated; }
    // Pages of the last prepare.
    int PagesCount() const { return m_lastCount; }
    // The data rows of the last master band (the body its summary totals) of the last prepare;
    // -1 when the template has no master band.
    int MasterRowsCount() const { return m_lastMasterRows; }

    // Evaluates one expression in the report's variables (no data row), as the designer checks it.
    QVariant Evaluate(const QString &Expression);

    struct Run;

private:
    bool ExportFromScript(TrPreparedPages &Pages, int Base, const struct TrScriptExportFilter &Filter, const QString &Path);
    TrTemplate m_template;
    QHash<QString, std::shared_ptr<TrDataSet>> m_dataSets;
    TrQueryRunner m_runner;
    bool m_terminated = false;
    int m_lastCount = 0;
    int m_lastMasterRows = -1;
    int m_scriptTimeLimitMs = 10000;
};

// The export file name of the program's report, whichever report asks ("ExportFileName").
QString &ProgramExportFileName();

// A chart as its prepared object carries it (in Text): series with their points.
QString ChartToText(const QList<TrChartSeries> &Series);
QList<TrChartSeries> ChartFromText(const QString &Text);

// A value as a text object shows it: Format "n<d>" is a number with d decimals, "d:<pattern>" a
// date pattern; without a format decimals keep their digits and dates read dd.MM.yyyy.
QString FormatValue(const QVariant &Value, const QString &Format);
