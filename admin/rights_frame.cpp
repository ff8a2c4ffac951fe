#include "rights_frame.h"

#include "ui/application.h"
#include "base/message_sink.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const int kObjectRole = Qt::UserRole + 1; // index into the objects, -1 for a category

// Leaves before categories, then by caption in the user's locale, case-insensitively.
class TAppSecItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &AOther) const override
    {
        const bool mine = childCount() > 0, other = AOther.childCount() > 0;
        if (mine != other)
            return !mine;
        return QString::localeAwareCompare(text(0).toLower(), AOther.text(0).toLower()) < 0;
    }
};

} // namespace

QIcon TframeAppSec::StateIcon(int AImage)
{
    static QList<QIcon> icons = [] {
        QList<QIcon> out;
        const QColor colours[] = {QColor(0xC0, 0x20, 0x20), QColor(0xE8, 0xA0, 0xA0), QColor(0x20, 0x90, 0x20),
                                  QColor(0xA0, 0xD8, 0xA0)};
        for (int i = 0; i < 4; ++i) {
            QPixmap pm(14, 14);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(colours[i].darker(130), 1));
            p.setBrush(colours[i]);
            p.drawEllipse(1, 1, 12, 12);
            p.setPen(QPen(Qt::white, 2));
            if (i >= 2) {
                p.drawLine(4, 7, 6, 10);
                p.drawLine(6, 10, 10, 4);
            } else {
                p.drawLine(4, 4, 10, 10);
                p.drawLine(10, 4, 4, 10);
            }
            out << QIcon(pm);
        }
        return out;
    }();
    return AImage >= 0 && AImage < icons.size() ? icons[AImage] : QIcon();
}

TframeAppSec::TframeAppSec(TbuDBConnection *ADB, QWidget *Parent) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameAppSec"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setUniformRowHeights(true);
    vstData->setContextMenuPolicy(Qt::CustomContextMenu);
    vstData->header()->setSectionsClickable(false);
    layout->addWidget(vstData, 1);
    gbGroupChange = new QGroupBox(QStringLiteral("Групповое изменение"), this);
    gbGroupChange->setToolTip(QStringLiteral("Установка соответствующего права для всех функциональностей в дереве"));
    layout->addWidget(gbGroupChange);
    connect(vstData, &QTreeWidget::itemDoubleClicked, this,
            Guarded([this](QTreeWidgetItem *AItem, int AColumn) { ToggleCell(AItem, AColumn); }));
    connect(vstData, &QTreeWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint &APos) { PopupMenu(APos); }));
}

void TframeAppSec::SetReadOnly(bool AReadOnly)
{
    FReadOnly = AReadOnly;
    gbGroupChange->setVisible(!AReadOnly);
}

QString TframeAppSec::ContextKey() const
{
    return QString::number(FApplicationID) + u';' + QString::number(FPersonalGroupsList.value(0, 0));
}

void TframeAppSec::Open()
{
    FVerbs = TAdminRoutines::Verbs(FDB);
    FObjects = TAdminRoutines::Objects(FDB, FApplicationID);
    FCanEdit = !FReadOnly && TAdminRoutines::CanEditRights(FDB);
    FRules.SetGroups(FPersonalGroupsList);
    LoadRulesAndDecisions();
    BuildTree();
    BuildGroupChecks();
}

void TframeAppSec::Close()
{
    vstData->clear();
    FItems.clear();
}

