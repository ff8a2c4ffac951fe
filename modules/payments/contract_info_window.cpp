// The contract page (see the header).
#include "payments/contract_info_window.h"

#include "payments/reg_payment.h"

#include "base/global_config.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Builds an HTML page about one contract and shows it in a dialog that can also copy and print it.
// The constructor loads the client's contracts into FContracts and fills the combo box in the same
// order. Choosing a contract, toggling the filter or refreshing leads to ShowContract, which reads
// the groups, services and wires and passes them to ContractInfoHtml. That function needs no
// window or database; it works from its arguments alone.
QString E(const QString &A) { return A.toHtmlEscaped(); }

// Both texts go into one arg call, which fills the places in a single pass. With two chained
// calls, a caption containing %2 would have that text replaced by the value.
QString FieldRow(const QString &ACaption, const QString &AValue)
{
    return QStringLiteral("<tr><td width=30%>%1</td><td bgcolor=#F4F6F8><b>%2</b></td></tr>").arg(E(ACaption), E(AValue));
}

// Adds rows to a table the caller has already opened. The items are filtered first, so a group
// with none adds not even the column titles. Of three items with one inactive, AActiveOnly shows
// two; without it all three appear, the inactive one in gray. Values stand under ACols by
// position, so both must keep the same order.
void Items(QString &H, const QStringList &ACols, const QList<TContractItem> &AItems, qint64 AGroup, bool AActiveOnly,
           const char *AColour)
{
    QList<const TContractItem *> mine;
    for (const TContractItem &i : AItems)
        if (i.GroupId == AGroup && (i.Active || !AActiveOnly))
            mine << &i;
    if (mine.isEmpty())
        return;
    H += QStringLiteral("<tr><td>&nbsp;</td><td colspan=2 width=100%><table width=100% border=0 cellspacing=1 cellpadding=2><tr>");
    for (const QString &c : ACols)
        H += QStringLiteral("<th>%1</th>").arg(E(c));
    H += QStringLiteral("</tr>");
    for (const TContractItem *i : mine) {
        H += QStringLiteral("<tr valign=top>");
        for (const QString &v : i->Values) {
            const QString t = v.isEmpty() ? QStringLiteral("&nbsp;") : E(v);
            H += QStringLiteral("<td bgcolor=%1>%2</td>")
                     .arg(QString::fromLatin1(AColour), i->Active ? t : QStringLiteral("<font color=gray>%1</font>").arg(t));
        }
        H += QStringLiteral("</tr>");
    }
    H += QStringLiteral("</table></td></tr>");
}

} // namespace

// A null AContract gives a complete page that only says the contract was not found. Dates that are
// not valid and empty texts get no row at all.
QString ContractInfoHtml(const TContractInfoRow *AContract, const QList<TContractGroup> &AGroups,
                         const QList<TContractItem> &AServices, const QList<TContractItem> &AWires, bool AActiveOnly)
{
    QString h = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/></head><body>");
    if (!AContract)
        return h + QStringLiteral("Контракт не найден</body></html>");
    h += QStringLiteral("<font face=\"Arial\" size=+2><b>Договор &quot;%1&quot;</b></font>").arg(E(AContract->Name));
    h += QStringLiteral("<hr noshade color=navy width=100%><table width=80% border=0 cellspacing=2 cellpadding=2 >");
    if (AContract->BeginDt.isValid())
        h += FieldRow(QStringLiteral("Дата заключения"), AContract->BeginDt.toString(QStringLiteral("dd.MM.yyyy")));
    if (AContract->EndDt.isValid())
        h += FieldRow(QStringLiteral("Дата окончания"), AContract->EndDt.toString(QStringLiteral("dd.MM.yyyy")));
    if (!AContract->State.isEmpty())
        h += FieldRow(QStringLiteral("Состояние"), AContract->State);
    if (!AContract->Manager.isEmpty())
        h += FieldRow(QStringLiteral("Менеджер"), AContract->Manager);
    if (!AContract->Remark.isEmpty())
        h += FieldRow(QStringLiteral("Примечание"), AContract->Remark);
    h += QStringLiteral("</table>");
    for (const TContractGroup &g : AGroups) {
        h += QStringLiteral("<table width=100% border=0 cellspacing=0 cellpadding=6><tr><td bgcolor=#DEE9F3><b>%1</b></td></tr>"
                            "</table><table border=0 width=100% cellspacing=2 cellpadding=2>")
                 .arg(E(g.Name));
        // Services come before wires, each with its own background colour. If both calls add
        // nothing, the group's heading still stands.
        Items(h, TContractInfo::ServiceColumns(), AServices, g.GroupId, AActiveOnly, "#FFFFD8");
        Items(h, TContractInfo::WireColumns(), AWires, g.GroupId, AActiveOnly, "#E0FFE0");
        h += QStringLiteral("</table>");
    }
    return h + QStringLiteral("</body></html>");
}

