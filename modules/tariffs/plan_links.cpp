// The services linked to a plan on screen (see the header).
#include "tariffs/plan_links.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// An invalid date gives an empty cell, as for a link without an end.
QString Day(const QDateTime &D)
{
    return D.isValid() ? D.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

// The confirmation form: a fixed list with four columns. FLoad stays empty and the period and
// activity controls are not created, so their accessors return null here and Reload() does
// nothing.
TfrmLinkedServices::TfrmLinkedServices(QWidget *AParent, const QString &AWarning, const QList<TLinkedService> &ARows)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmLinkedServices"));
    setWindowTitle(QStringLiteral("Услуги, привязанные к плану"));
    auto *v = new QVBoxLayout(this);
    FInfo = new QLabel(AWarning, this);
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    FInfo->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    FInfo->setWordWrap(true);
    v->addWidget(FInfo);
    FGrid = new QTreeWidget(this);
    FGrid->setObjectName(QStringLiteral("vstData"));
    FGrid->setRootIsDecorated(false);
    FGrid->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг"),
                            QStringLiteral("Услуга")});
    v->addWidget(FGrid, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel is the default button, so pressing Enter does not confirm by accident.
    buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    v->addWidget(buttons);
    // The short form of the rows matches the four headers set above.
    Fill(ARows, false);
    resize(720, 380);
}

// The view form: rows come from ALoad, which is kept for the life of the window and called again
// at each reload.
TfrmLinkedServices::TfrmLinkedServices(QWidget *AParent, const QString &ACaption, TLoad ALoad)
    : QDialog(AParent), FLoad(std::move(ALoad))
{
    setObjectName(QStringLiteral("frmLinkedServicesView"));
    setWindowTitle(ACaption.isEmpty() ? QStringLiteral("Услуги, привязанные к плану") : ACaption);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    FUseFrom = new QCheckBox(QStringLiteral("с"), this);
    // The dates are only a starting offer of the last month. Both check boxes start cleared, so
    // the first load has no period limit until the user ticks one.
    FFrom = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    FUseTo = new QCheckBox(QStringLiteral("по"), this);
    FTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit *d : {FFrom, FTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setToolTip(QStringLiteral("Период привязки"));
    }
    FActive = new QCheckBox(QStringLiteral("Только активные услуги"), this);
    auto *refresh = new QPushButton(QStringLiteral("Обновить"), this);
    bar->addWidget(new QLabel(QStringLiteral("Период привязки:"), this));
    bar->addWidget(FUseFrom);
    bar->addWidget(FFrom);
    bar->addWidget(FUseTo);
    bar->addWidget(FTo);
    bar->addSpacing(12);
    bar->addWidget(FActive);
    bar->addStretch();
    bar->addWidget(refresh);
    v->addLayout(bar);
    FGrid = new QTreeWidget(this);
    FGrid->setObjectName(QStringLiteral("vstData"));
    FGrid->setRootIsDecorated(false);
    FGrid->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг"),
                            QStringLiteral("Услуга"), QStringLiteral("Дата начала привязки"),
                            QStringLiteral("Дата конца привязки"), QStringLiteral("Тип привязки"),
                            QStringLiteral("Услуга активна")});
    v->addWidget(FGrid, 1);
    FInfo = new QLabel(this);
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    v->addWidget(FInfo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    connect(refresh, &QPushButton::clicked, this, [this] { Reload(); });
    // The activity box reloads at once, while a change of the period waits for the refresh button.
    connect(FActive, &QCheckBox::toggled, this, [this] { Reload(); });
    resize(980, 420);
    // Has to come last, because Reload() reads the boxes and dates and writes to the grid and the
    // info label.
    Reload();
}

void TfrmLinkedServices::Reload()
{
    // Without a loader this is the confirmation form, whose filter controls are null; returning
    // here keeps them from being used.
    if (!FLoad)
        return;
    try {
        // An invalid QDate stands for an open end. With only "с" ticked and 01.03.2024 entered,
        // the loader gets that date as From and an invalid To.
        const QList<TLinkedService> rows = FLoad(FUseFrom->isChecked() ? FFrom->date() : QDate(),
                                                 FUseTo->isChecked() ? FTo->date() : QDate(), FActive->isChecked());
        Fill(rows, true);
        FInfo->setText(QStringLiteral("Услуг: %1").arg(rows.size()));
    } catch (const std::exception &e) {
        // The rows of the previous load are removed, so they cannot be taken for the result of the
        // failed one. Only the first line of the message is shown, to keep the label to one line.
        FGrid->clear();
        FInfo->setText(QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0));
    }
}

// AFull must agree with the number of headers: four columns for the confirmation, eight for the
// view. The order of the texts follows the headers too.
void TfrmLinkedServices::Fill(const QList<TLinkedService> &ARows, bool AFull)
{
    FGrid->clear();
    for (const TLinkedService &s : ARows) {
        QStringList cols{s.ClientName, s.ContractName, s.SgName, s.ServiceName};
        if (AFull)
            cols << Day(s.LinkBegin) << Day(s.LinkEnd) << TPlanLinkRoutines::LinkTypeName(s.LinkType)
                 << (s.Active ? QStringLiteral("Да") : QStringLiteral("Нет"));
        auto *item = new QTreeWidgetItem(FGrid, cols);
        // The row keeps the service id, since the columns show only names.
        item->setData(0, Qt::UserRole + 1, s.ServiceId);
        // Inactive services are greyed in the view alone; the confirmation list has no activity
        // column to explain the colour.
        if (AFull && !s.Active)
            for (int c = 0; c < FGrid->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::gray));
    }
    // Widths are measured from the contents, so this runs after the rows are in.
    for (int c = 0; c < FGrid->columnCount(); ++c)
        FGrid->resizeColumnToContents(c);
}

std::function<bool(QWidget *, const QString &, const QList<TLinkedService> &)> ConfirmPlanDelete =
    [](QWidget *AOwner, const QString &AWarning, const QList<TLinkedService> &ARows) {
        TfrmLinkedServices dlg(AOwner, AWarning, ARows);
        // Closing the window or pressing Esc counts as a rejection, so true comes only from OK.
        return dlg.exec() == QDialog::Accepted;
    };
