// The accounting export from bxBill over the demo database, logged in as the demo operator: a
// month's documents chosen in the list and written as dBase (Windows and DOS) and as text, the
// text checked against its golden file; a document type that is not exported blocks the file and
// shows the error page. The file dialog and the error page leave their pictures.
#include "data_module.h"
#include "main_window.h"

#include "billpacks/bill_packs.h"
#include "bills/bills_list.h"
#include "docoutput/c1_export_dialog.h"
#include "docoutput/cml_export_dialog.h"
#include "docoutput/partner_exporter.h"
#include "docoutput/sov_summary_dialog.h"

#include "base/global_config.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/global_params.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Fixture that runs the real main window against a PostgreSQL database and drives its exports
// through replaceable hooks: a test selects two prepared documents in the list, sets
// std::function-style members that stand in for file dialogs, questions and reports, triggers an
// action, then reads the files written to a temporary directory. Two connections are in play: c
// changes and checks rows directly, while dm is the application's own data module. SetUp fixes
// sums, dates and numbers that the golden files and the literals in the tests repeat, so a change
// to its data must be carried into both.
class DocumentExports : public ::testing::Test
{
protected:
    // The order matters: the database is renewed before anything connects to it, the rows are
    // prepared before the application starts, and the window comes last because it works through
    // the global DM.
    void SetUp() override
    {
        // Each test makes the same numbered documents and marks them exported: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The search path set here stays with this connection. The "returning 1" gives the update
        // a row, so there is a value for scalar to read.
        scalar(c.get(), "set search_path = brovix, oracle; "
                        "update doc_types set export_code = 'СЧЕТ' where doc_type_id = 201 returning 1");
        scalar(c.get(), "update brovix.bill_entry_types set export_code = 'AP' returning 1");
        scalar(c.get(), "update brovix.clients c set export_code = 'EXP-' || c.code "
                        "from brovix.client_contracts cc where cc.client_id = c.client_id and cc.export_code = 'CNT-2001' returning 1");
        // Makes two documents with k = 1 and 2: sums 1000.5 and 2001.0, dates 02.12.2026 and
        // 03.12.2026, numbers 1C-001 and 1C-002, both for the period of November 2026. The entry
        // inserted for each carries the whole sum with nds_sum 0. Nothing reads the part named e,
        // but PostgreSQL still runs a data-modifying WITH to its end, so the entries are made. The
        // quotes inside the remark give the text export something to escape.
        const std::string ids = scalar(c.get(),
            "with b as (insert into brovix.bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
            "bill_date, total_sum, nds_sum, currency, bill_number, remark) select cc.client_id, cc.contract_id, "
            "(select min(service_group_id) from brovix.service_groups sg where sg.contract_id = cc.contract_id), 201, "
            "timestamp '2026-11-01', timestamp '2026-11-30', timestamp '2026-12-01' + k * interval '1 day', "
            "1000.5 * k, 166.75 * k, 'RUB', '1C-00' || k, 'За ноябрь \"итог\"' from brovix.client_contracts cc "
            "cross join generate_series(1, 2) k where cc.export_code = 'CNT-2001' returning bill_id, service_group_id, total_sum) "
            ", e as (insert into brovix.doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, "
            "currency, entry_type_id, sort_order) select b.service_group_id, 201, timestamp '2026-11-01', b.total_sum, 0, "
            "'Абонентская плата', b.bill_id, 'RUB', (select min(bill_entry_type_id) from brovix.bill_entry_types), 1 from b "
            "returning 1) select string_agg(bill_id::text, ',' order by bill_id) from b");
        // The ids come sorted, and the tests rely on bills[0] being 1C-001 and bills[1] being
        // 1C-002.
        for (const QString &s : QString::fromStdString(ids).split(u','))
            bills << s.toLongLong();
        RegisterDocumentsClasses();
        dm = std::make_unique<OperatorDM>();
        // DM is the global pointer through which application code reaches the data module, so it
        // is set before the first call on the module and before the window exists.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Both hold state outside the fixture, which would otherwise carry over from an earlier
        // test in the same process to this renewed database.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        window = std::make_unique<TfrmMain>();
        window->show();
        QApplication::processEvents();
    }
    // Googletest calls this even when an ASSERT in SetUp has failed, so the data module or its
    // connection may not exist yet. The window goes first, while the module it works with is still
    // alive; the configuration is freed last.
    void TearDown() override
    {
        window.reset();
        if (dm) {
            // A test that stopped halfway may leave a transaction open; it is rolled back before
            // the connection is freed.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Finds the month's documents by number and selects them.
    void SelectMonth()
    {
        window->frameBills->AddBills(bills);
        const QList<qint64> shown = window->frameBills->ShownIds();
        // An ASSERT in a helper leaves the helper alone, not the calling test: if an id is
        // missing, nothing gets selected here and the test goes on with its failure already
        // recorded.
        for (qint64 id : bills)
            ASSERT_TRUE(shown.contains(id)) << id;
        window->frameBills->SelectIds(bills);
        // Brings the window's actions in line with the new selection before a test triggers one of
        // them.
        window->ActionListUpdate();
    }
    // A missing file and an empty one both come back as an empty array. Where an empty file is
    // acceptable, the tests ask QFile::exists instead.
    static QByteArray Read(const QString &APath)
    {
        QFile f(APath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Shot(QWidget *AWidget, const char *AName)
    {
        // The widget is shown and its pending events handled first, so that it has been laid out
        // and painted when the picture is taken.
        AWidget->show();
        QApplication::processEvents();
        bvxtest::SaveShot(AWidget, QString::fromLatin1(AName));
    }

    // Both directories are deleted with the fixture object, so files exported by one test are
    // never seen by the next.
    QTemporaryDir home, out;
    bvxtest::PGconnPtr c;
    QList<qint64> bills;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(DocumentExports, AMonthGoesToTheAccountingProgramAsDbfAndTextShot)
{
    ASSERT_EQ(bills.size(), 2);
    SelectMonth();
    // Answers the question about marking the documents as exported, so that no dialog waits for a
    // user. The marking itself has its own test further down.
    window->AskMarkExported = [](bool &) { return mrNo; };
    QString target;
    bool asDbf = true;
    QString informed, errors;
    // The hooks capture the locals by reference: changing target or asDbf between two triggers
    // changes what the next export is told, without installing the hooks again.
    window->PrepareC1Exporter = [&](TC1Exporter &AExporter) {
        AExporter.ChooseFile = [&](QString &AFileName, bool &ADbf) {
            // The dialog is built for its picture alone. The name and format handed back come from
            // the test's variables, not from its controls.
            TfrmC1ExportFile d(AFileName, ADbf);
            Shot(&d, "bxbill_c1_export_file");
            AFileName = target;
            ADbf = asDbf;
            return true;
        };
        AExporter.Inform = [&](const QString &AText) { informed = AText; };
        AExporter.ShowErrors = [&](const QString &, const QString &AHtml) { errors = AHtml; };
    };

    // The name is given as .txt on purpose: the exporter puts the extension of the chosen format
    // in its place, so the file to look for is bills.dbf.
    target = out.filePath(QStringLiteral("bills.txt"));
    window->acExportTo1C->trigger();
    const QByteArray dbf = Read(out.filePath(QStringLiteral("bills.dbf")));
    ASSERT_FALSE(dbf.isEmpty()) << errors.toStdString();
    EXPECT_EQ(informed, QStringLiteral("Экспорт в файл %1 успешно выполнен").arg(out.filePath(QStringLiteral("bills.dbf"))));
    // The checks by position follow the dBase header: byte 0 is the version, bytes 1 to 3 the date
    // of the last update, byte 4 the low byte of the record count, and byte 29 the code page mark.
    EXPECT_EQ(dbf[0], 3);
    EXPECT_EQ(quint8(dbf[29]), 0xC9);
    // Four records for two documents with one entry each, that is, two records per document.
    EXPECT_EQ(dbf[4], 4) << "two documents with one line each";
    EXPECT_TRUE(dbf.contains("1C-001")) << "the documents' numbers";
    EXPECT_TRUE(dbf.contains("           1000.5000"));
    // The whole file but the day of writing in its header.
    QFile goldenDbf(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/documents/tests/golden/c1_export.dbf"));
    ASSERT_TRUE(goldenDbf.open(QIODevice::ReadOnly));
    // The date of writing changes from day to day, so its three bytes are zeroed before the
    // comparison. The golden file has to hold zeros in the same place.
    QByteArray undated = dbf;
    undated.replace(1, 3, QByteArray(3, '\0'));
    EXPECT_EQ(undated, goldenDbf.readAll());

    window->acExportTo1CDos->trigger();
    // The DOS export writes over the same bills.dbf, whose Windows version is already in memory.
    // The text bytes depend on the code page, so the mark and the size are compared: the record
    // layout has to stay the same.
    const QByteArray dos = Read(out.filePath(QStringLiteral("bills.dbf")));
    EXPECT_EQ(quint8(dos[29]), 0x26);
    EXPECT_EQ(dos.size(), dbf.size());

    asDbf = false;
    // Without any extension in the chosen name the exporter adds .csv itself.
    target = out.filePath(QStringLiteral("bills"));
    window->acExportTo1C->trigger();
    const QByteArray csv = Read(out.filePath(QStringLiteral("bills.csv")));
    QFile golden(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/documents/tests/golden/c1_export.csv"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv, golden.readAll());

    // An unexported document type blocks the whole file.
    scalar(c.get(), "update brovix.doc_types set export_code = '-' where doc_type_id = 201 returning 1");
    // The previous run left this file behind. It has to go first, or its presence would say
    // nothing about whether the blocked export wrote one.
    QFile::remove(out.filePath(QStringLiteral("bills.csv")));
    window->acExportTo1C->trigger();
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("bills.csv"))));
    // The document type's name is expected with &quot; because the message is HTML and the quotes
    // around the name are escaped in it.
    EXPECT_TRUE(errors.contains(QStringLiteral("Не экспортируемый тип документа &quot;Счёт&quot;"))) << errors.toStdString();
    QTextBrowser page;
    page.setHtml(errors);
    page.resize(520, 200);
    Shot(&page, "bxbill_c1_export_errors");
}

TEST_F(DocumentExports, PartnerFilesOfAMonthFromTheListShot)
{
    // The operators may already be in the database, so a conflict updates the fields that the
    // export needs. With "do update" a row is returned in both cases, which "do nothing" would not
    // give.
    scalar(c.get(), "insert into brovix.operators (oper_code, name, bill_prefix, export_doc_type_id) values "
                    "('SOVINTEL', 'Совинтел', 'SV', 201), ('ARCTEL', 'Арктел', 'AR', 201) on conflict (oper_code) do update "
                    "set bill_prefix = excluded.bill_prefix, export_doc_type_id = excluded.export_doc_type_id returning 1");
    // Joins the ids with commas for use inside "in (...)" in the statements below.
    const std::string list = [&] {
        std::string s;
        for (qint64 id : bills)
            s += (s.empty() ? "" : ",") + std::to_string(id);
        return s;
    }();
    scalar(c.get(), "update brovix.bills set oper_code = 'SOVINTEL' where bill_id in (" + list + ") returning 1");
    SelectMonth();
    window->AskYesNo = [](const QString &) { return true; };
    QString report, title, caption;
    int asked = 0;
    window->PreparePartnerExporter = [&](TPartnerExporter &AExporter) {
        AExporter.AskOptions = [&](const QString &AFormat, const QDate &AWorkDate, TPartnerExportOptions &AOptions) {
            TfrmExportSovintelOptions d(AFormat, AWorkDate);
            d.edDivider->setText(QStringLiteral("|"));
            d.edAddFields->setText(QStringLiteral("доп"));
            // Counts the calls and takes the picture on the first one alone, as the same hook
            // serves the later exports of this test too.
            if (asked++ == 0)
                Shot(&d, "bxbill_partner_export_sovintel");
            AOptions = d.Options();
            return true;
        };
        AExporter.ChooseFolder = [&](const QString &ACaption, const QString &) {
            caption = ACaption;
            return out.path();
        };
        AExporter.ShowReport = [&](const QString &ATitle, const QString &AHtml) {
            title = ATitle;
            report = AHtml;
        };
    };
    // Names pass through Latin-1, so this helper suits the ASCII file names of this test but not
    // Cyrillic ones.
    const auto file = [&](const char *AName) { return Read(out.filePath(QString::fromLatin1(AName))); };

    window->acExportSov->trigger();
    EXPECT_EQ(caption, QStringLiteral("Экспорт Файлов Совинтел"));
    EXPECT_EQ(title, QStringLiteral("Экспорт в совинтел"));
    // The name is made of the operator's bill_prefix, the kind of file, and the year and month of
    // the period. The documents are dated December but cover November, hence 2026_11.
    const QByteArray bil = file("SV_BIL_2026_11.csv");
    ASSERT_FALSE(bil.isEmpty()) << report.toStdString();
    EXPECT_FALSE(file("SV_CUS_2026_11.csv").isEmpty());
    // Checked for existence alone, since Read could not tell an empty file from a missing one.
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("SV_ANI_2026_11.csv"))));
    // One line per document (one entry each), with the chosen separator and the added text.
    EXPECT_EQ(bil.count("\r\n"), 2);
    // The sums are 1000.5 * 1 and 1000.5 * 2 with two decimals. The 0.00 beside them agrees with
    // the nds_sum of 0 on the entries, not with the 166.75 and 333.50 on the documents themselves.
    EXPECT_TRUE(bil.contains("|1000.50|0.00|")) << bil.constData();
    EXPECT_TRUE(bil.contains("|2001.00|0.00|")) << bil.constData();
    // The bytes are "доп", the added text, in Windows-1251. It stands last on the line, after one
    // more separator.
    EXPECT_TRUE(bil.endsWith("|\xE4\xEE\xEF\r\n")) << bil.constData();
    EXPECT_TRUE(report.contains(QDir::toNativeSeparators(out.filePath(QStringLiteral("SV_BIL_2026_11.csv")))));
    EXPECT_FALSE(dm->DBConnection()->InTransaction()) << "the export reads only";
    QTextBrowser page;
    page.setHtml(report);
    page.resize(640, 320);
    Shot(&page, "bxbill_partner_export_report");

    // Summed: one bills line with the asked values and the sum with VAT.
    window->ExecDialog = [&](QDialog &ADialog) {
        // Accepts the summary's own dialog and refuses any other, so an unexpected dialog would
        // stop the export instead of passing unnoticed.
        auto *d = qobject_cast<TfrmExpSovSummaryParams *>(&ADialog);
        if (!d)
            return false;
        d->edDogSovOper->setText(QStringLiteral("ОП-1"));
        d->edExportCode->setText(QStringLiteral("SRV"));
        return true;
    };
    window->acExportSovSummary->trigger();
    const QByteArray sum = file("SV_BIL_2026_11.csv");
    // This is the same file name as in the export before, which had two lines. A single line shows
    // both that the documents were summed and that the file was replaced, not appended to.
    EXPECT_EQ(sum.count("\r\n"), 1) << sum.constData();
    // The line starts with "ОП-1" from the dialog, in Windows-1251.
    EXPECT_TRUE(sum.startsWith("1|\xCE\xCF-1|")) << sum.constData();
    // 3001.50 is 1000.50 + 2001.00.
    EXPECT_TRUE(sum.contains("|SRV||3001.50|0.00|")) << sum.constData();

    // Arctel's files refuse documents of another operator before anything is written.
    bvxtest::SinkGuard boxes(IDOK);
    // Emptied so that a title found afterwards could come from the refused export alone.
    title.clear();
    window->acExportArc->trigger();
    EXPECT_TRUE(title.isEmpty());
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("AR_BIL_2026_11.csv"))));
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text,
              QStringLiteral("В выделенных счетах присутствуют счета с кодом оператора отличным от ARCTEL!"));
    // The list is not loaded again after this change, yet the export now accepts the documents:
    // the operator code is taken from the database at the time of the export, not from the rows
    // shown.
    scalar(c.get(), "update brovix.bills set oper_code = 'ARCTEL' where bill_id in (" + list + ") returning 1");
    window->acExportArc->trigger();
    EXPECT_EQ(caption, QStringLiteral("Экспорт Файлов Арктел"));
    EXPECT_EQ(title, QStringLiteral("Экспорт в Арктел"));
    // This file parts its values with ";" although the options hook would give "|": the chosen
    // separator does not apply here.
    EXPECT_TRUE(file("AR_BIL_2026_11.csv").contains(";1000.50;0.00;")) << file("AR_BIL_2026_11.csv").constData();
}

