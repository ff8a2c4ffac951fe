#include "billing/prints_frame.h"

#include "base/io_buffer.h"
#include "base/message_sink.h"
#include "ground/codepage.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/input_string.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int GroupRole = Qt::UserRole + 1;

void ShowText(QWidget *AParent, const QString &AText)
{
    QDialog d(AParent);
    d.setWindowTitle(QStringLiteral("Звонки"));
    auto *l = new QVBoxLayout(&d);
    auto *view = new QPlainTextEdit(&d);
    view->setReadOnly(true);
    view->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    view->setPlainText(AText);
    l->addWidget(view);
    d.resize(900, 600);
    d.exec();
}

} // namespace

std::function<void(const QString &)> TframePrints::OpenFileHook = [](const QString &AFile) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(AFile));
};
std::function<void(QWidget *, const QString &)> TframePrints::ShowTextHook = ShowText;

void WriteListingPdf(const QString &AText, const QString &AFileName)
{
    QPdfWriter pdf(AFileName);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    pdf.setTitle(QStringLiteral("Распечатка звонков"));
    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(8);
    doc.setDefaultFont(font);
    doc.setPlainText(AText);
    doc.print(&pdf);
}

TframePrints::TframePrints(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("framePrints"));
    auto *row = new QHBoxLayout(this);
    tvGroups = new QTreeWidget(this);
    tvGroups->setHeaderLabels({QStringLiteral("Договоры и группы услуг")});
    row->addWidget(tvGroups, 1);
    auto *box = new QGroupBox(QStringLiteral("Текстовые"), this);
    row->addWidget(box);
    auto *form = new QFormLayout(box);
    cbPrintType = new QComboBox(box);
    cbPrintType->setToolTip(QStringLiteral("Тип распечатки"));
    form->addRow(QStringLiteral("Тип распечатки:"), cbPrintType);
    edFrom = new QDateEdit(box);
    edTo = new QDateEdit(box);
    for (QDateEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    const QDate today = QDate::currentDate();
    edFrom->setDate(QDate(today.year(), today.month(), 1));
    edTo->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    form->addRow(QStringLiteral("Период с:"), edFrom);
    form->addRow(QStringLiteral("по:"), edTo);
    cbFileFormat = new QComboBox(box);
    cbFileFormat->addItems({QStringLiteral("Текстовый формат"), QStringLiteral("Формат CSV"), QStringLiteral("Формат PDF")});
    cbFileFormat->setToolTip(QStringLiteral("Формат вывода"));
    form->addRow(QStringLiteral("Формат:"), cbFileFormat);
    chbShowEmpty = new QCheckBox(QStringLiteral("Выводить пустые"), box);
    form->addRow(chbShowEmpty);
    auto *current = new QLabel(QStringLiteral("По текущей услуге"), box);
    auto *ticked = new QLabel(QStringLiteral("По выбранным услугам"), box);
    QFont bold = current->font();
    bold.setBold(true);
    current->setFont(bold);
    ticked->setFont(bold);
    btnShow = new QPushButton(QStringLiteral("Показать"), box);
    btnAction = new QPushButton(QStringLiteral("Действие >>"), box);
    form->addRow(current, btnShow);
    form->addRow(ticked, btnAction);

    auto *menu = new QMenu(btnAction);
    QAction *toFiles = menu->addAction(QStringLiteral("Сохранить в файлы"));
    QAction *toFile = menu->addAction(QStringLiteral("Сохранить в один файл..."));
    QAction *toMail = menu->addAction(QStringLiteral("Послать по E-mail..."));
    btnAction->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, toFile] { toFile->setEnabled(cbFileFormat->currentIndex() != 2); });

    auto guarded = [this](std::function<void()> AWork) {
        return [this, AWork] {
            try {
                AWork();
            } catch (const EAbort &) {
            } catch (const Exception &e) {
                MsgBox(this, e.Message(), GetCaption(), MB_OK | MB_ICONWARNING);
            }
        };
    };
    connect(btnShow, &QPushButton::clicked, this, guarded([this] { ShowListing(); }));
    connect(toFiles, &QAction::triggered, this, guarded([this] {
                const QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
                const TListingFilesResult r = SaveToFiles(base);
                MsgBox(this,
                       QStringLiteral("Сохранено распечаток: %1, пустых: %2\n%3")
                           .arg(r.Written.size())
                           .arg(r.Empty.size())
                           .arg(base + QStringLiteral("/Reports")),
                       GetCaption(), MB_OK | MB_ICONINFORMATION);
            }));
    connect(toFile, &QAction::triggered, this, guarded([this] {
                const QList<TListingGroup> groups = TickedGroups();
                const QString name = QFileDialog::getSaveFileName(
                    this, QStringLiteral("Файл распечаток"), QString(),
                    QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"));
                if (name.isEmpty())
                    return;
                MakeListingSingleFile(CurrentDBConnection(), groups, Request(), name);
            }));
    connect(toMail, &QAction::triggered, this, guarded([this] {
                const QList<TListingGroup> groups = TickedGroups();
                QString email;
                if (!InputString(QStringLiteral("Рассылка распечаток"),
                                 QStringLiteral("Адрес (пусто: из параметров групп услуг):"), email))
                    return;
                QList<qint64> ids;
                for (const TListingGroup &g : groups)
                    ids << g.Id;
                const int n = QueueListingMails(CurrentDBConnection(), ids, Request(), QString(), email, QDateTime());
                MsgBox(this, QStringLiteral("Создано заданий: %1").arg(n), GetCaption(), MB_OK | MB_ICONINFORMATION);
            }));
}

