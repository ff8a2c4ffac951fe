/*
 * Shows a classifier buffer in grids, one frame per level from regions (0) to houses (5), edits
 * house rows, and starts the import into the buffer and the transfer out of it. A level frame
 * turns the choice made in its parent frame into conditions, reads matching rows into FRows and
 * paints them, so a grid row number is also an index into FRows. A newly chosen row is announced
 * by DataChange, while fills made by the code stay silent through FFilling. Record edits and
 * transfers commit here or leave the transaction to the caller, as SQLCommit and ACommit say.
 */
#include "addressdirs/kladr_buffer_frames.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Qt keeps override cursors on a stack, so the one set here must be restored exactly once on both
// ways out; otherwise a failed import would leave the wait cursor over the whole application.
void WithWait(const std::function<void()> &AWork)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        AWork();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// Indexed by level, 0 to 4. Houses have no entry because no level lies below them: a row's own
// code goes under the plain "Код" column, and only the codes above it are captioned from here.
const QStringList &HigherCodeCaptions()
{
    static const QStringList c{QStringLiteral("Код региона"), QStringLiteral("Код района"),
                               QStringLiteral("Код города"), QStringLiteral("Код нас. пункта"),
                               QStringLiteral("Код улицы")};
    return c;
}

// The cells of a row in the order of the level's columns.
QStringList Cells(const TKladrLevelRow &R, int ALevel)
{
    QStringList c{R.Name, R.Socr, R.Code};
    // The codes above the row's own level, top first: a city (level 2) adds the region's and the
    // area's. With the optional columns below, a region row has 11 cells, a city row 10 and a
    // house row 14.
    for (int l = 0; l < ALevel; ++l)
        c << R.CodeOf(l);
    c << R.Ind << R.Ocatd << R.FullCode;
    if (ALevel == 5)
        c << R.Korp;
    c << TKladrLevels::ResultText(R.Res) << R.Error;
    if (ALevel == 0)
        c << R.AllRecs << R.SuccessRecs << R.ErrorRecs;
    return c;
}

// Must add the same columns under the same level tests as Cells. Fill places cells by index and
// acViewExecute pairs captions with values by index, so a column added to one list alone shifts
// all that follow it.
QStringList Headers(int ALevel)
{
    QStringList h{QStringLiteral("Наименование"), QStringLiteral("Сокращение"), QStringLiteral("Код")};
    for (int l = 0; l < ALevel; ++l)
        h << HigherCodeCaptions().at(l);
    h << QStringLiteral("Индекс") << QStringLiteral("ОКАТ") << QStringLiteral("Полный код из классификатора");
    if (ALevel == 5)
        h << QStringLiteral("Корпус");
    h << QStringLiteral("Результат импорта") << QStringLiteral("Ошибка импорта");
    if (ALevel == 0)
        h << QStringLiteral("Все записи") << QStringLiteral("Успешные") << QStringLiteral("Неудачные");
    return h;
}

// ARecord is overwritten only on OK, so a cancelled dialog leaves the caller's record as it was.
bool DefaultRecordEditor(QWidget *AParent, TKladrLevelRow &ARecord, bool ANew, int ALevel)
{
    TfrmKLADRRecord d(AParent, ARecord, ANew, ALevel);
    if (d.exec() != QDialog::Accepted)
        return false;
    ARecord = d.Record();
    return true;
}

} // namespace

// ---- TfrmKLADRRecord -------------------------------------------------------------------------