TEST_F(DocumentExports, BylainAndEkvantFromTheOperatorsFormatsAndTheListsDataExport)
{
    scalar(c.get(), "insert into brovix.operators (oper_code, name, bill_prefix, export_doc_type_id) values "
                    "('BYLAIN', 'Билайн', 'BY', 201), ('EKVANT', 'Эквант', 'EK', 201) on conflict (oper_code) do update "
                    "set name = excluded.name, bill_prefix = excluded.bill_prefix, export_doc_type_id = excluded.export_doc_type_id "
                    "returning 1");
    const std::string list = std::to_string(bills[0]) + "," + std::to_string(bills[1]);
    scalar(c.get(), "update brovix.bills set oper_code = 'BYLAIN' where bill_id in (" + list + ") returning 1");
    SelectMonth();
    window->AskYesNo = [](const QString &) { return true; };
    QString title, caption, format;
    int asked = 0;
    window->PreparePartnerExporter = [&](TPartnerExporter &AExporter) {
        AExporter.AskOptions = [&](const QString &AFormat, const QDate &AWorkDate, TPartnerExportOptions &AOptions) {
            ++asked;
            format = AFormat;
            TfrmExportSovintelOptions d(AFormat, AWorkDate);
            AOptions = d.Options();
            // Set over whatever the dialog offers. The date lies outside the documents' period of
            // November, so finding it in the file shows that it came from the options.
            AOptions.WireActionDate = QDate(2026, 12, 15);
            return true;
        };
        AExporter.ChooseFolder = [&](const QString &ACaption, const QString &) {
            caption = ACaption;
            return out.path();
        };
        AExporter.ShowReport = [&](const QString &ATitle, const QString &) { title = ATitle; };
    };
    // Bylain asks its options with the wire date, and writes clients, bills and the numbers' actions.
    ASSERT_TRUE(window->ExportForOperator(6, QStringLiteral("BYLAIN"), QStringLiteral("BYLAIN"), QStringLiteral("Билайн")));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(format, QStringLiteral("BYLAIN"));
    EXPECT_EQ(caption, QStringLiteral("Экспорт Файлов Билайн"));
    EXPECT_EQ(title, QStringLiteral("Экспорт в Билайн"));
    for (const char *name : {"BY_CUS_2026_11.csv", "BY_BIL_2026_11.csv", "BY_OAN_2026_11.csv"})
        EXPECT_TRUE(QFile::exists(out.filePath(QString::fromLatin1(name)))) << name;
    // The split leaves an empty piece after the last line end, which the trimmed() test skips.
    // Lines that remain must carry the chosen date with the time 00:00.
    for (const QByteArray &line : Read(out.filePath(QStringLiteral("BY_OAN_2026_11.csv"))).split('\n'))
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(";15.12.2026 00:00;")) << line.constData();
        }
    // Ekvant asks nothing and writes two files, its bills with the VAT apart.
    scalar(c.get(), "update brovix.bills set oper_code = 'EKVANT' where bill_id in (" + list + ") returning 1");
    ASSERT_TRUE(window->ExportForOperator(3, QStringLiteral("EKVANT"), QStringLiteral("Ekvant"), QStringLiteral("Эквант")));
    // Still 1 from the Bylain export before, so this format went ahead without calling AskOptions.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(title, QStringLiteral("Экспорт в Эквант"));
    const QByteArray bil = Read(out.filePath(QStringLiteral("EK_BIL_2026_11.csv")));
    EXPECT_EQ(bil.count("\r\n"), 2) << bil.constData();
    // The EK prefix is used by no earlier export in this test, so the absence of the file is the
    // work of this run.
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("EK_ANI_2026_11.csv"))));

    // The general export takes the rows the list shows, under the window's section.
    int rows = -1;
    QString section;
    // The record set is read inside the hook, while the caller holds it. Starting rows at -1 keeps
    // a hook that was not called, or got no set, apart from an empty list, which would give 0.
    window->ShowDataExport = [&](TbuRecordSet *ARows, const QString &, const QString &ASection) {
        rows = ARows ? int(ARows->Count()) : -1;
        section = ASection;
    };
    ASSERT_TRUE(window->acExportExecute());
    EXPECT_EQ(rows, window->frameBills->RowCount());
    EXPECT_EQ(section, QStringLiteral("frmMain\\SaveExport"));
}

