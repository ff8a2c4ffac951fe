// The subscriber-data export dialog and the history of runs (see the header).
#include "interception/sorm_screens.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "base/progress_manager.h"
#include "ground/exceptions.h"
#include "session/app_info.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kSection = QStringLiteral("frmSORMExport");
const QString kOptions = QStringLiteral("gbOptions");
const QString kDtShown = QStringLiteral("dd.MM.yyyy HH:mm:ss");

QDate WorkDay()
{
    const QDateTime d = DateTimeToQDateTime(WorkDate());
    return d.isValid() ? d.date() : QDate::currentDate();
}

QString Quoted(const QString &S)
{
    return u'\'' + S + u'\'';
}

} // namespace

// ================================================================ dialog

std::function<QString(QWidget *, const QString &)> &TfrmSORMExport::BrowseFolder()
{
    static std::function<QString(QWidget *, const QString &)> f = [](QWidget *Parent, const QString &Start) {
        return QFileDialog::getExistingDirectory(Parent, QStringLiteral("Выбор папки"), Start);
    };
    return f;
}

TfrmSORMExport::TfrmSORMExport(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSORMExport"));
    setWindowTitle(QStringLiteral("Экспорт инфо по клиентам"));
    auto *layout = new QVBoxLayout(this);

    auto *folder = new QHBoxLayout;
    folder->addWidget(new QLabel(QStringLiteral("Папка для файлов:"), this));
    edFolderName = new QLineEdit(this);
    edFolderName->setObjectName(QStringLiteral("edFolderName"));
    folder->addWidget(edFolderName, 1);
    btFldBrowse = new QPushButton(QStringLiteral("&Обзор..."), this);
    btFldBrowse->setObjectName(QStringLiteral("btFldBrowse"));
    folder->addWidget(btFldBrowse);
    layout->addLayout(folder);
    connect(btFldBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen = BrowseFolder()(this, edFolderName->text());
        if (!chosen.isEmpty())
            edFolderName->setText(chosen);
    });

    auto *top = new QFormLayout;
    lblClientsCount = new QLabel(this);
    lblClientsCount->setObjectName(QStringLiteral("lblClientsCount"));
    top->addRow(QStringLiteral("Выбрано клиентов:"), lblClientsCount);
    lblWiresCountCap = new QLabel(QStringLiteral("Выбрано ресурсов:"), this);
    lblWiresCountCap->setObjectName(QStringLiteral("lblWiresCountCap"));
    lblWiresCount = new QLabel(this);
    lblWiresCount->setObjectName(QStringLiteral("lblWiresCount"));
    top->addRow(lblWiresCountCap, lblWiresCount);
    cbExportVersion = new QComboBox(this);
    cbExportVersion->setObjectName(QStringLiteral("cbExportVersion"));
    cbExportVersion->addItems({QStringLiteral("1.0 "), QStringLiteral("1.1"), QStringLiteral("1.2"), QStringLiteral("2.0")});
    top->addRow(QStringLiteral("Версия выгрузки:"), cbExportVersion);
    layout->addLayout(top);

    gbOptions = new QGroupBox(QStringLiteral("Опции выгрузки:"), this);
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    auto *opts = new QFormLayout(gbOptions);
    chbBankReq = new QCheckBox(QStringLiteral("Выводить банковские реквизиты"), gbOptions);
    chbBankReq->setObjectName(QStringLiteral("chbBankReq"));
    opts->addRow(chbBankReq);
    edDivider = new QLineEdit(QStringLiteral(","), gbOptions);
    edDivider->setObjectName(QStringLiteral("edDivider"));
    edDivider->setMaxLength(1);
    edDivider->setMaximumWidth(40);
    opts->addRow(QStringLiteral("Разделитель полей:"), edDivider);
    chbOnlyactive = new QCheckBox(QStringLiteral("Только активные"), gbOptions);
    chbOnlyactive->setObjectName(QStringLiteral("chbOnlyactive"));
    chbOnlyactive->setToolTip(QStringLiteral("Выгружать только открытые договоры (без даты закрытия)"));
    opts->addRow(chbOnlyactive);

    gb20VerOptions = new QGroupBox(QStringLiteral("Параметры (версия 2.0)"), gbOptions);
    gb20VerOptions->setObjectName(QStringLiteral("gb20VerOptions"));
    auto *v20 = new QFormLayout(gb20VerOptions);
    auto *format = new QHBoxLayout;
    edFormatName = new QLineEdit(DefaultSormFileNameFormat(), gb20VerOptions);
    edFormatName->setObjectName(QStringLiteral("edFormatName"));
    edFormatName->setToolTip(SormFileNameFormatHelp());
    format->addWidget(edFormatName, 1);
    btFormatNameHelp = new QToolButton(gb20VerOptions);
    btFormatNameHelp->setObjectName(QStringLiteral("acFormatNameHelp"));
    btFormatNameHelp->setText(QStringLiteral("?"));
    btFormatNameHelp->setToolTip(QStringLiteral("Правило формирования названия файлов"));
    format->addWidget(btFormatNameHelp);
    btReturnDefaultFormat = new QToolButton(gb20VerOptions);
    btReturnDefaultFormat->setObjectName(QStringLiteral("acReturnDefaultFileNameFormat"));
    btReturnDefaultFormat->setText(QStringLiteral("↺"));
    btReturnDefaultFormat->setToolTip(QStringLiteral("Вернуть формат названия файлов по умолчанию"));
    format->addWidget(btReturnDefaultFormat);
    v20->addRow(QStringLiteral("Формат названия файла:"), format);
    connect(btFormatNameHelp, &QToolButton::clicked, this,
            [this] { InformationDlg(this, SormFileNameFormatHelp(), {bvx_mbOK}); });
    connect(btReturnDefaultFormat, &QToolButton::clicked, this,
            [this] { edFormatName->setText(DefaultSormFileNameFormat()); });
    cbExportObject = new QComboBox(gb20VerOptions);
    cbExportObject->setObjectName(QStringLiteral("cbExportObject"));
    cbExportObject->addItems({QStringLiteral("(все)"), QStringLiteral("email"), QStringLiteral("IP-адреса"),
                              QStringLiteral("Телефонные номера")});
    v20->addRow(QStringLiteral("Объект выгрузки:"), cbExportObject);
    cbProtocol = new QComboBox(gb20VerOptions);
    cbProtocol->setObjectName(QStringLiteral("cbProtocol"));
    cbProtocol->setToolTip(QStringLiteral("Протокол источника ресурса"));
    cbProtocol->setMaxVisibleItems(20);
    v20->addRow(QStringLiteral("Протокол:"), cbProtocol);
    cbAddressMode = new QComboBox(gb20VerOptions);
    cbAddressMode->setObjectName(QStringLiteral("cbAddressMode"));
    cbAddressMode->setToolTip(QStringLiteral("Режимы вывода адресов"));
    cbAddressMode->addItems({QStringLiteral("Фактический для физ. лиц, Юридический для юр. лиц"),
                             QStringLiteral("Фактический, Юридический для всех")});
    v20->addRow(QStringLiteral("Режим адресов:"), cbAddressMode);
    opts->addRow(gb20VerOptions);
    layout->addWidget(gbOptions);

    auto *buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(cbExportVersion, &QComboBox::currentIndexChanged, this, [this] { VersionChanged(); });
    connect(cbExportObject, &QComboBox::currentIndexChanged, this, [this] { VersionChanged(); });
    edFolderName->setText(GlobalConfig()->ReadString(kSection, QStringLiteral("FolderName"), QString()));
    AppVersion = ApplicationInfo().GetAppVersion(CurrentConnection());
    resize(560, sizeHint().height());
}

