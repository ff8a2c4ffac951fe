// The client creation wizard over the demo data: a run through every step creating a private
// person with requisites and contacts, the steps' rules, the tax number checks, a client created
// early with OK, a cancelled run and a failing save that writes nothing.
#include "client_objects_dm.h"
#include "wizard/client_wizard.h"
#include "clientcard/contact_person.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/combo_proxy.h"
#include "ui/field_marks.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each call opens a connection of its own, apart from the wizard's, so it sees committed rows
// only. A count read through it after a failed or cancelled run therefore proves what really
// reached the database.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Every test starts with a shown wizard on its group step and drives it through its widgets, then
// compares the database with what was entered. A test may put a second wizard into the same
// pointer, and TearDown releases whichever is there last.
class ClientWizardUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The private home is set before StartDM, so everything started from there on already runs
        // with it.
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        wizard = std::make_unique<TfrmClientCreateWizard>();
        wizard->resize(560, 440);
        wizard->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The wizard goes first because it works on the data that StartDM brought up; StopDM must
        // not run under a living dialog.
        wizard.reset();
        objtest::StopDM();
    }
    // Picks an item the way a user does. A text that is not in the list fails the test, but the
    // assertion leaves this helper alone and the caller carries on unless it checks for fatal
    // failures.
    static void Choose(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        // The items are gathered just for the failure message, which then shows what the list
        // offered instead.
        QStringList items;
        for (int k = 0; k < Combo->count(); ++k)
            items << Combo->itemText(k);
        ASSERT_GE(i, 0) << Text.toStdString() << " among " << items.join(u'|').toStdString();
        Combo->setCurrentIndex(i);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so it is emitted by
        // hand; handlers tied to that signal would otherwise not run.
        emit Combo->activated(i);
    }
    // Types into an edit key by key and leaves it.
    static void Type(QLineEdit *Edit, const QString &Text)
    {
        Edit->setFocus();
        Edit->clear();
        for (QChar c : Text) {
            // The key code is unknown but the text is set, and the edit inserts by text. Each
            // character thus passes the edit's key handling and length limit one at a time, which
            // setText would not reproduce.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Edit, &press);
        }
        // Sent key events do not finish the editing by themselves. The signal is emitted so that
        // whatever hangs on leaving the field, such as the tax number check or the bank lookup,
        // runs before Type returns.
        emit Edit->editingFinished();
    }
    // Steps 1 and 2: the group and the names.
    void ToAddresses(const QString &Group, const QString &Name)
    {
        // Needs a wizard on step 1 and leaves it on step 3. Only the short name is typed; the full
        // name is left to the wizard. The assertions return from this helper alone, so tests wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        Choose(wizard->cbClientFormGroup, Group);
        ASSERT_TRUE(wizard->btnForward->isEnabled());
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 2);
        Type(wizard->edCode, Name);
        ASSERT_TRUE(wizard->btnForward->isEnabled());
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 3);
    }
    // Declared before the wizard, so that it is destroyed after it and the directory outlives the
    // dialog.
    QTemporaryDir home;
    std::unique_ptr<TfrmClientCreateWizard> wizard;
};