TEST_F(DocumentExports, KomstarFilesPerKindOfCallsReadBackShot)
{
    scalar(c.get(), "insert into brovix.operators (oper_code, name, bill_prefix, export_doc_type_id) values "
                    "('KOMSTAR', 'Комстар', 'KM', 201) on conflict (oper_code) do update set name = excluded.name, "
                    "bill_prefix = excluded.bill_prefix, export_doc_type_id = excluded.export_doc_type_id returning 1");
    const std::string list = std::to_string(bills[0]) + "," + std::to_string(bills[1]);
    // The case has no else branch, so bills[0] gets a null doc_no and bills[1] gets 1. This
    // difference sends the two documents to different passes: 1C-001 ends up in the files marked
    // ВЗ and 1C-002 in those marked МГМН.
    scalar(c.get(), "update brovix.bills set oper_code = 'KOMSTAR', doc_no = case when bill_id = " + std::to_string(bills[1]) +
                        " then 1 end where bill_id in (" + list + ") returning 1");
    scalar(c.get(), "update brovix.clients set physical = 0 where client_id in (select client_id from brovix.bills "
                    "where bill_id in (" + list + ")) returning 1");
    // Deletes first because the parameter may or may not be there already. The value 1 makes the
    // export run once per kind of calls and add the kind to the file names.
    scalar(c.get(), "delete from brovix.global_params where param_code = 'komstar_div_by_call_type'; "
                    "insert into brovix.global_params (param_code, value) values ('komstar_div_by_call_type', '1') returning 1");
    SelectMonth();
    window->AskYesNo = [](const QString &) { return true; };
    QString title, caption, html;
    bool asked = false;
    window->PreparePartnerExporter = [&](TPartnerExporter &AExporter) {
        // An assignment used as the return value: it records the call and accepts the options at
        // once. The test expects it not to be reached.
        AExporter.AskOptions = [&](const QString &, const QDate &, TPartnerExportOptions &) { return asked = true; };
        AExporter.ChooseFolder = [&](const QString &ACaption, const QString &) {
            caption = ACaption;
            return out.path();
        };
        AExporter.ShowReport = [&](const QString &ATitle, const QString &AHtml) {
            title = ATitle;
            html = AHtml;
        };
    };
    ASSERT_TRUE(window->ExportForOperator(4, QStringLiteral("KOMSTAR"), QStringLiteral("Komstar"), QStringLiteral("Комстар")));
    EXPECT_FALSE(asked);
    EXPECT_EQ(caption, QStringLiteral("Экспорт Файлов Комстар"));
    EXPECT_EQ(title, QStringLiteral("Экспорт в Комстар"));
    // Two passes with three files each, six in all, and the report has to name them by their full
    // paths.
    for (const char *suffix : {"ВЗ", "МГМН"})
        for (const char *t : {"Объем оказанных услуг по направлениям", "Детализация уступки требований", "Книга продаж"}) {
            const QString name = QStringLiteral("%1_2026_11_%2.csv").arg(QString::fromUtf8(t), QString::fromUtf8(suffix));
            EXPECT_TRUE(QFile::exists(out.filePath(name))) << name.toStdString();
            EXPECT_TRUE(html.contains(QDir::toNativeSeparators(out.filePath(name)).toHtmlEscaped())) << name.toStdString();
        }
    // Each pass has its own document; every value quoted, amounts with the decimal comma.
    const QByteArray first = Read(out.filePath(QStringLiteral("Книга продаж_2026_11_ВЗ.csv")));
    const QByteArray second = Read(out.filePath(QStringLiteral("Книга продаж_2026_11_МГМН.csv")));
    EXPECT_EQ(first.count("\r\n"), 1) << first.constData();
    // Year and month come from the period, while the date is the document's own: 01.12.2026 plus
    // one day for the first document.
    EXPECT_TRUE(first.startsWith("\"2026\";\"11\";\"02.12.2026\";\"1C-001\";")) << first.constData();
    EXPECT_TRUE(first.contains(";\"1000,50\";\"1000,50\";\"0,00\";")) << first.constData();
    EXPECT_TRUE(second.contains(";\"1C-002\";")) << second.constData();
    EXPECT_TRUE(second.contains(";\"2001,00\";")) << second.constData();
    // With the division switched on, no undivided file with the plain name may appear beside the
    // divided ones.
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("Книга продаж_2026_11.csv"))));
    QTextBrowser page;
    page.setWindowTitle(title);
    page.setHtml(html);
    page.resize(760, 300);
    Shot(&page, "bxbill_komstar_export_report");
}

