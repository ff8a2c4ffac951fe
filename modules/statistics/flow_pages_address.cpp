// The address list editor of the flow pages and the address information window.
#include "flow_pages.h"
#include "flow_pages_helpers.h"

#include "statistics/data/host_lookup.h"


#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/ip_text.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "parameters/entity_selector_frame.h"
#include "ui/data_form.h"
#include "session/session.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>


using namespace FlowPages;

// --- address list ---

TframeIPList::TframeIPList(QWidget *AParent) : QWidget(AParent)
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *lbl = new QLabel(QStringLiteral("IP-адреса:"), this);
    lbl->setObjectName(QStringLiteral("lblIPList"));
    edIPList = new QLineEdit(this);
    edIPList->setObjectName(QStringLiteral("edIPList"));
    btnPick = new QToolButton(this);
    btnPick->setObjectName(QStringLiteral("btnPick"));
    btnPick->setText(QStringLiteral("+"));
    btnPick->setToolTip(QStringLiteral("Выбрать из списка"));
    btnIPList = new QToolButton(this);
    btnIPList->setObjectName(QStringLiteral("btnIPList"));
    btnIPList->setText(QStringLiteral("…"));
    btnIPList->setToolTip(QStringLiteral("Редактировать список"));
    l->addWidget(lbl);
    l->addWidget(edIPList, 1);
    l->addWidget(btnPick);
    l->addWidget(btnIPList);
    connect(edIPList, &QLineEdit::textEdited, this, [this] { WireIds.clear(); });
    connect(btnPick, &QToolButton::clicked, this, [this] { Pick(); });
    connect(btnIPList, &QToolButton::clicked, this, [this] { EditAsLines(); });
}

std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> &TframeIPList::PickHook()
{
    static std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> hook;
    return hook;
}

bool TframeIPList::Pick()
{
    std::vector<qint64> checked(WireIds.begin(), WireIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = TSelectClientEntity::sceClientWires;
    pick.ServiceClass = FServiceClass;
    pick.AndWhere = QStringLiteral("cw.wire_type in ('P', 'O')");
    if (!AndWhere.isEmpty())
        pick.AndWhere += QStringLiteral(" and ") + AndWhere;
    pick.CheckedIDs = &checked;
    if (PeriodFrom && PeriodTo) {
        pick.DateFrom = QDateTimeToDateTime(PeriodFrom->dateTime());
        pick.DateTo = QDateTimeToDateTime(PeriodTo->dateTime());
    }
    pick.Caption = Caption;
    bool ok = false;
    if (PickHook())
        ok = PickHook()(this, pick);
    else
        ok = ShowFramerModal(this, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                             &TframeSelectClientEntity::SelectClientEntityCallBack, &pick)
             == mrOk;
    if (ok) {
        // The picked ids stay with the text they gave.
        edIPList->setText(pick.CheckedListAsWString);
        WireIds = QList<qint64>(checked.begin(), checked.end());
    }
    edIPList->setFocus();
    return ok;
}

QString TframeIPList::GetDelimited(const QString &AAddItems) const
{
    return DelimitedIPList(edIPList->text(), AAddItems);
}

void TframeIPList::Clear()
{
    edIPList->clear();
    WireIds.clear();
}

void TframeIPList::SetServiceClass(QChar AClass)
{
    if (AClass == FServiceClass)
        return;
    FServiceClass = AClass;
    Clear();
}

bool TframeIPList::EditAsLines()
{
    QDialog d(this);
    d.setWindowTitle(Caption.isEmpty() ? QStringLiteral("IP-адреса") : Caption);
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(QStringLiteral("По одному адресу (диапазону, шаблону) в строке:"), &d));
    auto *ed = new QPlainTextEdit(&d);
    ed->setObjectName(QStringLiteral("mmLines"));
    QStringList lines = edIPList->text().split(QLatin1Char(','));
    for (QString &s : lines)
        s = s.trimmed();
    lines.removeAll(QString());
    ed->setPlainText(lines.join(QLatin1Char('\n')));
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    l->addWidget(ed);
    l->addWidget(bb);
    connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    d.resize(320, 300);
    if (d.exec() != QDialog::Accepted)
        return false;
    const QString text = ed->toPlainText().split(QLatin1Char('\n')).join(QLatin1Char(','));
    if (DelimitedIPList(text) != GetAsWString()) {
        edIPList->setText(DelimitedIPList(text));
        WireIds.clear();
    }
    edIPList->setFocus();
    return true;
}

