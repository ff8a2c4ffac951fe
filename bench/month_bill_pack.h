#pragma once
// The month's step "the PDF pack of every bill": every document of the bill run exported to its
// stored PDF by the programs' export in the machine's workers, against the same documents' rows
// read and a PDF of the same lines painted and inserted per document by hand, in as many
// sessions, each document committed on its own as the export commits it.
#include "bench_libpq.h"

#include "billpacks/bill_packs.h"

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/rules_source.h"

#include <libpq-fe.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace bvxmonthpack {

// The bill as its printed form shows it: one query of its row, two lines.
inline const char *kTemplate = R"X(<report name="Счёт (оператор)">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <variable name="bill_id" type="integer">0</variable>
  <dataset name="B" params="bill_id"><sql>select bill_id, cast(total_sum as text) total, to_char(bill_date, 'DD.MM.YYYY') dt from bills where bill_id = :bill_id</sql></dataset>
  <band kind="master" name="M" height="20" dataset="B">
    <text name="h" x="0" y="0" w="190" h="8">Счёт № [B.bill_id] от [B.dt]</text>
    <text name="s" x="0" y="10" w="190" h="8">Сумма к оплате: [B.total] руб.</text>
  </band>
</report>)X";

struct TResult
{
    double Ours = 0, Reference = 0;
    std::string Wrong;
};

inline double SecondsOf(const std::chrono::steady_clock::time_point &T0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

// The PDF of one bill painted directly: its two lines on an A4 page.
inline QByteArray HandPdf(const std::string &Id, const std::string &Total, const std::string &Date)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter w(&out);
        w.setResolution(300);
        w.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&w);
        const double k = 300 / 25.4;
        p.drawText(QRectF(10 * k, 10 * k, 190 * k, 8 * k),
                   QString::fromStdString("Счёт № " + Id + " от " + Date));
        p.drawText(QRectF(10 * k, 20 * k, 190 * k, 8 * k),
                   QString::fromStdString("Сумма к оплате: " + Total + " руб."));
    }
    return out.data();
}

