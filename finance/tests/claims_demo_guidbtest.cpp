// Claims in bxPos as the demo operator: claims made for the debtors of a client group in one
// piece of work, one of them edited and printed, the others mailed (the mail sink receives one
// PDF per client, and only then are they sent), a reply recorded on the history, the claims of
// all clients listed; an editor cancelled after mailing leaves neither the claim nor its mail.
// The pictures of the claim editor, the claims tab with its history and the list of all claims.
#include "accounts_tab.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "claim_commands.h"
#include "debtor_windows.h"
#include "data_module.h"
#include "main_window.h"
#include "pos_report_frame.h"
#include "pos_report_rows.h"

#include "payments/claim_editor.h"
#include "payments/claim_send.h"
#include "payments/claim_tab.h"
#include "payments/contract_info_window.h"
#include "payments/data/claims.h"
#include "reports/report_module.h"
#include "reportui/report_preview.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/data_form.h"
#include "ui/vst_wrapper.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include "mail_sink.h"
#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPrinter>
#include <QLineEdit>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// The claims tab's list, found as the user sees it (by its name).
QTableWidget *ClaimsList(TframeClientClaims *ATab)
{
    auto *list = ATab->findChild<QTableWidget *>(QStringLiteral("grid"));
    EXPECT_NE(list, nullptr);
    return list;
}

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Acts on the next modal dialog of that name once it is up (each wait a timer of its own, so
// that dialogs opened from inside an action are found as well).
void WhenModal(const QString &AName, const std::function<void(QDialog *)> &AAct, int ATries = 250)
{
    QTimer::singleShot(20, qApp, [=] {
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (w && w->objectName() == AName && w->isVisible()) {
            AAct(w);
            return;
        }
        if (ATries > 0)
            WhenModal(AName, AAct, ATries - 1);
    });
}

class PosClaims : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test makes debtors and claims of the same month: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
        c = bvxtest::connectTestDb();
        group = std::stoll(scalar(c.get(), "insert into client_groups (client_group_id, name) "
                                           "select coalesce(max(client_group_id), 0) + 1, 'Должники декабря' from client_groups "
                                           "returning client_group_id"));
        for (int i = 0; i < 3; ++i)
            clients << Debtor(i);
        RegisterFinanceClasses();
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
        window->resize(1200, 640);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        TDR::OnShowPreview() = nullptr;
        bvxtest::CloseReportWindows(window.get());
        SetMessageBoxHandler(oldHandler);
        window.reset();
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // A client of the group owing on a contract of its own, with an e-mail.
    qint64 Debtor(int AIndex)
    {
        const std::string n = std::to_string(AIndex + 1);
        const qint64 id = std::stoll(scalar(c.get(), "insert into clients (code, name, client_group_id) values ('ДЛЖ-" + n
                                                         + "', 'Должник " + n + " <& Ко>', " + std::to_string(group)
                                                         + ") returning client_id"));
        const std::string k = scalar(c.get(), "insert into client_contracts (client_id, ident, begin_dt) values (" + std::to_string(id)
                                                  + ", 'ДЛЖ-Д" + n + "', '2026-01-15') returning contract_id");
        const std::string sg = scalar(c.get(), "insert into service_groups (contract_id, name) values (" + k
                                                   + ", 'Связь') returning service_group_id");
        const std::string acc = scalar(c.get(), "insert into accounts (client_id, contract_id, account_cat, name, currency) values ("
                                                    + std::to_string(id) + ", " + k + ", 'D', 'ДЛЖ-ЛС" + n
                                                    + "', 'RUB') returning account_id");
        bvxtest::exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                               "bill_date, total_sum, nds_sum, currency, account_id, bill_number) values (" + std::to_string(id) + ", "
                                   + k + ", " + sg + ", 201, '2026-11-01', '2026-11-30', '2026-12-01', " + n + "00.50, 0, 'RUB', " + acc
                                   + ", 'ДЛЖ-С" + n + "')");
        bvxtest::exec(c.get(), "insert into client_params (client_id, param_code, value) values (" + std::to_string(id)
                                   + ", 'EMAIL', 'debtor" + n + "@client.example')");
        return id;
    }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    TbuDBConnection *db() { return dm->DBConnection(); }
    // The report window of the kind for the period (the hook sets the kind's other options first).
    TframePosReport *Report(TPosReport AKind, const QDate &AFrom, const QDate &ATo,
                            const std::function<void(TframePosReport *)> &AOptions = {})
    {
        RegisterPosReportClasses();
        QPointer<TswDataForm> form = ShowPosReport(window.get(), AKind, 0, QString(), [this](TframePosReport *F) {
            F->OnGoToClaim = [this](qint64 C, qint64 Id) { window->GoToClaim(C, Id); };
        });
        auto *f = form ? qobject_cast<TframePosReport *>(form->Frame()) : nullptr;
        if (!f)
            return nullptr;
        f->Period()->SetPeriod(QVariant(QDateTime(AFrom, QTime())), QVariant(QDateTime(ATo, QTime())));
        if (AOptions)
            AOptions(f);
        f->Refresh();
        return f;
    }
    static TbuRecord RecordOf(TframePosReport *F, const char *AField, qint64 AValue)
    {
        return bvxtest::ReportRecordOf(F, AField, AValue);
    }
    static QString Text(TframePosReport *F, TbuRecord R, const char *AField) { return bvxtest::ReportText(F, R, AField); }
    qint64 ClaimOf(qint64 AClient) { return std::stoll(Q("select max(claim_id) from client_claims where client_id = " + std::to_string(AClient))); }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
    qint64 group = 0;
    QList<qint64> clients;
};