TfrmKLADRRecord::TfrmKLADRRecord(QWidget *AParent, const TKladrLevelRow &ARecord, bool ANew, int ALevel)
    : QDialog(AParent), FRecord(ARecord)
{
    setObjectName(QStringLiteral("frmKLADRRecord"));
    setWindowTitle(TKladrLevels::Caption(ALevel) + (ANew ? QStringLiteral(": новая запись") : QString()));
    auto *form = new QFormLayout(this);
    // Adds one captioned line to the form and returns its field. Read-only fields take the window
    // colour as their background, so they look different from those that can be typed in. Rows
    // appear in the order of the calls.
    const auto Edit = [&](const QString &ACaption, const QString &AValue, bool AReadOnly) {
        auto *e = new QLineEdit(AValue, this);
        e->setReadOnly(AReadOnly);
        if (AReadOnly) {
            QPalette p = e->palette();
            p.setColor(QPalette::Base, p.color(QPalette::Window));
            e->setPalette(p);
        }
        form->addRow(ACaption, e);
        return e;
    };
    // The codes of a new record's higher levels come from the chosen objects; only its own is typed.
    edCode = Edit(QStringLiteral("Код"), ARecord.Code, !ANew);
    // The limit also applies to the text already in the field: a longer code would be cut to its
    // first four characters, and Record would then return the cut one.
    edCode->setMaxLength(4);
    for (int l = 0; l < ALevel; ++l)
        Edit(HigherCodeCaptions().at(l), ARecord.CodeOf(l), true);
    edName = Edit(QStringLiteral("Наименование"), ARecord.Name, false);
    edSocr = Edit(QStringLiteral("Сокращение"), ARecord.Socr, false);
    // Null for every level but houses, so each use of edKorp has to test it, as Record does.
    edKorp = ALevel == 5 ? Edit(QStringLiteral("Корпус"), ARecord.Korp, false) : nullptr;
    edInd = Edit(QStringLiteral("Индекс"), ARecord.Ind, false);
    edOcatd = Edit(QStringLiteral("ОКАТ"), ARecord.Ocatd, false);
    Edit(QStringLiteral("Полный код из классификатора"), ARecord.FullCode, true);
    Edit(QStringLiteral("Результат импорта"), TKladrLevels::ResultText(ARecord.Res), true);
    Edit(QStringLiteral("Ошибка импорта"), ARecord.Error, true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Starts from the record the dialog was opened with, so what has no editable field (the higher
// codes, the full code, the import result and the row's id) passes through unchanged. Only the
// code is trimmed; the full code is not rebuilt from it.
TKladrLevelRow TfrmKLADRRecord::Record() const
{
    TKladrLevelRow r = FRecord;
    r.Code = edCode->text().trimmed();
    r.Name = edName->text();
    r.Socr = edSocr->text();
    if (edKorp)
        r.Korp = edKorp->text();
    r.Ind = edInd->text();
    r.Ocatd = edOcatd->text();
    return r;
}

// ---- TframeKLADRObjects ----------------------------------------------------------------------

std::function<bool(QWidget *, TKladrLevelRow &, bool, int)> &TframeKLADRObjects::RecordEditor()
{
    // One editor shared by all frames. The reference lets a caller assign another function, which
    // stays in force for every later edit until it is set back.
    static std::function<bool(QWidget *, TKladrLevelRow &, bool, int)> editor = &DefaultRecordEditor;
    return editor;
}

TframeKLADRObjects::TframeKLADRObjects(QWidget *Parent) : QWidget(Parent)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(toolBar);
    vst = new QTableWidget(this);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setSelectionMode(QAbstractItemView::SingleSelection);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst->verticalHeader()->hide();
    vst->verticalHeader()->setDefaultSectionSize(vst->fontMetrics().height() + 6);
    vst->horizontalHeader()->setHighlightSections(false);
    // The actions added to the grid become its context menu, so those that are visible can still
    // be reached when a linked frame hides its toolbar.
    vst->setContextMenuPolicy(Qt::ActionsContextMenu);
    root->addWidget(vst, 1);

    // Makes an action that sits on both the toolbar and the grid and calls a member function
    // through GuardedCall, so the methods themselves may throw. The object name is set for lookup
    // and is not shown.
    const auto Action = [this](const char *AName, const QString &AText, auto ASlot) {
        auto *a = new QAction(AText, this);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, [this, ASlot] { GuardedCall([&] { (this->*ASlot)(); }); });
        toolBar->addAction(a);
        vst->addAction(a);
        return a;
    };
    acView = Action("acView", QStringLiteral("Просмотр"), &TframeKLADRObjects::acViewExecute);
    acRefresh = Action("acRefresh", QStringLiteral("Обновить"), &TframeKLADRObjects::Refresh);
    acNew = Action("acNew", QStringLiteral("Создать"), &TframeKLADRObjects::acNewExecute);
    acNewAsCopy = Action("acNewAsCopy", QStringLiteral("Создать копию"), &TframeKLADRObjects::acNewAsCopyExecute);
    acEdit = Action("acEdit", QStringLiteral("Изменить"), &TframeKLADRObjects::acEditExecute);

    // The signal also comes when only the column changes and when the code moves the current cell.
    // FLastRow filters out the first and FFilling the second, so DataChange means a row newly
    // chosen. Losing the current row (-1) updates the actions but emits nothing.
    connect(vst, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) {
        UpdateActions();
        if (!FFilling && ARow != FLastRow) {
            FLastRow = ARow;
            if (ARow >= 0)
                emit DataChange();
        }
    });
    connect(vst, &QTableWidget::cellDoubleClicked, this, [this](int, int) { emit DataDblClick(); });
}