void TframeAppSec::BuildTree()
{
    vstData->setUpdatesEnabled(false);
    vstData->clear();
    FItems.clear();
    QStringList headers{QStringLiteral("Объект")};
    for (const TAppSecVerb &v : FVerbs)
        headers << v.Name;
    vstData->setColumnCount(headers.size());
    vstData->setHeaderLabels(headers);
    vstData->header()->resizeSection(0, 260);
    for (int i = 1; i < headers.size(); ++i)
        vstData->header()->resizeSection(i, 80);

    // The nodes are made and painted apart from the view and handed to it at once: one insertion
    // instead of one per node.
    QHash<QString, QTreeWidgetItem *> categories; // lower-cased path -> node
    QList<QTreeWidgetItem *> tops;
    const QColor categoryBack = palette().color(QPalette::ToolTipBase);
    for (int i = 0; i < FObjects.size(); ++i) {
        const TAppSecObject &o = FObjects[i];
        QTreeWidgetItem *parent = nullptr;
        QString key;
        for (const QString &level : TAppSecRules::Path(o.Area)) {
            key += u'\\' + level.toLower();
            QTreeWidgetItem *&node = categories[key];
            if (!node) {
                node = parent ? new TAppSecItem(parent) : new TAppSecItem;
                if (!parent)
                    tops << node;
                node->setText(0, level);
                node->setData(0, kObjectRole, -1);
                for (int c = 0; c < headers.size(); ++c)
                    node->setBackground(c, categoryBack);
            }
            parent = node;
        }
        auto *item = new TAppSecItem(parent);
        item->setText(0, o.Name);
        // the code the programs check and the actions the object admits, as the administrator asks
        QStringList admits;
        for (const TAppSecVerb &v : FVerbs)
            if (o.Verbs.contains(v.Verb))
                admits << v.Name;
        item->setToolTip(0, QStringLiteral("Код: ") + o.Code + QStringLiteral("\nДопустимые действия: ")
                                + (admits.isEmpty() ? QStringLiteral("нет") : admits.join(QStringLiteral(", "))));
        item->setData(0, kObjectRole, i);
        for (int c = 0; c < FVerbs.size(); ++c)
            item->setIcon(c + 1, StateIcon(FRules.Image(o, FVerbs[c].Verb)));
        FItems.insert(o.Code, item);
    }
    vstData->addTopLevelItems(tops);
    vstData->sortItems(0, Qt::AscendingOrder);
    vstData->expandAll();
    vstData->setUpdatesEnabled(true);
}

void TframeAppSec::LoadRulesAndDecisions()
{
    // The edited group's rules and the defaults are edited here; whether another of the groups
    // has a cell's rule comes with the server's decisions, not as all of their rows.
    FRules.SetRules(TAdminRoutines::Rules(FDB, FApplicationID, FPersonalGroupsList.mid(0, 1)));
    FRules.SetDecisions(TAdminRoutines::Decisions(FDB, FApplicationID, FPersonalGroupsList));
}

void TframeAppSec::LoadRules()
{
    LoadRulesAndDecisions();
    Repaint();
}

void TframeAppSec::Repaint()
{
    // Only the images change: no signal per cell, one repaint of the view.
    {
        const QSignalBlocker block(vstData->model());
        for (auto it = FItems.constBegin(); it != FItems.constEnd(); ++it) {
            const TAppSecObject &o = FObjects[it.value()->data(0, kObjectRole).toInt()];
            for (int c = 0; c < FVerbs.size(); ++c)
                it.value()->setIcon(c + 1, StateIcon(FRules.Image(o, FVerbs[c].Verb)));
        }
    }
    vstData->viewport()->update();
}

QTreeWidgetItem *TframeAppSec::ItemOf(const QString &AObjCode) const { return FItems.value(AObjCode); }

const TAppSecObject *TframeAppSec::ObjectOf(QTreeWidgetItem *AItem) const
{
    const int i = AItem ? AItem->data(0, kObjectRole).toInt() : -1;
    return i >= 0 && i < FObjects.size() ? &FObjects[i] : nullptr;
}

int TframeAppSec::ColumnOfVerb(QChar AVerb) const
{
    for (int c = 0; c < FVerbs.size(); ++c)
        if (FVerbs[c].Verb == AVerb)
            return c + 1;
    return -1;
}

TAppSecRules::TImage TframeAppSec::CellImage(const QString &AObjCode, QChar AVerb) const
{
    QTreeWidgetItem *item = ItemOf(AObjCode);
    const TAppSecObject *o = ObjectOf(item);
    return o ? FRules.Image(*o, AVerb) : TAppSecRules::imNone;
}

void TframeAppSec::SetCell(const TAppSecObject &AObject, QChar AVerb, int APermission)
{
    if (!FCanEdit || !AObject.Verbs.contains(AVerb))
        return;
    TAdminRoutines::SetRules(FDB, FApplicationID, FRules.EditedGroup(), {{AObject.Id, AVerb, APermission}});
    LoadRules();
}

