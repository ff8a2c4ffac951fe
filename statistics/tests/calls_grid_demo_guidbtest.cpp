// The call list's grid tools over a month of the demo calls: the tools in the grid's toolbar and menu, a
// column hidden and the rows sorted by cost, the page's own rows still found behind a sorted view,
// and the workbook export writing exactly the rows and columns shown, read back from the file.
#include "data_module.h"
#include "main_window.h"

#include "statistics/calls_page.h"
#include "call_columns.h"
#include "statistics/stat_grid_tools.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// An .xlsx is a zip of XML parts; unzip reads one part back.
QString Part(const QString &AFile, const QString &AName)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), AFile, AName});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The cells of a 1-based row of the sheet: reference letters to the cell's XML.
QMap<QString, QString> RowCells(const QString &ASheet, int ARow)
{
    QMap<QString, QString> out;
    const QRegularExpression row(QStringLiteral("<row r=\"%1\"[^>]*>(.*?)</row>").arg(ARow));
    const QString body = row.match(ASheet).captured(1);
    const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+)%1\"[^>]*?(/>|>.*?</c>)").arg(ARow));
    for (auto it = cell.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        out[m.captured(1)] = m.captured(0);
    }
    return out;
}

QString CellText(const QString &ACell)
{
    static const QRegularExpression t(QStringLiteral("<(?:t|v)[^>]*>(.*?)</(?:t|v)>"));
    return t.match(ACell).captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString Letters(int AColumn)
{
    QString s;
    for (int n = AColumn + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

QStringList ActionNames(const QList<QAction *> &AActions)
{
    QStringList out;
    for (const QAction *a : AActions)
        if (!a->objectName().isEmpty())
            out << a->objectName();
    return out;
}

class TraforaCallsGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The month of the most rated calls of the demo, with costs of more than one amount.
        const QStringList p = QString::fromStdString(scalar(c.get(),
            "select min(call_dt)::date || '|' || max(call_dt)::date from billing_calls"
            " group by date_trunc('month', call_dt) having count(distinct cost) > 2"
            " order by count(*) desc, 1 limit 1")).split(u'|');
        ASSERT_EQ(p.size(), 2);
        RegisterStatisticsClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        QApplication::processEvents();
        page = window->ActivePage();
        ASSERT_NE(page, nullptr);
        page->edFrom->setDate(QDate::fromString(p[0], Qt::ISODate));
        page->edTo->setDate(QDate::fromString(p[1], Qt::ISODate));
        ASSERT_TRUE(page->Search());
        ASSERT_GE(page->Result().Rows.size(), size_t(3));
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        window.reset();
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    QAction *Tool(const char *AName) const { return page->findChild<QAction *>(QLatin1String(AName)); }
    QString Header(int AColumn) const
    {
        return page->vstData->model()->headerData(AColumn, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
    TframeCalls *page = nullptr;
};

} // namespace

TEST_F(TraforaCallsGrid, TheGridHasTheToolsInItsToolbarAndMenuAndAColumnIsHiddenByThem)
{
    // The tools are on the grid's toolbar and in its popup menu, beside the page's own commands.
    auto *bar = page->findChild<QToolBar *>(QStringLiteral("tbData"));
    ASSERT_NE(bar, nullptr);
    for (const char *name : {"acFields", "acCancelSort", "acCopyRow", "acExportToExcel"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(Tool(name), nullptr);
        EXPECT_TRUE(ActionNames(bar->actions()).contains(QLatin1String(name)));
    }
    EXPECT_TRUE(ActionNames(bar->actions()).contains(QStringLiteral("acSum")));
    QMenu *tools = nullptr;
    for (QAction *a : page->pmData->actions())
        if (a->menu() && a->menu()->objectName() == u"pmGridTools")
            tools = a->menu();
    ASSERT_NE(tools, nullptr);
    QStringList inMenu = ActionNames(tools->actions());
    EXPECT_TRUE(inMenu.contains(QStringLiteral("acExportToExcel")));
    EXPECT_TRUE(inMenu.contains(QStringLiteral("acCopyAll")));
    EXPECT_TRUE(inMenu.contains(QStringLiteral("acFields")));
    EXPECT_TRUE(ActionNames(page->pmData->actions()).contains(QStringLiteral("acMarkTraffic")));

    // The columns submenu lists every column; unticking one hides it, ticking shows it again.
    QMenu *columns = Tool("acFields")->menu();
    ASSERT_NE(columns, nullptr);
    emit columns->aboutToShow();
    QAction *wire = nullptr;
    for (QAction *a : columns->actions())
        if (a->text() == Header(CallCol("wire")))
            wire = a;
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(columns->actions().size(), page->vstData->model()->columnCount());
    wire->setChecked(false);
    EXPECT_TRUE(page->vstData->isColumnHidden(CallCol("wire")));
    emit columns->aboutToShow();
    for (QAction *a : columns->actions())
        if (a->text() == Header(CallCol("wire")))
            a->setChecked(true);
    EXPECT_FALSE(page->vstData->isColumnHidden(CallCol("wire")));

    // Copying everything gives the header and one line a record, in the grid's texts.
    const QString all = page->GridTools->ShownText(false, true);
    const QStringList lines = all.split(u'\n');
    ASSERT_EQ(lines.size(), int(page->Result().Rows.size()) + 1);
    // The columns hidden at first (the cuts of the call time) are not copied.
    const QStringList heads = lines[0].split(u'\t');
    EXPECT_TRUE(heads.contains(Header(CallCol("cost"))));
    EXPECT_FALSE(heads.contains(Header(CallCol("$call_time10m"))));
    EXPECT_EQ(lines[1].split(u'\t').value(int(heads.indexOf(Header(CallCol("cost"))))),
              page->vstData->model()->index(0, CallCol("cost")).data().toString());
}

// The columns hidden at first are not read; showing one, or totalling by one, reads it then for
// the rows there, with the values a search asking for it gives.
TEST_F(TraforaCallsGrid, AColumnHiddenAtFirstIsReadWhenShownOrTotalledBy)
{
    const size_t rows = page->Result().Rows.size();
    const int code = CallCol("client_code"), type = CallCol("service_type"), client = CallCol("client");
    ASSERT_TRUE(page->Result().Unfilled.contains("client_code"));
    ASSERT_TRUE(page->Result().Unfilled.contains("service_type"));
    EXPECT_FALSE(page->Result().Unfilled.contains("contract"));
    const auto filled = [&](int AColumn) {
        int n = 0;
        for (const QVariantList &r : page->Result().Rows)
            n += r[AColumn].isValid() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(filled(code), 0);
    int withClient = 0;
    for (const QVariantList &r : page->Result().Rows)
        withClient += r[client].isValid() ? 1 : 0;
    ASSERT_GT(withClient, 0);

    QMenu *columns = Tool("acFields")->menu();
    ASSERT_NE(columns, nullptr);
    emit columns->aboutToShow();
    for (QAction *a : columns->actions())
        if (a->text() == Header(code))
            a->setChecked(true);
    EXPECT_FALSE(page->vstData->isColumnHidden(code));
    EXPECT_FALSE(page->Result().Unfilled.contains("client_code"));
    EXPECT_EQ(page->Result().Rows.size(), rows);
    EXPECT_EQ(filled(code), withClient);
    // The other columns shown stay as they were.
    EXPECT_FALSE(page->vstData->isColumnHidden(CallCol("cost")));
    EXPECT_TRUE(page->vstData->isColumnHidden(CallCol("$call_time10m")));

    page->cbTotalsGroup->setCurrentIndex(page->cbTotalsGroup->findData(QStringLiteral("service_type")));
    EXPECT_FALSE(page->Result().Unfilled.contains("service_type"));
    EXPECT_GT(filled(type), 0);

    // The same values as a search that asks for every column.
    TCallSearchParams p = page->ControlsToParams();
    TStatTable all;
    TCallSearch::Load(dm->DBConnection(), p, all);
    ASSERT_EQ(all.Rows.size(), rows);
    for (size_t r = 0; r < rows; ++r) {
        EXPECT_EQ(page->Result().Rows[r][code], all.Rows[r][code]) << r;
        EXPECT_EQ(page->Result().Rows[r][type], all.Rows[r][type]) << r;
    }
}

TEST_F(TraforaCallsGrid, SortedByCostTheViewStillActsOnThePagesOwnRecords)
{
    const TStatTable &res = page->Result();
    QTableView *v = page->vstData;
    v->sortByColumn(CallCol("cost"), Qt::DescendingOrder);
    const int n = v->model()->rowCount();
    ASSERT_EQ(n, int(res.Rows.size()));
    // Costs go down the view, compared as numbers, not as texts.
    for (int r = 1; r < n; ++r)
        EXPECT_GE(v->model()->index(r - 1, CallCol("cost")).data(StatValueRole).toString().toDouble(),
                  v->model()->index(r, CallCol("cost")).data(StatValueRole).toString().toDouble())
            << "row " << r;
    // A record the sort moved: selected by its own row it is the one selected, viewed and counted.
    int moved = -1;
    for (int order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        v->sortByColumn(CallCol("cost"), Qt::SortOrder(order));
        for (int r = 0; r < n && moved < 0; ++r)
            if (page->GridTools->SourceRow(r) != r)
                moved = r;
        if (moved >= 0)
            break;
    }
    ASSERT_GE(moved, 0);
    const int own = page->GridTools->SourceRow(moved);
    ASSERT_GE(own, 0);
    EXPECT_EQ(page->GridTools->ViewRow(own), moved);
    page->SelectRows({own});
    EXPECT_EQ(page->SelectedRows(), QList<int>{own});
    EXPECT_EQ(v->selectionModel()->selectedRows().value(0).row(), moved);
    page->acSumSelOnly->setChecked(true);
    EXPECT_EQ(page->vstTotals->item(page->vstTotals->rowCount() - 1, 1)->text(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(page->vstTotals->item(page->vstTotals->rowCount() - 1, 3)->text().toDouble(),
                     res.Rows[size_t(own)][CallCol("cost")].toString().toDouble());
    page->acSumSelOnly->setChecked(false);
    v->setCurrentIndex(v->model()->index(moved, CallCol("phone")));
    QWidget *view = page->ViewRecord(false);
    ASSERT_NE(view, nullptr);
    auto *fields = view->findChild<QTableWidget *>(QStringLiteral("vstRecord"));
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->item(CallCol("call_id"), 1)->text(), res.Rows[size_t(own)][CallCol("call_id")].toString());
    view->close();
    // Without the sort the view is in the result's order again.
    page->GridTools->acCancelSort->trigger();
    for (int r = 0; r < n; ++r)
        ASSERT_EQ(page->GridTools->SourceRow(r), r);
}

// The grid shows the call's time as the programs show times, not as it is stored.
TEST_F(TraforaCallsGrid, TheGridShowsTimesInTheProgramsFormat)
{
    const TStatTable &res = page->Result();
    QAbstractItemModel *m = page->vstData->model();
    const int when = CallCol("call_dt");
    for (int r = 0; r < int(res.Rows.size()); ++r) {
        SCOPED_TRACE(r);
        const QString stored = res.Rows[size_t(page->GridTools->SourceRow(r))][when].toString();
        const QDateTime t = QDateTime::fromString(stored.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(t.isValid()) << stored.toStdString();
        EXPECT_EQ(m->data(m->index(r, when), Qt::DisplayRole).toString(), t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    }
}

TEST_F(TraforaCallsGrid, TheWorkbookHoldsTheRowsAndColumnsShownInTheirOrder)
{
    const TStatTable &res = page->Result();
    QTableView *v = page->vstData;
    v->setColumnHidden(CallCol("wire"), true);
    // The cost moved to the front, the rows sorted by it, highest first.
    v->horizontalHeader()->moveSection(v->horizontalHeader()->visualIndex(CallCol("cost")), 0);
    v->sortByColumn(CallCol("cost"), Qt::DescendingOrder);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString file = out.filePath(QStringLiteral("calls.xlsx"));
    ASSERT_TRUE(page->GridTools->ExportToExcelFile(file));
    const QString sheet = Part(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(sheet.isEmpty());

    // Row 1 the title: the search described; row 2 the shown headers in the shown order.
    EXPECT_EQ(CellText(RowCells(sheet, 1).value(QStringLiteral("A"))), page->GetSearchDescription().section(u'\r', 0, 0));
    QStringList shown;
    for (int vi = 0; vi < v->horizontalHeader()->count(); ++vi)
        if (const int col = v->horizontalHeader()->logicalIndex(vi); !v->isColumnHidden(col))
            shown << Header(col);
    ASSERT_EQ(shown.first(), Header(CallCol("cost")));
    EXPECT_FALSE(shown.contains(Header(CallCol("wire"))));
    const QMap<QString, QString> head = RowCells(sheet, 2);
    ASSERT_EQ(head.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(CellText(head.value(Letters(i))), shown[i]) << i;

    // One row a record, in the view's order; the cost a number equal to the record's, the date a
    // date value, the client a text; nothing after the last record.
    const int phone = int(shown.indexOf(Header(CallCol("phone")))), when = int(shown.indexOf(Header(CallCol("call_dt"))));
    ASSERT_GE(phone, 0);
    ASSERT_GE(when, 0);
    for (int r = 0; r < int(res.Rows.size()); ++r) {
        SCOPED_TRACE(r);
        const QVariantList &rec = res.Rows[size_t(page->GridTools->SourceRow(r))];
        const QMap<QString, QString> cells = RowCells(sheet, r + 3);
        const QString cost = cells.value(QStringLiteral("A"));
        EXPECT_FALSE(cost.contains(QStringLiteral("t=\"inlineStr\"")) || cost.contains(QStringLiteral("t=\"s\"")));
        EXPECT_DOUBLE_EQ(CellText(cost).toDouble(), rec[CallCol("cost")].toString().toDouble());
        EXPECT_EQ(CellText(cells.value(Letters(phone))), rec[CallCol("phone")].toString());
        const QString stamp = cells.value(Letters(when));
        EXPECT_FALSE(stamp.contains(QStringLiteral("t=\"")));
        EXPECT_GT(CellText(stamp).toDouble(), 40000.0);
    }
    EXPECT_TRUE(RowCells(sheet, int(res.Rows.size()) + 3).isEmpty());
}

// The number format of a cell of the sheet: its style's format code in the workbook's styles.
QString CellFormat(const QString &AFile, const QString &ACell)
{
    static const QRegularExpression style(QStringLiteral("\\bs=\"(\\d+)\""));
    const int xf = style.match(ACell).captured(1).toInt();
    const QString styles = Part(AFile, QStringLiteral("xl/styles.xml"));
    const QString xfs = QRegularExpression(QStringLiteral("<cellXfs[^>]*>(.*?)</cellXfs>")).match(styles).captured(1);
    QStringList ids;
    for (auto it = QRegularExpression(QStringLiteral("<xf [^>]*numFmtId=\"(\\d+)\"")).globalMatch(xfs); it.hasNext();)
        ids << it.next().captured(1);
    const QString id = ids.value(xf);
    const QRegularExpression code(QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"([^\"]*)\"").arg(id));
    return code.match(styles).captured(1).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

// Durations go to the workbook as time values shown as the grid shows them, the call's date as a
// date, and "Услуга" names the service by its type as the grid does, not by its id.
TEST_F(TraforaCallsGrid, TheWorkbookTypesDurationsAndDatesAndNamesTheService)
{
    const TStatTable &res = page->Result();
    QAbstractItemModel *m = page->vstData->model();
    const int service = CallCol("service_id");
    for (int r = 0; r < int(res.Rows.size()); ++r) {
        SCOPED_TRACE(r);
        const QVariant id = res.Rows[size_t(page->GridTools->SourceRow(r))][service];
        ASSERT_TRUE(id.isValid());
        const std::string name = scalar(c.get(), "select st.name from services s join service_types st"
                                                 " on st.service_type_id = s.service_type_id where s.service_id = "
                                                     + id.toString().toStdString());
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(m->data(m->index(r, service)).toString().toStdString(), name);
    }
    // Minutes and seconds, and hours with them.
    for (const TDurationOutputFormat f : {dofMinutes, dofHours, dofSecDiv60}) {
        SCOPED_TRACE(int(f));
        page->SetOutputFormat(f, vofKb);
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        const QString file = out.filePath(QStringLiteral("calls.xlsx"));
        ASSERT_TRUE(page->GridTools->ExportToExcelFile(file));
        const QString sheet = Part(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        QStringList shown;
        for (int vi = 0; vi < m->columnCount(); ++vi)
            if (const int col = page->vstData->horizontalHeader()->logicalIndex(vi); !page->vstData->isColumnHidden(col))
                shown << Header(col);
        const int value = int(shown.indexOf(Header(CallCol("value")))), day = int(shown.indexOf(Header(CallCol("$call_date")))),
                  serviceAt = int(shown.indexOf(Header(service)));
        ASSERT_GE(value, 0);
        ASSERT_GE(day, 0);
        ASSERT_GE(serviceAt, 0);
        for (int r = 0; r < int(res.Rows.size()); ++r) {
            SCOPED_TRACE(r);
            const QVariantList &rec = res.Rows[size_t(page->GridTools->SourceRow(r))];
            const QMap<QString, QString> cells = RowCells(sheet, r + 3);
            const QString v = cells.value(Letters(value));
            ASSERT_FALSE(v.contains(QStringLiteral("t=\""))) << v.toStdString();
            const qint64 seconds = rec[CallCol("value")].toString().section(u'.', 0, 0).toLongLong();
            if (f == dofSecDiv60) {
                EXPECT_EQ(CellFormat(file, v), QStringLiteral("0.00"));
                EXPECT_EQ(QString::number(CellText(v).toDouble(), 'f', 2), m->data(m->index(r, CallCol("value"))).toString());
            } else {
                EXPECT_EQ(qRound64(CellText(v).toDouble() * 86400), seconds);
                EXPECT_EQ(CellFormat(file, v), f == dofHours ? QStringLiteral("[h]\\:mm\\:ss") : QStringLiteral("[m]\\:ss"));
            }
            const QString d = cells.value(Letters(day));
            ASSERT_FALSE(d.contains(QStringLiteral("t=\""))) << d.toStdString();
            const QDate date = QDate::fromString(rec[CallCol("$call_date")].toString(), QStringLiteral("yyyy-MM-dd"));
            EXPECT_EQ(qint64(CellText(d).toDouble()), QDate(1899, 12, 30).daysTo(date));
            EXPECT_EQ(CellFormat(file, d), QStringLiteral("dd.mm.yyyy"));
            EXPECT_EQ(CellText(cells.value(Letters(serviceAt))), m->data(m->index(r, service)).toString());
        }
    }
}

// The export asks where the workbook goes and says where it went; no temporary file is handed
// to a viewer that may not exist.
TEST_F(TraforaCallsGrid, TheExportAsksWhereToSaveAndSaysWhereItSaved)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString file = out.filePath(QStringLiteral("мои звонки.xlsx"));
    QString proposed;
    TStatGridTools::AskExportFile = [&](QWidget *, const QString &AProposed) {
        proposed = AProposed;
        return file;
    };
    bvxtest::SinkGuard sink(IDOK);
    page->GridTools->acExportToExcel->trigger();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".xlsx"))) << proposed.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Данные сохранены в файл ") + QDir::toNativeSeparators(file));
    // Cancelled: nothing written, nothing said.
    TStatGridTools::AskExportFile = [](QWidget *, const QString &) { return QString(); };
    bvxtest::Boxes::seen.clear();
    EXPECT_TRUE(page->GridTools->ExportToExcel().isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    TStatGridTools::AskExportFile = {};
}

// Totals never add up money of two currencies: by call type and currency at first, each group is
// of one currency, each currency has its total and the last line counts every call without a cost;
// grouped by a zone, the groups split by currency too. Worked out by hand for three calls.
TEST_F(TraforaCallsGrid, TotalsKeepEachCurrencyApart)
{
    bvxtest::exec(c.get(),
                  "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value, cost, currency,"
                  " service_class, source_id) values"
                  " (965001, '2027-06-15 10:00:00', 51, '4957003001', 'L', '74951230001', 60, 1.50, 'RUB', 'T', 201),"
                  " (965002, '2027-06-15 11:00:00', 51, '4957003001', 'L', '74951230002', 30, 0.25, 'USD', 'T', 201),"
                  " (965003, '2027-06-15 12:00:00', 51, '4957003001', 'M', '79161230003', 90, 2.10, 'RUB', 'T', 201)"
                  " on conflict do nothing");
    page->edFrom->setDate(QDate(2027, 6, 15));
    page->edTo->setDate(QDate(2027, 6, 15));
    ASSERT_TRUE(page->Search());
    const auto lines = [this] {
        QStringList out;
        QTableWidget *t = page->vstTotals;
        for (int r = 0; r < t->rowCount(); ++r)
            out << QStringList{t->item(r, 0)->text(), t->item(r, 1)->text(), t->item(r, 2)->text(), t->item(r, 3)->text()}
                       .join(u'|');
        return out;
    };
    EXPECT_EQ(page->cbTotalsGroup->currentText(), QStringLiteral("Тип направления, валюта"));
    EXPECT_EQ(lines(), (QStringList{"L, RUB|1|1:00|1.50", "L, USD|1|0:30|0.25", "M, RUB|1|1:30|2.10",
                                    "Итого, RUB|2|2:30|3.60", "Итого, USD|1|0:30|0.25", "Итого|3|3:00|"}));
    page->SetTotalsGroup(QStringLiteral("zone"));
    EXPECT_EQ(lines(), (QStringList{"(нет), RUB|2|2:30|3.60", "(нет), USD|1|0:30|0.25", "Итого, RUB|2|2:30|3.60",
                                    "Итого, USD|1|0:30|0.25", "Итого|3|3:00|"}));
    // One currency: no currency lines, and the total has its cost.
    page->acSumSelOnly->setChecked(true);
    page->SelectRows({0, 2});
    EXPECT_EQ(lines(), (QStringList{"(нет)|2|2:30|3.60", "Итого|2|2:30|3.60"}));
    page->acSumSelOnly->setChecked(false);
}

// The traffic page over two internet records of its own: each shows its collection time and its
// speed (1500000 B in 60 s are 200 Kbit/s; a record collected in no time has none), and the
// search's description names traffic.
TEST_F(TraforaCallsGrid, TheTrafficPageShowsCollectionTimeAndSpeedShot)
{
    bvxtest::exec(c.get(),
                  "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, value, cost, currency,"
                  " service_class, source_id, protocol, duration) values"
                  " (966001, '2027-06-16 10:00:00', 51, '10.0.0.1', 'N', 1500000, 1.50, 'RUB', 'I', 202, 'N', 60),"
                  " (966002, '2027-06-16 11:00:00', 51, '10.0.0.1', 'N', 5000, 0.05, 'RUB', 'I', 202, 'N', 0)"
                  " on conflict do nothing");
    TframeCalls *traffic = window->ShowPage(1);
    ASSERT_NE(traffic, nullptr);
    ASSERT_EQ(traffic->ServiceClass(), QStringLiteral("I"));
    traffic->edFrom->setDate(QDate(2027, 6, 16));
    traffic->edTo->setDate(QDate(2027, 6, 16));
    ASSERT_TRUE(traffic->Search());
    ASSERT_EQ(traffic->Result().Rows.size(), size_t(2));
    QAbstractItemModel *m = traffic->vstData->model();
    const auto column = [m](const QString &ACaption) {
        for (int i = 0; i < m->columnCount(); ++i)
            if (m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() == ACaption)
                return i;
        return -1;
    };
    const int duration = column(QStringLiteral("Длит. сбора статистики")), speed = column(QStringLiteral("Скорость, Кбит/сек"));
    ASSERT_GE(duration, 0);
    ASSERT_GE(speed, 0);
    EXPECT_GE(column(QStringLiteral("Основная группа клиентов")), 0);
    const auto cell = [m](int ARow, int AColumn) { return m->data(m->index(ARow, AColumn), Qt::DisplayRole).toString(); };
    EXPECT_EQ(cell(0, duration), QStringLiteral("60"));
    EXPECT_EQ(cell(0, speed).toDouble(), 200.0) << cell(0, speed).toStdString();
    EXPECT_EQ(cell(1, duration), QStringLiteral("0"));
    EXPECT_EQ(cell(1, speed), QString());
    EXPECT_TRUE(traffic->GetSearchDescription().startsWith(QStringLiteral("Трафик за 16.06.2027 - 16.06.2027")))
        << traffic->GetSearchDescription().toStdString();
    traffic->vstData->horizontalHeader()->setSectionHidden(duration, false);
    traffic->vstData->scrollTo(m->index(0, speed));
    window->resize(1400, 700);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_traffic_speed"));
}

// The call types of a template: written together or apart, each letter is checked; a letter
// that is no call type is named in the error and changes nothing.
TEST_F(TraforaCallsGrid, ATemplatesCallTypesAreReadLetterByLetter)
{
    const auto checked = [this] {
        QStringList out;
        for (int i = 0; i < page->lstCallTypes->count(); ++i)
            if (page->lstCallTypes->item(i)->checkState() == Qt::Checked)
                out << page->lstCallTypes->item(i)->data(Qt::UserRole).toString();
        out.sort();
        return out;
    };
    const struct
    {
        const char *Value;
        QStringList Want;
    } cases[] = {{"LM", {"L", "M"}}, {"L,M", {"L", "M"}}, {"'W'", {"W"}}, {"", {}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Value);
        page->ApplySearchParams(QStringLiteral("CallTypes=") + QString::fromUtf8(k.Value) + QStringLiteral("\r\n"));
        EXPECT_EQ(checked(), k.Want);
    }
    page->ApplySearchParams(QStringLiteral("CallTypes=L\r\n"));
    try {
        page->ApplySearchParams(QStringLiteral("CallTypes=MQ\r\n"));
        ADD_FAILURE() << "an unknown call type was taken";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Тип направления с кодом Q не найден."));
    }
    EXPECT_EQ(checked(), QStringList{"L"});
}