TEST_F(ClientWizardUi, AFullRunCreatesAPrivatePersonWithRequisitesAndContacts)
{
    bvxtest::SinkGuard sink(IDOK);
    EXPECT_FALSE(wizard->btnForward->isEnabled()) << "no group chosen yet";
    EXPECT_FALSE(wizard->btnOk->isVisible()) << "nothing to create on the first step";
    ASSERT_NO_FATAL_FAILURE(ToAddresses(QStringLiteral("Физические лица"), QStringLiteral("Мастеров Иван")));
    EXPECT_EQ(wizard->edName->text(), QStringLiteral("Мастеров Иван")) << "the short name fills an empty full name";

    EXPECT_FALSE(wizard->btnForward->isEnabled()) << "an address is needed";
    // One choice of a building fills both addresses, and that is what lets the forward button
    // open.
    Choose(wizard->cbKnownBuilding, QStringLiteral("ЖК «Солнечный»"));
    EXPECT_TRUE(wizard->mmLegalAddress->toPlainText().contains(QStringLiteral("Лавочкина")));
    EXPECT_TRUE(wizard->mmPostalAddress->toPlainText().contains(QStringLiteral("Лавочкина")));
    ASSERT_TRUE(wizard->btnForward->isEnabled());
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 4);

    EXPECT_EQ(wizard->edINN->maxLength(), 12) << "a private person's tax number";
    EXPECT_FALSE(wizard->edKPP->isEnabled());
    // Twelve digits with matching check digits. The first ten, weighted 7 2 4 10 3 5 9 4 6 8, sum
    // to 148, and 148 mod 11 is 5, the eleventh digit; the next sum is 141, and 141 mod 11 is 9,
    // the twelfth.
    Type(wizard->edINN, QStringLiteral("500100732259"));
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty())
        << "a valid number passes: " << (bvxtest::Boxes::seen.isEmpty() ? "" : bvxtest::Boxes::seen[0].Text.toStdString());
    Type(wizard->edBIK, QStringLiteral("044525593"));
    EXPECT_EQ(wizard->cbBank->currentText(), QStringLiteral("АО «Альфа-Банк»")) << "the bank found by its code";
    EXPECT_EQ(wizard->edCorrAccount->text(), QStringLiteral("30101810200000000593"));
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 5);
    EXPECT_EQ(wizard->btnForward->text(), QStringLiteral("Создать"));
    EXPECT_TRUE(wizard->pnlClientContactsLocation->isVisible()) << "a private person's own contacts";

    // A private person is asked for no contact persons, only for his own contacts.
    EXPECT_FALSE(wizard->pnlContactPersons->isVisible());
    EXPECT_EQ(wizard->frameContactPersonsTemp->Container()->Records()->RecordCount(), 0);
    // The wizard already holds one record for the person's own contacts, so the test writes into
    // its fields directly instead of typing. The count is asserted first because At(0) below
    // relies on it.
    TbuDataContainer *own = wizard->frameClientContactsTemp->Container();
    ASSERT_EQ(own->Records()->RecordCount(), 1);
    own->FieldByName(u"phone"_qs)->SetAsString(own->Records()->At(0), QStringLiteral("+7 495 100-20-30"));
    own->FieldByName(u"e_mail"_qs)->SetAsString(own->Records()->At(0), QStringLiteral("ivan@example.ru"));

    // On step 5 this button reads "Создать", so the click saves the client rather than turning a
    // page.
    wizard->btnForward->click();
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty())
        << (bvxtest::Boxes::seen.isEmpty() ? "" : bvxtest::Boxes::seen[0].Text.toStdString());
    const qint64 id = wizard->ClientId();
    ASSERT_GT(id, 0);
    EXPECT_TRUE(wizard->Result().Contains(otClient));
    const std::string c = std::to_string(id);
    // In SQL a null operand makes the whole || result null, so this one comparison also fails if
    // any of the four columns was left unset.
    EXPECT_EQ(Q("select code || '|' || name || '|' || physical || '|' || postal_address_str from clients where client_id = " + c),
              "Мастеров Иван|Мастеров Иван|1|г. Химки, ул. Лавочкина, д. 5");
    // The aggregate is ordered by code to make the text stable, and comparing it whole also rules
    // out extra rows: the disabled KPP must leave none. The bank's name and correspondent account
    // were never typed; they come from the BIK lookup.
    EXPECT_EQ(Q("select string_agg(param_code || '=' || value, ';' order by param_code) from client_params "
                "where client_id = " + c),
              "BANK=2;BANK_BIK=044525593;BANK_C_ACCOUNT=30101810200000000593;BANK_NAME=АО «Альфа-Банк»;"
              "C_INN=500100732259");
    EXPECT_EQ(Q("select string_agg(param_code || '=' || value, ';' order by param_code) from client_contacts "
                "where client_id = " + c),
              "EMAIL=ivan@example.ru;PHONE=+7 495 100-20-30")
        << "the contacts are where the card's \"Контакты\" reads them";
    EXPECT_EQ(Q("select count(*) from contact_persons where client_id = " + c), "0");
}

