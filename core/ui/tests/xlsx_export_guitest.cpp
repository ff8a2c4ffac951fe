/*
 * Exports small grids and one proxy tree to .xlsx files in a temporary directory, unzips single
 * parts of them and checks the raw XML with regular expressions. In the grid tests records go from
 * a Calls container through a TswVSTWrapper over a TVirtualStringTree into the exporter, and the
 * sheet and style parts come back as strings for the cell helpers. The fixture creates the global
 * configuration before the tree and the wrapper, and takes them down in the reverse order. The
 * proxy test stands outside the fixture, so it repeats that setup and the final FreeGlobalConfig
 * itself.
 */
#include "ui/xlsx_export.h"

#include "ui/node_managers.h"
#include "ui/tree_proxy.h"
#include "ui/vst_wrapper.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "private_home.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// An .xlsx is a zip of XML parts; unzip (installed by install-deps) reads one part back.
QString Part(const QString &File, const QString &Name)
{
    // The exit code is not looked at: a missing part or an unzip that cannot start gives an empty
    // string. A check that some text is absent would pass on that, so assert first that the part
    // is not empty.
    QProcess P;
    P.start(QStringLiteral("unzip"), {QStringLiteral("-p"), File, Name});
    P.waitForFinished(30000);
    return QString::fromUtf8(P.readAllStandardOutput());
}

QStringList Parts(const QString &File)
{
    QProcess P;
    // -Z1 lists one entry name per line; SkipEmptyParts drops the piece after the last line break.
    P.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), File});
    P.waitForFinished(30000);
    return QString::fromUtf8(P.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The XML of one cell ("B3"), or empty.
QString Cell(const QString &Sheet, const QString &Ref)
{
    // The quote after the reference keeps "A1" from matching "A10". The attribute part must stay
    // lazy: a greedy one would swallow the slash of an empty <c .../> and run on to the </c> of
    // the next cell.
    const QRegularExpression Re(QStringLiteral("<c r=\"%1\"[^>]*?(/>|>.*?</c>)").arg(Ref));
    return Re.match(Sheet).captured(0);
}

QString CellText(const QString &Sheet, const QString &Ref)
{
    const QString C = Cell(Sheet, Ref);
    // An inline text sits in <t> and a number in <v>; the first of either is taken. XML entities
    // are not decoded, and a cell that is absent reads as an empty string.
    const QRegularExpression T(QStringLiteral("<(?:t|v)[^>]*>(.*?)</(?:t|v)>"));
    return T.match(C).captured(1);
}

// The row element's attributes of a 1-based row.
QString RowTag(const QString &Sheet, int Row)
{
    const QRegularExpression Re(QStringLiteral("<row r=\"%1\"[^>]*>").arg(Row));
    return Re.match(Sheet).captured(0);
}

// A container with five typed fields. The order in which they are created is the order of the
// sheet columns, A for the name to E for the day, and the cell references in the tests rest on it.
struct Calls
{
    // Must stay the first member: the initializers below call CreateField on it, and members are
    // initialized in the order of declaration.
    TbuDataContainer C{nullptr, QStringLiteral("calls")};
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *Region = C.CreateField(QStringLiteral("region"), fkData, ftuString);
    TbuField *Amount = C.CreateField(QStringLiteral("amount"), fkData, ftuCurrency);
    TbuField *Count = C.CreateField(QStringLiteral("cnt"), fkData, ftuInteger);
    TbuField *Day = C.CreateField(QStringLiteral("day"), fkData, ftuDate);
    // ATitled false: the container keeps the caption it starts with.
    explicit Calls(bool ATitled = true)
    {
        // The part before the bar is what the export shows as the title, so A1 is expected to read
        // "Звонки".
        if (ATitled)
            C.SetCaption(QStringLiteral("Звонки|Звонок"));
        Name->SetCaption(QStringLiteral("Абонент"));
        Region->SetCaption(QStringLiteral("Регион"));
        Amount->SetCaption(QStringLiteral("Сумма"));
        Amount->SetFormat(QStringLiteral("#,##0.00"));
        Amount->SetAlign(taRightJustify);
        Count->SetCaption(QStringLiteral("Звонков"));
        Day->SetCaption(QStringLiteral("День"));
    }
    void Add(const char *N, const char *R, const char *A, int Cnt, QDate D)
    {
        // The values follow the order in which the fields were created. The amount is passed as
        // text, and the currency field makes a number of it.
        C.AddRecord({QString::fromUtf8(N), QString::fromUtf8(R), QString::fromUtf8(A), Cnt, D});
    }
};

class XlsxExport : public ::testing::Test
{
protected:
    // D is declared ahead of the tree and the wrapper, so the records outlive the grid that shows
    // them.
    QTemporaryDir Home, Out;
    Calls D;
    std::unique_ptr<TVirtualStringTree> T;
    std::unique_ptr<TswVSTWrapper> W;
    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("grid", stMemory, {});
        T = std::make_unique<TVirtualStringTree>();
        T->resize(700, 300);
        W = std::make_unique<TswVSTWrapper>(nullptr, T.get());
    }
    void TearDown() override
    {
        // The wrapper was given a raw pointer to the tree, so it has to go first.
        W.reset();
        T.reset();
        FreeGlobalConfig();
    }
    // Three records that land in rows 3 to 5 under the title and the header. "007" would lose its
    // zeros if it were taken for a number, and the negative amount makes the group total of
    // "Север" differ from a plain sum of sizes: 10.50 - 3.75 = 6.75.
    void Demo()
    {
        D.Add("007", "Север", "10.50", 5, QDate(2026, 3, 1));
        D.Add("Петров", "Юг", "1234.25", 7, QDate(2026, 3, 2));
        D.Add("Сидоров", "Север", "-3.75", 9, QDate(2026, 3, 3));
        W->SetRecords(D.C.Records());
    }
    QString Export(TExportWrapperToExcel &E)
    {
        // The name is the same on each call, so a second export in one test replaces the first
        // file. Read its parts before exporting again.
        const QString F = Out.filePath(QStringLiteral("grid.xlsx"));
        // EXPECT and not ASSERT, since ASSERT_TRUE returns without a value and does not compile in
        // a function that returns one.
        EXPECT_TRUE(E.Excecute(F));
        return F;
    }
};

