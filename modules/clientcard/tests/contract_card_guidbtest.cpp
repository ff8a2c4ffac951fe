// The contract card over the test database: a new contract saved with its connection points in one
// commit, a failing page that keeps the card open with nothing saved, the contracts the database
// marks confirmed (or refused) before the commit, an edit that changes no column, and the marked
// contracts dialog on its own.
#include "clientcard/contract_card.h"
#include "client_objects_dm.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/marked_contracts.h"

#include "base/db_connection.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ui/data_form.h"
#include "ui/data_form_dialog.h"
#include "ui/message_dialog.h"
#include "ui/nullable_date_edit.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Reads over a connection of its own, opened for this one query, so a test sees only what the card
// has committed. A row the card has written but not committed counts as absent here.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// Changes the database from outside the card's session, again on a short-lived connection. Tests
// use it to seed rows and to alter them behind the back of an open card.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// Clears and rebuilds the rows of the 9500 to 9599 range, so it can run before every test whatever
// the last one left. Contracts saved by a test take their key from a sequence and may lie outside
// the range; they are found by client_id, and their links by conn_pnt_id. Links go before points
// and contracts, and contracts before clients. Numerators of obj_type 1 are removed because one
// case below relies on a contract that cannot be numbered.
void Seed()
{
    Sql(R"(
delete from contract_conn_pnts where contract_id between 9500 and 9599 or conn_pnt_id between 9500 and 9599;
delete from conn_pnts where conn_pnt_id between 9500 and 9599;
delete from client_contracts where client_id between 9500 and 9599;
delete from clients where client_id between 9500 and 9599;
delete from numerators where obj_type = 1;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt) values (9501, 'КК-1', 'Клиент карточки', '2026-01-01'),
  (9502, 'КК-2', 'Другой', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9501, 9501, 'КД-1', '2026-02-01'),
  (9502, 9502, 'КД-ЗАНЯТ', '2026-02-01');
insert into conn_pnts (conn_pnt_id, name, address) values (9501, 'Узел Север', 'ул. Северная, 1'),
  (9502, 'Узел Юг', 'ул. Южная, 2'), (9503, 'Узел Запад', 'ул. Западная, 3');
insert into contract_conn_pnts (contract_id, conn_pnt_id) values (9501, 9501);
)");
}

// Answers message boxes for as long as the object lives and keeps their texts for checking. The
// handler captures this, so the object has to stay in place until its destructor puts the previous
// handler back.
struct Answers
{
    QStringList Texts;
    int Reply;
    TMessageBoxHandler Old;
    explicit Answers(int R) : Reply(R)
    {
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            return Reply;
        });
    }
    ~Answers() { SetMessageBoxHandler(Old); }
};

// The marked-contracts dialogs the card opens: their captions, answered in turn.
struct MarkedAnswers
{
    QStringList Captions;
    int Reply;
    explicit MarkedAnswers(int R) : Reply(R)
    {
        // The hook takes the place of showing the dialog, and its return value becomes the user's
        // answer. Nothing has shown the form at this point, so the frame is opened and refreshed
        // by hand before its records are counted. One non-unique contract gives "Не уникальные
        // договора:1".
        ClientContractsTempShowHook() = [this](TswDataForm *Form) {
            auto *f = static_cast<TframeClientContractsTemp *>(Form->Frame());
            f->Open();
            f->Refresh();
            Captions << f->GetCaption() + u':' + QString::number(f->Container()->Records()->RecordCount());
            return Reply;
        };
    }
    // Clears the hook instead of restoring an earlier one, so two of these objects must not be
    // nested: the inner one would leave the outer without its hook.
    ~MarkedAnswers() { ClientContractsTempShowHook() = {}; }
};