// Runs the number check on leaving the field for both lengths, then the digit filter that works on
// each key.
TEST_F(ClientWizardUi, TheTaxNumberChecksWarnAndKeepTheValue)
{
    struct Case
    {
        const char *group;
        const char *inn;
        const char *message; // empty: no message
    };
    // The rows cover one digit too few, a company's number given for a private person, a wrong
    // check digit and a valid number. For 770708389 the weights 2 4 10 3 5 9 4 6 8 give 267, and
    // 267 mod 11 is 3, so the number ending in 3 passes and the one ending in 4 does not.
    const Case cases[] = {
        {"Юридические лица", "770708389", "Неправильное кол-во символов в ИНН. Должно быть 10 символов"},
        {"Физические лица", "7707083893", "Неправильное кол-во символов в ИНН. Должно быть 12 символов"},
        {"Юридические лица", "7707083894", "Неправильный формат ИНН"},
        {"Юридические лица", "7707083893", ""},
    };
    bvxtest::SinkGuard sink(IDOK);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.inn);
        // A fresh wizard for each row, since the length expected depends on the group chosen on
        // step 1.
        wizard = std::make_unique<TfrmClientCreateWizard>();
        wizard->show();
        ASSERT_NO_FATAL_FAILURE(ToAddresses(QString::fromUtf8(row.group), QStringLiteral("Налоговый")));
        Choose(wizard->cbKnownBuilding, QStringLiteral("ЖК «Солнечный»"));
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 4);
        // Messages pile up in the list, so it is emptied right before the typing; the count of one
        // then belongs to this number.
        bvxtest::Boxes::seen.clear();
        Type(wizard->edINN, QString::fromUtf8(row.inn));
        if (*row.message) {
            ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
            EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QString::fromUtf8(row.message));
        } else {
            EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        }
        EXPECT_EQ(wizard->edINN->text(), QString::fromUtf8(row.inn)) << "the value stays";
    }
    bvxtest::Boxes::seen.clear();
    wizard->edOGRN->setFocus();
    // The third character is a Cyrillic letter, so three digits remain and one message appears.
    // The keys are sent without Type, whose closing editingFinished could bring in checks made on
    // leaving the field. The wizard is the loop's last one, still on step 4.
    for (QChar c : QStringLiteral("12а3")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(wizard->edOGRN, &press);
    }
    EXPECT_EQ(wizard->edOGRN->text(), QStringLiteral("123")) << "letters are refused key by key";
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Допустимы только цифры"));
}

// Covers three ways out of the names step: Cancel, OK with nothing filled in, and OK after a
// change of group. The row count taken at the start serves as the baseline for the first two.
TEST_F(ClientWizardUi, OkOnTheNamesStepCreatesTheClientAloneAndCancelWritesNothing)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string before = Q("select count(*) from clients");
    Choose(wizard->cbClientFormGroup, QStringLiteral("Юридические лица"));
    wizard->btnForward->click();
    // A name is entered before cancelling, so there is something that could have been written.
    Type(wizard->edName, QStringLiteral("ООО «Отменённое»"));
    wizard->btnCancel->click();
    EXPECT_EQ(Q("select count(*) from clients"), before) << "a cancelled run writes nothing";
    EXPECT_TRUE(wizard->Result().IsEmpty());

    // OK with the names left empty asks for them and writes nothing.
    wizard = std::make_unique<TfrmClientCreateWizard>();
    wizard->show();
    Choose(wizard->cbClientFormGroup, QStringLiteral("Юридические лица"));
    wizard->btnForward->click();
    wizard->btnOk->click();
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.startsWith(QStringLiteral("Укажите \"")))
        << bvxtest::Boxes::seen.last().Text.toStdString();
    EXPECT_NE(wizard->ModalResult(), mrOk);
    EXPECT_EQ(wizard->Step(), 2);
    EXPECT_EQ(Q("select count(*) from clients"), before);
    // The request for the names is dropped here, so that the later check for no messages speaks of
    // the second OK alone.
    bvxtest::Boxes::seen.clear();
    Type(wizard->edName, QStringLiteral("ООО «Быстрое»"));
    // The copying works in this direction too: a full name typed first fills the empty short name.
    EXPECT_EQ(wizard->edCode->text(), QStringLiteral("ООО «Быстрое»"));
    // Back to the group: the forms follow it.
    wizard->btnBack->click();
    Choose(wizard->cbClientFormGroup, QStringLiteral("Индивидуальные предприниматели"));
    wizard->btnForward->click();
    QStringList forms;
    for (int i = 0; i < wizard->cbClientForm->count(); ++i)
        if (!wizard->cbClientForm->itemText(i).isEmpty())
            forms << wizard->cbClientForm->itemText(i);
    EXPECT_EQ(forms, QStringList{QStringLiteral("ИП")});
    ASSERT_TRUE(wizard->btnOk->isVisible());
    wizard->btnOk->click();
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    ASSERT_GT(wizard->ClientId(), 0);
    const std::string c = std::to_string(wizard->ClientId());
    // The name typed before going back survives the change of group. An entrepreneur is stored
    // with physical 0, and the dash stands for a null address, as OK was pressed before the
    // address step.
    EXPECT_EQ(Q("select name || '|' || physical || '|' || coalesce(legal_address_str, '-') from clients where client_id = " + c),
              "ООО «Быстрое»|0|-");
    EXPECT_EQ(Q("select t.code from clients c join client_state_types t on t.client_state_id = c.state_id"
                " where c.client_id = " + c), "ACTIVE") << "the demo has no state coded NEW";
    EXPECT_EQ(Q("select count(*) from client_params where client_id = " + c), "0");
}

