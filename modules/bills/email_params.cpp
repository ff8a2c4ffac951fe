#include "bills/email_params.h"

#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "session/session.h"
#include "session/session_db_helpers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

QDialogButtonBox *OkCancel(QDialog *D)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return b;
}

} // namespace

// ---- a mailed listing ----

namespace {

struct TListingPeriod
{
    const char16_t *Code, *Name;
    bool ShowDt;
};
const TListingPeriod kPeriods[] = {
    {u"", u"Разовая", true}, {u"DD", u"Ежедневно", true}, {u"WW", u"Еженедельно", true}, {u"MM", u"Ежемесячно", true}};

struct TRemembered
{
    QString Period, Email;
    int Choice = 0;
};
TRemembered &Remembered()
{
    static TRemembered r;
    return r;
}

} // namespace

std::function<QDateTime()> &TfrmEmailParams::ServerNow()
{
    static std::function<QDateTime()> f = [] { return DateTimeToQDateTime(GetServerDate()); };
    return f;
}

void TfrmEmailParams::ResetRemembered() { Remembered() = {}; }

TfrmEmailParams::TfrmEmailParams(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Параметры рассылки"));
    auto *lay = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Периодичность рассылки:"), this), 0, 0);
    cbPeriod = new QComboBox(this);
    for (const TListingPeriod &p : kPeriods)
        cbPeriod->addItem(QString::fromUtf16(p.Name), QString::fromUtf16(p.Code));
    cbPeriod->model()->sort(0);
    grid->addWidget(cbPeriod, 0, 1, 1, 2);
    lblStart = new QLabel(QStringLiteral("Дата/время начала:"), this);
    grid->addWidget(lblStart, 1, 0);
    edDate = new QDateEdit(this);
    edDate->setCalendarPopup(true);
    edTime = new QTimeEdit(this);
    edTime->setDisplayFormat(QStringLiteral("HH:mm"));
    grid->addWidget(edDate, 1, 1);
    grid->addWidget(edTime, 1, 2);
    lay->addLayout(grid);
    auto *box = new QGroupBox(QStringLiteral("E-mail адрес"), this);
    auto *boxLay = new QVBoxLayout(box);
    rbFromGroups = new QRadioButton(QStringLiteral("Определять из параметров групп услуг"), box);
    rbExplicit = new QRadioButton(QStringLiteral("Задать явно"), box);
    auto *group = new QButtonGroup(this);
    group->addButton(rbFromGroups, 0);
    group->addButton(rbExplicit, 1);
    edEmail = new QLineEdit(box);
    boxLay->addWidget(rbFromGroups);
    boxLay->addWidget(rbExplicit);
    boxLay->addWidget(edEmail);
    lay->addWidget(box);
    lay->addWidget(OkCancel(this));
    connect(cbPeriod, &QComboBox::currentIndexChanged, this, &TfrmEmailParams::PeriodChanged);
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool) { AddressKindChanged(); });
    setMinimumWidth(400);
}

void TfrmEmailParams::showEvent(QShowEvent *E)
{
    const TRemembered &r = Remembered();
    const int at = cbPeriod->findData(_Period.isEmpty() ? r.Period : _Period);
    cbPeriod->setCurrentIndex(at);
    const QDateTime now = ServerNow() ? ServerNow()() : QDateTime::currentDateTime();
    edDate->setDate(now.date());
    edTime->setTime(now.time());
    edEmail->setText(_Email.isEmpty() ? r.Email : _Email);
    (r.Choice == 1 ? rbExplicit : rbFromGroups)->setChecked(true);
    PeriodChanged();
    AddressKindChanged();
    QDialog::showEvent(E);
}

void TfrmEmailParams::PeriodChanged()
{
    bool show = false;
    const QString code = cbPeriod->currentIndex() < 0 ? QString() : cbPeriod->currentData().toString();
    if (cbPeriod->currentIndex() >= 0)
        for (const TListingPeriod &p : kPeriods)
            if (code == QString::fromUtf16(p.Code))
                show = p.ShowDt;
    lblStart->setVisible(show);
    edDate->setVisible(show);
    edTime->setVisible(show);
}

void TfrmEmailParams::AddressKindChanged()
{
    edEmail->setEnabled(rbExplicit->isChecked());
}

void TfrmEmailParams::done(int R)
{
    if (R != QDialog::Accepted) {
        QDialog::done(R);
        return;
    }
    const QString email = edEmail->text().trimmed();
    if (rbExplicit->isChecked() && email.isEmpty()) {
        MsgError(this, QStringLiteral("Укажите адрес E-mail"));
        edEmail->setFocus();
        return;
    }
    _Email.clear();
    _Period.clear();
    _StartTime = {};
    if (cbPeriod->currentIndex() >= 0) {
        _Period = cbPeriod->currentData().toString();
        if (edDate->isVisibleTo(this))
            _StartTime = QDateTime(edDate->date(), QTime(edTime->time().hour(), edTime->time().minute()));
    }
    if (rbExplicit->isChecked())
        _Email = email;
    TRemembered &r = Remembered();
    r.Period = _Period;
    r.Email = email;
    r.Choice = rbExplicit->isChecked() ? 1 : 0;
    QDialog::done(R);
}
