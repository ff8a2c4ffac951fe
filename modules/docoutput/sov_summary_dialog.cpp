// The summary export's parameter dialog (see the header).
#include "docoutput/sov_summary_dialog.h"

#include "base/global_config.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

// Asks for the values of the summary export, remembers them between openings and hands them over
// as one TSovSummaryParams. The constructor builds the edits and fills them from the config;
// accept writes them back before closing, and Params reads the widgets whenever it is called.
// Loading and saving walk over the child widgets by type and use each object name as the config
// key, so a new field needs a unique name but no load or save line of its own. Blank dates are
// held as kNoDate in the widgets and leave through DateOf as null dates.
const QString TfrmExpSovSummaryParams::SectionName = QStringLiteral("ExpSovSummaryParams");

namespace {

// A QDateEdit cannot be empty, so its minimum date plays that part. 01.01.1900 itself therefore
// cannot be entered as a real value.
const QDate kNoDate(1900, 1, 1);

// kNoDate becomes a null QDate, and a later date passes unchanged: 02.01.2020 stays 02.01.2020.
QDate DateOf(const QDateEdit *AEdit) { return AEdit->date() == kNoDate ? QDate() : AEdit->date(); }

} // namespace

TfrmExpSovSummaryParams::TfrmExpSovSummaryParams(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmExpSovSummaryParams"));
    setWindowTitle(QStringLiteral("Параметры экспорта"));
    auto *main = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    auto edit = [this](const char *AName) {
        auto *e = new QLineEdit(this);
        // The name is the key under SectionName; renaming it loses the value stored under the old
        // name.
        e->setObjectName(QString::fromLatin1(AName));
        return e;
    };
    auto check = [this](const char *AName, const QString &ACaption) {
        auto *c = new QCheckBox(ACaption, this);
        c->setObjectName(QString::fromLatin1(AName));
        return c;
    };
    auto date = [this](const char *AName) {
        auto *d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(AName));
        d->setMinimumDate(kNoDate);
        // Qt shows this text in place of the minimum date. It has to be a space, because an empty
        // text turns the feature off.
        d->setSpecialValueText(QStringLiteral(" "));
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        d->setDate(kNoDate);
        return d;
    };
    edDogSovClient = edit("edDogSovClient");
    top->addRow(QStringLiteral("Номер договора Совинтел с клиентом"), edDogSovClient);
    chbGroupByExportCode = check("chbGroupByExportCode", QStringLiteral("Группировать по типам статей счета"));
    top->addRow(chbGroupByExportCode);
    main->addLayout(top);

    auto *pages = new QTabWidget(this);
    auto *contracts = new QWidget(pages);
    auto *c = new QFormLayout(contracts);
    // Each edit is created with the dialog as parent and moves to the page when the layout takes
    // it. It stays a descendant of the dialog, so the recursive findChildren below still reaches
    // it.
    c->addRow(QStringLiteral("Имя клиента"), edClientName = edit("edClientName"));
    c->addRow(QStringLiteral("Юридический адрес клиента"), edLegalAdres = edit("edLegalAdres"));
    c->addRow(QStringLiteral("ИНН клиента"), edINN = edit("edINN"));
    c->addRow(QStringLiteral("КПП клиента"), edKPP = edit("edKPP"));
    c->addRow(cbDiplomat = check("cbDiplomat", QStringLiteral("Дипломат")));
    c->addRow(cbPhysical = check("cbPhysical", QStringLiteral("Юридический статус (физик)")));
    c->addRow(cbResident = check("cbResident", QStringLiteral("Резидент")));
    c->addRow(QStringLiteral("Национальная принадлежность"), edOKCMcode = edit("edOKCMcode"));
    c->addRow(QStringLiteral("Дата заключения договора"), edBeginDt = date("edBeginDt"));
    c->addRow(QStringLiteral("Дата прекращения договра"), edEndDt = date("edEndDt"));
    c->addRow(QStringLiteral("Тип договора"), edContractType = edit("edContractType"));
    c->addRow(QStringLiteral("Место заключения договора"), edClientOKATOcode = edit("edClientOKATOcode"));
    c->addRow(cbCanUseInfo = check("cbCanUseInfo", QStringLiteral("Факт согласия абонента")));
    pages->addTab(contracts, QStringLiteral("Договоры"));

    auto *bills = new QWidget(pages);
    auto *b = new QFormLayout(bills);
    b->addRow(QStringLiteral("Номер договора Совинтел с оператором"), edDogSovOper = edit("edDogSovOper"));
    b->addRow(QStringLiteral("Номер счета фактуры"), edSFNumber = edit("edSFNumber"));
    b->addRow(QStringLiteral("Номер акта"), edActNumber = edit("edActNumber"));
    b->addRow(QStringLiteral("Дата счета"), edBillDate = date("edBillDate"));
    // Unlike the bill date above, this is free text and reaches Params as typed, without DateOf.
    b->addRow(QStringLiteral("Срок оплаты"), edBillPayDate = edit("edBillPayDate"));
    b->addRow(QStringLiteral("Код валюты"), edCurrCode = edit("edCurrCode"));
    b->addRow(QStringLiteral("Код НДС"), edNDSCode = edit("edNDSCode"));
    b->addRow(QStringLiteral("Код услуги"), edExportCode = edit("edExportCode"));
    b->addRow(QStringLiteral("Дата услуги"), edServDate = date("edServDate"));
    b->addRow(QStringLiteral("Место оказания услуги"), edOKATOcode = edit("edOKATOcode"));
    b->addRow(cbNDSUsage = check("cbNDSUsage", QStringLiteral("Вкл. НДС")));
    auto *line = new QFrame(bills);
    line->setFrameShape(QFrame::HLine);
    b->addRow(line);
    b->addRow(QStringLiteral("ABC код"), edABCcode = edit("edABCcode"));
    pages->addTab(bills, QStringLiteral("Счета и АОН-ы"));
    main->addWidget(pages);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(box);

    // Without a config the fields keep the empty state they were built with, and accept stores
    // nothing.
    if (TGlobalConfig *cfg = GlobalConfig()) {
        // A QDateEdit holds a line edit of its own, which findChildren also returns. It is skipped
        // by its parent, as the date is loaded and saved through the QDateEdit.
        for (QLineEdit *e : findChildren<QLineEdit *>())
            if (!e->objectName().isEmpty() && !qobject_cast<QDateEdit *>(e->parent()))
                e->setText(cfg->ReadString(SectionName, e->objectName(), QString()));
        for (QCheckBox *x : findChildren<QCheckBox *>())
            x->setChecked(cfg->ReadBoolean(SectionName, x->objectName(), false));
        for (QDateEdit *d : findChildren<QDateEdit *>()) {
            const QDate v = cfg->ReadDateTime(SectionName, d->objectName(), QDateTime()).date();
            // A missing, invalid or earlier stored date falls back to blank, so the edit gets
            // kNoDate or a later date.
            d->setDate(v.isValid() && v > kNoDate ? v : kNoDate);
        }
    }
}