// Holds the card between steps of a test. A test works on one shared client_contracts container:
// NewCard or EditCard first puts it into insert or edit mode, and the card is then built on that
// pending record.
class TfrmContractTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the rest of SetUp and the test body, but GoogleTest still
        // calls TearDown, which therefore has to cope with a data module that was never started.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
    }
    void TearDown() override
    {
        // The card goes first, while the container it was built on still exists. A pending insert
        // or edit is cancelled next, and only then is the data module stopped. A test that ends
        // early through an ASSERT is cleaned up by the same path.
        card.reset();
        ClientContractsTempShowHook() = {};
        if (cc() && cc()->UserEditMode() != uemNone)
            cc()->UserCancel();
        objtest::StopDM();
    }
    // Gives null when there is no current database, which TearDown checks before it asks for the
    // edit mode.
    TbuDataContainer *cc() { return CurrentDatabase() ? CurrentDatabase()->FindContainer(u"client_contracts"_qs) : nullptr; }
    TbuDBConnection *Conn() { return CurrentDBConnection(); }
    // Starts an insert and fills in the client before the card exists, so the card opens on a
    // record that already belongs to someone. A parent of 0 means an ordinary contract and leaves
    // par_contract_id untouched.
    TfrmContract *NewCard(qint64 client, qint64 parent = 0)
    {
        TbuRecord r = cc()->UserInsert();
        cc()->FieldByName(u"client_id"_qs)->SetAsVariant(r, client);
        if (parent)
            cc()->FieldByName(u"par_contract_id"_qs)->SetAsVariant(r, parent);
        return ShowCard();
    }
    TfrmContract *EditCard(qint64 id)
    {
        TbuRecord found = nullptr;
        EXPECT_TRUE(cc()->SQLFindRecord(QVariant(id), found, true));
        cc()->UserEdit(found);
        return ShowCard();
    }
    // Shows the card without a modal loop and lets the pending events run, so a test can work with
    // the controls directly. Tests that need the modal result hide the card again and call
    // ShowModal.
    TfrmContract *ShowCard()
    {
        card = std::make_unique<TfrmContract>(nullptr, cc());
        card->show();
        QApplication::processEvents();
        return card.get();
    }
    // Adds a point through the page's own "new" action, with the Chooser standing in for the
    // selection dialog. The id is captured by value because the Chooser stays installed after this
    // method returns. An id that is not among the offered records leaves R as it came in, and a
    // null R is reported as nothing chosen.
    void AddPoint(qint64 id)
    {
        ASSERT_NE(card->ConnPnts(), nullptr);
        card->ConnPnts()->Chooser = [id](QWidget *, TbuRecordSet *Set, TbuRecord &R) {
            TbuField *f = Set->Container()->FieldByName(u"conn_pnt_id"_qs);
            for (int i = 0; i < Set->RecordCount(); ++i)
                if (f->AsInt64(Set->At(i)) == id)
                    R = Set->At(i);
            return R != nullptr;
        };
        card->ConnPnts()->acNewExecute();
    }
    std::unique_ptr<TfrmContract> card;
    QTemporaryDir home;
};

// Follows one insert from the key drawn at show, through a point held only in the page's buffer,
// to the contract and its link both being readable from another connection.
TEST_F(TfrmContractTest, ANewContractIsSavedWithItsConnectionPointsInOneCommit)
{
    NewCard(9501);
    const qint64 id = card->ContractId();
    ASSERT_GT(id, 0) << "the key is drawn from the sequence at show";
    EXPECT_EQ(card->lbID->text(), u"S"_qs + QString::number(id));
    EXPECT_EQ(card->windowTitle(), u"Договор"_qs);
    for (QWidget *p : {card->tsNotes, card->tsTemplates, card->tsContactPersons, card->tsWwwUsers, card->tsNotifications})
        EXPECT_FALSE(card->PageControl->isTabVisible(card->PageControl->indexOf(p))) << p->objectName().toStdString();
    ASSERT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsConnPnts)));
    EXPECT_EQ(card->ConnPnts()->Buffer()->Records()->RecordCount(), 0) << "a new contract starts without points";
    card->edIdent->setText(u"КД-НОВЫЙ"_qs);
    AddPoint(9502);
    // A point already added is not offered again.
    int offered = -1;
    // The counter starts at -1 so that a Chooser that is never called cannot pass for a good
    // result. A call sets it to 0, and each offered record with id 9502 adds 1; the expected 0
    // thus means "asked, and not offered". Returning false then declines the choice, so no second
    // point is added.
    card->ConnPnts()->Chooser = [&](QWidget *, TbuRecordSet *Set, TbuRecord &) {
        offered = 0;
        TbuField *f = Set->Container()->FieldByName(u"conn_pnt_id"_qs);
        for (int i = 0; i < Set->RecordCount(); ++i)
            offered += f->AsInt64(Set->At(i)) == 9502;
        return false;
    };
    card->ConnPnts()->acNewExecute();
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(Q("select count(*) from contract_conn_pnts where conn_pnt_id = 9502"), "0") << "nothing before OK";
    // Called directly, without the OK button, so an exception would reach the test instead of
    // being shown as a message.
    card->SaveData();
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(Q("select ident from client_contracts where contract_id = " + std::to_string(id)), "КД-НОВЫЙ");
    EXPECT_EQ(Q("select count(*) from contract_conn_pnts where conn_pnt_id = 9502 and contract_id = " + std::to_string(id)), "1");
    EXPECT_EQ(cc()->UserEditMode(), uemNone);
    ASSERT_NE(card->ResultRecord(), nullptr);
    EXPECT_EQ(cc()->FieldByName(u"contract_id"_qs)->AsInt64(card->ResultRecord()), id);
}