// --- address information ---

TfrmHostInfo::TfrmHostInfo(const QString &AAddress, QWidget *AParent, const QStringList *AServers)
    : QDialog(AParent), FAddress(AAddress), FStop(std::make_shared<std::atomic<bool>>(false))
{
    setWindowTitle(QStringLiteral("Информация об адресе"));
    setObjectName(QStringLiteral("frmHostInfo"));
    auto *l = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    lbIP = new QLabel(AAddress, this);
    lbIP->setObjectName(QStringLiteral("lbIP"));
    lbDomain = new QLabel(QStringLiteral("Поиск..."), this);
    lbDomain->setObjectName(QStringLiteral("lbDomain"));
    lbDomain->setWordWrap(true);
    // Answers from outside are shown as plain text, never as markup.
    lbIP->setTextFormat(Qt::PlainText);
    lbDomain->setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setBold(true);
    lbIP->setFont(bold);
    lbDomain->setFont(bold);
    form->addRow(QStringLiteral("IP Адрес:"), lbIP);
    form->addRow(QStringLiteral("Домен:"), lbDomain);
    l->addLayout(form);
    mmWhois = new QPlainTextEdit(this);
    mmWhois->setObjectName(QStringLiteral("mmWhois"));
    mmWhois->setReadOnly(true);
    mmWhois->setLineWrapMode(QPlainTextEdit::NoWrap);
    l->addWidget(mmWhois, 1);
    auto *bottom = new QHBoxLayout;
    btWhois = new QPushButton(QStringLiteral("Who Is >>"), this);
    btWhois->setObjectName(QStringLiteral("btWhois"));
    tbxWhois = new QMenu(btWhois);
    QStringList servers;
    if (AServers) {
        servers = *AServers;
    } else if (TGlobalConfig *cfg = GlobalConfig()) {
        QStringList pairs;
        try {
            cfg->ReadSection(QStringLiteral("whois_servers"), pairs);
        } catch (const Exception &) {
        }
        for (const QString &p : pairs)
            servers << p.section(QLatin1Char('='), 1);
    }
    for (const QString &s : servers) {
        if (s.trimmed().isEmpty())
            continue;
        QAction *a = tbxWhois->addAction(s.trimmed());
        connect(a, &QAction::triggered, this, [this, a] { RunWhois(a->text()); });
    }
    btWhois->setEnabled(!tbxWhois->actions().isEmpty());
    connect(btWhois, &QPushButton::clicked, this,
            [this] { tbxWhois->popup(btWhois->mapToGlobal(QPoint(0, btWhois->height()))); });
    bottom->addWidget(btWhois);
    bottom->addStretch(1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(bb);
    l->addLayout(bottom);
    resize(520, 420);

    // The reverse look-up runs on a worker; an answer after the window closed is dropped.
    FLookupPending = true;
    auto *watch = new QFutureWatcher<TReverseLookup>(this);
    connect(watch, &QFutureWatcher<TReverseLookup>::finished, this, [this, watch] {
        FLookupPending = false;
        const TReverseLookup r = watch->result();
        lbDomain->setText(r.Text);
        lbDomain->setToolTip(r.Text.toHtmlEscaped());
    });
    watch->setFuture(QtConcurrent::run([a = FAddress] { return ReverseLookup(a); }));
}

TfrmHostInfo::~TfrmHostInfo() { FStop->store(true); }

void TfrmHostInfo::done(int ACode)
{
    FStop->store(true);
    QDialog::done(ACode);
}

void TfrmHostInfo::RunWhois(const QString &AServer)
{
    if (FAddress.isEmpty() || FWhoisPending)
        return;
    FWhoisPending = true;
    btWhois->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mmWhois->clear();
    auto *watch = new QFutureWatcher<QString>(this);
    connect(watch, &QFutureWatcher<QString>::finished, this, [this, watch] {
        FWhoisPending = false;
        QApplication::restoreOverrideCursor();
        mmWhois->setPlainText(watch->result());
        btWhois->setEnabled(true);
        watch->deleteLater();
    });
    watch->setFuture(QtConcurrent::run(
        [server = AServer, address = FAddress, stop = FStop] { return WhoisQuery(server, address, {}, stop.get()); }));
}

void ShowHostInfo(QWidget *AOwner, const QString &AAddress)
{
    TfrmHostInfo w(AAddress, AOwner);
    w.exec();
}