// Calls the virtual Level(), which gives the frame's own level only once the base constructor has
// finished; called from that constructor it would lay out the columns of level 0 in every frame.
void TframeKLADRObjects::Setup()
{
    const QStringList h = Headers(Level());
    vst->setColumnCount(int(h.size()));
    vst->setHorizontalHeaderLabels(h);
    vst->horizontalHeader()->resizeSection(0, 170);
    vst->horizontalHeader()->resizeSection(1, 80);
    // The code columns as wide as their captions.
    for (int c = 2; c <= 2 + Level(); ++c)
        vst->horizontalHeader()->resizeSection(c, qMax(vst->horizontalHeader()->sectionSizeHint(c), 56));
    // The full code stands after the name, the abbreviation, the own code, Level() higher codes,
    // the index and ОКАТ. For houses that is column 5 + 5 = 10, counted from 0.
    vst->horizontalHeader()->resizeSection(Level() + 5, 150);
    ApplyViewMode();
}

// Adds at most one condition for ALevel. The level of the chosen parent row gets that row's code;
// a level above this frame's own that was skipped gets its default code, if it has one. Without a
// parent container nothing is restricted.
void TframeKLADRObjects::LevelCondition(QList<TKladrCondition> &AWhere, int ALevel) const
{
    if (ParentContainer < 0)
        return;
    // In the tree mode the levels above the parent frame are already covered by the parent's own
    // WhereText; adding them here would put default codes beside the codes really chosen.
    if (ParentFrame && HierMode != hmPlain && ALevel < ParentFrame->Level())
        return;
    if (ParentContainer == ALevel)
        AWhere << TKladrCondition{TKladrLevels::CodeField(ALevel), ParentRecord.Code};
    else if (ALevel < Level() && !TKladrLevels::DefaultCode(ALevel).isEmpty())
        AWhere << TKladrCondition{TKladrLevels::CodeField(ALevel), TKladrLevels::DefaultCode(ALevel)};
}

// Example in the tree mode: streets (4) under a city (2) take the region and area conditions from
// the city frame, then add the city's code from ParentRecord and the default code for the skipped
// towns (3). Level 4 adds nothing, being the frame's own.
QList<TKladrCondition> TframeKLADRObjects::WhereText() const
{
    QList<TKladrCondition> w;
    if (ParentFrame && HierMode == hmTree)
        w = ParentFrame->WhereText();
    LevelCondition(w, 0);
    if (HierMode == hmTree)
        for (int l = 1; l <= 4; ++l)
            LevelCondition(w, l);
    return w;
}

// Walks the same levels as LevelCondition but writes codes into the record. Example, with "000" as
// the default of levels 1 to 3: a house under street "0012" chosen directly under region "01" gets
// "01" + "000" + "000" + "000" from the street frame and "0012" from its own, so FullCode is
// "010000000000012". The house's own code is not part of it.
void TframeKLADRObjects::FillNewRecordCodes(TKladrLevelRow &ARecord) const
{
    // Cleared before the parent call, not after it. Each frame up the chain clears first, so the
    // topmost one starts the string and the lower ones only append.
    ARecord.FullCode.clear();
    if (ParentFrame)
        ParentFrame->FillNewRecordCodes(ARecord);
    for (int l = 0; l <= 4; ++l) {
        if (ParentContainer < 0 || (ParentFrame && l < ParentFrame->Level()))
            continue;
        if (ParentContainer == l) {
            ARecord.SetCodeOf(l, ParentRecord.Code);
            ARecord.FullCode += ParentRecord.Code;
        } else if (l < Level() && !TKladrLevels::DefaultCode(l).isEmpty()) {
            ARecord.SetCodeOf(l, TKladrLevels::DefaultCode(l));
            ARecord.FullCode += TKladrLevels::DefaultCode(l);
        }
    }
    // Comes after the parent's call, so the frame where the call began has the last word: for a
    // house "ДОМ" replaces the empty value left by the frames above.
    ARecord.Socr = DefaultSocr();
}

void TframeKLADRObjects::SetLinked(bool ALinked)
{
    FLinked = ALinked;
    ApplyViewMode();
}