TEST_F(PosClaims, GroupClaimsEditedPrintedMailedAnsweredAndReportedShot)
{
    TDR dr;
    QStringList errors;
    dr.ShowError = [&](const QString &m) { errors << m; };
    // Claims for the debtors of the group, committed together.
    {
        bvxtest::SinkGuard sink(IDOK);
        EXPECT_EQ(CreateClaimsForGroup(window.get(), group, QDateTime(QDate(2026, 12, 20), QTime(0, 0))), 3);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Было создано 3 обращений"));
    }
    EXPECT_EQ(Q("select string_agg(claim_sum::text, ',' order by client_id) from client_claims where client_id in ("
                + std::to_string(clients[0]) + "," + std::to_string(clients[1]) + "," + std::to_string(clients[2]) + ")"),
              "100.50,200.50,300.50");

    // The first one edited and printed.
    ASSERT_TRUE(window->GoToClient(clients[0]));
    window->tcFrames->setCurrentWidget(window->tsClientClaims);
    QApplication::processEvents();
    ASSERT_EQ(ClaimsList(window->frameClaims)->rowCount(), 1);
    int previews = 0;
    QStringList printed;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        ++previews;
        if (w->Preview()->Pages().Count() > 0)
            printed = w->Preview()->Pages().Page(0).Texts();
        w->close();
    };
    {
        TClaim claim;
        claim.ClaimId = ClaimOf(clients[0]);
        TfrmClientClaim f(window.get(), db());
        ASSERT_TRUE(f.Preload(claim));
        EXPECT_EQ(f.edClaimSum->text(), QStringLiteral("100.50"));
        EXPECT_TRUE(f.memEnclosure->toPlainText().contains(QStringLiteral("ДЛЖ-С1")));
        f.memText->setPlainText(f.memText->toPlainText() + QStringLiteral(" Звоните: 8-800."));
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_claim_editor"));
        f.CreateForm();
        EXPECT_EQ(previews, 1);
        EXPECT_TRUE(printed.join(u' ').contains(QStringLiteral("Звоните: 8-800."))) << printed.join(u'|').toStdString();
        f.done(QDialog::Accepted);
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_NE(Q("select text from client_claims where claim_id = " + std::to_string(ClaimOf(clients[0]))).find("Звоните: 8-800."),
              std::string::npos);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // The others mailed to the clients' own addresses: no address typed for the run.
    bvxtest::TMailSink sink;
    QString page;
    WhenModal(QStringLiteral("frmSendClaimParams"), [](QDialog *d) {
        EXPECT_TRUE(d->findChild<QLineEdit *>(QStringLiteral("edEmail"))->text().isEmpty());
        d->reject();
    });
    WhenModal(QStringLiteral("frmClaimSendResult"), [&](QDialog *d) {
        page = d->findChild<QTextBrowser *>(QStringLiteral("htmlView"))->toHtml();
        d->accept();
    });
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_TRUE(SendClaims(window.get(), db(), {ClaimOf(clients[1]), ClaimOf(clients[2])}));
    }
    EXPECT_TRUE(page.contains(QStringLiteral("debtor2@client.example"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("debtor3@client.example")));
    // Queued is not sent.
    EXPECT_EQ(Q("select count(*) from claims_history where type = 1 and claim_id = " + std::to_string(ClaimOf(clients[1]))), "0");
    bvxtest::RunMailSender(sink);
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 2);
    QStringList to;
    for (const auto &m : mails) {
        to << m.Recipients;
        ASSERT_EQ(m.Files.size(), 1);
        EXPECT_TRUE(m.Files.first().startsWith("%PDF")) << m.Folder.toStdString();
        EXPECT_EQ(m.Subject, QStringLiteral("Претензия об оплате задолженности"));
    }
    to.sort();
    EXPECT_EQ(to, QStringList({QStringLiteral("debtor2@client.example"), QStringLiteral("debtor3@client.example")}));
    EXPECT_EQ(Q("select count(*) from claims_history where type = 1 and claim_id in (" + std::to_string(ClaimOf(clients[1])) + ", "
                + std::to_string(ClaimOf(clients[2])) + ")"),
              "2");

    // The client's reply recorded on the send.
    ASSERT_TRUE(window->GoToClient(clients[1]));
    window->tcFrames->setCurrentWidget(window->tsClientClaims);
    QApplication::processEvents();
    TframeClientClaims *tab = window->frameClaims;
    ASSERT_EQ(ClaimsList(tab)->rowCount(), 1);
    ASSERT_EQ(tab->gridHistory->rowCount(), 2);
    EXPECT_EQ(tab->gridHistory->item(1, 1)->text(), QStringLiteral("Отсылка"));
    WhenModal(QStringLiteral("frmClaimReply"), [](QDialog *d) {
        d->findChild<QPlainTextEdit *>(QStringLiteral("memReplyText"))->setPlainText(QStringLiteral("Оплатим до 31.12"));
        d->accept();
    });
    tab->Reply();
    EXPECT_EQ(tab->gridHistory->item(1, 5)->text(), QStringLiteral("Оплатим до 31.12"));
    EXPECT_EQ(ClaimsList(tab)->item(0, 8)->text(), QStringLiteral("Оплатим до 31.12"));
    bvxtest::SaveShot(window.get(), QStringLiteral("pos_claims_tab"));

    // Every claim in the list of all clients, by the claim's day.
    TframePosReport *all = Report(prAllClaims, QDate(2026, 12, 20), QDate(2026, 12, 20));
    ASSERT_TRUE(all);
    QStringList rows;
    TbuDataContainer *claims = all->Container();
    for (int i = 0; i < claims->Records()->Count(); ++i)
        if (TbuRecord r = claims->Records()->At(i); Text(all, r, "client_name").startsWith(QStringLiteral("Должник")))
            rows << Text(all, r, "client_name") + u'|' + Text(all, r, "claim_sum") + u'|' + Text(all, r, "state_name") + u'|'
                        + Text(all, r, "claim_type") + u'|' + Text(all, r, "last_reply");
    EXPECT_EQ(rows, QStringList({QStringLiteral("Должник 1 <& Ко>|100.5|Создано|Претензия|"),
                                 QStringLiteral("Должник 2 <& Ко>|200.5|Отослано|Претензия|Оплатим до 31.12"),
                                 QStringLiteral("Должник 3 <& Ко>|300.5|Отослано|Претензия|")}));
    all->window()->resize(1100, 360);
    all->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(all->window(), QStringLiteral("pos_all_claims"));
    // The debtors are legal entities; the claims were made today, not on the claims' day.
    const auto debtorRows = [&] {
        int n = 0;
        for (int i = 0; i < claims->Records()->Count(); ++i)
            n += Text(all, claims->Records()->At(i), "client_name").startsWith(QStringLiteral("Должник"));
        return n;
    };
    all->cmbClientType->setCurrentIndex(all->cmbClientType->findText(QStringLiteral("Физ. лица")));
    all->Refresh();
    EXPECT_EQ(debtorRows(), 0);
    all->cmbClientType->setCurrentIndex(all->cmbClientType->findText(QStringLiteral("Юр. лица")));
    all->Refresh();
    EXPECT_EQ(debtorRows(), 3);
    all->cmbPeriod->setCurrentIndex(1);
    all->Refresh();
    EXPECT_EQ(debtorRows(), 0);
    EXPECT_EQ(claims->Caption(), QStringLiteral("Обращения всех клиентов за период c 20.12.2026 по 20.12.2026 по дате создания"));
    all->cmbPeriod->setCurrentIndex(0);
    all->cmbClientType->setCurrentIndex(0);
    all->Refresh();

    // A claim delivered is not mailed again; one not yet sent is, once: a second send while its
    // mail waits queues nothing more.
    const auto select = [&](std::initializer_list<qint64> AClients) {
        all->SetCurrentRecord(RecordOf(all, "claim_id", ClaimOf(*AClients.begin())));
        for (qint64 client : AClients)
            all->vstData->SetSelected(all->Wrapper()->NodeOfRecord(RecordOf(all, "claim_id", ClaimOf(client))), true);
    };
    const auto send = [&] {
        QString shown;
        WhenModal(QStringLiteral("frmSendClaimParams"), [](QDialog *d) { d->reject(); });
        WhenModal(QStringLiteral("frmClaimSendResult"), [&](QDialog *d) {
            shown = d->findChild<QTextBrowser *>(QStringLiteral("htmlView"))->toPlainText();
            d->accept();
        });
        bvxtest::SinkGuard boxes(IDOK);
        all->acSendClaims->Update();
        EXPECT_TRUE(all->acSendClaims->isEnabled());
        all->acSendClaims->Execute();
        return shown;
    };
    select({clients[1], clients[0]});
    EXPECT_EQ(all->SelectedClaimIds(), QList<qint64>({ClaimOf(clients[0]), ClaimOf(clients[1])}));
    QString result = send();
    EXPECT_TRUE(result.contains(QStringLiteral("Обращение %1 уже отослано").arg(ClaimOf(clients[1])))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("debtor1@client.example"))) << result.toStdString();
    select({clients[0]});
    result = send();
    EXPECT_TRUE(result.contains(QStringLiteral("Письмо обращения %1 уже ждёт отправки").arg(ClaimOf(clients[0]))))
        << result.toStdString();
    EXPECT_EQ(Q("select string_agg(c.client_id::text || ':' || (select count(*) from claim_mails m where m.claim_id = c.claim_id), ',' "
                "order by c.client_id) from client_claims c where c.client_id in (" + std::to_string(clients[0]) + ", "
                + std::to_string(clients[1]) + ")"),
              std::to_string(clients[0]) + ":1," + std::to_string(clients[1]) + ":1");
    // The mail of the second run did go; its delivery marks the claim sent, once.
    bvxtest::RunMailSender(sink);
    EXPECT_EQ(Q("select state || ':' || (select count(*) from claims_history h where h.claim_id = c.claim_id and h.type = 1) "
                "from client_claims c where c.claim_id = " + std::to_string(ClaimOf(clients[0]))),
              "1:1");

    // From the list to the claim on the client's claims tab.
    all->SetCurrentRecord(RecordOf(all, "claim_id", ClaimOf(clients[2])));
    all->acGoToClaim->Update();
    ASSERT_TRUE(all->acGoToClaim->isEnabled());
    all->acGoToClaim->Execute();
    QApplication::processEvents();
    EXPECT_EQ(window->ClientID(), clients[2]);
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientClaims);
    ASSERT_TRUE(window->frameClaims);
    EXPECT_EQ(window->frameClaims->CurrentClaimId(), ClaimOf(clients[2]));

    // The charges of the debtors: nothing paid, everything to pay.
    TframePosReport *charges = Report(prAllCharges, QDate(2026, 12, 1), QDate(2026, 12, 1), [](TframePosReport *F) {
        F->PaymPeriod()->SetPeriod(QVariant(QDateTime(QDate(2026, 12, 1), QTime())), QVariant(QDateTime(QDate(2026, 12, 31), QTime())));
        F->BillPeriod()->SetPeriod(QVariant(), QVariant());
    });
    ASSERT_TRUE(charges);
    QStringList owed;
    TbuDataContainer *rowsOfCharges = charges->Container();
    for (int i = 0; i < rowsOfCharges->Records()->Count(); ++i)
        if (TbuRecord r = rowsOfCharges->Records()->At(i); Text(charges, r, "client_name_long").startsWith(QStringLiteral("Должник")))
            owed << Text(charges, r, "charge_count_name") + u'|' + Text(charges, r, "rest_sum");
    owed.sort();
    EXPECT_EQ(owed, QStringList({QStringLiteral("ДЛЖ-С1|100.5"), QStringLiteral("ДЛЖ-С2|200.5"), QStringLiteral("ДЛЖ-С3|300.5")}));
    charges->window()->resize(1100, 360);
    charges->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(charges->window(), QStringLiteral("pos_all_charges"));
}

