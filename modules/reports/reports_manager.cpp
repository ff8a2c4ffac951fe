#include "reports/reports_manager.h"

#include "reports/report_module.h"

#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSaveFile>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

TfrmReportsManager::TfrmReportsManager(TDR *Dr, QWidget *Parent) : QDialog(Parent), m_dr(Dr)
{
    setObjectName(QStringLiteral("frmReportsManager"));
    setWindowTitle(QStringLiteral("Шаблоны отчётов"));
    resize(1100, 600);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    const bool edit = m_dr->CanEditReports();
    auto add = [&](const char *name, const QString &text, void (TfrmReportsManager::*slot)(), bool needsEdit) {
        QAction *a = bar->addAction(text, this, [this, slot] { (this->*slot)(); });
        a->setObjectName(QLatin1String(name));
        a->setEnabled(!needsEdit || edit);
    };
    add("acNewFolder", QStringLiteral("Создать папку"), &TfrmReportsManager::CreateFolder, true);
    add("acNewReport", QStringLiteral("Создать шаблон"), &TfrmReportsManager::CreateTemplate, true);
    add("acEditReport", QStringLiteral("Редактировать шаблон"), &TfrmReportsManager::EditTemplate, false);
    add("acPreview", QStringLiteral("Просмотреть отчёт"), &TfrmReportsManager::PreviewTemplate, false);
    bar->addSeparator();
    QAction *load = bar->addAction(QStringLiteral("Загрузить из файла..."), this, [this] { LoadFromFile(); });
    load->setObjectName(QStringLiteral("acLoadFromFile"));
    load->setEnabled(edit);
    bar->addAction(QStringLiteral("Сохранить в файл..."), this, [this] { SaveToFile(); })->setObjectName(QStringLiteral("acSaveToFile"));
    add("acDelete", QStringLiteral("Удалить"), &TfrmReportsManager::DeleteTemplate, true);
    bar->addSeparator();
    bar->addAction(QStringLiteral("Обновить"), this, [this] {
        m_dr->Refresh();
        Rebuild();
    })->setObjectName(QStringLiteral("acRefresh"));

    auto *split = new QSplitter(this);
    layout->addWidget(split, 1);
    m_folders = new QTreeWidget(split);
    m_folders->setObjectName(QStringLiteral("vstFolders"));
    m_folders->setHeaderLabel(QStringLiteral("Папки"));
    m_templates = new QTreeWidget(split);
    m_templates->setObjectName(QStringLiteral("vstReports"));
    m_templates->setHeaderLabels({QStringLiteral("Шаблон"), QStringLiteral("Состояние"), QStringLiteral("Изменён"),
                                  QStringLiteral("Размер"), QStringLiteral("Примечание")});
    m_templates->setRootIsDecorated(false);
    m_templates->header()->resizeSection(0, 220);
    m_templates->header()->resizeSection(2, 140);
    m_templates->header()->resizeSection(3, 60);
    m_links = new QTreeWidget(split);
    m_links->setObjectName(QStringLiteral("vstLinks"));
    m_links->setHeaderLabel(QStringLiteral("Меню отчётов"));
    split->setSizes({220, 600, 260});

    connect(m_folders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        m_groupID = item->data(0, Qt::UserRole).toLongLong();
        FillTemplates();
    });
    connect(m_templates, &QTreeWidget::itemDoubleClicked, this, [this] { EditTemplate(); });

    AskText = [this](const QString &Caption, const QString &Initial) {
        bool ok = false;
        const QString s = QInputDialog::getText(this, windowTitle(), Caption, QLineEdit::Normal, Initial, &ok);
        return ok ? s : QString();
    };
    AskFile = [this](bool Save) {
        QFileDialog dlg(this, Save ? QStringLiteral("Сохранить шаблон") : QStringLiteral("Загрузить шаблон"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setNameFilter(QStringLiteral("Шаблоны отчётов (*.xml)"));
        dlg.setDefaultSuffix(QStringLiteral("xml"));
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
    };
    ConfirmImport = [this](const QString &Details) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("Шаблон выполняется в сеансе каждого пользователя. Загрузить его?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDetailedText(Details);
        return box.exec() == QMessageBox::Yes;
    };
    ShowError = [this](const QString &M) { QMessageBox::warning(this, windowTitle(), M); };
    Rebuild();
}

void TfrmReportsManager::Rebuild()
{
    m_folders->clear();
    auto *top = new QTreeWidgetItem(m_folders, {QStringLiteral("Отчёты")});
    top->setData(0, Qt::UserRole, 0);
    const QList<TReportFolder> &folders = m_dr->Folders();
    std::set<qint64> seen;
    std::function<void(QTreeWidgetItem *, qint64)> level = [&](QTreeWidgetItem *into, qint64 parent) {
        for (const TReportFolder &f : folders) {
            if (f.ParentID != parent || !seen.insert(f.GroupID).second)
                continue; // a stored loop ends here
            auto *item = new QTreeWidgetItem(into, {f.Name});
            item->setData(0, Qt::UserRole, f.GroupID);
            level(item, f.GroupID);
        }
    };
    level(top, 0);
    m_folders->expandAll();
    QTreeWidgetItem *current = top;
    for (QTreeWidgetItemIterator it(m_folders); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == m_groupID)
            current = *it;
    m_folders->setCurrentItem(current);
    FillTemplates();

    m_links->clear();
    // Codes of the running program with their templates.
    for (const QString &code : m_dr->LinkedCodes()) {
        auto *c = new QTreeWidgetItem(m_links, {code});
        for (const TReportLink &l : m_dr->LinkedReports(code)) {
            auto *i = new QTreeWidgetItem(c, {l.ReportName});
            i->setData(0, Qt::UserRole, l.ReportID);
        }
    }
    m_links->expandAll();
}

void TfrmReportsManager::FillTemplates()
{
    m_templates->clear();
    for (const TReportRow &r : m_dr->Reports()) {
        if (r.GroupID != m_groupID)
            continue;
        auto *item = new QTreeWidgetItem(m_templates, {r.Name, r.StateName, r.ModifiedDt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                                                       QString::number(r.RawSize), r.Remark});
        item->setData(0, Qt::UserRole, r.ReportID);
    }
    if (m_templates->topLevelItemCount() > 0 && !m_templates->currentItem())
        m_templates->setCurrentItem(m_templates->topLevelItem(0));
}

qint64 TfrmReportsManager::CurrentReportID() const
{
    QTreeWidgetItem *i = m_templates->currentItem();
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

void TfrmReportsManager::SetCurrentReport(qint64 ReportID)
{
    for (const TReportRow &r : m_dr->Reports())
        if (r.ReportID == ReportID)
            m_groupID = r.GroupID;
    Rebuild();
    for (int i = 0; i < m_templates->topLevelItemCount(); ++i)
        if (m_templates->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == ReportID)
            m_templates->setCurrentItem(m_templates->topLevelItem(i));
}

void TfrmReportsManager::CreateFolder()
{
    const QString name = AskText(QStringLiteral("Название папки"), QString()).trimmed();
    if (name.isEmpty())
        return;
    try {
        m_groupID = m_dr->CreateFolder(m_groupID, name);
        Rebuild();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

void TfrmReportsManager::CreateTemplate()
{
    const QString name = AskText(QStringLiteral("Название шаблона"), QString()).trimmed();
    if (name.isEmpty())
        return;
    try {
        TrTemplate t;
        t.Name = name;
        const qint64 id = m_dr->CreateTemplate(m_groupID, name, t);
        SetCurrentReport(id);
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

void TfrmReportsManager::EditTemplate()
{
    if (const qint64 id = CurrentReportID()) {
        m_dr->DesignReport(this, id);
        SetCurrentReport(id);
    }
}

void TfrmReportsManager::PreviewTemplate()
{
    if (const qint64 id = CurrentReportID())
        m_dr->ShowCommonReport(this, id);
}

bool TfrmReportsManager::LoadFromFile()
{
    if (!m_dr->CanEditReports())
        return false;
    const QString file = AskFile(false);
    if (file.isEmpty())
        return false;
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(file, f.errorString()));
        const TrTemplate t = TrTemplate::FromXml(f.readAll());
        // What the template would run, for the user to see before it is stored.
        QString details;
        for (const TrDataSetDef &d : t.DataSets)
            if (!d.Sql.isEmpty())
                details += QStringLiteral("-- %1\n%2\n\n").arg(d.Name, d.Sql);
        if (!t.Script.isEmpty())
            details += QStringLiteral("-- сценарий\n") + t.Script + QLatin1Char('\n');
        if (details.isEmpty())
            details = QStringLiteral("Шаблон без запросов и сценария.");
        if (!ConfirmImport(details))
            return false;
        const QString name = t.Name.isEmpty() ? QFileInfo(file).completeBaseName() : t.Name;
        const qint64 id = m_dr->CreateTemplate(m_groupID, name, t);
        SetCurrentReport(id);
        return true;
    } catch (const Exception &e) {
        ShowError(e.Message());
        return false;
    }
}

bool TfrmReportsManager::SaveToFile()
{
    const qint64 id = CurrentReportID();
    if (!id)
        return false;
    const QString file = AskFile(true);
    if (file.isEmpty())
        return false;
    try {
        const QByteArray bytes = m_dr->LoadReportForm(id).ToXml();
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(file, f.errorString()));
        return true;
    } catch (const Exception &e) {
        ShowError(e.Message());
        return false;
    }
}

void TfrmReportsManager::DeleteTemplate()
{
    const qint64 id = CurrentReportID();
    if (!id)
        return;
    try {
        m_dr->DeleteTemplate(id);
        Rebuild();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}