void TfrmSORMExport::SetWireIds(const QList<qint64> &Ids)
{
    FWireIds = Ids;
    FByWires = true;
}

void TfrmSORMExport::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        lblClientsCount->setText(FByWires ? QString() : QString::number(ClientIDList.size()));
        cbProtocol->clear();
        cbProtocol->addItem(QStringLiteral("( все )"), QString());
        for (const auto &p : SormIPProtocols(DB()))
            cbProtocol->addItem(p.second, p.first);
        cbProtocol->setCurrentIndex(0);
        cbExportObject->setCurrentIndex(0);
        LoadOptions();
        VersionChanged();
        chbOnlyactive->setEnabled(!FByWires && cbExportVersion->currentIndex() != sv10);
        lblWiresCountCap->setEnabled(FByWires);
        lblWiresCount->setEnabled(FByWires);
        lblWiresCount->setText(FByWires ? QString::number(FWireIds.size()) : QString());
    });
}

void TfrmSORMExport::VersionChanged()
{
    const int v = cbExportVersion->currentIndex();
    gbOptions->setEnabled(v != sv10);
    gb20VerOptions->setEnabled(v == sv20);
    chbOnlyactive->setEnabled(!FByWires && v != sv10);
}

void TfrmSORMExport::LoadOptions()
{
    TGlobalConfig *c = GlobalConfig();
    const int v = c->ReadInteger(kSection, QStringLiteral("cbExportVersion"), 0);
    cbExportVersion->setCurrentIndex(v >= 0 && v <= 3 ? v : 0);
    // A saved 1.0 keeps the other boxes as designed.
    if (cbExportVersion->currentIndex() == sv10)
        return;
    edDivider->setText(c->ReadString(kSection, QStringLiteral("edDivider"), QStringLiteral(",")));
    const QString protocol = c->ReadString(kSection, QStringLiteral("cbProtocol"), cbProtocol->currentData().toString());
    const int at = cbProtocol->findData(protocol);
    cbProtocol->setCurrentIndex(at < 0 ? 0 : at);
    edFormatName->setText(c->ReadString(kSection, QStringLiteral("edFormatName"), edFormatName->text()));
    const int object = c->ReadInteger(kSection, QStringLiteral("cbExportObject"), cbExportObject->currentIndex());
    cbExportObject->setCurrentIndex(object >= 0 && object <= 3 ? object : 0);
    chbBankReq->setChecked(c->ReadBoolean(kOptions, QStringLiteral("chbBankReq"), false));
    chbOnlyactive->setChecked(c->ReadBoolean(kOptions, QStringLiteral("chbOnlyactive"), false));
    const int mode = c->ReadInteger(kSection, QStringLiteral("cbAddressMode"), cbAddressMode->currentIndex());
    cbAddressMode->setCurrentIndex(mode == 1 ? 1 : 0);
}