TEST_F(XlsxExport, TitleHeaderTypedValuesFrozenPaneAndAutofilter)
{
    Demo();
    TExportWrapperToExcel E(W.get());
    const QString F = Export(E);
    const QString S = Part(F, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(S.isEmpty());
    EXPECT_EQ(CellText(S, "A1"), QStringLiteral("Звонки"));
    EXPECT_EQ(CellText(S, "A2"), QStringLiteral("Абонент"));
    EXPECT_EQ(CellText(S, "C2"), QStringLiteral("Сумма"));
    // A code stays a text, money and counts are numbers, a date is a serial day number.
    EXPECT_TRUE(Cell(S, "A3").contains(QStringLiteral("inlineStr")));
    EXPECT_EQ(CellText(S, "A3"), QStringLiteral("007"));
    // A cell without a t attribute is a number by default, so its absence shows that the amount
    // was not written as text.
    EXPECT_FALSE(Cell(S, "C4").contains(QStringLiteral("t=\"")));
    EXPECT_DOUBLE_EQ(CellText(S, "C4").toDouble(), 1234.25);
    EXPECT_EQ(CellText(S, "D5"), QStringLiteral("9"));
    // Serial days are counted from 30.12.1899, which makes 1 March 2026 day 46082.
    EXPECT_DOUBLE_EQ(CellText(S, "E3").toDouble(), double(QDate(1899, 12, 30).daysTo(QDate(2026, 3, 1))));
    EXPECT_TRUE(S.contains(QStringLiteral("ySplit=\"2\"")) && S.contains(QStringLiteral("state=\"frozen\"")));
    // The filter range begins at the header in row 2, not at the title, and ends at row 2 + 3
    // records = 5.
    EXPECT_TRUE(S.contains(QStringLiteral("<autoFilter ref=\"A2:E5\"/>"))) << S.toStdString();
    const QString Styles = Part(F, QStringLiteral("xl/styles.xml"));
    // The field's own "#,##0.00" is expected with its groups of three written out.
    EXPECT_TRUE(Styles.contains(QStringLiteral("formatCode=\"###,###,###,###,###,##0.00\"")));
    EXPECT_TRUE(Styles.contains(QStringLiteral("formatCode=\"dd.mm.yyyy\"")));
}

TEST_F(XlsxExport, AContainerWithoutACaptionGetsNoTitleRow)
{
    // Never given a caption (it starts as its name), or given an empty one.
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "cleared" : "never given");
        // In the cleared case the caption is first set and then emptied; in the other it is never
        // touched and still equals the name "calls".
        Calls U(cleared);
        if (cleared)
            U.C.SetCaption(QString());
        U.Add("007", "Север", "10.50", 5, QDate(2026, 3, 1));
        U.Add("Петров", "Юг", "1234.25", 7, QDate(2026, 3, 2));
        U.Add("Сидоров", "Север", "-3.75", 9, QDate(2026, 3, 3));
        // Declared after the container and before the wrapper, so that destruction runs wrapper,
        // tree, container.
        TVirtualStringTree Tree;
        Tree.resize(700, 300);
        TswVSTWrapper Wrapper(nullptr, &Tree);
        Wrapper.SetRecords(U.C.Records());
        TExportWrapperToExcel E(&Wrapper);
        const QString F = Export(E);
        const QString S = Part(F, QStringLiteral("xl/worksheets/sheet1.xml"));
        ASSERT_FALSE(S.isEmpty());
        EXPECT_FALSE(S.contains(QStringLiteral(">calls<"))) << "the internal name is no title";
        EXPECT_EQ(CellText(S, "A1"), QStringLiteral("Абонент"));
        EXPECT_EQ(CellText(S, "A2"), QStringLiteral("007"));
        EXPECT_TRUE(S.contains(QStringLiteral("ySplit=\"1\"")));
        // With no title everything moves up by one: header in row 1, records in rows 2 to 4, one
        // frozen row.
        EXPECT_TRUE(S.contains(QStringLiteral("<autoFilter ref=\"A1:E4\"/>"))) << S.toStdString();
    }
}