// The point is chosen while it still exists and deleted from outside before OK, so the contract
// itself can be written but its link cannot. Finding no contract afterwards shows that both belong
// to one transaction.
TEST_F(TfrmContractTest, AFailingPageKeepsTheCardOpenAndSavesNothing)
{
    NewCard(9501);
    const qint64 id = card->ContractId();
    card->edIdent->setText(u"КД-СБОЙ"_qs);
    AddPoint(9503);
    // The point is gone from the database meanwhile: its link cannot be written.
    Sql("delete from conn_pnts where conn_pnt_id = 9503");
    Answers a(mrOk);
    // ShowCard left the card visible. It is hidden so that ShowModal starts from a hidden window;
    // Qt applies a change of modality only when a window is shown.
    card->hide();
    bool stayed = false;
    // The timer fires once the event loop inside ShowModal is running. The Cancel step is queued
    // before OK is clicked and comes 100 ms later. Had OK closed the card, ShowModal would not
    // return mrCancel, and stayed is true only if the card was seen open after the failure.
    QTimer::singleShot(0, card.get(), [&] {
        // After the failed OK the card is still open: then Cancel.
        QTimer::singleShot(100, card.get(), [&] {
            stayed = card->isVisible();
            card->btnCancel->click();
        });
        card->btnOk->click();
    });
    EXPECT_EQ(card->ShowModal(), mrCancel);
    EXPECT_TRUE(stayed) << "the card stays open";
    EXPECT_EQ(a.Texts.size(), 1) << "the failure is shown";
    EXPECT_EQ(Q("select count(*) from client_contracts where contract_id = " + std::to_string(id)), "0")
        << "the contract went back with its page";
    EXPECT_EQ(Q("select count(*) from client_contracts where ident = 'КД-СБОЙ'"), "0");
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(cc()->UserEditMode(), uemNone) << "Cancel ends the insert";
}

// 31.02.2026 typed into the contract's start stays as typed and is refused on OK: the card is
// not saved with another day.
TEST_F(TfrmContractTest, AnImpossibleTypedStartIsRefusedAndNothingIsSaved)
{
    EditCard(9501);
    Answers a(mrOk);
    card->hide();
    QString typed;
    QTimer::singleShot(0, card.get(), [&] {
        // The typing support is installed first, then the whole text is selected so that the ten
        // characters replace the seeded date instead of being added to it. The keys are sent to
        // the date edit, not to its inner line edit.
        InstallDateTyping(card->edBegin);
        card->edBegin->setFocus();
        card->edBegin->findChild<QLineEdit *>()->selectAll();
        for (QChar ch : u"31.02.2026"_qs) {
            QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(card->edBegin, &press);
        }
        // The click takes the focus to the button first.
        card->btnOk->setFocus();
        // Read after the focus has moved to the button, because losing the focus is when a date
        // edit may correct its text. An impossible date has to survive that step to be refused on
        // OK.
        typed = card->edBegin->findChild<QLineEdit *>()->text();
        QTimer::singleShot(100, card.get(), [&] { card->btnCancel->click(); });
        card->btnOk->click();
    });
    EXPECT_EQ(card->ShowModal(), mrCancel) << "the card stays open";
    EXPECT_EQ(typed, u"31.02.2026"_qs) << "kept as typed";
    ASSERT_EQ(a.Texts.size(), 1) << a.Texts.join(u'|').toStdString();
    EXPECT_TRUE(a.Texts[0].contains(u"31.02.2026"_qs)) << a.Texts[0].toStdString();
    // Still the seeded start: neither 31.02.2026 nor a neighbouring valid day was written.
    EXPECT_EQ(Q("select to_char(begin_dt, 'DD.MM.YYYY') from client_contracts where contract_id = 9501"), "01.02.2026");
}