void TfrmSORMExport::SaveOptions()
{
    TGlobalConfig *c = GlobalConfig();
    c->WriteString(kSection, QStringLiteral("FolderName"), edFolderName->text().trimmed());
    c->WriteInteger(kSection, QStringLiteral("cbExportVersion"), cbExportVersion->currentIndex());
    if (cbExportVersion->currentIndex() == sv10)
        return;
    c->WriteString(kSection, QStringLiteral("edDivider"), edDivider->text());
    c->WriteBoolean(kSection, QStringLiteral("chbOnlyactive"), chbOnlyactive->isChecked());
    c->WriteString(kSection, QStringLiteral("cbProtocol"), cbProtocol->currentData().toString());
    c->WriteString(kSection, QStringLiteral("edFormatName"), edFormatName->text());
    c->WriteInteger(kSection, QStringLiteral("cbExportObject"), cbExportObject->currentIndex());
    c->WriteBoolean(kOptions, QStringLiteral("chbBankReq"), chbBankReq->isChecked());
    c->WriteBoolean(kOptions, QStringLiteral("chbOnlyactive"), chbOnlyactive->isChecked());
    c->WriteInteger(kSection, QStringLiteral("cbAddressMode"), cbAddressMode->currentIndex());
}

TSormExportParams TfrmSORMExport::Params() const
{
    TSormExportParams p;
    p.Version = TSormVersion(cbExportVersion->currentIndex());
    p.Folder = edFolderName->text().trimmed();
    p.ClientIds = ClientIDList;
    p.ByWires = FByWires;
    p.WireIds = FWireIds;
    p.Filter = Filter;
    p.WorkDate = WorkDay();
    p.Today = Today;
    if (p.Version == sv10) {
        // The history keeps the box's text; the 1.0 file always divides by ",".
        p.Divider = edDivider->text().trimmed();
        return p;
    }
    p.Divider = edDivider->text();
    p.BankRequisites = chbBankReq->isChecked();
    p.OnlyActive = !FByWires && chbOnlyactive->isChecked();
    p.FileNameFormat = edFormatName->text();
    p.ExportObject = TSormExportObject(cbExportObject->currentIndex());
    p.Protocol = cbProtocol->currentData().toString();
    p.AddressMode = TSormAddressMode(cbAddressMode->currentIndex());
    return p;
}