TEST_F(XlsxExport, GroupsBecomeOutlineLevelsWithTotals)
{
    Demo();
    W->AggrList()->BeginUpdate();
    TAggrItem *I = W->AggrList()->AddItem();
    I->SetAsString(QStringLiteral("1 1 amount"));
    W->AggrList()->SetEnabled(true);
    W->AggrList()->EndUpdate();
    W->GroupByField(QStringLiteral("region"), false);
    ASSERT_TRUE(W->IsGrouped());
    // A filter switched on: no autofilter then.
    W->LocalFilters()->SetEnabled(true);
    TExportWrapperToExcel E(W.get());
    const QString F = Export(E);
    const QString S = Part(F, QStringLiteral("xl/worksheets/sheet1.xml"));
    // Rows: title, header, [Север], 2 records, [Юг], 1 record, totals.
    const char *Levels[] = {"", "", "", "1", "1", "", "1", ""};
    // Rows count from 1 and the array from 0. An empty entry means that the row must have no
    // outlineLevel attribute at all.
    for (int r = 1; r <= 8; ++r) {
        SCOPED_TRACE(r);
        const QString Tag = RowTag(S, r);
        // Without this a missing row would pass the check for an absent attribute.
        ASSERT_FALSE(Tag.isEmpty());
        if (*Levels[r - 1])
            EXPECT_TRUE(Tag.contains(QStringLiteral("outlineLevel=\"%1\"").arg(Levels[r - 1]))) << Tag.toStdString();
        else
            EXPECT_FALSE(Tag.contains(QStringLiteral("outlineLevel"))) << Tag.toStdString();
    }
    // The group rows carry their totals, the last row the grid's total; all three bold.
    EXPECT_EQ(CellText(S, "A3"), QStringLiteral("Север"));
    // The group "Север" holds the first and the third record: 10.50 - 3.75 = 6.75. With 1234.25
    // from "Юг" the grid's total is 1241.00.
    EXPECT_DOUBLE_EQ(CellText(S, "C3").toDouble(), 6.75);
    EXPECT_DOUBLE_EQ(CellText(S, "C6").toDouble(), 1234.25);
    EXPECT_DOUBLE_EQ(CellText(S, "C8").toDouble(), 1241.0);
    EXPECT_FALSE(S.contains(QStringLiteral("<autoFilter")));
}

