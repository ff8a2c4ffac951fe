// The tariff calculator window over the demo city plan: a call typed on the form is rated on the
// server, the result page shows it by section and the details page one grid per trace table;
// nothing of it stays in the database, and a record that finds no plan reports its reason.
#include "tariffs/tariff_calc_window.h"
#include "tariffs/data/tariff_calc.h"
#include "prepaid/data/radius_auth_routines.h"

#include "client_search_fixture.h"

#include "shots.h"
#include "ui/html_print_preview.h"

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QInputDialog>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

namespace {

class TariffCalcScreen : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
        bvxtest::exec(db.get(), R"(
insert into sources (source_id, name, source, service_class, is_active) values (53901, 'АТС <тест>', 'pbx-53', 'T', 1)
  on conflict do nothing;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt)
values (53911, 1, '74957001001', 53901, 'P', 'A', '2020-01-01') on conflict do nothing;
insert into service_client_wires (wire_id, service_id, begin_dt)
select 53911, 50, '2020-01-01' where not exists (select 1 from service_client_wires where wire_id = 53911);
update services set subtable_id = 4701 where service_id = 50;
)");
        // The calculator's own session tables.
        DM->DBConnection()->Execute(QStringLiteral("call brovix.bvx_create_temp_tables()"), QVariantList{}, {});
        DM->DBConnection()->Commit();
    }
    void TearDown() override
    {
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    bvxtest::PGconnPtr db;
};

TEST_F(TariffCalcScreen, TariffCalcShot)
{
    TfrmTariffCalc calc;
    calc.SourceCombo()->setCurrentIndex(calc.SourceCombo()->findData(QStringLiteral("pbx-53")));
    ASSERT_GE(calc.SourceCombo()->currentIndex(), 0);
    calc.CallDtEdit()->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, 15)));
    calc.WireInEdit()->setText(QStringLiteral("74957001001"));
    calc.PhoneEdit()->setText(QStringLiteral("74951234567"));
    calc.ValueEdit()->setText(QStringLiteral("95"));
    calc.DetailsBox()->setChecked(true);
    ASSERT_TRUE(calc.Calculate()) << calc.LastError().toStdString();
    EXPECT_TRUE(calc.Html().contains(QStringLiteral("<td bgcolor=white>2.38 RUB</td>"))) << calc.Html().toStdString();
    EXPECT_TRUE(calc.Html().contains(QStringLiteral("Городской 2026 #4701")));
    EXPECT_EQ(calc.TraceGridCount(), 10) << "one grid per trace table, empty ones too";
    EXPECT_EQ(calc.Pages()->count(), 3) << "the result, the protocol and the steps";
    EXPECT_TRUE(calc.ProtocolText()->toPlainText().contains(QStringLiteral("B plan: Городской 2026 #4701")))
        << calc.ProtocolText()->toPlainText().toStdString();
    EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "the calculation leaves no transaction open";
    EXPECT_EQ(DM->DBConnection()->Select(QStringLiteral("select count(*) from tariff_calc_temp"), QVariantList{}).toInt(), 0)
        << "its result rows went with its savepoint";
    calc.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&calc, QStringLiteral("clients_tariff_calc"));
    calc.Pages()->setCurrentIndex(1);
    QApplication::processEvents();
    bvxtest::SaveShot(&calc, QStringLiteral("clients_tariff_calc_trace"));

    // A line without a plan: the reason, no cost; without details the steps page goes.
    calc.WireInEdit()->setText(QStringLiteral("74950000000"));
    calc.DetailsBox()->setChecked(false);
    ASSERT_TRUE(calc.Calculate());
    EXPECT_TRUE(calc.Html().contains(QStringLiteral("Не найден тарифный план линии")));
    EXPECT_EQ(calc.Pages()->count(), 1);

    // The page saved is the page shown, in UTF-8 without a byte-order mark.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calc.htm"));
    ASSERT_TRUE(calc.SaveToFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes), calc.Html());
    EXPECT_TRUE(calc.RcCodeCombo()->isVisibleTo(&calc)) << "the demo has roaming codes";
    const QString pdf = dir.filePath(QStringLiteral("calc.pdf"));
    ASSERT_TRUE(calc.PrintToPdf(pdf));
    QFile p(pdf);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    EXPECT_TRUE(p.read(4) == "%PDF");
    // "Печать" goes through the shared HTML printing (its dialog cancelled here).
    int asked = 0;
    const auto kept = HtmlPrintDialogHook;
    HtmlPrintDialogHook = [&](QWidget *, QPrinter &, int, int) {
        ++asked;
        return false;
    };
    calc.findChild<QAction *>(QStringLiteral("acPrint"))->trigger();
    HtmlPrintDialogHook = kept;
    EXPECT_EQ(asked, 1);
}

