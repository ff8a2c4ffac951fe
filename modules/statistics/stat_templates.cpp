/*
 * Lists, saves, reads, applies and deletes the search templates of a statistics page through
 * TSearchTemplates, asking CurrentDBConnection for the connection at each operation. AFrameId
 * selects the page's templates, and the menu and the window hand on only a template's id, with 0
 * meaning none; StatTemplateParams turns an id into the parameter text. Saving takes two steps:
 * AskStatTemplateName yields a name and a remark, and SaveStatTemplate stores them with the
 * parameters after any overwrite question. Standard exceptions from the database end here as a
 * message or a shorter menu, except in MayOvewriteStatTemplate, which passes them to its caller.
 */
#include "stat_templates.h"

#include "statistics/data/search_templates.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// The program's own exceptions carry their text as a QString, which is used unchanged. For others
// what() is read as bytes in the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace

void FillStatTemplatesMenu(QMenu *AMenu, QAction *AAdd, const QString &AFrameId, const std::function<void(qint64)> &APick,
                           QAction *AAll)
{
    // QMenu::clear() deletes actions the menu owns that no other widget shows, which disposes of
    // the template items of the previous fill. AAdd and AAll must therefore belong to something
    // other than AMenu, as they are added again below.
    AMenu->clear();
    if (AAll) {
        AMenu->addAction(AAll);
        AMenu->addSeparator();
    }
    AMenu->addAction(AAdd);
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    QList<TSearchTemplate> list;
    try {
        list = TSearchTemplates::List(db, AFrameId);
    } catch (const std::exception &) {
        // A failed read gives no message: the menu simply opens with its fixed commands.
        return;
    }
    if (!list.isEmpty())
        AMenu->addSeparator();
    // Of 25 templates the first 20 in List's order get an item.
    for (int i = 0; i < list.size() && i < 20; ++i) {
        QAction *a = AMenu->addAction(list[i].Name);
        a->setToolTip(list[i].Remark);
        const qint64 id = list[i].Id;
        // APick is copied into the lambda because the caller's reference may be gone when the item
        // is clicked.
        QObject::connect(a, &QAction::triggered, AMenu, [APick, id] { APick(id); });
    }
}

bool MayOverwriteStatTemplate(QWidget *AParent, TbuDBConnection *ADB, const QString &AFrameId, const QString &AName)
{
    // The comparison ignores outer spaces but not case: " Report " matches "Report", while
    // "report" does not.
    const QString name = AName.trimmed();
    const QList<TSearchTemplate> existing = TSearchTemplates::List(ADB, AFrameId);
    const bool taken = std::any_of(existing.begin(), existing.end(), [&](const TSearchTemplate &T) { return T.Name == name; });
    // The question comes up only for a taken name, and any answer but Yes counts as a refusal.
    return !taken || MsgConfirm(AParent, QStringLiteral("Шаблон с таким названием уже существует.\r\nПерезаписать?"),
                                MB_YESNO | MB_ICONQUESTION) == IDYES;
}

qint64 SaveStatTemplate(QWidget *AParent, const QString &AFrameId, const QString &AName, const QString &ARemark,
                        const QString &AParams)
{
    TbuDBConnection *db = CurrentDBConnection();
    // No message appears here, nor when the user declines to overwrite, so a caller cannot take 0
    // as proof that the user was told something.
    if (!db)
        return 0;
    try {
        // Kept inside the try because this check reads the template list itself and can throw.
        if (!MayOverwriteStatTemplate(AParent, db, AFrameId, AName))
            return 0;
        return TSearchTemplates::Save(db, AFrameId, AName, ARemark, AParams);
    } catch (const std::exception &e) {
        MsgError(AParent, ErrorText(e));
        return 0;
    }
}

QString StatTemplateParams(QWidget *AParent, qint64 ATemplateId)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return QString();
    try {
        const QString text = TSearchTemplates::Params(db, ATemplateId);
        // Empty text is the sign of a missing template, so one stored with empty parameters gets
        // the same warning.
        if (text.isEmpty())
            MsgWarning(AParent, QStringLiteral("Шаблон не найден: возможно, он удалён"));
        return text;
    } catch (const std::exception &e) {
        MsgError(AParent, ErrorText(e));
        return QString();
    }
}