TEST_F(DocumentExports, PrintedVersionsAndTheQueuedMailingTakeTheChosenDocuments)
{
    // Two of the demo's documents; their printed form has no template here, so each fails alone
    // and none is queued for mailing.
    const QList<qint64> chosen{3, 102};
    // Selected by hand because SelectMonth takes the fixture's own two documents, and this test
    // needs others.
    window->frameBills->AddBills(chosen);
    window->frameBills->SelectIds(chosen);
    window->ActionListUpdate();
    QString summary, log;
    int asked = 0;
    // One hook serves both actions below. The cast picks out the mailing exporter, which asks for
    // its parameters besides writing files; for the plain one it gives null and that question is
    // not installed.
    window->PrepareBillFiles = [&](TBillsExporter &AExporter) {
        AExporter.ShowProgress = false;
        AExporter.ShowSummary = [&](QWidget *, const QString &AText) { summary = AText; };
        // Reads the log at the moment it would be opened for the user, in the local 8-bit
        // encoding.
        AExporter.OpenLog = [&](const QString &APath) { log = QString::fromLocal8Bit(Read(APath)); };
        if (auto *s = dynamic_cast<TBillsSenderJT *>(&AExporter))
            s->AskSendParams = [&](QWidget *, QString &) { return ++asked > 0; };
    };
    window->acMakeBillFiles->trigger();
    EXPECT_TRUE(summary.contains(QStringLiteral("Ошибок: 2"))) << summary.toStdString();
    EXPECT_TRUE(log.startsWith(QStringLiteral("BILL_ID;"))) << log.toStdString();
    // Three line ends: the heading and one line for each of the two documents, failed ones
    // included.
    EXPECT_EQ(log.count(u'\n'), 3) << "a line per chosen document";
    // Cleared so that the second check cannot pass on the summary of the first run.
    summary.clear();
    window->acSendBillsJT->trigger();
    // Asked once for the whole batch, not once per document, and not at all by the file export
    // before it.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(summary.contains(QStringLiteral("Ошибок: 2"))) << summary.toStdString();
    EXPECT_EQ(scalar(c.get(), "select count(*) from brovix.jt_send_bills where bill_id in (3, 102)"), "0");
}