// The record typed in one window comes back in the next; one handed in by a caller is not kept.
TEST_F(TariffCalcScreen, TheTypedRecordComesBackInTheNextWindow)
{
    {
        TfrmTariffCalc calc;
        calc.show();
        ASSERT_TRUE(calc.KeepsSettings());
        calc.ProtocolCombo()->setCurrentIndex(calc.ProtocolCombo()->findData(QStringLiteral("N")));
        calc.WireInEdit()->setText(QStringLiteral("10.1.1.1"));
        calc.ValueEdit()->setText(QStringLiteral("2048"));
        calc.DirectionCombo()->setCurrentIndex(1);
    }
    {
        TfrmTariffCalc calc;
        calc.show();
        EXPECT_EQ(calc.ProtocolCombo()->currentData().toString(), QStringLiteral("N"));
        EXPECT_EQ(calc.WireInEdit()->text(), QStringLiteral("10.1.1.1"));
        EXPECT_EQ(calc.ValueEdit()->text(), QStringLiteral("2048"));
        EXPECT_EQ(calc.DirectionCombo()->currentData().toString(), QStringLiteral("I"));
    }
    TfrmTariffCalc handed;
    handed.WireInEdit()->setText(QStringLiteral("74957001001"));
    handed.show();
    EXPECT_FALSE(handed.KeepsSettings());
    EXPECT_EQ(handed.WireInEdit()->text(), QStringLiteral("74957001001"));
    EXPECT_EQ(handed.ValueEdit()->text(), QString());
}

// A protocol picks its sources and its layout: an Internet protocol has a resource, an address
// and a volume, no number, and only its own call types; the direction narrows them further.
TEST_F(TariffCalcScreen, AnInternetProtocolShowsTheTrafficLayout)
{
    TfrmTariffCalc calc;
    QStringList protocols;
    for (int i = 1; i < calc.ProtocolCombo()->count(); ++i)
        protocols << calc.ProtocolCombo()->itemData(i).toString();
    protocols.sort();
    EXPECT_EQ(protocols, (QStringList{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("N")}))
        << "protocols with a source only";
    const int allSources = calc.SourceCombo()->count();
    calc.ProtocolCombo()->setCurrentIndex(calc.ProtocolCombo()->findData(QStringLiteral("N")));
    EXPECT_EQ(calc.ServiceClass(), QStringLiteral("I"));
    EXPECT_LT(calc.SourceCombo()->count(), allSources);
    auto label = [&](QWidget *W) {
        // A line edit shares its row with its picker button.
        QWidget *field = W == calc.WireInEdit() ? W->parentWidget() : W;
        return static_cast<QLabel *>(calc.Form()->labelForField(field))->text();
    };
    EXPECT_EQ(label(calc.WireInEdit()), QStringLiteral("Ресурс:"));
    EXPECT_EQ(label(calc.ValueEdit()), QStringLiteral("Объём, КБайт:"));
    EXPECT_FALSE(calc.PhoneEdit()->isVisibleTo(&calc));
    QStringList types;
    for (int i = 1; i < calc.CallTypeCombo()->count(); ++i)
        types << calc.CallTypeCombo()->itemData(i).toString();
    EXPECT_EQ(types, QStringList{QStringLiteral("N")});
    calc.DirectionCombo()->setCurrentIndex(2); // outgoing: the traffic type is incoming
    EXPECT_EQ(calc.CallTypeCombo()->count(), 1);
    calc.ProtocolCombo()->setCurrentIndex(calc.ProtocolCombo()->findData(QStringLiteral("A")));
    EXPECT_EQ(label(calc.WireInEdit()), QStringLiteral("Входящая линия:"));
    EXPECT_TRUE(calc.PhoneEdit()->isVisibleTo(&calc));
    EXPECT_EQ(calc.CallTypeCombo()->count(), 4) << "the three outgoing telephony types";
}