// Each row saves a new contract for client 9501 and states which marked-contracts dialog appears,
// how it is answered and whether the contract is then in the database.
TEST_F(TfrmContractTest, MarkedContractsAreConfirmedBeforeTheCommit)
{
    struct Case
    {
        const char *name;
        const char *ident;
        QDate begin;
        bool numerate;
        int reply;
        // Expected captions in the form MarkedAnswers builds, the dialog's caption with its row
        // count; several dialogs would be joined with a semicolon.
        const char *caption;
        bool saved;
    };
    // The seed decides which rows are marked. Contract 9502 already has the number КД-ЗАНЯТ, the
    // client starts on 2026-01-01 so a contract from 2025-12-01 is too early, and no numerator is
    // left for numbering. The last row answers mrCancel on purpose: a dialog appearing there would
    // abort the save and fail the row.
    const Case cases[] = {
        {"a number another contract has, refused", "КД-ЗАНЯТ", QDate(2026, 3, 1), false, mrCancel, "Не уникальные договора:1", false},
        {"a number another contract has, confirmed", "КД-ЗАНЯТ", QDate(2026, 3, 1), false, mrOk, "Не уникальные договора:1", true},
        {"a start before the client's, refused", "КД-РАНО", QDate(2025, 12, 1), false, mrCancel, "Договора с ошибочной датой начала:1", false},
        {"no numerator for an empty number, confirmed", "", QDate(2026, 3, 1), true, mrOk, "Непронумерованные договора:1", true},
        {"nothing marked", "КД-ЧИСТЫЙ", QDate(2026, 3, 1), false, mrCancel, "", true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        NewCard(9501);
        const qint64 id = card->ContractId();
        EXPECT_TRUE(card->chbNumerate->isEnabled()) << "numbering is offered for a new contract";
        card->chbNumerate->setChecked(row.numerate);
        // setChecked does not emit clicked, so the click handler is called by hand to bring the
        // card in line with the box.
        card->chbNumerateClick();
        card->edIdent->setText(QString::fromUtf8(row.ident));
        card->edBegin->setDate(row.begin);
        MarkedAnswers m(row.reply);
        if (row.saved) {
            card->SaveData();
        } else {
            // A refused dialog ends SaveData with EAbort. The insert stays pending, so the user
            // could correct the card and press OK again, while the transaction is already closed,
            // as the checks below require.
            EXPECT_THROW(card->SaveData(), EAbort);
            EXPECT_EQ(cc()->UserEditMode(), uemInsert) << "the card stays on its insert";
        }
        EXPECT_EQ(m.Captions.join(u';'), QString::fromUtf8(row.caption));
        EXPECT_EQ(Q("select count(*) from client_contracts where contract_id = " + std::to_string(id)), row.saved ? "1" : "0");
        EXPECT_FALSE(Conn()->InTransaction());
        // The second argument of current_setting makes an unknown setting come back as null
        // instead of an error, and coalesce turns that into text that can be compared.
        EXPECT_EQ(Q("select coalesce(current_setting('bvx_params.g_not_raise_error_begin_dt', true), '')"), "")
            << "another session never sees the switch";
        // The same order as in TearDown. A refused row leaves the container in insert mode, and
        // that insert has to end before the next row starts its own.
        card.reset();
        if (cc()->UserEditMode() != uemNone)
            cc()->UserCancel();
    }
    // The contract of the empty number took its key as the number.
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id = 9501 and ident like 'S%'"), "1");
}

// The contract is given a number that contract 9502 also has, so any write of it should be marked
// as not unique, and the mrCancel answer would then abort the save. No dialog and no exception
// together show that the unchanged contract was not written, while its points still were.
TEST_F(TfrmContractTest, AnEditWithoutChangesSkipsTheWriteButSavesThePoints)
{
    Sql("update client_contracts set ident = 'КД-ЗАНЯТ' where contract_id = 9501");
    EditCard(9501);
    EXPECT_FALSE(card->chbNumerate->isEnabled()) << "numbering only for a new contract";
    ASSERT_EQ(card->ConnPnts()->Buffer()->Records()->RecordCount(), 1);
    card->PageControl->setCurrentWidget(card->tsConnPnts);
    QApplication::processEvents();
    // The delete action works on the page's current record, so the page is brought to the front
    // and its only record made current first. The assertion below stops the test if that did not
    // take effect.
    card->ConnPnts()->SetCurrentRecord(card->ConnPnts()->Buffer()->Records()->At(0));
    ASSERT_NE(card->ConnPnts()->CurrentRecord(), nullptr);
    card->ConnPnts()->acDeleteExecute();
    AddPoint(9503);
    MarkedAnswers m(mrCancel);
    card->SaveData();
    EXPECT_TRUE(m.Captions.isEmpty()) << "no write, so nothing marked to confirm";
    // The seeded link to 9501 is gone and 9503 has taken its place, so both the removal and the
    // addition reached the database.
    EXPECT_EQ(Q("select string_agg(conn_pnt_id::text, ',' order by conn_pnt_id) from contract_conn_pnts where contract_id = 9501"),
              "9503");
}

// Deleting a point on the page changes only its buffer; since OK never runs, the seeded link has
// to be still there.
TEST_F(TfrmContractTest, CancellingKeepsTheLinkedPoints)
{
    EditCard(9501);
    card->PageControl->setCurrentWidget(card->tsConnPnts);
    QApplication::processEvents();
    card->ConnPnts()->SetCurrentRecord(card->ConnPnts()->Buffer()->Records()->At(0));
    ASSERT_NE(card->ConnPnts()->CurrentRecord(), nullptr);
    card->ConnPnts()->acDeleteExecute();
    card->hide();
    QTimer::singleShot(0, card.get(), [&] { card->btnCancel->click(); });
    EXPECT_EQ(card->ShowModal(), mrCancel);
    EXPECT_EQ(Q("select count(*) from contract_conn_pnts where contract_id = 9501"), "1");
    EXPECT_EQ(cc()->UserEditMode(), uemNone);
}

TEST_F(TfrmContractTest, TheRoutinesOpenTheCardForNewAndAdditionalContracts)
{
    QString caption;
    // NewSubContr creates the card itself and blocks until it closes, so the test has no pointer
    // to it and looks for a visible card among the top-level windows from inside the modal loop.
    // The timer has to be set before the call, and capturing the local caption by reference is
    // fine because the call returns only after the click.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<TfrmContract *>(w); c && c->isVisible()) {
                caption = c->windowTitle();
                c->edIdent->setText(u"КД-1/ДОП"_qs);
                c->btnOk->click();
            }
    });
    TbuRecord parent = nullptr;
    ASSERT_TRUE(cc()->SQLFindRecord(QVariant(qint64(9501)), parent, true));
    TbuRecord r = TContractRoutines::NewSubContr(cc(), parent, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(caption, u"Дополнительное соглашение"_qs);
    EXPECT_EQ(Q("select par_contract_id from client_contracts where ident = 'КД-1/ДОП'"), "9501");
}

