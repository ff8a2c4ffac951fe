#pragma once
// The template model: pages of bands of objects, data sets, typed variables and the script text,
// read from and written to our UTF-8 XML. Geometry is in millimetres from the band's (or the
// page's) top left corner.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QVariant>

enum class TrBandKind { ReportTitle, PageHeader, PageFooter, MasterData, DetailData, GroupHeader, GroupFooter, ReportSummary, Child };

enum class TrObjectKind { Text, Line, Rectangle, Picture, PageBreak, Chart, Barcode };

// The kinds of chart series the renderer draws; their numbers are those of the script's
// TfrxChartSeries names (csLine = 0 ...). Other kinds are refused when the chart is printed.
enum class TrSeriesKind { Line = 0, Area = 1, Point = 2, Bar = 3, HorizBar = 4, Pie = 5 };

struct TrChartPoint
{
    QString Label;
    double X = 0, Y = 0; // chart positions only: amounts stay exact in the data, not here
    bool Null = false;
};

struct TrChartSeries
{
    int Kind = int(TrSeriesKind::Bar);
    QString Title;
    QString DataSet;         // the rows of the data set give points: XField labels, YField values
    QString XField, YField;
    QList<TrChartPoint> Points; // points the template or the script added
};

struct TrObject
{
    TrObjectKind Kind = TrObjectKind::Text;
    QString Name;
    QRectF Rect;             // mm within the band
    QString Text;            // text with [expressions]
    QString Format;          // display format of a value alone ("n2", "d:dd.MM.yyyy")
    QString FontFamily = QStringLiteral("DejaVu Sans");
    double FontSize = 10;    // points
    bool Bold = false;
    int Align = 0;           // Qt::Alignment bits, 0 = left/top
    bool Frame = false;      // a thin frame around a text
    double LineWidth = 0.2;  // mm
    QByteArray Picture;      // PNG or JPEG bytes
    QString DataField;       // picture: "DataSet.field" of the current row holding the picture
    QList<TrChartSeries> Series; // chart
    QString Symbology;       // bar code: its kind ("bcCode128"); Text holds its data with [expressions]
    bool ShowText = true;    // bar code: the human-readable text under the bars
};

// Dialog pages ask the user before the report is built (its parameters); the script fills their
// lists and reads what was chosen.
enum class TrControlKind { Label, Edit, ListBox, ComboBox, CheckListBox, Button, Image };

struct TrControl
{
    TrControlKind Kind = TrControlKind::Label;
    QString Name;
    QRectF Rect;             // mm within the dialog
    QString Text;            // caption, the edit's text
    QStringList Items;       // lists: items the template gives
    int Result = 0;          // buttons: 1 closes the dialog with OK, 2 cancels the report
};

struct TrDialogPage
{
    QString Name;
    QString Caption;
    double Width = 100, Height = 60; // mm
    QList<TrControl> Controls;
};

struct TrBand
{
    TrBandKind Kind = TrBandKind::MasterData;
    QString Name;
    double Height = 5;       // mm
    QString DataSet;         // data bands
    QString Master;          // detail: the master band's name
    QString Link;            // detail: "detail_field=master_field"
    QString Condition;       // group header: the expression that forms the group
    QString Child;           // the band printed right after this one
    bool StartNewPage = false;
    QList<TrObject> Objects;
};

struct TrDataSetDef
{
    QString Name;
    QString Sql;             // empty: the caller's records of that name
    QStringList Params;      // the variables bound to :name in the SQL
    // A data component of the program (TbvxContainer, TbvxQuery, ...) with its stored
    // properties; empty for the engine's own data sets.
    QString ClassName;
    QMap<QString, QString> Props;
};

struct TrVariable
{
    QString Name;
    QVariant Value;          // QString, qint64, TrDecimal, QDate, QDateTime or bool; never parsed
};

class TrTemplate;

// The page of a report as the preview's page setup changes it: paper and margins in mm.
struct TrPageSetup
{
    double Width = 210, Height = 297;
    double Left = 10, Top = 10, Right = 10, Bottom = 10;
    bool Landscape() const { return Width > Height; }
    bool operator==(const TrPageSetup &) const = default;
};

class TrTemplate
{
public:
    QString Name;
    QString Version = QStringLiteral("1.0");
    double PageWidth = 210, PageHeight = 297; // A4 portrait
    double MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
    bool DoublePass = false;
    QList<TrBand> Bands;
    QList<TrDataSetDef> DataSets;
    QList<TrVariable> Variables;
    QString Script;          // kept with the template; see TrEngine for its running
    QList<TrDialogPage> Dialogs; // shown before the bands, in order

    TrPageSetup PageSetup() const { return {PageWidth, PageHeight, MarginLeft, MarginTop, MarginRight, MarginBottom}; }
    void SetPageSetup(const TrPageSetup &S)
    {
        PageWidth = S.Width, PageHeight = S.Height;
        MarginLeft = S.Left, MarginTop = S.Top, MarginRight = S.Right, MarginBottom = S.Bottom;
    }

    // Sets or adds a typed variable.
    void SetVariable(const QString &Name, const QVariant &Value);
    QVariant Variable(const QString &Name) const;
    bool HasVariable(const QString &Name) const;

    TrBand *FindBand(const QString &Name);
    const TrBand *FindBand(const QString &Name) const;
    TrObject *FindObject(const QString &Name, TrBand **Band = nullptr);

    // Empties bands, data sets, variables and the script.
    void Clear();

    QByteArray ToXml() const;
    // Throws EbvxException on a document that is not a template; empty bytes give an empty template.
    static TrTemplate FromXml(const QByteArray &Xml);
};

QString BandKindName(TrBandKind Kind);
// The script's class name of a dialog control ("TfrxListBoxControl").
QString ControlClassName(TrControlKind Kind);