// An inactive source stays on offer, after the active ones and greyed; active ones keep the
// list's own colour.
TEST_F(TariffCalcScreen, InactiveSourcesAreGreyedInTheSourceList)
{
    bvxtest::exec(db.get(), "insert into sources (source_id, name, source, service_class, is_active) "
                            "values (53991, 'АТС старая', 'pbx-old', 'T', 0) on conflict do nothing");
    TfrmTariffCalc calc;
    QComboBox *box = calc.SourceCombo();
    const int old = box->findData(QStringLiteral("pbx-old"));
    const int live = box->findData(QStringLiteral("pbx-53"));
    ASSERT_GE(old, 0) << "an inactive source can still be rated against";
    ASSERT_GE(live, 0);
    EXPECT_GT(old, live);
    const QVariant grey = box->itemData(old, Qt::ForegroundRole);
    ASSERT_TRUE(grey.isValid());
    EXPECT_EQ(grey.value<QColor>(), box->palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_FALSE(box->itemData(live, Qt::ForegroundRole).isValid());
}

// The RADIUS test answers for a login by its PIN; the password is compared, never shown, logged
// or kept, and an empty login is asked for.
TEST_F(TariffCalcScreen, RadiusAuthTestShot)
{
    bvxtest::exec(db.get(), R"(
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt)
values (92601, 1, 'pin-92601', 53901, 'P', 'A', '2020-01-01');
insert into client_wire_params (wire_id, param_code, begin_date, value)
values (92601, 'RAD_USER_PASSWORD_WR', '2020-01-01', 'S3cr<et> 1');
)");
    TfrmRadiusAuthTest calc;
    EXPECT_EQ(calc.windowTitle(), QStringLiteral("Проверка авторизации RADIUS-сервера"));
    EXPECT_EQ(calc.AuthEdit(1)->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(calc.CheckAuth());
    EXPECT_EQ(calc.LastError(), QStringLiteral("Введите логин."));

    // Without the PIN cards' module the test is refused, not answered.
    TTariffCalc::RadiusAuthCall() = nullptr;
    calc.AuthEdit(0)->setText(QStringLiteral("pin-92601"));
    EXPECT_FALSE(calc.CheckAuth());
    EXPECT_TRUE(calc.LastError().contains(QStringLiteral("недоступна"))) << calc.LastError().toStdString();
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
    RegisterRadiusAuthTest();

    struct Case {
        const char *what, *login, *password, *answer, *reason;
    } cases[] = {
        {"a wrong password", "pin-92601", "S3cr<et>", "Access-Reject", "Неверный пароль"},
        {"an unknown login", "pin-00000", "S3cr<et> 1", "Access-Reject", "Логин не найден или не действует"},
        {"the PIN as typed, blanks and all", "pin-92601", "S3cr<et> 1", "Access-Accept", nullptr},
    };
    for (const Case &c : cases) {
        calc.AuthEdit(0)->setText(QString::fromUtf8(c.login));
        calc.AuthEdit(1)->setText(QString::fromUtf8(c.password));
        calc.AuthEdit(2)->setText(QStringLiteral("10.0.0.1"));
        ASSERT_TRUE(calc.CheckAuth()) << c.what << ": " << calc.LastError().toStdString();
        EXPECT_TRUE(calc.Html().contains(QStringLiteral("<td bgcolor=white>%1</td>").arg(QString::fromUtf8(c.answer))))
            << c.what;
        if (c.reason) {
            EXPECT_TRUE(calc.Html().contains(QString::fromUtf8(c.reason))) << c.what;
        }
        EXPECT_FALSE(calc.Html().contains(QStringLiteral("S3cr"))) << c.what << ": the password is nowhere on the page";
        EXPECT_FALSE(DM->DBConnection()->InTransaction()) << c.what;
    }
    EXPECT_TRUE(calc.Html().contains(QStringLiteral("pin-92601 #92601")));
    // Nothing of the test stays in the session, nor in the server's output of a later collection.
    EXPECT_EQ(DM->DBConnection()->Select(QStringLiteral("select count(*) from tariff_calc_temp"), QVariantList{}).toInt(), 0);
    calc.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&calc, QStringLiteral("clients_radius_auth_test"));
}