// Depends on ParentContainer, which may change between refreshes, so Refresh repeats it. A frame
// opened alone keeps ParentContainer at -1 and therefore offers no editing at any level.
void TframeKLADRObjects::ApplyViewMode()
{
    acRefresh->setVisible(!FLinked);
    toolBar->setVisible(!FLinked);
    // Only the houses inside the browser take new and changed records.
    const bool edits = ParentContainer >= 0 && Level() > 4;
    acNew->setVisible(edits);
    acNewAsCopy->setVisible(edits);
    acEdit->setVisible(edits);
    UpdateActions();
}

// Viewing needs just a current row. Changes also need loaded data, a mode other than the plain one
// and the import permission; in the plain mode the conditions hold only the region, so the levels
// between are not fixed for a new record.
void TframeKLADRObjects::UpdateActions()
{
    const bool may = FDataLoaded && HierMode != hmPlain
                     && TbvxPermissions::Allow(QStringLiteral("kladr_import"), avNew, QString(), true);
    acNew->setEnabled(may && ParentContainer >= 0);
    acNewAsCopy->setEnabled(may && CurrentRecord());
    acEdit->setEnabled(may && CurrentRecord());
    acView->setEnabled(CurrentRecord());
}

void TframeKLADRObjects::Refresh()
{
    ++FRefreshCount;
    // The id is copied before FRows is replaced, because CurrentRecord points into that list. An
    // empty id never matches below, so such a row is not restored.
    const QString keep = CurrentRecord() ? CurrentRecord()->RowId : QString();
    try {
        FRows = TKladrLevels::Rows(DB(), Level(), WhereText());
    } catch (...) {
        // After a failed read the old rows would no longer match the conditions, so the grid is
        // emptied before the exception goes on to the caller.
        FRows.clear();
        Fill();
        throw;
    }
    FDataLoaded = true;
    Fill();
    for (int i = 0; i < FRows.size(); ++i)
        if (!keep.isEmpty() && FRows.at(i).RowId == keep) {
            // Puts the previous row back silently: no DataChange is emitted, so a refresh does not
            // by itself reload the lists that depend on this one. If the row is gone, nothing is
            // current.
            FFilling = true;
            vst->setCurrentCell(i, 0);
            FLastRow = i;
            FFilling = false;
        }
    // Visibility is set again here because ParentContainer may have been changed just before this
    // refresh.
    ApplyViewMode();
}

void TframeKLADRObjects::Fill()
{
    FFilling = true;
    vst->clearContents();
    vst->setRowCount(int(FRows.size()));
    for (int r = 0; r < FRows.size(); ++r) {
        const QStringList cells = Cells(FRows.at(r), Level());
        for (int c = 0; c < cells.size(); ++c)
            vst->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        if (FRows.at(r).Res == u"0")
            for (int c = 0; c < cells.size(); ++c)
                vst->item(r, c)->setForeground(Qt::red);
    }
    // No row stays current after a fill. FLastRow goes back to -1 too, otherwise choosing the same
    // row number in the new data would look like no change and DataChange would be missed.
    vst->setCurrentCell(-1, -1);
    FLastRow = -1;
    FFilling = false;
    UpdateActions();
}

// The pointer goes into FRows and is valid only until the list is next assigned or cleared; copy
// what is needed before a refresh. The upper bound matters while FRows is already replaced but the
// grid still has its old rows.
const TKladrLevelRow *TframeKLADRObjects::CurrentRecord() const
{
    const int r = vst->currentRow();
    return r >= 0 && r < FRows.size() ? &FRows.at(r) : nullptr;
}

// Drops the choice without DataChange. The next row chosen is reported even if it is the one that
// was current before.
void TframeKLADRObjects::ClearCurrent()
{
    FFilling = true;
    vst->setCurrentCell(-1, -1);
    FLastRow = -1;
    FFilling = false;
    UpdateActions();
}

// Unlike the moves inside Refresh and Fill this one is not marked as filling, so a change of row
// emits DataChange just as a click does.
void TframeKLADRObjects::SetCurrentRow(int ARow)
{
    vst->setCurrentCell(ARow, 0);
}

bool TframeKLADRObjects::Locate(const QString &ACode)
{
    // Compares the own code only, and the first match wins. If that row is already current, it is
    // scrolled into view but DataChange is not emitted again.
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).Code == ACode) {
            vst->setCurrentCell(i, 0);
            vst->scrollToItem(vst->item(i, 0));
            return true;
        }
    QApplication::beep();
    return false;
}

