#include "billpacks/bill_pack_dialogs.h"

#include "billpacks/bill_packs.h"
#include "reports/report_module.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

// ---- copies ----

TfrmAskRepCopies::TfrmAskRepCopies(const QList<TBillPackRow> &ARows, int AMode, const QHash<qint64, int> &ACopies,
                                   QWidget *AParent)
    : QDialog(AParent), FRows(ARows)
{
    setWindowTitle(QStringLiteral("Укажите кол-во копий для документов"));
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Определить кол-во копий документов по:"), this));
    cbmMode = new QComboBox(this);
    cbmMode->addItems({QStringLiteral("шаблону документа"), QStringLiteral("типу документа")});
    bar->addWidget(cbmMode);
    bar->addStretch();
    lay->addLayout(bar);
    vstCopies = new QTableWidget(this);
    vstCopies->setColumnCount(2);
    vstCopies->verticalHeader()->hide();
    vstCopies->horizontalHeader()->setStretchLastSection(false);
    vstCopies->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    vstCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    lay->addWidget(vstCopies);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // A mode outside the list is taken as its nearest item.
    const int mode = std::clamp(AMode, 0, 1);
    FCopies[mode] = ACopies;
    cbmMode->setCurrentIndex(mode);
    connect(cbmMode, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
    Fill();
    resize(460, 300);
}

int TfrmAskRepCopies::Mode() const { return cbmMode->currentIndex(); }

void TfrmAskRepCopies::Fill()
{
    // Keep what was typed in the mode left.
    if (FShownMode >= 0) {
        FCopies[FShownMode] = Copies();
    }
    FShownMode = Mode();
    const bool byType = FShownMode == 1;
    vstCopies->setHorizontalHeaderLabels(
        {byType ? QStringLiteral("Тип документа") : QStringLiteral("Шаблон документа"), QStringLiteral("Кол-во")});
    vstCopies->setRowCount(0);
    QList<qint64> keys;
    for (const TBillPackRow &r : FRows) {
        const qint64 key = byType ? r.DocTypeId : r.ReportId;
        if (key == 0 || keys.contains(key))
            continue;
        keys << key;
        const int row = vstCopies->rowCount();
        vstCopies->insertRow(row);
        auto *item = new QTableWidgetItem(byType ? r.DocTypeName : r.ReportName);
        item->setData(Qt::UserRole, key);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        vstCopies->setItem(row, 0, item);
        auto *spin = new QSpinBox(vstCopies);
        spin->setRange(0, 10);
        spin->setValue(FCopies[FShownMode].value(key, 1));
        vstCopies->setCellWidget(row, 1, spin);
    }
    vstCopies->sortItems(0);
}

QHash<qint64, int> TfrmAskRepCopies::Copies() const
{
    QHash<qint64, int> out;
    for (int r = 0; r < vstCopies->rowCount(); ++r) {
        const auto *spin = qobject_cast<QSpinBox *>(vstCopies->cellWidget(r, 1));
        if (spin && spin->value() != 1)
            out.insert(vstCopies->item(r, 0)->data(Qt::UserRole).toLongLong(), spin->value());
    }
    return out;
}

void TfrmAskRepCopies::SetQty(int ARow, int AQty)
{
    if (auto *spin = qobject_cast<QSpinBox *>(vstCopies->cellWidget(ARow, 1)))
        spin->setValue(AQty);
}

// ---- test address of the queued mailing ----

TfrmSendBillsJTParams::TfrmSendBillsJTParams(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Параметры рассылки счетов"));
    auto *lay = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Для выделенных документов будут сформированы печатные версии (файлы). "
                                           "Затем документы будут добавлены в очередь на рассылку"),
                            this);
    text->setWordWrap(true);
    lay->addWidget(text);
    auto *row = new QHBoxLayout;
    chkTestSending = new QCheckBox(QStringLiteral("Тестовая рассылка:"), this);
    chkTestSending->setToolTip(QStringLiteral("Рассылать письма на указанный e-mail (вместо e-mail клиента)"));
    edTestEMail = new QLineEdit(this);
    edTestEMail->setEnabled(false);
    row->addWidget(chkTestSending);
    row->addWidget(edTestEMail, 1);
    lay->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    connect(chkTestSending, &QCheckBox::toggled, this, [this](bool On) {
        edTestEMail->setEnabled(On);
        if (On)
            edTestEMail->setFocus();
    });
    setFixedWidth(420);
}

QString TfrmSendBillsJTParams::TestEmail() const
{
    return chkTestSending->isChecked() ? edTestEMail->text().trimmed() : QString();
}

void TfrmSendBillsJTParams::done(int R)
{
    if (R == QDialog::Accepted && chkTestSending->isChecked() && edTestEMail->text().trimmed().isEmpty()) {
        MsgError(this, QStringLiteral("Укажите тестовый e-mail"));
        edTestEMail->setFocus();
        return;
    }
    QDialog::done(R);
}

// ---- the pack ----