void TframeAppSec::ToggleCell(QTreeWidgetItem *AItem, int AColumn)
{
    const TAppSecObject *o = ObjectOf(AItem);
    const QChar verb = VerbOfColumn(AColumn);
    if (FReadOnly || !o || verb.isNull())
        return;
    // The opposite of what the cell shows, that is of what the server would do.
    const TAppSecRules::TImage shown = FRules.Image(*o, verb);
    SetCell(*o, verb, shown == TAppSecRules::imDenied || shown == TAppSecRules::imDeniedByDefault ? 1 : 0);
}

void TframeAppSec::PopupMenu(const QPoint &APos)
{
    if (FReadOnly)
        return;
    QTreeWidgetItem *item = vstData->itemAt(APos);
    const int column = vstData->columnAt(APos.x());
    const TAppSecObject *o = ObjectOf(item);
    const QChar verb = VerbOfColumn(column);
    bool allowed = false, inherited = false;
    const bool onCell = o && !verb.isNull() && o->Verbs.contains(verb);
    const bool explicitRule = onCell && FRules.FindRule(o->Id, verb, allowed, inherited) && !inherited;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pmAppSec"));
    QAction *allow = menu.addAction(QStringLiteral("Разрешить"));
    QAction *deny = menu.addAction(QStringLiteral("Запретить"));
    QAction *byDefault = menu.addAction(QStringLiteral("По умолчанию"));
    const bool can = FCanEdit && onCell;
    allow->setEnabled(can && !(explicitRule && allowed));
    deny->setEnabled(can && !(explicitRule && !allowed));
    byDefault->setEnabled(can && explicitRule);
    QAction *chosen = menu.exec(vstData->viewport()->mapToGlobal(APos));
    if (!chosen || !can)
        return;
    SetCell(*o, verb, chosen == allow ? 1 : chosen == deny ? 0 : -1);
}

