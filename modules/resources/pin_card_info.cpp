// The PIN card information (see the header).
#include "resources/pin_card_info.h"

#include "resources/data/pin_card_routines.h"

#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "ui/application.h"
#include "session/session.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const kCaptions[] = {"Тип", "Состояние", "Период", "Клиент", "Группа услуг", "Номинал", "Количество единиц",
                                 "Действует до"};

} // namespace

TframePINCardInfo::TframePINCardInfo(TbuDBConnection *AConnection, QWidget *AParent)
    : QWidget(AParent), FConnection(AConnection)
{
    setObjectName(QStringLiteral("framePINCardInfo"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"Номер карты:"_qs, this));
    edCardKey = new QLineEdit(this);
    edCardKey->setObjectName(QStringLiteral("edCardKey"));
    top->addWidget(edCardKey, 1);
    btnFind = new QPushButton(u"Найти"_qs, this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    top->addWidget(btnFind);
    v->addLayout(top);
    chkByPin = new QCheckBox(u"PIN - код"_qs, this);
    chkByPin->setObjectName(QStringLiteral("chkByPin"));
    v->addWidget(chkByPin);
    auto *form = new QFormLayout;
    for (const char *c : kCaptions) {
        auto *value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(c) + u':', value);
        FValueLabels << value;
    }
    lblPin = new QLabel(this);
    lblPin->setObjectName(QStringLiteral("lblPin"));
    form->addRow(u"PIN-код:"_qs, lblPin);
    v->addLayout(form);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    v->addWidget(lblResult);
    v->addStretch(1);
    connect(btnFind, &QPushButton::clicked, this, [this] { GuardedCall([this] { Find(); }); });
    connect(edCardKey, &QLineEdit::returnPressed, this, [this] { GuardedCall([this] { Find(); }); });
}

void TframePINCardInfo::SetViewMode(TPINCardViewMode AMode)
{
    FViewMode = AMode;
    edCardKey->setReadOnly(AMode == pcvmContext);
    btnFind->setVisible(AMode != pcvmContext);
    if (AMode == pcvmContext && !edCardKey->text().trimmed().isEmpty())
        Find();
}

bool TframePINCardInfo::Find()
{
    FValues.clear();
    for (QLabel *l : FValueLabels)
        l->clear();
    lblPin->clear();
    QString key = edCardKey->text().trimmed();
    if (chkByPin->isChecked()) {
        bool ok = false;
        if (key.toLongLong(&ok) == 0 || !ok) {
            lblResult->setText(u"Введите правильный PIN-код"_qs);
            return false;
        }
        if (FConnection)
            key = TPinCardRoutines::NumberOfPin(FConnection, key);
        if (key.isEmpty()) {
            lblResult->setText(u"Карта не найдена"_qs);
            return false;
        }
    }
    if (key.isEmpty() || !FConnection) {
        lblResult->setText(u"Введите номер карты"_qs);
        return false;
    }
    const std::optional<QStringList> values = TPinCardRoutines::Find(FConnection, key);
    if (!values) {
        lblResult->setText(u"PIN-карта \"%1\" не найдена"_qs.arg(key));
        return false;
    }
    for (int i = 0; i < FValueLabels.size(); ++i) {
        FValues << values->value(i);
        FValueLabels[i]->setText(FValues.last());
    }
    lblPin->setText(TPinCardRoutines::ShownPin(FConnection, key));
    lblResult->clear();
    return true;
}

void ShowPINCardInfo(QWidget *AOwner, const QString &AKey)
{
    QDialog dlg(AOwner);
    dlg.setObjectName(QStringLiteral("frmPINCardInfo"));
    dlg.setWindowTitle(u"Информация по PIN-карте"_qs);
    auto *v = new QVBoxLayout(&dlg);
    auto *frame = new TframePINCardInfo(CurrentDBConnection(), &dlg);
    v->addWidget(frame);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(buttons);
    frame->edCardKey->setText(AKey);
    frame->SetViewMode(pcvmContext);
    dlg.resize(420, 320);
    dlg.exec();
}

#include "moc_pin_card_info.cpp"