// OK leads here, while Cancel goes to reject, which writes nothing. The values are stored before
// the base class closes the dialog, so the caller goes on with them already saved.
void TfrmExpSovSummaryParams::accept()
{
    if (TGlobalConfig *cfg = GlobalConfig()) {
        for (QLineEdit *e : findChildren<QLineEdit *>())
            if (!e->objectName().isEmpty() && !qobject_cast<QDateEdit *>(e->parent()))
                cfg->WriteString(SectionName, e->objectName(), e->text());
        for (QCheckBox *x : findChildren<QCheckBox *>())
            cfg->WriteBoolean(SectionName, x->objectName(), x->isChecked());
        // An empty date is stored as no date.
        for (QDateEdit *d : findChildren<QDateEdit *>())
            cfg->WriteDateTime(SectionName, d->objectName(),
                               DateOf(d).isValid() ? DateOf(d).startOfDay() : QDateTime());
    }
    QDialog::accept();
}

// Texts are passed on as typed, with no trimming or check, and blank dates as null ones. It reads
// the widgets and not the config, so it also works before accept.
TSovSummaryParams TfrmExpSovSummaryParams::Params() const
{
    TSovSummaryParams p;
    p.DogSovClient = edDogSovClient->text();
    p.ClientName = edClientName->text();
    p.LegalAdres = edLegalAdres->text();
    p.Inn = edINN->text();
    p.Kpp = edKPP->text();
    p.OkcmCode = edOKCMcode->text();
    p.ContractType = edContractType->text();
    p.ClientOkatoCode = edClientOKATOcode->text();
    p.DogSovOper = edDogSovOper->text();
    p.SfNumber = edSFNumber->text();
    p.ActNumber = edActNumber->text();
    p.BillPayDate = edBillPayDate->text();
    p.CurrCode = edCurrCode->text();
    p.NdsCode = edNDSCode->text();
    p.ExportCode = edExportCode->text();
    p.OkatoCode = edOKATOcode->text();
    p.AbcCode = edABCcode->text();
    p.Diplomat = cbDiplomat->isChecked();
    p.Physical = cbPhysical->isChecked();
    p.Resident = cbResident->isChecked();
    p.CanUseInfo = cbCanUseInfo->isChecked();
    p.NdsUsage = cbNDSUsage->isChecked();
    p.GroupByExportCode = chbGroupByExportCode->isChecked();
    p.BeginDt = DateOf(edBeginDt);
    p.EndDt = DateOf(edEndDt);
    p.BillDate = DateOf(edBillDate);
    p.ServDate = DateOf(edServDate);
    return p;
}