TfrmBillPack::TfrmBillPack(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Пакетная обработка документов"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cbClientGroup = new QComboBox(this);
    cbClientGroup->addItem(QStringLiteral("( все )"), qint64(0));
    for (const auto &g : TBillPackData::ClientGroups(CurrentDBConnection()))
        cbClientGroup->addItem(g.Name, g.Id);
    form->addRow(QStringLiteral("Группа клиентов:"), cbClientGroup);
    edMonth = new QDateEdit(QDate::currentDate(), this);
    edMonth->setDisplayFormat(QStringLiteral("MM.yyyy"));
    edMonth->setCalendarPopup(true);
    form->addRow(QStringLiteral("Период документов:"), edMonth);
    lay->addLayout(form);
    vstBills = new QTableWidget(this);
    vstBills->setColumnCount(2);
    vstBills->setHorizontalHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Документ")});
    vstBills->verticalHeader()->hide();
    vstBills->horizontalHeader()->setStretchLastSection(true);
    vstBills->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstBills->setSelectionBehavior(QAbstractItemView::SelectRows);
    lay->addWidget(vstBills, 1);
    lblCount = new QLabel(this);
    lay->addWidget(lblCount);
    auto *buttons = new QHBoxLayout;
    btnPrint = new QPushButton(QStringLiteral("Печать пакетом..."), this);
    btnExport = new QPushButton(QStringLiteral("Экспорт в файлы"), this);
    btnSend = new QPushButton(QStringLiteral("Сформировать задание на рассылку"), this);
    auto *btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton *b : {btnPrint, btnExport, btnSend})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    lay->addLayout(buttons);
    auto guarded = [this](void (TfrmBillPack::*F)()) {
        return [this, F] {
            try {
                (this->*F)();
            } catch (const EAbort &) {
            } catch (const Exception &e) {
                MsgError(this, e.Message());
            } catch (const std::exception &e) {
                MsgError(this, QString::fromUtf8(e.what()));
            }
        };
    };
    connect(btnPrint, &QPushButton::clicked, this, guarded(&TfrmBillPack::acPrintExecute));
    connect(btnExport, &QPushButton::clicked, this, guarded(&TfrmBillPack::acExportExecute));
    connect(btnSend, &QPushButton::clicked, this, guarded(&TfrmBillPack::acSendExecute));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbClientGroup, &QComboBox::currentIndexChanged, this, guarded(&TfrmBillPack::Reload));
    connect(edMonth, &QDateEdit::dateChanged, this, guarded(&TfrmBillPack::Reload));
    ShowPack = [this](const TrPreparedPages &Pack, const QStringList &Failed) {
        if (!Failed.isEmpty())
            MsgError(this, QStringLiteral("Не напечатаны документы (%1):\n%2").arg(Failed.size()).arg(Failed.join(u'\n')));
        if (Pack.Count() == 0)
            return;
        auto *w = new TrPreviewWindow(Pack, QStringLiteral("Пакет документов"), this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        if (TDR::OnShowPreview())
            TDR::OnShowPreview()(w);
        else
            w->exec();
    };
    AskCopies = [](QWidget *Owner, const QList<TBillPackRow> &Rows, int &Mode, QHash<qint64, int> &Copies) {
        TfrmAskRepCopies dlg(Rows, Mode, Copies, Owner);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        Mode = dlg.Mode();
        Copies = dlg.Copies();
        return true;
    };
    resize(620, 440);
}

void TfrmBillPack::Preload(qint64 AClientGroupId, const QDate &AMonth)
{
    const QSignalBlocker b1(cbClientGroup), b2(edMonth);
    const int i = cbClientGroup->findData(AClientGroupId);
    cbClientGroup->setCurrentIndex(i < 0 ? 0 : i);
    edMonth->setDate(AMonth);
    Reload();
}

void TfrmBillPack::Reload()
{
    const QDate d = edMonth->date();
    const QDate from(d.year(), d.month(), 1);
    FBills = TBillPackData::GroupBills(CurrentDBConnection(), cbClientGroup->currentData().toLongLong(), from,
                                       from.addMonths(1).addDays(-1));
    vstBills->setRowCount(int(FBills.size()));
    for (int r = 0; r < FBills.size(); ++r) {
        vstBills->setItem(r, 0, new QTableWidgetItem(FBills[r].Client));
        vstBills->setItem(r, 1, new QTableWidgetItem(FBills[r].Name));
    }
    vstBills->resizeColumnToContents(0);
    lblCount->setText(QStringLiteral("Документов: %1").arg(FBills.size()));
    for (QPushButton *b : {btnPrint, btnExport, btnSend})
        b->setEnabled(!FBills.isEmpty());
}

QList<qint64> TfrmBillPack::Ids() const
{
    // The selected documents, else all of them.
    QList<qint64> out;
    const auto rows = vstBills->selectionModel()->selectedRows();
    for (const QModelIndex &i : rows)
        out << FBills.value(i.row()).BillId;
    std::sort(out.begin(), out.end());
    if (out.isEmpty())
        for (const auto &b : FBills)
            out << b.BillId;
    return out;
}

void TfrmBillPack::acPrintExecute()
{
    TBillsPrinter p;
    p.AskCopies = AskCopies;
    if (!p.PrintBills(this, Ids()))
        return;
    if (ShowPack)
        ShowPack(p.Pack(), p.Failed());
}

void TfrmBillPack::acExportExecute()
{
    TBillsExporter e;
    if (ShowExportSummary)
        e.ShowSummary = ShowExportSummary;
    e.ExportBills(this, Ids());
}

void TfrmBillPack::acSendExecute()
{
    TBillsSenderJT s;
    if (ShowExportSummary)
        s.ShowSummary = ShowExportSummary;
    if (AskSendParams)
        s.AskSendParams = AskSendParams;
    s.SendBillsJT(this, Ids());
}