TEST_F(DocumentExports, AnAccountingExportMarksItsDocumentsAsTheSettingSays)
{
    SelectMonth();
    window->PrepareC1Exporter = [&](TC1Exporter &AExporter) {
        AExporter.ChooseFile = [&](QString &AFileName, bool &ADbf) {
            AFileName = out.filePath(QStringLiteral("m.dbf"));
            ADbf = true;
            return true;
        };
        AExporter.Inform = [](const QString &) {};
    };
    window->ExecDialog = [](QDialog &) { return true; };
    const std::string list = std::to_string(bills[0]) + "," + std::to_string(bills[1]);
    const auto marked = [&] {
        // Counts the EXPORTED marks on the two documents, so the result is "0" or "2" as text,
        // ready to compare with the table below.
        return scalar(c.get(), "select count(*) from brovix.bill_states s join brovix.bill_state_types t using "
                               "(bill_state_type_id) where t.code = 'EXPORTED' and s.bill_id in (" + list + ")");
    };
    const auto clear = [&] {
        // The delete is wrapped in a count so that a row comes back even when there was nothing to
        // delete, as before the first case.
        scalar(c.get(), "with d as (delete from brovix.bill_states s using brovix.bill_state_types t where "
                        "t.bill_state_type_id = s.bill_state_type_id and t.code = 'EXPORTED' and s.bill_id in (" + list +
                        ") returning 1) select count(*) from d");
    };
    // The cases show how the setting works. Mode 2 asks, mode 1 neither asks nor marks, mode 0
    // marks without asking, even though the hook would have answered No. Remembering a No turns
    // mode 2 into 1, while Cancel leaves the mode at 2 although remember is set.
    struct Case { int mode, answer; bool remember; const char *marked; int asked, modeAfter; };
    for (const Case &k : {Case{2, mrYes, false, "2", 1, 2}, Case{2, mrCancel, true, "0", 1, 2},
                          Case{2, mrNo, true, "0", 1, 1}, Case{1, mrYes, false, "0", 0, 1}, Case{0, mrNo, false, "2", 0, 0}}) {
        // Marks left by the case before would be counted again, and the mode may have been changed
        // by a remembered answer, so both are set afresh for each case.
        clear();
        GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("mark_exported"), k.mode);
        int asked = 0;
        // Installed anew on each pass because it refers to the loop's own variables, which end
        // with the pass.
        window->AskMarkExported = [&](bool &ARemember) {
            ++asked;
            ARemember = k.remember;
            return k.answer;
        };
        window->acExportTo1C->trigger();
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " answer " << k.answer);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(marked(), k.marked);
        // The default of -1 equals none of the modes, so a setting that has vanished cannot pass
        // for a kept one.
        EXPECT_EQ(GlobalConfig()->ReadInteger(QStringLiteral("setup"), QStringLiteral("mark_exported"), -1), k.modeAfter);
    }
}