TEST_F(TfrmContractTest, TheMarkedContractsDialogShowsOnlyWhenNeeded)
{
    // No rows of the cause: nothing shown, confirmed.
    int shown = 0;
    // Counts the call and answers mrCancel. Had the dialog been shown, the result would have been
    // a refusal, so the expected true also speaks for it being skipped.
    ClientContractsTempShowHook() = [&](TswDataForm *) { return ++shown, mrCancel; };
    EXPECT_TRUE(ShowClientContractsTemp(nullptr, cctvmProblem, cctaViewProblem, cctpUnique));
    EXPECT_EQ(shown, 0);
    // The default mode always shows, with OK only and no confirmation panel.
    bool panel = true, cancel = true;
    QString caption;
    ClientContractsTempShowHook() = [&](TswDataForm *Form) {
        auto *f = static_cast<TframeClientContractsTemp *>(Form->Frame());
        panel = !f->pnlConfirm->isHidden();
        cancel = !static_cast<TswDataFormDialog *>(Form)->pnlCancel->isHidden();
        caption = f->GetCaption();
        return ++shown, mrOk;
    };
    EXPECT_TRUE(ShowClientContractsTemp(nullptr, cctvmDefault, cctaNone, cctpNone));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(panel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(caption, u"Измененные договора"_qs);
    // Without a hook the next calls open the real dialog, which the timer below has to answer.
    ClientContractsTempShowHook() = {};
    // Rows of the cause: the real dialog, Cancel refuses and OK confirms.
    CurrentDBConnection()->Execute(u"insert into client_contracts_temp (contract_id, cause, error) values (9501, 5, 'рано')"_qs,
                                       {}, static_cast<TbuBindVariables *>(nullptr));
    // One row serves both passes, as answering the dialog does not remove it. The message is
    // declared inside the loop, so the second pass cannot succeed on text read in the first.
    for (int reply : {mrCancel, mrOk}) {
        QString message;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TswDataFormDialog *>(w); d && d->isVisible())
                    if (auto *f = qobject_cast<TframeClientContractsTemp *>(d->Frame())) {
                        message = f->lbMsg->text();
                        caption = d->windowTitle();
                        (reply == mrOk ? d->btnOk : d->btnCancel)->click();
                    }
        });
        EXPECT_EQ(ShowClientContractsTemp(nullptr, cctvmProblem, cctaViewProblem, cctpBeginDt), reply == mrOk);
        EXPECT_TRUE(message.startsWith(u"Данные договора имеют дату начала действия"_qs));
        EXPECT_TRUE(caption.contains(u"Договора с ошибочной датой начала"_qs));
    }
    CurrentDBConnection()->Rollback();
}