// "Претензии" by balance accounts: the detail asked, the accounts ticked in the selection window,
// the date; one claim per account in the account mode. The next run offers the same accounts
// ticked again, and a choice of clients keeps a list of its own.
TEST_F(PosClaims, ClaimsForChosenAccountsAndTheChoiceOfferedAgain)
{
    QMenu menu;
    BuildClaimsMenu(&menu, window.get());
    auto *claims = menu.findChild<QAction *>(QStringLiteral("acCreateClaimsForClients"));
    ASSERT_TRUE(claims);
    const auto accountOf = [&](int AIndex) {
        return std::stoll(Q("select account_id from accounts where client_id = " + std::to_string(clients[AIndex])));
    };
    const QList<qint64> chosen{accountOf(0), accountOf(2)};
    QList<qint64> offered;
    const auto run = [&](int ADetail, const QList<qint64> &ATick) {
        WhenModal(QStringLiteral("frmClaimDetail"), [&, ADetail](QDialog *d) {
            auto *in = static_cast<QInputDialog *>(d);
            EXPECT_EQ(in->labelText(), QStringLiteral("Укажите детализацию обращения"));
            in->setTextValue(in->comboBoxItems().at(ADetail));
            d->accept();
        });
        WhenModal(QStringLiteral("TfrmChooseClients"), [&, ATick](QDialog *d) {
            auto *choose = static_cast<TfrmChooseClients *>(d);
            EXPECT_EQ(choose->windowTitle(), QStringLiteral("Выбор клиентов"));
            offered = choose->Checked();
            choose->SetChecked(ATick);
            d->accept();
            WhenModal(QStringLiteral("frmClaimsParams"), [](QDialog *p) {
                static_cast<TfrmClaimsParams *>(p)->edDate->setDate(QDate(2026, 12, 22));
                p->accept();
            });
        });
        bvxtest::SinkGuard sink(IDOK);
        claims->trigger();
    };
    run(1, chosen);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(Q("select string_agg(account_id::text || '/' || claim_mode, ',' order by account_id) from client_claims "
                "where claim_date = '2026-12-22'"),
              std::to_string(chosen[0]) + "/1," + std::to_string(chosen[1]) + "/1");
    // Clients: their own list, empty at first; nothing ticked makes nothing.
    run(0, {});
    EXPECT_TRUE(offered.isEmpty());
    run(1, {});
    EXPECT_EQ(offered, chosen);
    EXPECT_EQ(Q("select count(*) from client_claims where claim_date = '2026-12-22'"), "2");
}