void TframeKLADRObjects::acViewExecute()
{
    if (const TKladrLevelRow *r = CurrentRecord()) {
        QDialog d(this);
        d.setObjectName(QStringLiteral("frmViewRecordW"));
        d.setWindowTitle(QStringLiteral("Значение записи"));
        auto *form = new QFormLayout(&d);
        // The values are copied into strings before the dialog runs, so the open window does not
        // depend on FRows.
        const QStringList h = Headers(Level()), c = Cells(*r, Level());
        for (int i = 0; i < h.size(); ++i) {
            auto *e = new QLineEdit(c.value(i), &d);
            e->setReadOnly(true);
            form->addRow(h.at(i), e);
        }
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &d);
        connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        form->addRow(buttons);
        d.exec();
    }
}

void TframeKLADRObjects::acNewExecute()
{
    // The method is public and can be called without the action, so the conditions held in the
    // action's state are checked again here; the copy and edit methods do the same.
    if (!acNew->isVisible() || !acNew->isEnabled())
        return;
    TKladrLevelRow r;
    FillNewRecordCodes(r);
    EditRecord(r, true);
}

void TframeKLADRObjects::acNewAsCopyExecute()
{
    if (!acNewAsCopy->isVisible() || !acNewAsCopy->isEnabled() || !CurrentRecord())
        return;
    // The data fields of the current row; the codes and results are the new record's own.
    const TKladrLevelRow &from = *CurrentRecord();
    TKladrLevelRow r;
    r.Name = from.Name;
    r.Korp = from.Korp;
    r.Ind = from.Ind;
    r.Ocatd = from.Ocatd;
    // Must follow the copied fields only in that it sets the codes and the abbreviation itself;
    // Socr is not taken from the source row because this call would overwrite it anyway.
    FillNewRecordCodes(r);
    EditRecord(r, true);
}

void TframeKLADRObjects::acEditExecute()
{
    if (!acEdit->isVisible() || !acEdit->isEnabled() || !CurrentRecord())
        return;
    EditRecord(*CurrentRecord(), false);
}

// Takes the record by value: the editor changes it, and the row it came from lives in FRows, which
// is replaced after saving. A cancelled editor returns before the database is touched.
void TframeKLADRObjects::EditRecord(TKladrLevelRow ARecord, bool ANew)
{
    if (!RecordEditor()(this, ARecord, ANew, Level()))
        return;
    TbuDBConnection *db = DB();
    // Remembers whether the transaction was already open, since only one started here may be
    // rolled back whole. The savepoint needs an open transaction, so one is started even when
    // SQLCommit is off, and it is then left open for the caller.
    const bool had = db->InTransaction();
    if (!had)
        db->StartTransaction();
    // A refused row leaves the rest of the transaction (the import's, under its dialog) intact.
    db->Execute(QStringLiteral("savepoint kladr_record"), QVariantList{}, TbuDBQueryOptions());
    QString rowId;
    try {
        rowId = TKladrLevels::SaveHouse(db, ARecord, ANew);
        db->Execute(QStringLiteral("release savepoint kladr_record"), QVariantList{}, TbuDBQueryOptions());
        if (SQLCommit)
            db->Commit();
    } catch (...) {
        // The failed call may already have ended the transaction, and then there is nothing to
        // undo. Otherwise a transaction started and owned here is rolled back whole, and in the
        // other cases only the work since the savepoint goes.
        if (db->InTransaction()) {
            if (SQLCommit && !had)
                db->Rollback();
            else
                db->Execute(QStringLiteral("rollback to savepoint kladr_record"), QVariantList{}, TbuDBQueryOptions());
        }
        throw;
    }
    // The saved row becomes current, read again from the database.
    FRows = TKladrLevels::Rows(db, Level(), WhereText());
    Fill();
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).RowId == rowId) {
            FFilling = true;
            vst->setCurrentCell(i, 0);
            FLastRow = i;
            FFilling = false;
        }
    UpdateActions();
}