void TframePrints::UpdateClient(qint64 AClientID)
{
    if (AClientID == FClientID && !FGroups.isEmpty())
        return;
    FClientID = AClientID;
    Reload();
}

void TframePrints::Reload()
{
    TbuDBConnection *db = CurrentDBConnection();
    tvGroups->clear();
    FGroups.clear();
    if (!db)
        return;
    if (cbPrintType->count() == 0)
        for (const TListingType &t : ListingTypes(db, QStringLiteral("T")))
            cbPrintType->addItem(t.Name, t.Code);
    if (FClientID <= 0)
        return;
    FGroups = ListingGroupsOfClient(db, FClientID);
    QHash<QString, QTreeWidgetItem *> contracts;
    for (int i = 0; i < FGroups.size(); ++i) {
        const TListingGroup &g = FGroups[i];
        QTreeWidgetItem *&parent = contracts[g.ContractIdent];
        if (!parent) {
            parent = new QTreeWidgetItem(tvGroups, {QStringLiteral("Договор ") + g.ContractIdent});
            parent->setFlags(Qt::ItemIsEnabled);
        }
        auto *item = new QTreeWidgetItem(parent, {g.Name.isEmpty() ? QString::number(g.Id) : g.Name});
        item->setData(0, GroupRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    tvGroups->expandAll();
}

TListingRequest TframePrints::Request() const
{
    TListingRequest r;
    r.ListType = cbPrintType->currentData().toString();
    r.D1 = edFrom->date();
    r.D2 = edTo->date();
    r.Format = cbFileFormat->currentIndex() == 1   ? TListingFormat::Csv
               : cbFileFormat->currentIndex() == 2 ? TListingFormat::Pdf
                                                   : TListingFormat::Text;
    return r;
}

QList<TListingGroup> TframePrints::TickedGroups() const
{
    QList<TListingGroup> out;
    for (QTreeWidgetItemIterator it(tvGroups); *it; ++it)
        if ((*it)->data(0, GroupRole).isValid() && (*it)->checkState(0) == Qt::Checked)
            out << FGroups.at((*it)->data(0, GroupRole).toInt());
    if (out.isEmpty())
        throw EbvxException(QStringLiteral("Выберите услугу"));
    return out;
}

QString TframePrints::ShowListing()
{
    QTreeWidgetItem *item = tvGroups->currentItem();
    if (!item || !item->data(0, GroupRole).isValid())
        throw EbvxException(QStringLiteral("Выберите услугу"));
    const TListingGroup &g = FGroups.at(item->data(0, GroupRole).toInt());
    const TListingRequest r = Request();
    QString text;
    try {
        text = RunListing(CurrentDBConnection(), g.Id, r);
    } catch (const Exception &e) {
        if (!IsNoDataError(e.Message()) || r.Format == TListingFormat::Pdf)
            throw;
        if (!chbShowEmpty->isChecked())
            throw EbvxException(QStringLiteral("Нет данных"));
    }
    if (r.Format == TListingFormat::Pdf) {
        TTmpFileStream file(false, QStringLiteral("pdf"));
        const QString name = file.FileName();
        file.close();
        RegisterTempFile(name);
        WriteListingPdf(text, name);
        OpenFileHook(name);
        return name;
    }
    if (!text.isEmpty() || chbShowEmpty->isChecked())
        ShowTextHook(this, text);
    return text;
}

TListingFilesResult TframePrints::SaveToFiles(const QString &ABaseDir, const QString &ADirMask, const QString &AFileMask)
{
    const QList<TListingGroup> groups = TickedGroups();
    const TListingRequest r = Request();
    return MakeListingFiles(CurrentDBConnection(), groups, r, ADirMask, AFileMask, ABaseDir,
                            [&r](const QString &AText) {
                                if (r.Format != TListingFormat::Pdf)
                                    return ToAnsi(AText);
                                TTmpFileStream tmp(true, QStringLiteral("pdf"));
                                tmp.close();
                                WriteListingPdf(AText, tmp.FileName());
                                QFile f(tmp.FileName());
                                f.open(QIODevice::ReadOnly);
                                return f.readAll();
                            });
}

void RegisterPrintsClasses()
{
    TbvxClassRegistry::Register<TframePrints>(QStringLiteral("TframePrints"));
}