// "Создать оповещения для клиентов...": one debt notification per chosen client who owes, with
// its debt, currency, address and text; a client who owes nothing gets none. The clients ticked
// come back ticked for "Претензии" by contracts. A client gone meanwhile makes the whole run fail
// and leaves nothing.
TEST_F(PosClaims, DebtNotificationsForChosenClientsAndTheChoiceSharedWithClaims)
{
    QMenu menu;
    BuildClaimsMenu(&menu, window.get());
    auto *notify = menu.findChild<QAction *>(QStringLiteral("acCreateNotificationsForClients"));
    auto *claims = menu.findChild<QAction *>(QStringLiteral("acCreateClaimsForClients"));
    ASSERT_TRUE(notify && claims);
    const qint64 paid = std::stoll(Q("insert into clients (code, name) values ('ДЛЖ-0', 'Без долга') returning client_id"));
    QList<qint64> offered;
    const auto choose = [&](const QList<qint64> &ATick) {
        WhenModal(QStringLiteral("TfrmChooseClients"), [&, ATick](QDialog *d) {
            auto *w = static_cast<TfrmChooseClients *>(d);
            offered = w->Checked();
            w->SetChecked(ATick);
            d->accept();
        });
    };
    const QList<qint64> chosen{clients[2], paid, clients[0]};
    {
        bvxtest::SinkGuard sink(IDOK);
        choose(chosen);
        notify->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Было создано 2 оповещений"))
            << bvxtest::Boxes::seen[0].Text.toStdString();
    }
    EXPECT_EQ(Q("select string_agg(client_id::text || '|' || threshold || '|' || currency || '|' || addresses || '|' || "
                "notification_state, ',' order by notification_id) from notifications where notification_type = 'CLIENT_DEBT'"),
              std::to_string(clients[2]) + "|300.50|RUB|debtor3@client.example|Created," + std::to_string(clients[0])
                  + "|100.50|RUB|debtor1@client.example|Created");
    const std::string n = Q("select max(notification_id) from notifications where notification_type = 'CLIENT_DEBT'");
    EXPECT_EQ(Q("select bvx_notifications.get_result_message(" + n + ") like 'Уважаемый Должник 1 <& Ко>! На % ваша задолженность "
                "составляет 100.50 RUB.%'"),
              "t");

    // "Претензии" by contracts offers the same clients again; declining the date makes nothing.
    WhenModal(QStringLiteral("frmClaimDetail"), [](QDialog *d) { d->accept(); });
    choose(chosen);
    WhenModal(QStringLiteral("frmClaimsParams"), [](QDialog *p) { p->reject(); });
    claims->trigger();
    EXPECT_EQ(offered, chosen);

    {
        bvxtest::SinkGuard sink(IDOK);
        choose({clients[1], 999999999});
        notify->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QStringLiteral("Ошибка при создании оповещений для клиентов: ")))
            << bvxtest::Boxes::seen[0].Text.toStdString();
    }
    EXPECT_EQ(Q("select count(*) from notifications where notification_type = 'CLIENT_DEBT'"), "2");
    EXPECT_FALSE(db()->InTransaction());
}