QString TfrmSORMExport::Description(const TSormExportParams &P) const
{
    static const char *const names[] = {"1.0", "1.1", "1.2", "2.0"};
    return QStringList{Quoted(QFileInfo(QCoreApplication::applicationFilePath()).fileName() + u' ' + AppVersion),
                       Quoted(QString::fromLatin1(names[P.Version])), Quoted(FilterText), Quoted(P.Divider.trimmed()),
                       Quoted(P.Protocol.left(1))}
        .join(QStringLiteral(", "));
}

bool TfrmSORMExport::RunExport(const TSormExportParams &P)
{
    FHistoryId = TSormHistory::Begin(DB(), P, AppVersion, Description(P));
    QChar state = u'D';
    QString message;
    TSormExportResult result;
    const qint32 r = ExecuteWithProgress(this, QStringLiteral("Экспорт"), [&](TfrmProgress *Form, qint32 &Result) {
        Result = -1;
        Form->SetMaxPos(int(P.ByWires ? P.WireIds.size() : P.ClientIds.size()));
        TSormExport run(DB(), P);
        try {
            result = run.Run([Form](const QString &Status, int Position) { Form->SetStatus(Status, Position); });
        } catch (const EAbort &) {
            result = run.Result();
            state = u'C';
            message = QStringLiteral("Прервано пользователем");
            throw;
        } catch (const std::exception &e) {
            result = run.Result();
            state = u'F';
            message = InnerExceptionsText(e, false);
            throw;
        }
        Result = 1;
    },
    [this](QObject *, const std::exception &E) {
        // A cancel ends the run silently; anything else is shown, and the files keep what was written.
        if (!dynamic_cast<const EAbort *>(&E))
            ErrorDlg(this, InnerExceptionsText(E, false), {bvx_mbOK});
    });
    if (r <= 0 && state == u'D') {
        state = u'F';
        message = QStringLiteral("Выгрузка не завершена");
    }
    TSormHistory::Finish(DB(), FHistoryId, state, result, message);
    return r > 0;
}

void TfrmSORMExport::done(int R)
{
    if (R != QDialog::Accepted) {
        QDialog::done(R);
        return;
    }
    bool close = false;
    GuardedCall([&] {
        const TSormExportParams p = Params();
        if (ClientIDList.isEmpty() && !(FByWires && !FWireIds.isEmpty())) {
            // Nothing chosen: the options are kept, nothing is written.
            SaveOptions();
            close = true;
            return;
        }
        try {
            TSormExport(DB(), p).Check();
        } catch (const EbvxException &e) {
            ErrorDlg(this, e.Message(), {bvx_mbOK});
            if (p.Version == sv20 && e.Message().startsWith(QStringLiteral("Внимание.")))
                cbExportObject->setFocus();
            else if (e.Message().contains(QStringLiteral("разделитель")))
                edDivider->setFocus();
            else
                edFolderName->setFocus();
            return;
        }
        SaveOptions();
        close = true;
        if (RunExport(p))
            InformationDlg(this, QStringLiteral("Выгрузка произведена успешно."), {bvx_mbOK});
    });
    if (close)
        QDialog::done(R);
}

void ShowSORMExport(QWidget *Parent, const QList<qint64> &ClientIds, const QString &Filter, const QString &FilterText)
{
    TfrmSORMExport dialog(Parent);
    dialog.ClientIDList = ClientIds;
    dialog.Filter = Filter;
    dialog.FilterText = FilterText;
    dialog.exec();
}

// ================================================================ history

std::function<QString(const QString &)> &TframeClientExportHistory::FilterFormatter()
{
    static std::function<QString(const QString &)> f;
    return f;
}