void TframeAppSec::BuildGroupChecks()
{
    delete gbGroupChange->layout();
    qDeleteAll(gbGroupChange->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    FEnableBoxes.clear();
    FValueBoxes.clear();
    btnGroupCheck = btnSavePermTree = btnRestorePermTree = nullptr;
    gbGroupChange->setVisible(!FReadOnly);
    if (FReadOnly)
        return;
    auto *row = new QHBoxLayout(gbGroupChange);
    for (const TAppSecVerb &v : FVerbs) {
        auto *enable = new QCheckBox(gbGroupChange);
        enable->setToolTip(QStringLiteral("Включить\\выключить возможность группового изменения по данному действию"));
        auto *value = new QCheckBox(v.Name, gbGroupChange);
        value->setObjectName(QStringLiteral("cbGroup_") + v.Verb);
        value->setTristate(true);
        value->setCheckState(Qt::PartiallyChecked);
        value->setEnabled(false);
        value->setToolTip(v.Name + QStringLiteral("/ Оставьте серым для установки права по умолчанию; "
                                                  "включите\\отключите - для разрешения\\запрета права"));
        enable->setObjectName(QStringLiteral("cbGroupOn_") + v.Verb);
        connect(enable, &QCheckBox::toggled, value, &QWidget::setEnabled);
        row->addWidget(enable);
        row->addWidget(value);
        row->addSpacing(8);
        FEnableBoxes << enable;
        FValueBoxes << value;
    }
    row->addStretch(1);
    btnGroupCheck = new QPushButton(QStringLiteral("Применить"), gbGroupChange);
    btnGroupCheck->setToolTip(QStringLiteral("Применить групповые установки прав"));
    btnSavePermTree = new QPushButton(QStringLiteral("Сохранить"), gbGroupChange);
    btnSavePermTree->setToolTip(QStringLiteral("Сохранить список прав по текущему контексту (Приложение; Группа сотрудников)"));
    btnRestorePermTree = new QPushButton(QStringLiteral("Восстановить"), gbGroupChange);
    btnRestorePermTree->setToolTip(
        QStringLiteral("Восстановить сохраненный список прав по текущему контексту (Приложение; Группа сотрудников)"));
    for (QPushButton *b : {btnGroupCheck, btnSavePermTree, btnRestorePermTree})
        row->addWidget(b);
    btnGroupCheck->setEnabled(FCanEdit);
    btnRestorePermTree->setEnabled(FCanEdit && HasSnapshot());
    connect(btnGroupCheck, &QPushButton::clicked, this, Guarded([this](bool) {
                QHash<QChar, int> values;
                for (int i = 0; i < FVerbs.size(); ++i)
                    if (FEnableBoxes[i]->isChecked())
                        values.insert(FVerbs[i].Verb, FValueBoxes[i]->checkState() == Qt::PartiallyChecked ? -1
                                                      : FValueBoxes[i]->isChecked()                      ? 1
                                                                                                          : 0);
                if (values.isEmpty())
                    return;
                if (!HasSnapshot()) {
                    const int answer = MsgConfirm(
                        this,
                        QStringLiteral("Перед групповой установкой прав рекомендуется сохранить текущий список прав. "
                                       "Восстановление сохраненного списка возможно до закрытия формы.\n"
                                       "Сохранить? Не сохранять? Отказаться от групповой установки?"),
                        MB_YESNOCANCEL);
                    if (answer == IDCANCEL)
                        return;
                    if (answer == IDYES)
                        SavePermTree();
                }
                ApplyGroupCheck(values);
            }));
    connect(btnSavePermTree, &QPushButton::clicked, this, Guarded([this](bool) { SavePermTree(); }));
    connect(btnRestorePermTree, &QPushButton::clicked, this, Guarded([this](bool) { RestorePermTree(); }));
}

void TframeAppSec::ApplyGroupCheck(const QHash<QChar, int> &AValues)
{
    if (!FCanEdit)
        return;
    QList<TAppSecChange> changes;
    for (const TAppSecObject &o : FObjects)
        for (auto it = AValues.constBegin(); it != AValues.constEnd(); ++it)
            if (o.Verbs.contains(it.key()))
                changes << TAppSecChange{o.Id, it.key(), it.value()};
    // one call, one commit: all of it or nothing
    TAdminRoutines::SetRules(FDB, FApplicationID, FRules.EditedGroup(), changes);
    LoadRules();
}

void TframeAppSec::SavePermTree()
{
    QList<TSnapshotItem> &items = FSnapshots[ContextKey()];
    items.clear();
    for (const TAppSecObject &o : FObjects)
        for (const TAppSecVerb &v : FVerbs) {
            if (!o.Verbs.contains(v.Verb))
                continue;
            bool allowed = false, inherited = false;
            const bool found = FRules.FindRule(o.Id, v.Verb, allowed, inherited);
            items << TSnapshotItem{o.Id, v.Verb, found && !inherited ? int(allowed) : -1};
        }
    if (btnRestorePermTree)
        btnRestorePermTree->setEnabled(FCanEdit && !items.isEmpty());
}

void TframeAppSec::RestorePermTree()
{
    const QList<TSnapshotItem> items = FSnapshots.value(ContextKey());
    if (!FCanEdit || items.isEmpty())
        return;
    QList<TAppSecChange> changes;
    for (const TSnapshotItem &i : items)
        changes << TAppSecChange{i.ObjId, i.Verb, i.Permission};
    TAdminRoutines::SetRules(FDB, FApplicationID, FRules.EditedGroup(), changes);
    FSnapshots.remove(ContextKey());
    if (btnRestorePermTree)
        btnRestorePermTree->setEnabled(false);
    LoadRules();
}

TfrmAppSec::TfrmAppSec(TbuDBConnection *ADB, qint64 AApplicationID, QWidget *Parent)
    : QDialog(Parent), FApplicationID(AApplicationID)
{
    setObjectName(QStringLiteral("frmAppSec"));
    setWindowTitle(QStringLiteral("Права доступа"));
    resize(760, 560);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Группа сотрудников:"), this));
    cbPersonalGroup = new QComboBox(this);
    cbPersonalGroup->setObjectName(QStringLiteral("cbPersonalGroup"));
    cbPersonalGroup->addItem(QStringLiteral("(по умолчанию)"), qint64(0));
    for (const TGroupRow &g : TAdminRoutines::Groups(ADB))
        cbPersonalGroup->addItem(g.Name, g.Id);
    top->addWidget(cbPersonalGroup, 1);
    layout->addLayout(top);
    frameAppSec = new TframeAppSec(ADB, this);
    layout->addWidget(frameAppSec, 1);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(cbPersonalGroup, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbPersonalGroupChange(); }));
    cbPersonalGroupChange();
}

void TfrmAppSec::cbPersonalGroupChange()
{
    frameAppSec->Close();
    frameAppSec->SetApplicationID(FApplicationID);
    frameAppSec->SetPersonalGroupsList({cbPersonalGroup->currentData().toLongLong()});
    frameAppSec->Open();
}