TframeKLADRObjects *CreateKLADRLevelFrame(int ALevel, QWidget *Parent)
{
    switch (ALevel) {
    case 0: return new TframeKLADRRegions(Parent);
    case 1: return new TframeKLADRAreas(Parent);
    case 2: return new TframeKLADRCities(Parent);
    case 3: return new TframeKLADRTowns(Parent);
    case 4: return new TframeKLADRStreets(Parent);
    case 5: return new TframeKLADRHouses(Parent);
    default: throw EbvxException(QStringLiteral("Неизвестный уровень КЛАДР: %1").arg(ALevel));
    }
}

QWidget *ShowKLADRLevelWindow(int ALevel, QWidget *AOwner)
{
    // The object name is the key that makes the window unique per level, so it must stay different
    // for each level and must not be changed after creation.
    const QString name = QStringLiteral("frmKLADRLevel%1").arg(ALevel);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name) {
            if (w->isMinimized())
                w->showNormal();
            // An open window is only brought forward: its rows are not read again, and AOwner is
            // not used.
            w->show();
            w->raise();
            w->activateWindow();
            return w;
        }
    auto *w = new QWidget(AOwner, Qt::Window);
    // Closing destroys the window, so the search above does not find a closed one and the next
    // call builds it with fresh rows.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(name);
    w->setWindowTitle(QStringLiteral("КЛАДР: ") + TKladrLevels::Caption(ALevel));
    w->resize(820, 480);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    TframeKLADRObjects *f = CreateKLADRLevelFrame(ALevel, w);
    f->setObjectName(QStringLiteral("frameKLADRLevel"));
    l->addWidget(f);
    w->show();
    // The frame has no parent container, so it lists every row of its level. The window is shown
    // first and stays open, empty, if the read fails.
    GuardedCall([f] { f->Refresh(); });
    return w;
}

// ---- TframeKLADR -----------------------------------------------------------------------------

TframeKLADR::TframeKLADR(QWidget *Parent) : QWidget(Parent, Qt::Window)
{
    setObjectName(QStringLiteral("frameKLADR"));
    setWindowTitle(QStringLiteral("КЛАДР адресов"));
    resize(900, 520);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    root->addWidget(toolBar);
    btnObjects = new QToolButton(this);
    btnObjects->setObjectName(QStringLiteral("btnObjects"));
    btnObjects->setText(QStringLiteral("объекты КЛАДР"));
    btnObjects->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(btnObjects);
    menu->setToolTipsVisible(true);
    btnObjects->setMenu(menu);
    toolBar->addWidget(btnObjects);
    auto *refresh = toolBar->addAction(QStringLiteral("Обновить"));
    connect(refresh, &QAction::triggered, this, [this] { GuardedCall([this] { Refresh(); }); });
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    toolBar->addWidget(lblResult);

    const auto Entry = [&](const char *AName, const QString &AText, const QString &AHint) {
        QAction *a = menu->addAction(AText);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        return a;
    };
    acImportAllObjects = Entry("acImportAllObjects", QStringLiteral("Импортировать все сущности"),
                               QStringLiteral("Импортировать все сущности (регионы, районы, города, населенные пункты) "
                                              "из общего справочника"));
    connect(acImportAllObjects, &QAction::triggered, this, [this] { GuardedCall([this] { acImportAllObjectsExecute(); }); });
    menu->addSeparator();
    // Both lists are indexed by level and must have an entry for each of the TKladrLevels::Count
    // levels, in the same order.
    static const char *names[] = {"acKLADRRegions", "acKLADRAreas", "acKLADRCities",
                                  "acKLADRTowns", "acKLADRStreets", "acKLADRHouses"};
    static const QStringList hints{QStringLiteral("регионы"), QStringLiteral("районы"), QStringLiteral("города"),
                                   QStringLiteral("нас. пункты"), QStringLiteral("улицы"), QStringLiteral("дома")};
    for (int l = 0; l < TKladrLevels::Count; ++l) {
        QAction *a = Entry(names[l], TKladrLevels::Caption(l),
                           QStringLiteral("Показать импортированные из общего справочника %1").arg(hints.at(l)));
        connect(a, &QAction::triggered, this, [this, l] { ShowKLADRLevelWindow(l, this); });
        LevelActions << a;
    }
    menu->addSeparator();
    acImportKLADRObjsToBrovix =
        Entry("acImportKLADRObjsToBrovix", QStringLiteral("Перенести КЛАДР сущности в систему Brovix"),
              QStringLiteral("Перенести все КЛАДР сущности (регионы, районы, города, населенные пункты) в систему Brovix"));
    // Needs no GuardedCall here, because RunBufferTransfer has its own.
    connect(acImportKLADRObjsToBrovix, &QAction::triggered, this, [this] { acImportKLADRObjsToBrovixExecute(); });

    vst = new QTableWidget(this);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst->verticalHeader()->hide();
    vst->verticalHeader()->setDefaultSectionSize(vst->fontMetrics().height() + 6);
    const QStringList h{QStringLiteral("Название"), QStringLiteral("Сокращение"), QStringLiteral("Код"),
                        QStringLiteral("Индекс"), QStringLiteral("ГНИ"), QStringLiteral("УНО"),
                        QStringLiteral("ОКАТО"), QStringLiteral("Корпус дома"), QStringLiteral("Состояние"),
                        QStringLiteral("Уровень")};
    vst->setColumnCount(int(h.size()));
    vst->setHorizontalHeaderLabels(h);
    vst->horizontalHeader()->resizeSection(0, 200);
    vst->horizontalHeader()->resizeSection(2, 170);
    vst->horizontalHeaderItem(9)->setToolTip(
        QStringLiteral("0 - регионы, районы, города, нас. пункты; 1 - улицы; 2 - дома"));
    root->addWidget(vst, 1);
    // Guarded so that a failed first read does not throw out of the constructor; the window then
    // opens without rows.
    GuardedCall([this] { Refresh(); });
}

