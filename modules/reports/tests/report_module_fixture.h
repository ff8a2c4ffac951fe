/*
 * Gives report tests a connected session with the modules' scheme loaded, a report object whose
 * errors are collected in a list, and the key and name of one demo client. The order of the
 * fixture's members does part of the setup: the fresh database and the cache folder exist before
 * the session connects, and SetUp runs only after all of them are built. SetUp then points the
 * cache variable at that folder and reads the client through the current connection. A test that
 * replaces the static window hooks relies on TearDown to clear them.
 */
#pragma once
// The report module's tests' fixture: the demo administrator's session with the modules' metadata,
// a fresh database and a template cache of the test's own.

#include "reports/report_module.h"
#include "report/report_engine.h"
#include "reports/reports_manager.h"
#include "reports/report_properties.h"

#include "clientcard/data/report_lookups.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include "base/db_connection.h"
#include "base/in_words.h"
#include "base/ora_connection.h"
#include "containers/metadata_source.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "qt_printers.h"
#include "session/global_params.h"
#include "session/session.h"
#include "private_home.h"
#include "shots.h"
#include "base/global_config.h"
#include "test_connection.h"
#include "ui/form_layout.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QToolBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QDir>
#include <QMimeData>
#include <QDragMoveEvent>

#include "report/report_dialog.h"
#include "reportui/report_dialog_form.h"
#include "reports/report_params_script.h"

#include <QJSEngine>

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The demo administrator's session with the modules' metadata.
class AdminSession : public TBrovix3Connection
{
public:
    AdminSession() : TBrovix3Connection({QStringLiteral("bxClients")})
    {
        auto c = bvxtest::makeIdleConn();
        c->SetUser(QStringLiteral("petrov"));
        c->SetPassword(QStringLiteral("Petrov2026"));
        c->Connect();
        // Ownership of the connection moves into the session here, so c is empty afterwards and
        // later code reaches the connection through DB().
        SetConnection(std::move(c), QString(), crConnected);
        SetApplicationName(QStringLiteral("Brovix3.Clients"));
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_MODULES_XMB");
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        TbvxGlobalParams::Reset();
    }
    ~AdminSession() override
    {
        // Changes a test left uncommitted are dropped. The checks run from left to right, so a
        // missing or closed connection is never asked about its transaction.
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

class ReportModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clients and companies the scripts and the properties read, as a program with
        // clients has them.
        InstallReportClientLookups();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        dr.EditRight = [] { return true; };
        // Errors go to the list instead of a window, so a test can assert on their texts.
        dr.ShowError = [this](const QString &m) { errors << m; };
        client = CurrentDBConnection()->Select(QStringLiteral("select client_id from clients where export_code = 'EX-2001'"),
                                               QVariantList()).toLongLong();
        clientName = CurrentDBConnection()->Select(QStringLiteral("select name from clients where client_id = :1"),
                                                   QVariantList{client}).toString();
    }
    void TearDown() override
    {
        // The hooks are static and outlive the fixture. Left set, a lambda holding references to
        // one test's locals would still be there for the next test.
        TDR::OnShowPreview() = nullptr;
        TDR::OnShowDesigner() = nullptr;
    }
    qint64 CardID()
    {
        // Takes the first report with exactly this name; 0 means the catalogue has none.
        for (const TReportRow &r : dr.Reports())
            if (r.Name == "Карточка клиента")
                return r.ReportID;
        return 0;
    }
    static QString PdfText(const QString &File)
    {
        // The "-" argument makes pdftotext write to standard output, which is read back as UTF-8.
        // If the tool can't be started the result is an empty string, so a caller sees missing
        // text, not an error.
        QProcess p;
        p.start("pdftotext", {"-layout", File, "-"});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Each test renames, moves and deletes the same demo templates: it begins from the template.
    bvxtest::FreshTestDatabase fresh;
    QTemporaryDir cache;
    AdminSession session;
    TDR dr;
    QStringList errors;
    qint64 client = 0;
    QString clientName;
};

} // namespace