TfrmContractInfo::TfrmContractInfo(QWidget *Parent, TbuDBConnection *ADB, qint64 AClientId) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmContractInfo"));
    setWindowTitle(QStringLiteral("Договоры клиента"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Договор "), this));
    cbContract = new QComboBox(this);
    cbContract->setObjectName(QStringLiteral("cbContract"));
    cbContract->setMinimumWidth(240);
    top->addWidget(cbContract);
    acActiveOnly = new QCheckBox(QStringLiteral("Только активные"), this);
    acActiveOnly->setObjectName(QStringLiteral("acActiveOnly"));
    acActiveOnly->setToolTip(QStringLiteral("Показывать только активные услуги и ресурсы"));
    top->addWidget(acActiveOnly);
    auto *refresh = new QPushButton(QStringLiteral("Обновить"), this);
    auto *copy = new QPushButton(QStringLiteral("Копировать"), this);
    auto *print = new QPushButton(QStringLiteral("Печать"), this);
    print->setObjectName(QStringLiteral("acPrint"));
    top->addWidget(refresh);
    top->addWidget(print);
    top->addWidget(copy);
    top->addStretch(1);
    v->addLayout(top);
    htInfo = new QTextBrowser(this);
    htInfo->setObjectName(QStringLiteral("htInfo"));
    htInfo->setOpenLinks(false);
    v->addWidget(htInfo, 1);
    if (TGlobalConfig *c = GlobalConfig())
        acActiveOnly->setChecked(c->ReadBoolean(QStringLiteral("Last"), QStringLiteral("ContrActiveOnly"), false));
    try {
        if (AClientId > 0)
            FContracts = TContractInfo::Contracts(FDB, AClientId);
    } catch (const std::exception &e) {
        ErrorDlg(this, PaymentErrorText(e), {bvx_mbOK});
    }
    // Items are added in list order because ShowContract uses the combo box index directly as an
    // index into FContracts.
    for (const TContractInfoRow &k : FContracts)
        cbContract->addItem(k.Name, k.ContractId);
    // The latest contract first; one contract leaves nothing to choose.
    cbContract->setCurrentIndex(int(FContracts.size()) - 1);
    cbContract->setEnabled(FContracts.size() > 1);
    // Connected only after the box and the list are filled, since those steps would otherwise
    // store the setting again and load pages early. The single call below loads the first page.
    connect(cbContract, &QComboBox::currentIndexChanged, this, [this] { ShowContract(); });
    connect(acActiveOnly, &QCheckBox::toggled, this, [this](bool AOn) {
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteBoolean(QStringLiteral("Last"), QStringLiteral("ContrActiveOnly"), AOn);
        ShowContract();
    });
    connect(refresh, &QPushButton::clicked, this, [this] { ShowContract(); });
    connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    ShowContract();
    resize(820, 560);
}

// An unknown id leaves the choice as it is. A new index reloads the page through
// currentIndexChanged.
void TfrmContractInfo::SelectContract(qint64 AContractId)
{
    const int i = cbContract->findData(AContractId);
    if (i >= 0)
        cbContract->setCurrentIndex(i);
}

// The groups, services and wires are read at each call, while the contract's own fields come from
// FContracts. The reads finish before setHtml starts, so a failed one leaves the previous page in
// place.
void TfrmContractInfo::ShowContract()
{
    const int i = cbContract->currentIndex();
    if (i < 0 || i >= FContracts.size()) {
        htInfo->clear();
        return;
    }
    try {
        const qint64 id = FContracts[i].ContractId;
        // Setting the HTML scrolls back to the top, so the position is saved first. The scroll bar
        // limits it to its range if the new page is shorter.
        const int pos = htInfo->verticalScrollBar()->value();
        htInfo->setHtml(ContractInfoHtml(&FContracts[i], TContractInfo::Groups(FDB, id), TContractInfo::Services(FDB, id),
                                         TContractInfo::Wires(FDB, id), acActiveOnly->isChecked()));
        htInfo->verticalScrollBar()->setValue(pos);
    } catch (const std::exception &e) {
        ErrorDlg(this, PaymentErrorText(e), {bvx_mbOK});
    }
}

// Copies the selection, or the whole page when nothing is selected. Qt separates paragraphs in
// selectedText with a special character, which becomes a line feed here. textCursor returns a
// copy, so the cleared selection takes effect only through setTextCursor.
void TfrmContractInfo::Copy()
{
    QTextCursor c = htInfo->textCursor();
    if (!c.hasSelection()) {
        htInfo->selectAll();
        c = htInfo->textCursor();
    }
    QApplication::clipboard()->setText(c.selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    c.clearSelection();
    htInfo->setTextCursor(c);
}

void TfrmContractInfo::PrintTo(QPrinter *APrinter)
{
    APrinter->setPageOrientation(QPageLayout::Portrait);
    htInfo->document()->print(APrinter);
}

// The preview works on the local printer, which is declared first and so outlives it. It asks for
// the pages through paintRequested, and PrintTo draws them.
void TfrmContractInfo::Print()
{
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Portrait);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *P) { PrintTo(P); });
    preview.exec();
}