TEST_F(TfrmContractTest, ContractCardShot)
{
    EditCard(9501);
    card->resize(640, 640);
    for (QWidget *p : {card->tsMain, card->tsConnPnts}) {
        card->PageControl->setCurrentWidget(p);
        QApplication::processEvents();
        bvxtest::SaveShot(card.get(), u"contract_card_"_qs + p->objectName());
    }
    // The notes page is not visible on every card, so its picture is taken only when the tab is
    // there.
    if (card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsNotes))) {
        card->PageControl->setCurrentWidget(card->tsNotes);
        QApplication::processEvents();
        bvxtest::SaveShot(card.get(), u"contract_card_tsNotes"_qs);
    }
    // Confirms that the pictures show the seeded contract and not an empty card.
    EXPECT_EQ(card->edIdent->text(), u"КД-1"_qs);
}

TEST_F(TfrmContractTest, MarkedContractsShot)
{
    CurrentDBConnection()->Execute(
        u"insert into client_contracts_temp (contract_id, cause, error) values (9502, 9, 'Договор с номером \"КД-ЗАНЯТ\" уже есть (1 шт.)')"_qs,
        {}, static_cast<TbuBindVariables *>(nullptr));
    // Shows the form without a modal loop, just long enough to be painted and saved, and then
    // answers OK for it.
    ClientContractsTempShowHook() = [](TswDataForm *Form) {
        Form->resize(760, 380);
        Form->show();
        QApplication::processEvents();
        bvxtest::SaveShot(Form, u"marked_contracts"_qs);
        auto *f = static_cast<TframeClientContractsTemp *>(Form->Frame());
        EXPECT_EQ(f->Container()->Records()->RecordCount(), 1);
        // The client_name column holds the client's code: contract 9502 belongs to the client with
        // code КК-2 and name Другой, and КК-2 is expected.
        EXPECT_EQ(f->Container()->FieldByName(u"client_name"_qs)->AsString(f->Container()->Records()->At(0)), u"КК-2"_qs);
        return int(mrOk);
    };
    EXPECT_TRUE(ShowClientContractsTemp(nullptr, cctvmProblem, cctaViewProblem, cctpUnique));
    CurrentDBConnection()->Rollback();
}

} // namespace