// Bills: the condition on brovix.bills that picks the run's documents. Without a GUI application
// of its own (another case made a plain one first) the step is reported wrong, not run.
inline TResult Run(const QString &Host, const std::string &Db, const std::string &Bills, int Workers)
{
    TResult r;
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bvx_bench";
        static char *argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        r.Wrong = " the PDF pack needs a GUI application;";
        return r;
    }
    bvxbench::PGPtr c = bvxbench::Connect(Host, QString::fromStdString(Db));
    bvxbench::Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    bvxbench::Exec(c.get(), "set role brovix_owner");
    bvxbench::Exec(c.get(), "insert into bill_file_types (code, ext, description) select 'PDF', 'pdf', 'Документ PDF' "
                            "where not exists (select 1 from bill_file_types where ext = 'pdf')");
    const std::string pdfType = bvxbench::Scalar(c.get(), "select min(bill_file_type_id) from bill_file_types where ext = 'pdf'");
    bvxbench::Exec(c.get(), "reset role");
    // The ids parsed from their text in place: a string for each of 100,000 would be this
    // program's own memory, not the export's.
    QList<qint64> ids;
    {
        const std::string all =
            bvxbench::Scalar(c.get(), "select string_agg(bill_id::text, ',' order by bill_id) from bills where " + Bills);
        ids.reserve(qsizetype(std::count(all.begin(), all.end(), ',') + 1));
        for (const char *at = all.c_str(); *at;) {
            char *end = nullptr;
            const qint64 id = std::strtoll(at, &end, 10);
            if (end == at)
                break;
            ids << id;
            at = *end == ',' ? end + 1 : end;
        }
    }
    const std::string files = "select count(*) from bill_files where bill_id in (select bill_id from bills where " + Bills + ")";

    // The reference, in as many sessions: each its share of the documents, in their order.
    {
        std::vector<bvxbench::PGPtr> conns;
        for (int i = 0; i < Workers; ++i) {
            conns.push_back(bvxbench::Connect(Host, QString::fromStdString(Db)));
            bvxbench::Exec(conns.back().get(), "set search_path = brovix, oracle, pg_catalog, public");
            bvxbench::Exec(conns.back().get(), "set role brovix_owner");
        }
        std::vector<std::string> errors(Workers);
        std::vector<std::thread> threads;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < Workers; ++i)
            threads.emplace_back([&, i] {
                PGconn *s = conns[i].get();
                for (qsizetype k = i; k < ids.size(); k += Workers) {
                    const std::string id = std::to_string(ids[k]);
                    const char *one[] = {id.c_str()};
                    PGresult *row = PQexecParams(s, "select bill_id, cast(total_sum as text), to_char(bill_date, 'DD.MM.YYYY') "
                                                    "from bills where bill_id = $1", 1, nullptr, one, nullptr, nullptr, 0);
                    if (PQresultStatus(row) != PGRES_TUPLES_OK || PQntuples(row) != 1) {
                        errors[i] = PQerrorMessage(s);
                        PQclear(row);
                        return;
                    }
                    const QByteArray pdf = HandPdf(PQgetvalue(row, 0, 0), PQgetvalue(row, 0, 1), PQgetvalue(row, 0, 2));
                    PQclear(row);
                    const std::string fileName = "bill_" + id + ".pdf";
                    const char *values[] = {id.c_str(), pdfType.c_str(), fileName.c_str(), pdf.constData()};
                    const int lengths[] = {0, 0, 0, int(pdf.size())}, formats[] = {0, 0, 0, 1};
                    PGresult *ins = PQexecParams(s, "insert into bill_files (bill_id, bill_file_type_id, name, pages_count, data) "
                                                    "values ($1, $2, $3, 1, $4)", 4, nullptr, values, lengths, formats, 0);
                    if (PQresultStatus(ins) != PGRES_COMMAND_OK)
                        errors[i] = PQerrorMessage(s);
                    PQclear(ins);
                    if (!errors[i].empty())
                        return;
                }
            });
        for (std::thread &t : threads)
            t.join();
        r.Reference = SecondsOf(t0);
        for (const std::string &e : errors)
            if (!e.empty())
                r.Wrong += " the PDF pack's reference: " + e + ";";
        if (bvxbench::Scalar(c.get(), files) != std::to_string(ids.size()))
            r.Wrong += " the PDF pack's reference stored " + bvxbench::Scalar(c.get(), files) + " files;";
        bvxbench::Exec(c.get(), "set role brovix_owner");
        bvxbench::Exec(c.get(), "delete from bill_files where bill_id in (select bill_id from bills where " + Bills + ")");
        bvxbench::Exec(c.get(), "reset role");
    }

    // Ours: the programs' export of the documents in batches of 1,000, in the machine's workers.
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(Host + u'/' + QString::fromStdString(Db));
    db->SetLoginPrompt(lmNone);
    db->Connect();
    // The parameters the export reads, without a program's session.
    TbuDatabase rules(db.get());
    for (const char *t : {"global_params", "parameter_types"}) {
        TbuDataContainer *ct = rules.CreateContainer(QString::fromLatin1(t), QString::fromLatin1(t));
        ct->CreateField(QStringLiteral("param_code"), fkData, ftuString, ffuPrimaryKey, QStringLiteral("param_code"));
        const QString value = QString::fromLatin1(t[0] == 'g' ? "value" : "def_value");
        ct->CreateField(value, fkData, ftuString, {}, value);
    }
    SetRulesDatabase(&rules);
    TBillsExporter e;
    e.DB = db.get();
    e.Workers = Workers;
    e.ShowProgress = false;
    e.ShowSummary = nullptr;
    e.OpenLog = nullptr;
    // The operator prints every bill with one form; no rule of its own is needed to find it.
    e.DefaultReportId = 1;
    e.Loader = [](qint64) { return TrTemplate::FromXml(QByteArray(kTemplate)); };
    e.SetupEngine = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        e.ExportBills(nullptr, ids, 1000);
    } catch (const std::exception &x) {
        r.Wrong += std::string(" the PDF pack: ") + x.what() + ";";
    }
    r.Ours = SecondsOf(t0);
    SetRulesDatabase(nullptr);
    if (e.TotalProcessCount() != ids.size() || e.ExportFilesCount() != ids.size() || e.TotalErrorsCount() != 0)
        r.Wrong += " the PDF pack exported " + std::to_string(e.ExportFilesCount()) + " of " + std::to_string(ids.size())
                   + " (errors " + std::to_string(e.TotalErrorsCount()) + ");";
    if (bvxbench::Scalar(c.get(), files) != std::to_string(ids.size()))
        r.Wrong += " the PDF pack stored " + bvxbench::Scalar(c.get(), files) + " files;";
    return r;
}

} // namespace bvxmonthpack
