/*
 * Edits localisable strings in a grid backed by FRows, where grid row k shows FRows[k]. The
 * actions take the row from Current(), let TfrmLangString edit a copy and pass its result to
 * SaveRow, which writes to the database first and then updates FRows and redraws. If a write
 * fails, the rows are read again and the error goes on to the caller. FLanguages is read once in
 * the constructor and fixes the columns and their order, so it has to be set before the first
 * Refresh.
 */
#include "lang_strings_frame.h"

#include "base/message_sink.h"
#include "session/multilanguage.h"
#include "ui/application.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

// ---------------------------------------------------------------- one row

TfrmLangString::TfrmLangString(const TLangString &ARow, bool AInsert, const QList<TLanguage> &ALanguages,
                               QWidget *Parent)
    : QDialog(Parent), FLanguages(ALanguages)
{
    setWindowTitle(TframeLangObjValues::Caption());
    auto *form = new QFormLayout(this);
    edGrp = new QLineEdit(ARow.Grp, this);
    edObj = new QLineEdit(ARow.Obj, this);
    // The group is chosen for new rows only.
    edGrp->setVisible(AInsert);
    form->addRow(QStringLiteral("Group:"), edGrp);
    // The label exists only after addRow, so it can't be hidden earlier.
    form->labelForField(edGrp)->setVisible(AInsert);
    form->addRow(QStringLiteral("Id:"), edObj);
    for (const TLanguage &l : ALanguages) {
        auto *e = new QPlainTextEdit(ARow.Values.value(l.Lc), this);
        e->setObjectName(l.Lc);
        e->setFixedHeight(60);
        form->addRow(l.Code + QLatin1Char(':'), e);
        // The edits are added in the order of FLanguages; Result() pairs the two lists by index.
        edValues << e;
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(480, sizeHint().height());
}

TLangString TfrmLangString::Result() const
{
    // Group and id are trimmed because they form the key; the texts keep their spaces and line
    // breaks as typed.
    TLangString r{edGrp->text().trimmed(), edObj->text().trimmed(), {}};
    for (int k = 0; k < FLanguages.size(); ++k)
        r.Values.insert(FLanguages[k].Lc, edValues[k]->toPlainText());
    return r;
}

// On OK the group, the id and the text in the first language must be filled. The first gap is
// reported and QDialog::done isn't called, which keeps the dialog open with its input. Cancel
// skips the checks. Without languages only the key is checked.
void TfrmLangString::done(int AResult)
{
    if (AResult == Accepted) {
        const TLangString r = Result();
        QString missing;
        if (r.Grp.isEmpty())
            missing = QStringLiteral("Group");
        else if (r.Obj.isEmpty())
            missing = QStringLiteral("Id");
        else if (!FLanguages.isEmpty() && r.Values.value(FLanguages[0].Lc).isEmpty())
            missing = FLanguages[0].Code;
        if (!missing.isEmpty()) {
            MsgWarning(this, QStringLiteral("Поле \"%1\" должно быть заполнено").arg(missing));
            return;
        }
    }
    QDialog::done(AResult);
}

// ---------------------------------------------------------------- the editor

TframeLangObjValues::TframeLangObjValues(TbuDBConnection *ADB, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    setWindowFlag(Qt::Window);
    // Closing deletes the window, which also resets the QPointer FInstance, so the next Execute
    // creates a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption());
    resize(800, 480);
    auto *lay = new QVBoxLayout(this);
    tbMain = new QToolBar(this);
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acNew = tbMain->addAction(QStringLiteral("Создать"));
    acNewAsCopy = tbMain->addAction(QStringLiteral("Создать копию"));
    acEdit = tbMain->addAction(QStringLiteral("Редактировать"));
    acDelete = tbMain->addAction(QStringLiteral("Удалить"));
    tbMain->addSeparator();
    acRefresh = tbMain->addAction(QStringLiteral("Обновить"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    lay->addWidget(tbMain);
    vstData = new QTableWidget(this);
    vstData->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstData->setSelectionMode(QAbstractItemView::SingleSelection);
    vstData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstData->setWordWrap(true);
    vstData->verticalHeader()->setVisible(false);
    vstData->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(vstData);
    auto *status = new QStatusBar(this);
    lay->addWidget(status);

    connect(acNew, &QAction::triggered, this, Guarded([this](bool) { EditRow(true, false); }));
    connect(acNewAsCopy, &QAction::triggered, this, Guarded([this](bool) { EditRow(true, true); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](bool) { EditRow(false, false); }));
    connect(acDelete, &QAction::triggered, this, Guarded([this](bool) {
                if (const TLangString *r = Current())
                    if (ConfirmDeleteName(this, QStringLiteral("\"%1\\%2\"").arg(r->Grp, r->Obj)))
                        DeleteCurrent();
            }));
    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) { Refresh(); }));
    connect(vstData, &QTableWidget::cellDoubleClicked, this, Guarded([this](int, int) { EditRow(false, false); }));
    connect(vstData, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });

    // The columns are the languages as they are now; a language added later needs a new window.
    FLanguages = TLangStrings::Languages(FDB);
    QStringList headers{QStringLiteral("Group"), QStringLiteral("Id")};
    for (const TLanguage &l : FLanguages)
        headers << l.Code;
    // The columns must exist before Refresh, since Fill writes to column 2 + l for language l:
    // with two languages, columns 2 and 3.
    vstData->setColumnCount(int(headers.size()));
    vstData->setHorizontalHeaderLabels(headers);
    Refresh();
}

