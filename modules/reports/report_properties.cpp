/*
 * Builds the dialog that edits a template's properties and hands the result to OnSave. The
 * constructor fills the fields from the given properties, SetCompanies later brings the real
 * company lists, and Props gathers the edited values over the original ones. The chosen company
 * and requisites are kept in m_props as well as in the boxes, because the boxes are refilled while
 * those ids must survive. OK goes through accept, which closes the dialog only after the name
 * check and OnSave have passed.
 */
#include "reports/report_properties.h"

#include "ground/exceptions.h"
#include "ui/data_module.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Looks like a label but lets the text be selected with the mouse; NoFocus keeps it out of the Tab
// order.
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

// An unset date shows as an empty field.
QString DateText(const QDateTime &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString(); }

} // namespace

TfrmReport::TfrmReport(const TReportProps &Props, const QList<TReportState> &States, bool Inserting, QWidget *Parent)
    : QDialog(Parent), m_props(Props), m_inserting(Inserting)
{
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("Свойства шаблона"));
    setMinimumWidth(343);
    // A default that the owner may replace after construction; accept reports through it, so it
    // must stay callable.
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
    // A template without a state starts with "I". findData gives -1 for a state not in the list,
    // and max turns that into the first entry.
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
    // Measured on a text as long as the one DateText makes, while the edits still have the
    // dialog's full font, so the smaller font set below fits as well.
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
    // Set on the panels, from which the child edits and labels inherit it.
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

    pnlCompanyInfo = new QWidget(this);
    pnlCompanyInfo->setObjectName(QStringLiteral("pnlCompanyInfo"));
    auto *company = new QFormLayout(pnlCompanyInfo);
    company->setContentsMargins(0, 0, 0, 0);
    cbCompany = new QComboBox(pnlCompanyInfo);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    cbCompany->setMaxVisibleItems(24);
    cbCompanyInfo = new QComboBox(pnlCompanyInfo);
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    cbCompanyInfo->setMaxVisibleItems(24);
    company->addRow(QStringLiteral("Компания:"), cbCompany);
    company->addRow(QStringLiteral("Филиал/реквизиты:"), cbCompanyInfo);
    // The rows start at the left of the name row, with its width.
    {
        // The name and company rows sit in two separate form layouts, which would each size their
        // label column alone. Giving all four labels the width of the widest one lines the fields
        // up.
        QList<QWidget *> labels{top->labelForField(edName), top->labelForField(cmbState),
                                company->labelForField(cbCompany), company->labelForField(cbCompanyInfo)};
        int width = 0;
        for (QWidget *l : labels)
            width = std::max(width, l->sizeHint().width());
        for (QWidget *l : labels)
            l->setMinimumWidth(width);
    }
    layout->addWidget(pnlCompanyInfo);
    // With empty lists the boxes still show the template's company and requisites by their ids, so
    // Props returns those ids even if the owner never calls SetCompanies.
    SetCompanies({}, {}, false);
    // Choosing a company stores its id first, because FillCompanyInfos filters by
    // m_props.CompanyID.
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] {
        m_props.CompanyID = cbCompany->currentData().toLongLong();
        FillCompanyInfos();
    });
    connect(cbCompanyInfo, &QComboBox::currentIndexChanged, this,
            [this] { m_props.CompanyInfoID = cbCompanyInfo->currentData().toLongLong(); });
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setText(Props.ReportID > 0 ? QStringLiteral("reports: report_id = %1").arg(Props.ReportID)
                                        : QStringLiteral("reports: новая запись"));
    // DM is tested first, so the dialog also opens without a data module.
    lblInfo->setVisible(DM && DM->DebugEnabled());
    layout->addWidget(lblInfo);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);
    resize(420, Inserting ? 320 : 420);
}

void TfrmReport::SetCompanies(const QList<TReportCompany> &Companies, const QList<TReportCompany> &Infos, bool Bound)
{
    {
        // clear and addItem change the current index; unblocked, the handler would overwrite
        // m_props.CompanyID before it is looked up below.
        const QSignalBlocker block(cbCompany);
        cbCompany->clear();
        // The blank entry carries id 0, which means no company.
        cbCompany->addItem(QString(), qint64(0));
        for (const TReportCompany &c : Companies)
            cbCompany->addItem(c.Name, c.ID);
        const int at = cbCompany->findData(m_props.CompanyID);
        // A company no longer listed is still the template's: shown by its id.
        if (at < 0 && m_props.CompanyID)
            cbCompany->addItem(QString::number(m_props.CompanyID), m_props.CompanyID);
        // Looked up again, since the entry for an unlisted company may just have been added.
        cbCompany->setCurrentIndex(std::max(0, int(cbCompany->findData(m_props.CompanyID))));
    }
    // Stored before the fill, which reads m_infos, and kept for refills when the user picks
    // another company.
    m_infos = Infos;
    FillCompanyInfos();
    // A bound user sees both values but cannot change them; Props still returns them.
    cbCompany->setEnabled(!Bound);
    cbCompanyInfo->setEnabled(!Bound);
}

void TfrmReport::FillCompanyInfos()
{
    // Requisites of the chosen company and those of none; all of them with no company chosen.
    const QSignalBlocker block(cbCompanyInfo);
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), qint64(0));
    // With company 5 chosen, requisites of company 5 and of company 0 are listed and those of
    // company 7 are not.
    for (const TReportCompany &i : m_infos)
        if (m_props.CompanyID == 0 || i.CompanyID == 0 || i.CompanyID == m_props.CompanyID)
            cbCompanyInfo->addItem(i.Name, i.ID);
    const int at = cbCompanyInfo->findData(m_props.CompanyInfoID);
    // Only while no requisites are loaded is an unknown id kept by showing its number; once there
    // is a list, an id missing from it counts as another company's.
    if (at < 0 && m_props.CompanyInfoID && m_infos.isEmpty())
        cbCompanyInfo->addItem(QString::number(m_props.CompanyInfoID), m_props.CompanyInfoID);
    const int now = cbCompanyInfo->findData(m_props.CompanyInfoID);
    cbCompanyInfo->setCurrentIndex(std::max(0, now));
    if (now < 0)
        m_props.CompanyInfoID = 0; // the requisites of another company are let go
}

TReportProps TfrmReport::Props() const
{
    // Starting from m_props carries along what has no editor here, such as the report's id and
    // version.
    TReportProps p = m_props;
    p.Name = edName->text().trimmed();
    p.StateCh = cmbState->currentData().toString();
    p.Remark = memRemark->toPlainText();
    p.CompanyID = cbCompany->currentData().toLongLong();
    p.CompanyInfoID = cbCompanyInfo->currentData().toLongLong();
    return p;
}

void TfrmReport::accept()
{
    const TReportProps p = Props();
    // The name is already trimmed, so one made of spaces is refused too.
    if (p.Name.isEmpty()) {
        ShowError(QStringLiteral("Не указано название шаблона"));
        edName->setFocus();
        return;
    }
    try {
        // Saving comes before closing, so after an error the user's input is still on screen.
        // Without an OnSave the dialog just closes and the owner reads Props.
        if (OnSave)
            OnSave(p);
    } catch (const Exception &e) {
        ShowError(e.Message());
        return;
    }
    QDialog::accept();
}