void TframeKLADR::Refresh()
{
    // Emptied before the read, so if that throws no outdated rows remain. The cells below follow
    // the column order set in the constructor.
    vst->setRowCount(0);
    const QList<TKladrRawRow> rows = TKladrLevels::RawRows(DB());
    vst->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TKladrRawRow &k = rows.at(r);
        const QStringList cells{k.Name, k.Socr,  k.Code, k.Ind,    k.Gninmb,
                                k.Uno,  k.Ocatd, k.Korp, k.Status, QString::number(k.Lvl)};
        for (int c = 0; c < cells.size(); ++c)
            vst->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
}

// Import and commit share one try block, so a failure of either rolls back what is still open and
// is passed on to the guarded menu handler. The label changes only after the commit; the grid is
// not reloaded.
void TframeKLADR::acImportAllObjectsExecute()
{
    TbuDBConnection *db = DB();
    qint64 n = 0;
    try {
        WithWait([&] { n = TKladrLevels::ImportAllObjects(db); });
        db->Commit();
    } catch (...) {
        if (db->InTransaction())
            db->Rollback();
        throw;
    }
    lblResult->setText(QStringLiteral("  Объектов в буфере: %1").arg(n));
}

void TframeKLADR::acImportKLADRObjsToBrovixExecute()
{
    RunBufferTransfer(this, true);
}

// ---- TfrmImportKLADRBufToBrovix ----------------------------------------------------------------