// Makes the database refuse one requisite in the middle of a save and checks that the client's own
// row does not stay behind, then saves again from the same dialog.
TEST_F(ClientWizardUi, AFailingSaveKeepsTheStepAndWritesNothing)
{
    bvxtest::SinkGuard sink(IDOK);
    {
        auto c = bvxtest::connectTestDb();
        // The trigger is created outside any explicit transaction, so it is committed at once and
        // applies to the wizard's session as well. It refuses C_INN alone and lets other
        // requisites through, which is why clearing the tax number is enough for the second
        // attempt.
        bvxtest::exec(c.get(), R"(
create function wizard_refuse() returns trigger language plpgsql as $$
begin
  if new.param_code = 'C_INN' then raise exception 'реквизиты закрыты'; end if;
  return new;
end $$;
create trigger wizard_refuse before insert on client_params for each row execute function wizard_refuse();
)");
    }
    const std::string before = Q("select count(*) from clients");
    ASSERT_NO_FATAL_FAILURE(ToAddresses(QStringLiteral("Юридические лица"), QStringLiteral("ООО «Сбой»")));
    Choose(wizard->cbKnownBuilding, QStringLiteral("ЖК «Солнечный»"));
    wizard->btnForward->click();
    Type(wizard->edINN, QStringLiteral("7707083893"));
    bvxtest::Boxes::seen.clear();
    wizard->btnOk->click();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    // The database's own error text must reach the user, not just a general notice of failure.
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("реквизиты закрыты")))
        << bvxtest::Boxes::seen[0].Text.toStdString();
    EXPECT_TRUE(wizard->isVisible()) << "the wizard stays on its step";
    EXPECT_EQ(wizard->Step(), 4);
    EXPECT_EQ(Q("select count(*) from clients"), before) << "nothing of the client is written";
    EXPECT_TRUE(wizard->Result().IsEmpty());
    // Without the refused requisite the same wizard creates the client.
    wizard->edINN->clear();
    wizard->btnOk->click();
    EXPECT_GT(wizard->ClientId(), 0);
    // Exactly one row shows both that the retry worked and that the failed attempt left no
    // duplicate.
    EXPECT_EQ(Q("select count(*) from clients where code = 'ООО «Сбой»'"), "1");
}