bool TframeLangObjValues::Enabled() { return TbvxMUD::Enabled(); }

TframeLangObjValues *TframeLangObjValues::Execute(TbuDBConnection *ADB, QWidget *AOwner)
{
    // Connection and owner matter only when the window is created; one already open keeps those it
    // has.
    if (!FInstance)
        FInstance = new TframeLangObjValues(ADB, AOwner);
    FInstance->show();
    FInstance->raise();
    FInstance->activateWindow();
    return FInstance;
}

void TframeLangObjValues::Refresh()
{
    const TLangString *c = Current();
    // Copied before FRows is replaced, because c points into it. If the row no longer exists, the
    // first one gets the focus.
    const QString grp = c ? c->Grp : QString(), obj = c ? c->Obj : QString();
    FRows = TLangStrings::All(FDB);
    Fill();
    if (!GoTo(grp, obj) && !FRows.isEmpty())
        vstData->setCurrentCell(0, 0);
    UpdateActions();
}

void TframeLangObjValues::Fill()
{
    // setItem deletes the item it replaces, so filling again leaks nothing. The current cell isn't
    // chosen here; the callers set it afterwards.
    vstData->setRowCount(int(FRows.size()));
    for (int k = 0; k < FRows.size(); ++k) {
        const TLangString &r = FRows[k];
        vstData->setItem(k, 0, new QTableWidgetItem(r.Grp));
        vstData->setItem(k, 1, new QTableWidgetItem(r.Obj));
        for (int l = 0; l < FLanguages.size(); ++l)
            vstData->setItem(k, 2 + l, new QTableWidgetItem(r.Values.value(FLanguages[l].Lc)));
    }
    vstData->resizeColumnsToContents();
    vstData->resizeRowsToContents();
}

bool TframeLangObjValues::GoTo(const QString &AGrp, const QString &AObj)
{
    for (int k = 0; k < FRows.size(); ++k)
        if (FRows[k].Grp == AGrp && FRows[k].Obj == AObj) {
            vstData->setCurrentCell(k, 0);
            return true;
        }
    return false;
}

// The pointer is good only until FRows next changes. The range check covers both a grid without a
// current row (-1) and a list that is already shorter than the grid.
const TLangString *TframeLangObjValues::Current() const
{
    const int row = vstData->currentRow();
    return row >= 0 && row < FRows.size() ? &FRows[row] : nullptr;
}

TLangString TframeLangObjValues::NewRowTemplate(bool AAsCopy) const
{
    const TLangString *c = Current();
    // With no focused row the new record starts empty, group included.
    if (!c)
        return {};
    if (AAsCopy)
        return *c;
    return {c->Grp, QString(), {}};
}

void TframeLangObjValues::EditRow(bool AInsert, bool AAsCopy)
{
    const TLangString *c = Current();
    if (!AInsert && !c)
        return;
    // A copy, because the pointer from Current() doesn't outlive a change of FRows.
    const TLangString start = AInsert ? NewRowTemplate(AAsCopy) : *c;
    TfrmLangString dlg(start, AInsert, FLanguages, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const TLangString old = start;
    SaveRow(AInsert ? nullptr : &old, dlg.Result());
}

// AOld is the row as it was before editing, or null for a new one. Its key may differ from ANew's,
// so the old row is removed and the new one inserted at its own place rather than overwritten.
void TframeLangObjValues::SaveRow(const TLangString *AOld, const TLangString &ANew)
{
    try {
        TLangStrings::Save(FDB, AOld, ANew, FLanguages);
    } catch (...) {
        // the database holds what was last committed: show that, then the error
        Refresh();
        throw;
    }
    // The rows follow what was written, so that a later change starts from the stored state.
    for (int k = 0; k < FRows.size(); ++k)
        if (AOld && FRows[k].Grp == AOld->Grp && FRows[k].Obj == AOld->Obj) {
            FRows.removeAt(k);
            break;
        }
    // Gives each shown language an entry, empty where ANew has none.
    TLangString stored = ANew;
    for (const TLanguage &l : FLanguages)
        stored.Values.insert(l.Lc, ANew.Values.value(l.Lc));
    // The binary search needs FRows sorted by group, then id, with the same comparison. Into a\1,
    // a\3, b\1 the row a\2 goes at index 1.
    auto at = std::lower_bound(FRows.begin(), FRows.end(), stored, [](const TLangString &a, const TLangString &b) {
        return a.Grp != b.Grp ? a.Grp < b.Grp : a.Obj < b.Obj;
    });
    FRows.insert(at, stored);
    Fill();
    GoTo(stored.Grp, stored.Obj);
    UpdateActions();
}

void TframeLangObjValues::DeleteCurrent()
{
    const TLangString *c = Current();
    if (!c)
        return;
    // Taken before Fill rebuilds the grid, to put the focus back near the same place.
    const int row = vstData->currentRow();
    try {
        TLangStrings::Delete(FDB, c->Grp, c->Obj);
    } catch (...) {
        Refresh();
        throw;
    }
    FRows.removeAt(row);
    Fill();
    if (!FRows.isEmpty())
        vstData->setCurrentCell(std::min(row, int(FRows.size()) - 1), 0);
    UpdateActions();
}

void TframeLangObjValues::UpdateActions()
{
    // Creating and refreshing need no focused row, so those two actions are left alone.
    const bool row = Current() != nullptr;
    acNewAsCopy->setEnabled(row);
    acEdit->setEnabled(row);
    acDelete->setEnabled(row);
}