TfrmImportKLADRBufToBrovix::TfrmImportKLADRBufToBrovix(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmImportKLADRBufToBrovix"));
    setWindowTitle(QStringLiteral("Импорт буферных данных KLADR в систему Brovix"));
    resize(560, 380);
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    auto *lblAll = new QLabel(QStringLiteral("Список регионов:"), this);
    auto *lblUsed = new QLabel(QStringLiteral("Список выбранных регионов:"), this);
    QFont bold = lblAll->font();
    bold.setBold(true);
    lblAll->setFont(bold);
    lblUsed->setFont(bold);
    lbAllRegions = new QListWidget(this);
    lbAllRegions->setObjectName(QStringLiteral("lbAllRegions"));
    lbUsedRegions = new QListWidget(this);
    lbUsedRegions->setObjectName(QStringLiteral("lbUsedRegions"));
    for (QListWidget *l : {lbAllRegions, lbUsedRegions}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setSortingEnabled(true);
        connect(l, &QListWidget::currentItemChanged, l, [l](QListWidgetItem *I) {
            if (I)
                l->setToolTip(I->text());
        });
    }
    sbToSelected = new QToolButton(this);
    sbToSelected->setObjectName(QStringLiteral("sbToSelected"));
    sbToSelected->setText(QStringLiteral(">"));
    sbToSelected->setToolTip(QStringLiteral("Добавить в выбранные регионы"));
    sbFromSelected = new QToolButton(this);
    sbFromSelected->setObjectName(QStringLiteral("sbFromSelected"));
    sbFromSelected->setText(QStringLiteral("<"));
    sbFromSelected->setToolTip(QStringLiteral("Перенести из выбранных регионов"));
    auto *mid = new QVBoxLayout;
    mid->addStretch(1);
    mid->addWidget(sbToSelected);
    mid->addWidget(sbFromSelected);
    mid->addStretch(1);
    grid->addWidget(lblAll, 0, 0);
    grid->addWidget(lblUsed, 0, 2);
    grid->addWidget(lbAllRegions, 1, 0);
    grid->addLayout(mid, 1, 1);
    grid->addWidget(lbUsedRegions, 1, 2);
    root->addLayout(grid, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    btnOk = buttons->button(QDialogButtonBox::Ok);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Regions are copied, not moved: they stay in the left list, and ChooseRegions skips those
    // already chosen.
    connect(sbToSelected, &QToolButton::clicked, this, [this] {
        QStringList codes;
        for (QListWidgetItem *i : lbAllRegions->selectedItems())
            codes << i->data(Qt::UserRole).toString();
        ChooseRegions(codes);
    });
    connect(sbFromSelected, &QToolButton::clicked, this, [this] {
        // Deleting a list item also takes it out of its widget. selectedItems returns a separate
        // list, so the loop is not disturbed by this.
        qDeleteAll(lbUsedRegions->selectedItems());
        UpdateActions();
    });
    // Level 0 without conditions gives all regions. The item shows the name and carries the code
    // in UserRole, which is what the transfer works with. If the read fails the list stays empty
    // and OK stays disabled.
    GuardedCall([this] {
        for (const TKladrLevelRow &r : TKladrLevels::Rows(DB(), 0, {})) {
            auto *item = new QListWidgetItem(r.Name, lbAllRegions);
            item->setData(Qt::UserRole, r.Code);
        }
    });
    UpdateActions();
}

// ChosenRegions is asked again for each code, so a code repeated within ACodes is added once:
// "01", "01" gives one item. A code not in the left list is passed over without a message.
void TfrmImportKLADRBufToBrovix::ChooseRegions(const QStringList &ACodes)
{
    for (const QString &code : ACodes) {
        if (ChosenRegions().contains(code))
            continue;
        for (int i = 0; i < lbAllRegions->count(); ++i)
            if (lbAllRegions->item(i)->data(Qt::UserRole).toString() == code) {
                auto *item = new QListWidgetItem(lbAllRegions->item(i)->text(), lbUsedRegions);
                item->setData(Qt::UserRole, code);
                break;
            }
    }
    UpdateActions();
}

QStringList TfrmImportKLADRBufToBrovix::ChosenRegions() const
{
    QStringList out;
    for (int i = 0; i < lbUsedRegions->count(); ++i)
        out << lbUsedRegions->item(i)->data(Qt::UserRole).toString();
    return out;
}

void TfrmImportKLADRBufToBrovix::UpdateActions()
{
    // Nothing chosen, nothing to transfer.
    btnOk->setEnabled(lbUsedRegions->count() > 0);
}

std::function<int(TfrmImportKLADRBufToBrovix &)> &BufferTransferDialogExec()
{
    static std::function<int(TfrmImportKLADRBufToBrovix &)> exec = [](TfrmImportKLADRBufToBrovix &D) {
        return D.exec();
    };
    return exec;
}

// The exception is rethrown after the rollback for GuardedCall to handle, so a failure ends here
// as false, since done is set last. Without ACommit nothing is rolled back either: the caller owns
// the transaction and must decide after a false.
bool RunBufferTransfer(QWidget *AOwner, bool ACommit, QList<TKladrTransferCount> *ACounts)
{
    bool done = false;
    GuardedCall([&] {
        TfrmImportKLADRBufToBrovix d(AOwner);
        // The empty choice is tested although OK is disabled for it, because a replaced dialog
        // function may answer Accepted with nothing chosen.
        if (BufferTransferDialogExec()(d) != QDialog::Accepted || d.ChosenRegions().isEmpty())
            return;
        TbuDBConnection *db = DB();
        QList<TKladrTransferCount> counts;
        try {
            WithWait([&] { counts = TKladrImport::Transfer(db, d.ChosenRegions()); });
            if (ACommit)
                db->Commit();
        } catch (...) {
            if (ACommit && db->InTransaction())
                db->Rollback();
            throw;
        }
        // Written only after the transfer, and the commit if asked for, succeeded; on cancel or
        // failure the caller's list keeps its contents.
        if (ACounts)
            *ACounts = counts;
        done = true;
    });
    return done;
}