// The name of a client goes into the result page as text, never as markup.
// "Создать обращения для клиентов..." makes addresses (claim type 1) for the same debtors, not
// claims; the menu holds both commands.
TEST_F(PosClaims, AddressesForTheDebtorsOfAGroup)
{
    QMenu menu;
    BuildClaimsMenu(&menu, window.get());
    EXPECT_TRUE(menu.findChild<QAction *>(QStringLiteral("acCreateClaimsForClients")));
    EXPECT_TRUE(menu.findChild<QAction *>(QStringLiteral("acCreateAddressesForClients")));
    {
        bvxtest::SinkGuard sink(IDOK);
        EXPECT_EQ(CreateClaimsForGroup(window.get(), group, QDateTime(QDate(2026, 12, 21), QTime(0, 0)), ctNotification), 3);
    }
    const std::string ids = std::to_string(clients[0]) + "," + std::to_string(clients[1]) + "," + std::to_string(clients[2]);
    EXPECT_EQ(Q("select string_agg(distinct claim_type_id::text, ',') from client_claims where client_id in (" + ids + ")"), "1");
    EXPECT_EQ(Q("select count(*) from client_claims where client_id in (" + ids + ")"), "3");
}

TEST_F(PosClaims, TheResultPageEscapesEveryValue)
{
    const QString html = ClaimSendPage({{1, QStringLiteral("Для клиента '<b>Ко & Ко</b>' не задан e-mail")}});
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;Ко &amp; Ко&lt;/b&gt;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<b>Ко")));
}

