// The tariff rows for unloading (see the header).
#include "tariffs/export_tt.h"

#include "tariffs/data/tariff_plan_ops.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/session.h"
#include "ui/vst_wrapper.h"
#include "ui/xlsx_export.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace {

// Keeps the first line of the message, since the status label has room for one; further lines are
// dropped.
QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Puts a colon into a four-character time: "0930" and "09:30" both give "09:30". Text of another
// length once its colons are removed, such as "930", comes back unchanged.
QString Hhmm(const QString &T)
{
    QString t = T;
    t.remove(QLatin1Char(':'));
    return t.size() == 4 ? t.left(2) + QLatin1Char(':') + t.mid(2) : T;
}

} // namespace

// Builds the toolbar, the record container, the grid and the status line, then loads the rows at
// once. Refresh stands last because it uses the container, the wrapper and the status label.
TframeExportTT::TframeExportTT(QWidget *AParent, const QList<qint64> &APlanIds) : QWidget(AParent), FPlans(APlanIds)
{
    setObjectName(QStringLiteral("frameExportTT"));
    setWindowTitle(QStringLiteral("Тарифы для выгрузки"));
    auto *v = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->addWidget(new QLabel(QStringLiteral("Период: с "), bar));
    FUseFrom = new QCheckBox(bar);
    FUseFrom->setChecked(true);
    bar->addWidget(FUseFrom);
    const QDate today = QDate::currentDate();
    // The period opens at the first day of the current month with its end unticked, so the first
    // load has no upper bound.
    FFrom = new QDateEdit(QDate(today.year(), today.month(), 1), bar);
    FFrom->setCalendarPopup(true);
    FFrom->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    bar->addWidget(FFrom);
    bar->addWidget(new QLabel(QStringLiteral(" по "), bar));
    FUseTo = new QCheckBox(bar);
    bar->addWidget(FUseTo);
    FTo = new QDateEdit(today, bar);
    FTo->setCalendarPopup(true);
    FTo->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Set by hand to match the unticked box: toggled fires on a change, not for the state a box
    // starts in.
    FTo->setEnabled(false);
    bar->addWidget(FTo);
    bar->addSeparator();
    QAction *refresh = bar->addAction(QStringLiteral("Обновить"));
    QAction *xlsx = bar->addAction(QStringLiteral("Выгрузить в Excel..."));
    v->addWidget(bar);

    // The grid shows this container's records. Its columns are made in the order of cols, and
    // Refresh passes its values by position, so a column added or moved here must be added or
    // moved there too.
    FData = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("tariff_tables_for_export"));
    FData->SetCaption(QStringLiteral("Тарифы для выгрузки"));
    struct Col {
        const char *name, *caption;
        TbuDataType type;
    } cols[] = {{"tariff_plan_name", "Тарифный план", ftuString},   {"zone_name", "Наименование", ftuString},
                {"call_type_name", "Тип направления", ftuString}, {"day_group_name", "Группа дней", ftuString},
                {"time_range", "Время", ftuString},               {"qty_units", "Стоимость", ftuCurrency},
                {"currency", "Валюта", ftuString},                {"begin_dt", "Период действия с", ftuDate},
                {"end_dt", "Период действия по", ftuDate},        {"fpcs", "Коды направлений", ftuString}};
    for (const Col &c : cols) {
        TbuField *f = FData->CreateField(QString::fromLatin1(c.name), fkData, c.type);
        f->SetCaption(QString::fromUtf8(c.caption));
        // The cost is the one numeric column: four decimals, aligned right so the digits line up.
        if (c.type == ftuCurrency) {
            f->SetFormat(QStringLiteral("0.0000"));
            f->SetAlign(taRightJustify);
        }
    }
    FTree = new TVirtualStringTree(this);
    FTree->setObjectName(QStringLiteral("vstExportTT"));
    v->addWidget(FTree, 1);
    FWrapper = std::make_unique<TswVSTWrapper>(this, FTree);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    v->addWidget(FStatus);

    connect(FUseFrom, &QCheckBox::toggled, FFrom, &QWidget::setEnabled);
    connect(FUseTo, &QCheckBox::toggled, FTo, &QWidget::setEnabled);
    connect(refresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(xlsx, &QAction::triggered, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранение"), QString(),
                                                          QStringLiteral("Книга Excel (*.xlsx)"));
        // An empty name means the dialog was cancelled. The suffix is added when absent, in any
        // letter case: "rates" becomes "rates.xlsx", while "RATES.XLSX" stays.
        if (!file.isEmpty())
            ExportXlsx(file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xlsx"));
    });
    resize(1100, 500);
    Refresh();
}

TframeExportTT::~TframeExportTT()
{
    // The wrapper must go while the tree and the container still exist. The tree is a child
    // widget, deleted later by the base destructor.
    FWrapper.reset();
}

QString TframeExportTT::StatusText() const
{
    return FStatus->text();
}

// Queries first and touches the grid after that. A failed query therefore leaves the rows shown
// before, with the error on the status line; without a connection nothing changes.
void TframeExportTT::Refresh()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    QList<TExportRow> rows;
    try {
        // An unticked bound is passed as an invalid date, whatever its edit still displays.
        rows = TTariffPlanOps::ExportRows(db, FPlans, FUseFrom->isChecked() ? FFrom->date() : QDate(),
                                          FUseTo->isChecked() ? FTo->date() : QDate());
    } catch (const std::exception &e) {
        FStatus->setText(ErrorText(e));
        return;
    }
    // The grid lets go of the records before Clear removes them, and gets the new set once it is
    // complete.
    FWrapper->SetRecords(nullptr);
    FData->Clear();
    // Values follow the column order of the constructor. Times of "0900" and "1800" become
    // "09:00-18:00", and an invalid date is stored as null so that its cell stays empty.
    for (const TExportRow &r : rows)
        FData->AddRecord({r.PlanName, r.ZoneName, r.CallTypeName, r.DayGroupName,
                          Hhmm(r.TimeStart) + QLatin1Char('-') + Hhmm(r.TimeEnd), r.Cost, r.Currency,
                          r.Begin.isValid() ? QVariant(r.Begin) : QVariant(), r.End.isValid() ? QVariant(r.End) : QVariant(),
                          r.Codes});
    FWrapper->SetRecords(FData->Records());
    FStatus->setText(QStringLiteral("Строк: %1").arg(rows.size()));
}

// Exports through the grid's wrapper, without asking the database again, so changed period bounds
// count only after a Refresh. Either outcome replaces the status text.
bool TframeExportTT::ExportXlsx(const QString &AFileName)
{
    TExportWrapperToExcel e(FWrapper.get());
    e.SetCaption(QStringLiteral("Тарифы для выгрузки"));
    if (!e.Excecute(AFileName)) {
        FStatus->setText(QStringLiteral("Файл не записан: ") + AFileName);
        return false;
    }
    // The file name is put in last, so a "%1" inside it is not taken for a placeholder.
    FStatus->setText(QStringLiteral("Выгружено строк: %1 в %2").arg(FData->Records()->Count()).arg(AFileName));
    return true;
}