// A calculator with nothing calculated has nothing to save.
TEST_F(TariffCalcScreen, NothingIsSavedBeforeACalculation)
{
    TfrmTariffCalc calc;
    QTemporaryDir dir;
    EXPECT_FALSE(calc.SaveToFile(dir.filePath(QStringLiteral("none.htm"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.htm"))));
    TfrmTariffCalc agency(nullptr, tcmAgency);
    EXPECT_FALSE(agency.RcCodeCombo()->isVisibleTo(&agency)) << "the agency calculator has no roaming code";
}

} // namespace

namespace {

void SelectSource(TfrmTariffCalc &ACalc, qint64 AId)
{
    QComboBox *box = ACalc.SourceCombo();
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i, Qt::UserRole + 1).toLongLong() == AId)
            box->setCurrentIndex(i);
}

} // namespace

// "Выбор линии" offers the chosen source's resources of the types both its class and its protocol
// take; a second source with the same types gets its own list, and the picked name fills the edit.
TEST_F(TariffCalcScreen, TheWirePickerOffersTheSourcesOwnResources)
{
    bvxtest::exec(db.get(), R"(
insert into sources (source_id, name, source, service_class, protocol, is_active) values
  (53902, 'АТС-2', 'pbx-54', 'T', 'A', 1), (53903, 'АТС-3', 'pbx-55', 'T', 'A', 1),
  (53904, 'АТС-4', 'pbx-56', 'T', 'A', 1)
  on conflict do nothing;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (53921, 1, '74957002001', 53902, 'P', 'A', '2020-01-01'), (53922, 1, '74957002002', 53902, 'P', 'A', '2020-01-01'),
  (53923, 1, 'login-53', 53902, 'L', 'A', '2020-01-01'), (53931, 1, '74957003001', 53903, 'P', 'A', '2020-01-01')
  on conflict do nothing;
)");
    TfrmTariffCalc calc;
    bvxtest::exec(db.get(), "delete from sources where source_id = 53904");
    struct Case { qint64 Source; QString Error; QStringList Names; };
    const Case cases[] = {
        {0, QStringLiteral("Выберите источник"), {}},
        {53901, QStringLiteral("Нет допустимых ресурсов для источника"), {}}, // no protocol, so no common type
        {53904, QStringLiteral("Источник #53904 не найден"), {}},
        {53902, QString(), {QStringLiteral("74957002001"), QStringLiteral("74957002002")}}, // not the login
        {53903, QString(), {QStringLiteral("74957003001")}}, // same types, other source: reloaded
    };
    for (const Case &c : cases) {
        if (c.Source == 0)
            calc.SourceCombo()->setCurrentIndex(-1);
        else
            SelectSource(calc, c.Source);
        QStringList names;
        EXPECT_EQ(calc.WireChoices(names), c.Error.isEmpty()) << c.Source;
        EXPECT_EQ(calc.LastError(), c.Error) << c.Source;
        EXPECT_EQ(names, c.Names) << c.Source;
    }
    SelectSource(calc, 53902);
    calc.WireOutEdit()->setText(QStringLiteral("74957002001"));
    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->textValue(), QStringLiteral("74957002001")) << "the edit's text is the first choice";
        dlg->setTextValue(QStringLiteral("74957002002"));
        dlg->accept();
    });
    EXPECT_TRUE(calc.ChooseWire(calc.WireOutEdit()));
    EXPECT_EQ(calc.WireOutEdit()->text(), QStringLiteral("74957002002"));
    EXPECT_EQ(calc.WireOutButton()->toolTip(), QStringLiteral("Выбор линии"));
}

// The protocol's font and background and the split between input and result come back in the
// next window, also in one opened with a caller's record; the input side never gets narrower
// than its least width.
TEST_F(TariffCalcScreen, TheProtocolLookAndTheSplitComeBack)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"), 13);
    {
        TfrmTariffCalc calc;
        calc.show();
        calc.ProtocolText()->setFont(font);
        QPalette p = calc.ProtocolText()->palette();
        p.setColor(QPalette::Base, QColor(0x20, 0x30, 0x40));
        calc.ProtocolText()->setPalette(p);
        calc.Splitter()->setSizes({460, 640});
        font = calc.ProtocolText()->font();
    }
    TfrmTariffCalc handed;
    handed.WireInEdit()->setText(QStringLiteral("74957001001"));
    handed.show();
    EXPECT_EQ(handed.ProtocolText()->font().toString(), font.toString());
    EXPECT_EQ(handed.ProtocolText()->palette().color(QPalette::Base), QColor(0x20, 0x30, 0x40));
    EXPECT_EQ(handed.Splitter()->sizes().value(0), 460);
    handed.Splitter()->setSizes({50, 1050});
    EXPECT_GE(handed.Splitter()->sizes().value(0), TfrmTariffCalc::kMinInputWidth);
}