TEST_F(DocumentExports, TheMonthInTheExchangeXmlShot)
{
    // Gives the document type, the company and the catalogue the codes used by the exchange file.
    scalar(c.get(), "update brovix.doc_types set code = 'BILL' where doc_type_id = 201 returning 1");
    scalar(c.get(), "update brovix.company_info set export_code = 'OWN' where is_default = 1 returning 1");
    scalar(c.get(), "insert into brovix.global_params (param_code, value) values ('C1_BROVIX_CATALOG', 'CAT') returning 1");
    SelectMonth();
    QString informed, errors;
    QStringList refused;
    window->PrepareCmlExporter = [&](TCmlExporter &AExporter) {
        AExporter.AskOptions = [&](TCmlOptions &AOptions, QString &AFile, QString &AFolder) {
            TfrmCMLExport d;
            // Collects the dialog's refusals in order. Accepting with an empty file name and then,
            // in the other mode, with an empty folder name must each give one; the third accept
            // has a file name and goes through.
            d.Refuse = [&](const QString &AText) { refused << AText; };
            d.edFileName->clear();
            d.accept();
            d.rbPerDocument->setChecked(true);
            d.edFolderName->clear();
            d.accept();
            d.rbOneFile->setChecked(true);
            d.edFileName->setText(out.filePath(QStringLiteral("month.xml")));
            Shot(&d, "bxbill_cml_export");
            d.accept();
            // An EXPECT because a fatal ASSERT returns without a value and does not compile in a
            // lambda that returns bool.
            EXPECT_EQ(d.result(), QDialog::Accepted);
            AOptions = d.Options();
            AFile = d.FileName();
            AFolder = d.FolderName();
            return true;
        };
        AExporter.Inform = [&](const QString &AText) { informed = AText; };
        AExporter.ShowErrors = [&](const QString &AHtml) { errors = AHtml; };
    };
    window->acExportXML->trigger();
    EXPECT_EQ(refused, (QStringList{QStringLiteral("Укажите имя файла"), QStringLiteral("Укажите имя папки")}));
    EXPECT_EQ(informed, QStringLiteral("Экспорт выполнен успешно")) << errors.toStdString();
    const QByteArray xml = Read(out.filePath(QStringLiteral("month.xml")));
    // The bytes are "<Документ " in Windows-1251. The space at the end keeps longer tag names that
    // begin the same way out of the count.
    EXPECT_EQ(xml.count("<\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 "), 2) << "two documents";
    // The dialog offers the last values again.
    TfrmCMLExport again;
    // A new dialog object, never given these values: it must find the file name and the mode that
    // the accepted one left behind.
    EXPECT_EQ(again.FileName(), out.filePath(QStringLiteral("month.xml")));
    EXPECT_TRUE(again.rbOneFile->isChecked());
}

} // namespace
