#include "reports/report_properties.h"

#include "ground/exceptions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *ReadOnlyEdit(const QString &Name, const QString &Text, QWidget *Parent)
{
    auto *e = new QLineEdit(Text, Parent);
    e->setObjectName(Name);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setFocusPolicy(Qt::NoFocus);
    e->setBackgroundRole(QPalette::Button);
    return e;
}

QString DateText(const QDateTime &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString(); }

} // namespace

TfrmReport::TfrmReport(const TReportProps &Props, const QList<TReportState> &States, bool Inserting, QWidget *Parent)
    : QDialog(Parent), m_props(Props), m_inserting(Inserting)
{
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("Свойства шаблона"));
    setMinimumWidth(343);
    ShowError = [this](const QString &M) { QMessageBox::warning(this, windowTitle(), M); };
    auto *layout = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    edName = new QLineEdit(Props.Name, this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(256);
    top->addRow(QStringLiteral("Название:"), edName);
    cmbState = new QComboBox(this);
    cmbState->setObjectName(QStringLiteral("cmbState"));
    for (const TReportState &s : States)
        cmbState->addItem(s.Name, s.StateCh);
    cmbState->setCurrentIndex(std::max(0, int(cmbState->findData(Props.StateCh.isEmpty() ? QStringLiteral("I") : Props.StateCh))));
    top->addRow(QStringLiteral("Состояние:"), cmbState);
    layout->addLayout(top);

    // Who made and changed it, smaller, for an existing template only.
    pnlOwn = new QWidget(this);
    pnlOwn->setObjectName(QStringLiteral("pnlOwn"));
    auto *own = new QFormLayout(pnlOwn);
    own->setContentsMargins(0, 0, 0, 0);
    edCreateDt = ReadOnlyEdit(QStringLiteral("edCreateDt"), DateText(Props.CreatedDt), pnlOwn);
    edOwner = ReadOnlyEdit(QStringLiteral("edOwner"), Props.OwnerName, pnlOwn);
    edChangedDt = ReadOnlyEdit(QStringLiteral("edChangedDt"), DateText(Props.ChangedDt), pnlOwn);
    edChanger = ReadOnlyEdit(QStringLiteral("edChanger"), Props.ChangerName, pnlOwn);
    edRawSize = ReadOnlyEdit(QStringLiteral("edRawSize"), QString::number(Props.RawSize), pnlOwn);
    auto pair = [this](QLineEdit *A, QLineEdit *B) {
        auto *w = new QWidget(pnlOwn);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(A);
        h->addWidget(B, 1);
        return w;
    };
    for (QLineEdit *d : {edCreateDt, edChangedDt})
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 12);
    own->addRow(QStringLiteral("Создан:"), pair(edCreateDt, edOwner));
    own->addRow(QStringLiteral("Изменён:"), pair(edChangedDt, edChanger));
    own->addRow(QStringLiteral("Размер, байт:"), edRawSize);
    pnlVersion = new QWidget(this);
    pnlVersion->setObjectName(QStringLiteral("pnlVersion"));
    auto *ver = new QFormLayout(pnlVersion);
    ver->setContentsMargins(0, 0, 0, 0);
    edVersion = ReadOnlyEdit(QStringLiteral("edVersion"), Props.Version, pnlVersion);
    ver->addRow(QStringLiteral("Версия:"), edVersion);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    pnlOwn->setFont(small);
    pnlVersion->setFont(small);
    layout->addWidget(pnlOwn);
    layout->addWidget(pnlVersion);
    pnlOwn->setVisible(!Inserting);
    pnlVersion->setVisible(!Inserting);

    layout->addWidget(new QLabel(QStringLiteral("Примечание:"), this));
    memRemark = new QPlainTextEdit(Props.Remark, this);
    memRemark->setObjectName(QStringLiteral("memRemark"));
    memRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memRemark, 1);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);
    resize(420, Inserting ? 260 : 360);
}

TReportProps TfrmReport::Props() const
{
    TReportProps p = m_props;
    p.Name = edName->text().trimmed();
    p.StateCh = cmbState->currentData().toString();
    p.Remark = memRemark->toPlainText();
    return p;
}

void TfrmReport::accept()
{
    const TReportProps p = Props();
    if (p.Name.isEmpty()) {
        ShowError(QStringLiteral("Не указано название шаблона"));
        edName->setFocus();
        return;
    }
    try {
        if (OnSave)
            OnSave(p);
    } catch (const Exception &e) {
        ShowError(e.Message());
        return;
    }
    QDialog::accept();
}