// A new claim mailed from its editor and then cancelled: neither the claim nor its mail remain,
// and the sender has nothing to deliver.
TEST_F(PosClaims, CancelTakesBackTheClaimAndTheMailQueuedInsideIt)
{
    TDR dr;
    bvxtest::TMailSink sink;
    const std::string before = Q("select count(*) from brovix.mail_queue");
    bool mailed = false;
    WhenModal(QStringLiteral("frmClientClaim"), [&](QDialog *d) {
        auto *f = static_cast<TfrmClientClaim *>(d);
        EXPECT_EQ(f->edClaimSum->text(), QStringLiteral("100.50"));
        WhenModal(QStringLiteral("frmSendClaimParams"), [](QDialog *p) { p->reject(); });
        WhenModal(QStringLiteral("frmClaimSendResult"), [&](QDialog *r) {
            mailed = r->findChild<QTextBrowser *>(QStringLiteral("htmlView"))->toPlainText().contains(QStringLiteral("debtor1@client.example"));
            r->accept();
        });
        f->SendByMail();
        f->reject();
    });
    EXPECT_EQ(CreateClientClaimsInteractive(window.get(), db(), clients[0], QDateTime(QDate(2026, 12, 20), QTime(0, 0)), 0, cmContract), 0);
    EXPECT_TRUE(mailed);
    EXPECT_EQ(Q("select count(*) from client_claims where client_id = " + std::to_string(clients[0])), "0");
    EXPECT_EQ(Q("select count(*) from brovix.mail_queue"), before);
    bvxtest::RunMailSender(sink);
    EXPECT_TRUE(sink.Mails().isEmpty());
}

// Mailing from the editor looks at the claim type first: without a subject it warns and still
// mails, without a report it says so and asks nothing more.
TEST_F(PosClaims, TheEditorsMailingChecksTheClaimTypeFirst)
{
    TDR dr;
    bvxtest::TMailSink mails;
    // One mailing from a new claim's editor: the boxes it showed, whether it asked the address, its page.
    const auto mailing = [&](QStringList &ABoxes, int &AAsked, QString &APage) {
        WhenModal(QStringLiteral("frmClientClaim"), [&](QDialog *d) {
            auto *f = static_cast<TfrmClientClaim *>(d);
            WhenModal(QStringLiteral("frmSendClaimParams"), [&](QDialog *p) {
                ++AAsked;
                p->reject();
            });
            WhenModal(QStringLiteral("frmClaimSendResult"), [&](QDialog *r) {
                APage = r->findChild<QTextBrowser *>(QStringLiteral("htmlView"))->toPlainText();
                r->accept();
            });
            bvxtest::SinkGuard sink(IDOK);
            f->SendByMail();
            for (const auto &b : bvxtest::Boxes::seen)
                ABoxes << b.Text;
            f->reject();
        });
        CreateClientClaimsInteractive(window.get(), db(), clients[0], QDateTime(QDate(2026, 12, 20), QTime(0, 0)), 0, cmContract);
    };
    {
        SCOPED_TRACE("no subject: warned, mailed all the same");
        bvxtest::exec(c.get(), "update claim_types set mail_header = null where claim_type_id = 0");
        QStringList boxes;
        int asked = 0;
        QString page;
        mailing(boxes, asked, page);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Вы не указали тему, текст или обратный адрес письма.")});
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(page.contains(QStringLiteral("debtor1@client.example"))) << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("тему, текст"))) << "said once, in the box";
    }
    {
        SCOPED_TRACE("no report: said, nothing asked or mailed");
        bvxtest::exec(c.get(), "update claim_types set report_id = null where claim_type_id = 0");
        QStringList boxes;
        int asked = 0;
        QString page;
        mailing(boxes, asked, page);
        EXPECT_EQ(boxes, QStringList{QStringLiteral(
                             "Вы не указали отчет для данного типа обращения. Заполните его в справочнике 'Типы обращений' ")});
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(page.isEmpty());
    }
}