TEST_F(XlsxExport, ConditionalFormatsReachTheCells)
{
    Demo();
    TFormattingsList *L = W->Formattings();
    L->BeginUpdate();
    // The cast is unchecked: it relies on AddItem of this list creating a
    // TFieldConditionalFormatting.
    auto *Fm = static_cast<TFieldConditionalFormatting *>(L->AddItem());
    Fm->SetFieldName(QStringLiteral("region"));
    Fm->SetOperation(coEq);
    Fm->SetValueA(QStringLiteral("Юг"));
    Fm->SetBkColor(0x0000FF); // red in the suite's BGR order
    Fm->SetFontStyle(FontStyles(fsBold));
    Fm->SetEnabled(true);
    L->SetEnabled(true);
    L->EndUpdate();
    TExportWrapperToExcel E(W.get());
    const QString F = Export(E);
    const QString S = Part(F, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString Styles = Part(F, QStringLiteral("xl/styles.xml"));
    // The low byte of 0x0000FF is the red one, so the colour turns into FF0000, with the opaque
    // alpha FF in front.
    EXPECT_TRUE(Styles.contains(QStringLiteral("rgb=\"FFFF0000\""))) << Styles.toStdString();
    // Every cell of the matching row has a style; the rows before and after differ from it.
    const QRegularExpression Sx(QStringLiteral("s=\"(\\d+)\""));
    // The s attribute is an index into the cell formats of styles.xml, so equal indexes mean an
    // equal look. A4 sharing the index of B4 shows that the format covers more than the field it
    // tests.
    const QString Match = Sx.match(Cell(S, "B4")).captured(1);
    EXPECT_FALSE(Match.isEmpty());
    EXPECT_EQ(Sx.match(Cell(S, "A4")).captured(1), Match);
    EXPECT_NE(Sx.match(Cell(S, "B3")).captured(1), Match);
}

TEST_F(XlsxExport, RowsPerSheet)
{
    struct Case
    {
        const char *Name;
        // MaxRecs limits all rows of a sheet, title and header included. A limit of 5 leaves 3 for
        // records, so 6 records fill 2 sheets and 7 need a third. A limit of 2 leaves none, and
        // the default then takes all 6 on one sheet.
        int Records, MaxRecs, Sheets;
    } Cases[] = {
        {"exact multiple: no empty extra sheet", 6, 5, 2}, // caption + header + 3 data rows per sheet
        {"one more row: one more sheet", 7, 5, 3},
        {"empty grid: one sheet with the header", 0, 5, 1},
        {"not above the header rows: the default", 6, 2, 1},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        // The grid lets go of the records before Clear removes them, and gets them again once the
        // container is refilled.
        W->SetRecords(nullptr);
        D.C.Clear();
        for (int i = 0; i < C.Records; ++i)
            D.Add("x", "y", "1", i, QDate(2026, 1, 1));
        W->SetRecords(D.C.Records());
        TExportWrapperToExcel E(W.get());
        E.SetMaxRecsOnSheet(C.MaxRecs);
        const QString F = Export(E);
        EXPECT_EQ(E.SheetsCount(), C.Sheets);
        int Sheets = 0;
        // Each match adds 1. Counting the archive's entries as well as asking SheetsCount shows
        // that the sheets were really written.
        for (const QString &P : Parts(F))
            Sheets += P.startsWith(QStringLiteral("xl/worksheets/sheet"));
        EXPECT_EQ(Sheets, C.Sheets);
        // Every sheet repeats the header.
        for (int s = 1; s <= Sheets; ++s)
            EXPECT_EQ(CellText(Part(F, QStringLiteral("xl/worksheets/sheet%1.xml").arg(s)), "A2"), QStringLiteral("Абонент"));
    }
}

TEST_F(XlsxExport, LongTextsAreCutAtTheCellLimit)
{
    D.Add("x", "y", "1", 1, QDate(2026, 1, 1));
    W->SetRecords(D.C.Records());
    // Set directly in the record, since Add takes plain char strings. The letter is two bytes in
    // UTF-8 but one QChar, so a cut made by bytes would give a shorter text than the one expected
    // below.
    D.Name->SetAsString(*D.C.Records()->begin(), QString(40000, u'я'));
    TExportWrapperToExcel E(W.get());
    const QString S = Part(Export(E), QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(CellText(S, "A3").size(), XlsxMaxCellText);
}

TEST_F(XlsxExport, AProgressFormOfAnotherClassIsRefused)
{
    Demo();
    // The progress form is passed as a plain QObject, so a wrong class can only be noticed at run
    // time; it is reported by an exception, not by a false result.
    QObject NotAProgressForm;
    EXPECT_THROW(ExportWrapperToExcelFile(W.get(), Out.filePath("x.xlsx"), &NotAProgressForm), std::invalid_argument);
}

} // namespace

namespace {

// A proxy's tree: only the nodes of the asked node manager's tag, under the caption of the
// container their records come from when none is given; amounts as numbers.
TEST(XlsxProxyExport, NodesOfOneTagUnderTheirContainersCaption)
{
    QTemporaryDir Home, Out;
    bvxtest::UsePrivateHome(Home);
    CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("grid", stMemory, {});
    TbuDataContainer C{nullptr, QStringLiteral("items")};
    C.SetCaption(QStringLiteral("Товары|Товар"));
    TbuField *Id = C.CreateField(QStringLiteral("id"), fkData, ftuInteger);
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *Price = C.CreateField(QStringLiteral("price"), fkData, ftuCurrency);
    Q_UNUSED(Id);
    C.AddRecord({10, QStringLiteral("Витая пара"), QStringLiteral("3.50")});
    C.AddRecord({11, QStringLiteral("Коаксиал"), QStringLiteral("1234.10")});
    {
        // The tree and the proxy live in this inner block so that they are gone before
        // FreeGlobalConfig runs.
        TVirtualStringTree T;
        T.resize(420, 300);
        T.Header().Columns().Add().Text = QStringLiteral("Название");
        T.Header().Columns().Add().Text = QStringLiteral("Цена");
        TbuTreeProxy::BindColumnField(T.Header().Columns()[0], Name);
        TbuTreeProxy::BindColumnField(T.Header().Columns()[1], Price);
        // Added to the options already set, so that the defaults stay on.
        T.Header().SetOptions(T.Header().Options() | hoVisible);
        auto Root = std::make_unique<TbuSimpleTextNode>(&T, QStringLiteral("[Склад]"), 0);
        Root->SetTag(0);
        auto Items = std::make_unique<TbuSimpleContainerNode>(&T, C.Records(), "id", "", "", "name;price", "name");
        Items->SetTag(1);
        // From here the root owns the container node, and the proxy below takes over the root.
        Root->SetChilds(std::move(Items));
        TbuTreeProxy P(&T, std::move(Root));
        P.InitTree(true);

        const QString F = Out.filePath(QStringLiteral("proxy.xlsx"));
        // Tag 1 picks the container node, and the empty caption makes the export look up the
        // container's own. Title, header and two records fill rows 1 to 4.
        ASSERT_TRUE(ExportProxyToExcelFile(&P, 1, QString(), F));
        const QString S = Part(F, QStringLiteral("xl/worksheets/sheet1.xml"));
        EXPECT_EQ(CellText(S, "A1"), QStringLiteral("Товары"));
        EXPECT_EQ(CellText(S, "A2"), QStringLiteral("Название"));
        EXPECT_EQ(CellText(S, "A3"), QStringLiteral("Витая пара"));
        EXPECT_EQ(CellText(S, "A4"), QStringLiteral("Коаксиал"));
        EXPECT_DOUBLE_EQ(CellText(S, "B4").toDouble(), 1234.10);
        EXPECT_TRUE(CellText(S, "A5").isEmpty()) << "the text node of tag 0 is left out";
        EXPECT_FALSE(S.contains(QStringLiteral("<autoFilter"))) << "a proxy export gets no autofilter";

        // Every tag: the text node too, under the caption given.
        ASSERT_TRUE(ExportProxyToExcelFile(&P, -1, QStringLiteral("Склад"), F));
        const QString All = Part(F, QStringLiteral("xl/worksheets/sheet1.xml"));
        EXPECT_EQ(CellText(All, "A1"), QStringLiteral("Склад"));
        // The text node takes row 3 here, which moves the first record down to row 4.
        EXPECT_EQ(CellText(All, "A3"), QStringLiteral("[Склад]"));
        EXPECT_EQ(CellText(All, "A4"), QStringLiteral("Витая пара"));

        // A container without a caption: no title row, not its internal name.
        C.SetCaption(QString());
        ASSERT_TRUE(ExportProxyToExcelFile(&P, 1, QString(), F));
        const QString Untitled = Part(F, QStringLiteral("xl/worksheets/sheet1.xml"));
        EXPECT_EQ(CellText(Untitled, "A1"), QStringLiteral("Название"));
        EXPECT_EQ(CellText(Untitled, "A2"), QStringLiteral("Витая пара"));
    }
    FreeGlobalConfig();
}

} // namespace