// The limits are the columns' in characters: name varchar(256), code varchar(64).
TEST_F(ClientWizardUi, TheNamesStepMarksItsCaptionsOnceAndTakesWhatTheColumnsHold)
{
    bvxtest::SinkGuard sink(IDOK);
    Choose(wizard->cbClientFormGroup, QStringLiteral("Юридические лица"));
    wizard->btnForward->click();
    // One required mark a caption, beside it, not over it.
    for (QLabel *l : {wizard->lblName, wizard->lblCode, wizard->lblBeginDt}) {
        int marks = 0;
        // Marks are found by position: a visible star whose rectangle meets the caption's. Both
        // are mapped to the wizard's coordinates first, since labels with different parents could
        // not be compared otherwise.
        for (QLabel *m : wizard->findChildren<QLabel *>())
            if (m->text() == u"*"_qs && m->isVisible()
                && QRect(m->mapTo(wizard.get(), QPoint()), m->size()).intersects(QRect(l->mapTo(wizard.get(), QPoint()), l->size())))
                ++marks;
        EXPECT_EQ(marks, 1) << l->text().toStdString();
        EXPECT_NE(RequiredMarkOf(l), nullptr);
        EXPECT_GT(l->contentsMargins().left(), 0) << "the caption keeps room for its mark";
    }
    // The opening words take 49 characters, padding brings them to 99 and the closing quote makes
    // 100. Cyrillic letters take two bytes each in UTF-8, so a limit counted in bytes would show
    // up here.
    const QString hundred = QStringLiteral("Общество с ограниченной ответственностью «Жёлтый ")
                                .leftJustified(99, QChar(u'Щ')) + QChar(u'»');
    ASSERT_EQ(hundred.size(), 100);
    Type(wizard->edName, hundred);
    EXPECT_EQ(wizard->edName->text(), hundred);
    EXPECT_EQ(wizard->edCode->text(), hundred.left(64)) << "the short name copied from it fits its own column";
    // One character over the column's 256; the edit must stop at the limit while the keys arrive,
    // before any save is tried.
    Type(wizard->edName, QString(257, QChar(u'Ж')));
    EXPECT_EQ(wizard->edName->text(), QString(256, QChar(u'Ж'))) << "the 257th letter is refused";
    Type(wizard->edName, hundred);
    Type(wizard->edCode, QStringLiteral("ООО «Жёлтый»"));
    ASSERT_TRUE(wizard->btnOk->isVisible());
    wizard->btnOk->click();
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty())
        << (bvxtest::Boxes::seen.isEmpty() ? "" : bvxtest::Boxes::seen[0].Text.toStdString());
    ASSERT_GT(wizard->ClientId(), 0);
    // Read back whole, to show that the long name was not cut on its way to the column.
    EXPECT_EQ(Q("select name from clients where client_id = " + std::to_string(wizard->ClientId())),
              hundred.toStdString());
}

// Walks the five steps for their pictures and stops before creating the client. Pending events are
// processed before each shot so that the page is laid out with the values just entered.
TEST_F(ClientWizardUi, ClientWizardShot)
{
    bvxtest::SinkGuard sink(IDOK);
    Choose(wizard->cbClientFormGroup, QStringLiteral("Физические лица"));
    QApplication::processEvents();
    bvxtest::SaveShot(wizard.get(), QStringLiteral("client_wizard_1_group"));
    wizard->btnForward->click();
    Type(wizard->edCode, QStringLiteral("Мастеров Иван"));
    QApplication::processEvents();
    bvxtest::SaveShot(wizard.get(), QStringLiteral("client_wizard_2_names"));
    wizard->btnForward->click();
    Choose(wizard->cbKnownBuilding, QStringLiteral("ЖК «Солнечный»"));
    QApplication::processEvents();
    bvxtest::SaveShot(wizard.get(), QStringLiteral("client_wizard_3_addresses"));
    wizard->btnForward->click();
    Type(wizard->edINN, QStringLiteral("500100732259"));
    Type(wizard->edBIK, QStringLiteral("044525225"));
    QApplication::processEvents();
    bvxtest::SaveShot(wizard.get(), QStringLiteral("client_wizard_4_requisites"));
    wizard->btnForward->click();
    QApplication::processEvents();
    bvxtest::SaveShot(wizard.get(), QStringLiteral("client_wizard_5_contacts"));
}

} // namespace