// "Создать претензию..." of the accounts tab: the debt on the current balance account, in the
// account mode, opened in the editor and kept by its OK.
TEST_F(PosClaims, TheAccountsTabMakesAClaimForTheDebtOnItsCurrentAccount)
{
    window->SetClient(clients[1]);
    QApplication::processEvents();
    auto *tab = window->frameAccounts;
    const qint64 account = std::stoll(Q("select account_id from accounts where client_id = " + std::to_string(clients[1])));
    ASSERT_TRUE(tab->SelectAccount(account));
    // The demo operator's rights as the session asks them: making claims is allowed.
    TbvxRulesSource rules;
    rules.Database = RulesDatabase();
    rules.PersonalID = std::stoi(Q("select personal_id from personal where user_login = 'IVANOV'"));
    SetRulesSource(&rules);
    TbvxPermissions::Reset();
    const auto featureCheck = TbvxPermissions::ObjectFeatureCheck();
    TbvxPermissions::ObjectFeatureCheck() = {};
    tab->Refresh();
    ASSERT_TRUE(tab->SelectAccount(account));
    ASSERT_TRUE(tab->acCreateClaim->isEnabled());
    tab->AskClaimDate = [](QDateTime &AOnDate) {
        AOnDate = QDateTime(QDate(2026, 12, 20), QTime(0, 0));
        return true;
    };
    bool shown = false;
    WhenModal(QStringLiteral("frmClientClaim"), [&](QDialog *d) {
        auto *f = static_cast<TfrmClientClaim *>(d);
        shown = true;
        EXPECT_EQ(f->cbClaimMode->currentIndex(), int(cmAccount));
        EXPECT_EQ(f->edClaimSum->text(), QStringLiteral("200.50"));
        // The claim keeps its account (the editor is given the new claim's id alone).
        EXPECT_EQ(f->cbAccountName->currentData().toLongLong(), account);
        f->accept();
    });
    tab->acCreateClaim->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Q("select count(*) || ':' || string_agg(coalesce(claim_mode::text, '-') || '/' || coalesce(account_id::text, '-'), ',') "
                "from client_claims where client_id = " + std::to_string(clients[1])),
              "1:1/" + std::to_string(account));
    TbvxPermissions::ObjectFeatureCheck() = featureCheck;
    SetRulesSource(nullptr);
    TbvxPermissions::Reset();
}