TframeClientExportHistory::TframeClientExportHistory(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameClientExportHistory"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acView = tbData->addAction(QStringLiteral("Просмотреть"), this, [this] { GuardedCall([this] { acViewExecute(); }); });
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    tvList = new QTreeWidget(this);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setRootIsDecorated(false);
    tvList->setAlternatingRowColors(true);
    tvList->setHeaderLabels({QStringLiteral("Датавремя экспорта"), QStringLiteral("Версия выгрузки"),
                             QStringLiteral("Опции"), QStringLiteral("Итог"), QStringLiteral("Клиентов"),
                             QStringLiteral("Строк"), QStringLiteral("Файлы"), QStringLiteral("Сообщение"),
                             QStringLiteral("Разделитель при экспорте"), QStringLiteral("Протокол источника"),
                             QStringLiteral("Фильтр для выбора клиентов"), QStringLiteral("Версия приложения"),
                             QStringLiteral("Пользователь, внесший изменения")});
    tvList->headerItem()->setToolTip(2, QStringLiteral("битовые флаги (от 1 до 2 ^31)"));
    tvList->headerItem()->setToolTip(9, QStringLiteral("Протокол источника ресурса при экспорте (ip)"));
    tvList->header()->resizeSection(0, 140);
    tvList->header()->resizeSection(1, 110);
    tvList->header()->resizeSection(6, 200);
    layout->addWidget(tvList);
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { acViewExecute(); }); });
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { acView->setEnabled(Current() != nullptr); });
    acView->setEnabled(false);
}

QString TframeClientExportHistory::GetCaption()
{
    return QStringLiteral("История экспорта клиентов");
}

void TframeClientExportHistory::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeClientExportHistory::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

void TframeClientExportHistory::Reload()
{
    const qint64 current = Current() ? Current()->Id : 0;
    tvList->clear();
    FRows.clear();
    FRows = TSormHistory::Rows(DB());
    const auto &formatter = FilterFormatter();
    for (const TSormHistoryRow &h : FRows) {
        auto *item = new QTreeWidgetItem(tvList);
        item->setData(0, Qt::UserRole, h.Id);
        const QStringList texts{h.ExportDate.toString(kDtShown),
                                h.VersionName,
                                QString::number(h.Options),
                                h.StateName,
                                QString::number(h.ClientsQty),
                                h.RowsQty < 0 ? QString() : QString::number(h.RowsQty),
                                h.Files,
                                h.Message,
                                h.Divider,
                                h.Protocol,
                                formatter ? formatter(h.Filter) : h.Filter,
                                h.AppVersion,
                                h.ChangerName};
        for (int c = 0; c < texts.size(); ++c)
            item->setText(c, texts[c]);
    }
    if (!GoToID(current) && tvList->topLevelItemCount() > 0)
        tvList->setCurrentItem(tvList->topLevelItem(tvList->topLevelItemCount() - 1));
    acView->setEnabled(Current() != nullptr);
}

const TSormHistoryRow *TframeClientExportHistory::Current() const
{
    const QTreeWidgetItem *item = tvList->currentItem();
    if (!item)
        return nullptr;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const TSormHistoryRow &r : FRows)
        if (r.Id == id)
            return &r;
    return nullptr;
}

bool TframeClientExportHistory::GoToID(qint64 Id)
{
    for (int i = 0; i < tvList->topLevelItemCount(); ++i)
        if (tvList->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == Id) {
            tvList->setCurrentItem(tvList->topLevelItem(i));
            return true;
        }
    return false;
}

void TframeClientExportHistory::acViewExecute()
{
    const QTreeWidgetItem *item = tvList->currentItem();
    if (!item || !Current())
        return;
    QDialog view(this);
    view.setObjectName(QStringLiteral("frmViewRecordW"));
    view.setWindowTitle(QStringLiteral("Значение записи"));
    auto *layout = new QVBoxLayout(&view);
    auto *fields = new QTreeWidget(&view);
    fields->setObjectName(QStringLiteral("tvFields"));
    fields->setRootIsDecorated(false);
    fields->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    for (int c = 0; c < tvList->columnCount(); ++c)
        new QTreeWidgetItem(fields, {tvList->headerItem()->text(c), item->text(c)});
    fields->header()->resizeSection(0, 220);
    layout->addWidget(fields);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &view);
    connect(buttons, &QDialogButtonBox::rejected, &view, &QDialog::reject);
    layout->addWidget(buttons);
    view.resize(620, 420);
    view.exec();
}

void RegisterInterceptionClasses()
{
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeClientExportHistory"),
                                     &TframeClientExportHistory::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeClientExportHistory>(Parent);
                                     });
}