TfrmSearchTemplates::TfrmSearchTemplates(const QString &AFrameId, const std::function<void(qint64)> &AApply, QWidget *AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmSearchTemplates"));
    setWindowTitle(QStringLiteral("Шаблоны поиска"));
    // The window deletes itself when closed, so it has to be created with new, and a plain pointer
    // to it is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *lv = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    bar->addWidget(btnDelete);
    bar->addWidget(btnRefresh);
    bar->addStretch(1);
    lv->addLayout(bar);
    vstTemplates = new QTableWidget(this);
    vstTemplates->setObjectName(QStringLiteral("vstTemplates"));
    vstTemplates->setColumnCount(4);
    vstTemplates->setHorizontalHeaderLabels(
        {QStringLiteral("Название"), QStringLiteral("Описание"), QStringLiteral("Изменён"), QStringLiteral("Автор")});
    vstTemplates->verticalHeader()->hide();
    vstTemplates->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstTemplates->setSelectionMode(QAbstractItemView::SingleSelection);
    vstTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstTemplates->setWordWrap(true);
    vstTemplates->horizontalHeader()->setStretchLastSection(true);
    lv->addWidget(vstTemplates, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnApply = new QPushButton(QStringLiteral("Применить"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnApply);
    buttons->addWidget(btnClose);
    // Enter applies; the delete is never the default.
    for (QPushButton *b : {btnDelete, btnRefresh, btnClose})
        b->setAutoDefault(false);
    btnApply->setDefault(true);
    lv->addLayout(buttons);
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplyCurrent(); });
    connect(vstTemplates, &QTableWidget::cellDoubleClicked, this, [this] { ApplyCurrent(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Also fires while Refresh empties and refills the table, so the handler relies on CurrentId()
    // coping with a row that has no item yet.
    connect(vstTemplates, &QTableWidget::currentCellChanged, this, [this] {
        btnApply->setEnabled(CurrentId() > 0);
        btnDelete->setEnabled(CurrentId() > 0);
    });
    resize(620, 360);
    // Comes last because it runs Refresh, which needs the table and both buttons to exist.
    SetPage(AFrameId, AApply);
}

void TfrmSearchTemplates::SetPage(const QString &AFrameId, const std::function<void(qint64)> &AApply)
{
    FFrameId = AFrameId;
    FApply = AApply;
    // The key must be stored first, as Refresh reads the list by FFrameId.
    Refresh();
}

void TfrmSearchTemplates::Refresh()
{
    // Taken before the rows are removed, since the id lives in the table's items. If template 7
    // was current and is still listed, its row becomes current again wherever the sort puts it.
    const qint64 keep = CurrentId();
    vstTemplates->setRowCount(0);
    TbuDBConnection *db = CurrentDBConnection();
    QList<TSearchTemplate> list;
    // With no connection or a failed read the list stays empty, so the old rows disappear rather
    // than remain as stale choices.
    if (db)
        try {
            list = TSearchTemplates::List(db, FFrameId);
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
        }
    // By name, as the user looks for one.
    std::stable_sort(list.begin(), list.end(), [](const TSearchTemplate &A, const TSearchTemplate &B) {
        return QString::localeAwareCompare(A.Name, B.Name) < 0;
    });
    for (const TSearchTemplate &t : list) {
        const int r = vstTemplates->rowCount();
        vstTemplates->insertRow(r);
        auto *name = new QTableWidgetItem(t.Name);
        // The id travels with the name cell, where CurrentId() looks for it; the other columns
        // hold display text only.
        name->setData(Qt::UserRole, t.Id);
        vstTemplates->setItem(r, 0, name);
        vstTemplates->setItem(r, 1, new QTableWidgetItem(t.Remark));
        vstTemplates->setItem(r, 2, new QTableWidgetItem(t.Changed.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        vstTemplates->setItem(r, 3, new QTableWidgetItem(t.Owner));
        if (t.Id == keep)
            vstTemplates->setCurrentCell(r, 0);
    }
    vstTemplates->resizeColumnsToContents();
    vstTemplates->resizeRowsToContents();
    // Reached when the earlier template is gone or nothing was current before: the first row takes
    // over.
    if (vstTemplates->currentRow() < 0 && vstTemplates->rowCount() > 0)
        vstTemplates->setCurrentCell(0, 0);
    // Set explicitly because currentCellChanged does not fire when the current cell stays the
    // same, as when an empty table is read as empty again.
    btnApply->setEnabled(CurrentId() > 0);
    btnDelete->setEnabled(CurrentId() > 0);
}

// Gives 0 when there is no table, no current row or no name item yet; callers treat only ids above
// 0 as a template.
qint64 TfrmSearchTemplates::CurrentId() const
{
    const int r = vstTemplates ? vstTemplates->currentRow() : -1;
    return r >= 0 && vstTemplates->item(r, 0) ? vstTemplates->item(r, 0)->data(Qt::UserRole).toLongLong() : 0;
}

void TfrmSearchTemplates::ApplyCurrent()
{
    // Without a template or a callback nothing happens. The window is not closed, so another
    // template can be applied next.
    if (const qint64 id = CurrentId(); id > 0 && FApply)
        FApply(id);
}

bool TfrmSearchTemplates::DeleteCurrent()
{
    const qint64 id = CurrentId();
    TbuDBConnection *db = CurrentDBConnection();
    if (id <= 0 || !db)
        return false;
    // The item is certain to exist here, because CurrentId() returned an id above 0 from it.
    const QString name = vstTemplates->item(vstTemplates->currentRow(), 0)->text();
    if (MsgConfirm(this, QStringLiteral("Шаблон ") + name + QStringLiteral(" будет удалён.\r\nПродолжить?"), MB_YESNO)
        != IDYES)
        return false;
    try {
        TSearchTemplates::Delete(db, id);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        // After a failure the table is left as it was, with the same row current.
        return false;
    }
    // The deleted id is no longer found on reading, so the first remaining row becomes current.
    Refresh();
    return true;
}

TdlgStatTemplateName::TdlgStatTemplateName(const QStringList &ANames, const QString &AName, const QString &ARemark,
                                           QWidget *AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("dlgTemplateName"));
    setWindowTitle(QStringLiteral("Шаблон поиска"));
    auto *lv = new QVBoxLayout(this);
    lblPrompt = new QLabel(QStringLiteral("Введите название и описание шаблона:"), this);
    lblPrompt->setWordWrap(true);
    cbName = new QComboBox(this);
    cbName->setObjectName(QStringLiteral("cbName"));
    cbName->setEditable(true);
    // Otherwise pressing Enter in the editable box would add the typed text to the list of
    // existing names.
    cbName->setInsertPolicy(QComboBox::NoInsert);
    cbName->addItems(ANames);
    // Must follow addItems: filling an empty combo box selects its first item and would put that
    // name into the edit field.
    cbName->setEditText(AName);
    mmRemark = new QPlainTextEdit(this);
    mmRemark->setObjectName(QStringLiteral("mmRemark"));
    mmRemark->setPlainText(ARemark.trimmed());
    // The suggested remark is selected whole, so typing replaces it.
    mmRemark->selectAll();
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lv->addWidget(lblPrompt);
    lv->addWidget(cbName);
    lv->addWidget(mmRemark, 1);
    lv->addWidget(bb);
    // The name first, and focused.
    setTabOrder(cbName, mmRemark);
    cbName->setFocus();
    resize(420, 260);
}

// A name of spaces only comes out empty, which makes AskStatTemplateName ask again.
QString TdlgStatTemplateName::Name() const { return cbName->currentText().trimmed(); }

QString TdlgStatTemplateName::Remark() const { return mmRemark->toPlainText().trimmed(); }

// Returns a reference to one shared function object, so assigning to the result installs the hook
// for later calls. It is empty at first, and assigning nullptr brings the real dialog back.
std::function<bool(TdlgStatTemplateName &)> &StatTemplateNameHook()
{
    static std::function<bool(TdlgStatTemplateName &)> hook;
    return hook;
}

bool AskStatTemplateName(QWidget *AParent, const QString &AFrameId, const QString &ARemark, QString &AName,
                         QString &ARemarkOut)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    QList<TSearchTemplate> list;
    try {
        list = TSearchTemplates::List(db, AFrameId);
    } catch (const std::exception &e) {
        MsgError(AParent, ErrorText(e));
        return false;
    }
    QStringList names;
    for (const TSearchTemplate &t : list)
        names << t.Name;
    // These working copies carry the entries from one round to the next; AName and ARemarkOut are
    // written only after a valid OK, so a cancel leaves the caller's values untouched.
    QString name = TSearchTemplates::DefaultName(list), remark = ARemark;
    for (;;) {
        // Each round builds a new dialog from the last entries: OK with a blank name and the
        // remark "x" brings it back with an empty name and "x" still there.
        TdlgStatTemplateName dlg(names, name, remark, AParent);
        // The hook receives a dialog that is built but not shown, and may change its fields. If it
        // returns true it must leave a name that is not blank, or the loop calls it again.
        const bool ok = StatTemplateNameHook() ? StatTemplateNameHook()(dlg) : dlg.exec() == QDialog::Accepted;
        if (!ok)
            return false;
        name = dlg.Name();
        remark = dlg.Remark();
        if (!name.isEmpty())
            break;
    }
    AName = name;
    ARemarkOut = remark;
    return true;
}