// The contract page: every value escaped, an inactive service grey or, with "Только активные",
// gone; the window shows the client's latest contract.
TEST_F(PosClaims, TheContractPageEscapesAndGreysInactiveItemsShot)
{
    TContractInfoRow k;
    k.ContractId = 1;
    k.Name = QStringLiteral("Д-1 <script>&");
    k.BeginDt = QDate(2026, 1, 15);
    const QList<TContractGroup> groups{{7, QStringLiteral("Связь <b>")}};
    TContractItem on{7, true, {QStringLiteral("Телефон"), QString(), QStringLiteral("1"), QStringLiteral("RUB"), QString()}};
    TContractItem off{7, false, {QStringLiteral("Факс"), QString(), QStringLiteral("1"), QStringLiteral("RUB"), QString()}};
    const QString all = ContractInfoHtml(&k, groups, {on, off}, {}, false);
    EXPECT_TRUE(all.contains(QStringLiteral("Д-1 &lt;script&gt;&amp;")));
    EXPECT_TRUE(all.contains(QStringLiteral("Связь &lt;b&gt;")));
    EXPECT_FALSE(all.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(all.contains(QStringLiteral("<font color=gray>Факс</font>")));
    const QString active = ContractInfoHtml(&k, groups, {on, off}, {}, true);
    EXPECT_TRUE(active.contains(QStringLiteral("Телефон")));
    EXPECT_FALSE(active.contains(QStringLiteral("Факс")));
    EXPECT_TRUE(ContractInfoHtml(nullptr, {}, {}, {}, false).contains(QStringLiteral("Контракт не найден")));

    // A second, later contract of the debtor comes first.
    bvxtest::exec(c.get(), "insert into client_contracts (client_id, ident, begin_dt) values (" + std::to_string(clients[0])
                               + ", 'ДЛЖ-НОВЫЙ', '2026-06-01')");
    TfrmContractInfo f(window.get(), db(), clients[0]);
    auto *contracts = f.findChild<QComboBox *>(QStringLiteral("cbContract"));
    const auto *page = f.findChild<QTextBrowser *>(QStringLiteral("htInfo"));
    ASSERT_TRUE(contracts && page);
    ASSERT_EQ(contracts->count(), 2);
    EXPECT_EQ(contracts->currentText(), QStringLiteral("ДЛЖ-НОВЫЙ"));
    EXPECT_TRUE(contracts->isEnabled());
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("Договор \"ДЛЖ-НОВЫЙ\"")));
    f.SelectContract(contracts->itemData(0).toLongLong());
    EXPECT_EQ(contracts->currentIndex(), 0);
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("Связь")));
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("pos_contract_info"));

    // Printing puts the page shown on paper, upright.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath(QStringLiteral("contract.pdf")));
    printer.setPageOrientation(QPageLayout::Landscape);
    f.PrintTo(&printer);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    QFile pdf(out.filePath(QStringLiteral("contract.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.contains("/Type /Page")) << "at least one page";
}

} // namespace

// The claims tab over a client's claims written straight into the tables: the period takes a
// claim made before it but dated in it and one made in it whatever its date; a claim outside is
// reached by its key; the reply goes on the latest action; a claim without history gets the
// message; a hidden history panel reads nothing; a delete takes the debt bills and the history.
TEST_F(PosClaims, TheClaimsTabListsAnswersAndDeletesByItsPeriod)
{
    const std::string cl = std::to_string(clients[0]);
    auto claim = [&](const char *ACreate, const char *AClaim) {
        return std::stoll(Q("insert into client_claims (client_id, claim_type_id, create_date, claim_date, text) values (" + cl
                            + ", 1, '" + ACreate + "', '" + AClaim + "', 'т') returning claim_id"));
    };
    const qint64 datedIn = claim("2026-10-01 10:00", "2026-12-10 00:00");
    const qint64 madeIn = claim("2026-12-05 12:00", "2026-09-01 00:00");
    const qint64 outside = claim("2026-08-01 09:00", "2026-08-01 00:00");
    const std::string d = std::to_string(datedIn);
    bvxtest::exec(c.get(), "insert into claims_history (claim_id, action_date, type) values (" + d + ", '2026-10-01 10:00', 0), ("
                               + d + ", '2026-12-11 09:00', 1), (" + d + ", '2026-12-10 10:00', 1)");
    bvxtest::exec(c.get(), "insert into claims_bills (claim_id, bill_id) select " + d + ", bill_id from bills where client_id = " + cl);

    window->SetClient(clients[0]);
    window->tcFrames->setCurrentWidget(window->tsClientClaims);
    QApplication::processEvents();
    TframeClientClaims *tab = window->frameClaims;
    tab->Period()->SetPeriod(QVariant(QDate(2026, 12, 1).startOfDay()), QVariant(QDate(2026, 12, 31).startOfDay()));
    tab->Refresh();
    auto listed = [&] {
        QList<qint64> ids;
        for (int i = 0; i < ClaimsList(tab)->rowCount(); ++i)
            ids << ClaimsList(tab)->item(i, 0)->data(Qt::UserRole).toLongLong();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(listed(), QList<qint64>({datedIn, madeIn}));

    // Out of the period yet asked for by its key; a claim that is not there beeps and moves nothing.
    ASSERT_TRUE(tab->GoToClaim(outside));
    EXPECT_EQ(tab->CurrentClaimId(), outside);
    EXPECT_FALSE(tab->GoToClaim(outside + 1000));
    EXPECT_EQ(tab->CurrentClaimId(), outside);

    // Hidden, the panel keeps what it had; shown again, it reads the current claim's history.
    tab->SetHistoryVisible(false);
    ASSERT_TRUE(tab->GoToClaim(datedIn));
    EXPECT_TRUE(tab->History().isEmpty());
    tab->SetHistoryVisible(true);
    EXPECT_EQ(tab->History().size(), 3);

    // The reply lands on the later of the two sends, not on the row last inserted.
    WhenModal(QStringLiteral("frmClaimReply"), [](QDialog *dlg) {
        dlg->findChild<QPlainTextEdit *>(QStringLiteral("memReplyText"))->setPlainText(QStringLiteral("Оплачу"));
        dlg->accept();
    });
    tab->Reply();
    EXPECT_EQ(Q("select string_agg(to_char(action_date, 'DD HH24') || '=' || coalesce(reply_text, '-'), ',' order by action_date) "
                "from claims_history where claim_id = " + d),
              "01 10=-,10 10=-,11 09=Оплачу");
    EXPECT_EQ(Q("select count(*) from claims_history where reply_user_id is not null and reply_date is not null and claim_id = " + d),
              "1");

    {
        bvxtest::SinkGuard sink(IDOK);
        ASSERT_TRUE(tab->GoToClaim(madeIn));
        tab->Reply();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Обращение клиенту еще не было создано или отослано."));
    }

    // A delete not confirmed keeps everything; confirmed, the claim goes with its bills and history.
    ASSERT_TRUE(tab->GoToClaim(datedIn));
    bvxtest::exec(c.get(), "delete from claims_history where type = 1 and claim_id = " + d); // a sent claim is kept
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        tab->DeleteClaim();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Вы действительно хотите удалить обращение к клиенту?"));
    }
    EXPECT_EQ(Q("select count(*) from claims_bills where claim_id = " + d), "1");
    {
        bvxtest::SinkGuard sink(IDOK);
        tab->DeleteClaim();
    }
    EXPECT_EQ(Q("select (select count(*) from client_claims where claim_id = " + d + ") || '/' || "
                "(select count(*) from claims_bills where claim_id = " + d + ") || '/' || "
                "(select count(*) from claims_history where claim_id = " + d + ")"),
              "0/0/0");
    EXPECT_EQ(listed(), QList<qint64>({madeIn}));

    // The period is kept for the next tab.
    window.reset();
    TframeClientClaims next(nullptr, db());
    QVariant from, to;
    next.Period()->GetPeriod(from, to);
    EXPECT_EQ(from.toDateTime().date(), QDate(2026, 12, 1));
    EXPECT_EQ(to.toDateTime().date(), QDate(2026, 12, 31));
}
