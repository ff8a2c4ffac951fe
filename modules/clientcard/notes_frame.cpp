// The notes list (see the header).
#include "clientcard/notes_frame.h"

#include "clientcard/contracts_list_routines.h"
#include "clientcard/note_editor.h"
#include "clientcard/data/note_routines.h"
#include "clientcard/notes_timer.h"

#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/colors.h"
#include "ui/field_conditions.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Falls back to 0 when there is no data module, connection or user info, so a note created in that
// state gets 0 as its owner.
qint64 LoggedUserId()
{
    const TUserInfo *u = DM && DM->Connection() ? DM->Connection()->UserInfo() : nullptr;
    return u ? u->ID : 0;
}

} // namespace

TframeNotes::TframeNotes(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameNotes"));
    SetToolsVisibleOnCreate(true);
    // The default editor lives on the stack for one modal run. The callers reload the list only
    // when it returns true, so a replacement has to return true exactly when the note was posted.
    ShowEditor = [this](TbuDataContainer *C, TbuRecord R) {
        TfrmNote f(this);
        f.Preload(C, R);
        return f.Execute();
    };
}

QString TframeNotes::ObjectCondition(const QString &AType, qint64 AId)
{
    return TNoteRoutines::ObjectCondition(AType, AId);
}

// The type is set along with the id because DoRefresh builds its condition from the pair; an id
// left beside another type would select the notes of a different object.
void TframeNotes::UpdateClient(qint64 ClientID)
{
    FObjectPK = ClientID;
    FObjectType = QStringLiteral("CLIENTS");
    Refresh();
}

// The container is picked and its columns and record filter are set before the inherited DoInit;
// the actions and the filter controls follow it. Keep new set-up code on the matching side of that
// call.
void TframeNotes::DoInit()
{
    // A container set beforehand is kept. Otherwise the frame works on a clone of the database's
    // notes container; if that is not found either, Container() stays null and the column step is
    // skipped.
    if (!Container())
        if (TbuDataContainer *n = CurrentDatabase()->FindContainer(u"notes"_qs))
            SetContainerAsClone(n, QString(), u"_frame"_qs);
    // The list's columns; the keys and the technical fields stay out of sight.
    if (TbuDataContainer *c = Container()) {
        // This is a list of what to show, so a field added to the container later stays hidden
        // here until its name is added.
        static const QStringList shown = {u"create_dt"_qs, u"$note_category"_qs, u"$owner"_qs, u"objname"_qs,
                                          u"body"_qs, u"is_public"_qs, u"alert_dt"_qs, u"$alert_target"_qs,
                                          u"alert_evaluated_dt"_qs, u"$company"_qs, u"$company_info"_qs};
        for (int i = 0; i < c->Fields()->Count(); ++i)
            c->Fields()->At(i)->SetVisible(shown.contains(c->Fields()->At(i)->Name()));
    }
    // Narrows the records already loaded, on top of the SQL condition from DoRefresh, and both
    // tests must pass. With category 3 and published only, a note of category 5 fails the first
    // test and an unpublished note of category 3 fails the second. The members are read at each
    // call, so a handler only has to change them and refresh.
    SetRecordsFilter([this](TbuRecord R) {
        TbuDataContainer *c = Container();
        if (FCategoryFilter > 0 && c->FieldByName(u"note_category_id"_qs)->AsInt64(R) != FCategoryFilter)
            return false;
        return !FPublicOnly || c->FieldByName(u"is_public"_qs)->AsBool(R);
    });
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acEdit, acDelete, acRefresh}, true, false);
    AllowActions({acView}, true, true);
    // Several selected notes matter to acViewExecute, which shows a panel for each; editing and
    // deleting take the current record alone.
    SetMultiSelect(true);
    acView->setText(u"Показать"_qs);
    acView->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acViewExecute(); }); };
    // Filters: the creation or reminder period, the category and the published notes only.
    FswPeriod = new TswTBPeriod(tbData);
    FswPeriod->SetCanSelectAll(true);
    FswPeriod->SetPeriod(pdAll);
    // Assigned after SetPeriod, so setting the initial period cannot start a refresh in the middle
    // of DoInit.
    FswPeriod->OnChange = [this](TswTBPeriod *) { GuardedCall([this] { Refresh(); }); };
    cmbPeriod = new QComboBox(tbData);
    cmbPeriod->setObjectName(u"cmbPeriod"_qs);
    cmbPeriod->addItem(u"Период создания"_qs, 1);
    cmbPeriod->addItem(u"Период напоминания"_qs, 2);
    cmbPeriod->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbData->addWidget(cmbPeriod);
    // Connected only after the items are in, because adding the first item to an empty combo moves
    // its index from -1 to 0 and would fire this handler. DoRefresh decides by position (index 1
    // means the reminder date), so the two items must keep their order.
    connect(cmbPeriod, &QComboBox::currentIndexChanged, this, [this](int) { GuardedCall([this] { Refresh(); }); });
    tbFilter = new QToolBar(this);
    tbFilter->setObjectName(u"tbFilter"_qs);
    tbFilter->addWidget(new QLabel(u"Категория: "_qs, tbFilter));
    cmbCategory = new QComboBox(tbFilter);
    cmbCategory->setObjectName(u"cmbCategory"_qs);
    cmbCategory->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The data value 0 is what the record filter takes as no restriction by category.
    cmbCategory->addItem(u"( все категории )"_qs, 0);
    if (TbuDataContainer *cats = CurrentDatabase()->FindContainer(u"note_categories"_qs)) {
        cats->SQLCheckUp(false, false);
        for (int i = 0; i < cats->Records()->Count(); ++i) {
            TbuRecord r = cats->Records()->At(i);
            cmbCategory->addItem(cats->FieldByName(u"name"_qs)->AsString(r),
                                 QVariant::fromValue<qlonglong>(cats->FieldByName(u"note_category_id"_qs)->AsInt64(r)));
        }
    }
    tbFilter->addWidget(cmbCategory);
    // The filter value is stored before the refresh, since the record filter reads the member and
    // not the combo. As with the period combo, connecting after the fill keeps the added items
    // from triggering it.
    connect(cmbCategory, &QComboBox::currentIndexChanged, this, [this](int) {
        FCategoryFilter = cmbCategory->currentData().toLongLong();
        GuardedCall([this] { ApplyFilter(); });
    });
    tbiPublicOnly = new TbvxAction(u"tbiPublicOnly"_qs, u"Только опубликованные"_qs, this);
    tbiPublicOnly->setCheckable(true);
    tbiPublicOnly->SetAutoCheck(true);
    tbiPublicOnly->OnExecute = [this](TbvxAction *) {
        FPublicOnly = tbiPublicOnly->isChecked();
        GuardedCall([this] { ApplyFilter(); });
    };
    tbFilter->addAction(tbiPublicOnly);
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(0, tbFilter);
    acNew->setText(u"Создать"_qs);
    // The methods behind these actions rethrow after cancelling a pending operation, so each is
    // run through GuardedCall.
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
}

void TframeNotes::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    tbData->setVisible(!ReadOnly());
    // The flag keeps a second load from adding the same formatting rules again. The rules need the
    // wrapper, so nothing is marked as done while there is none.
    if (Wrapper() && !FFormatsAdded) {
        FFormatsAdded = true;
        TFormattingsList *list = Wrapper()->Formattings();
        TbuDataContainer *c = Container();
        // The rows take the text colour of their category.
        TbuField *color = c->FieldByName(u"$note_category_color"_qs);
        if (TbuDataContainer *cats = CurrentDatabase()->FindContainer(u"note_categories"_qs)) {
            // One rule per distinct colour, not per category: colours 255, 255 and 128 give two
            // rules. Categories without a colour add none, and their notes keep the default text
            // colour.
            QSet<qint64> colors;
            for (int i = 0; i < cats->Records()->Count(); ++i) {
                TbuField *f = cats->FieldByName(u"color"_qs);
                if (!f->IsNull(cats->Records()->At(i)))
                    colors.insert(f->AsInt64(cats->Records()->At(i)));
            }
            for (qint64 value : colors) {
                TFieldConditionalFormatting *f = list->AddPrivate();
                f->SetFieldName(color->Name());
                // Each rule holds its own copy of the colour and matches it exactly, so a row
                // satisfies at most one of them. The colours are gathered once, so one that first
                // appears later has no rule in this frame.
                f->OnCompare = [color, value](TFieldCondition *, TbuRecord R, bool &Result) {
                    Result = !color->IsNull(R) && color->AsInt64(R) == value;
                };
                f->SetFontColor(TColor(value));
            }
        }
        // A reminder still to come is bold.
        TbuField *alert = c->FieldByName(u"alert_dt"_qs);
        TFieldConditionalFormatting *f = list->AddPrivate();
        f->SetFieldName(alert->Name());
        f->SetFormatFieldName(alert->Name());
        // Compared with the clock whenever the rule is evaluated, so a reminder stops matching
        // once its time has passed. A note without a reminder never matches.
        f->OnCompare = [alert](TFieldCondition *, TbuRecord R, bool &Result) {
            Result = !alert->IsNull(R) && alert->AsVariant(R).toDateTime() > QDateTime::currentDateTime();
        };
        f->SetFontStyle(FontStyles(fsBold));
    }
    // Compared without regard to case, because the type is put into upper case only later, in
    // DoRefresh.
    const bool all = FObjectType.compare(u"ALL"_qs, Qt::CaseInsensitive) == 0;
    // A new note must be linked to one object through link_id and link_name, which the list of all
    // notes cannot supply.
    acNew->setVisible(!all);
    // Every note has no object to wait for: the list reads itself once open.
    if (all)
        SetRefreshAfterOpen(true);
}

bool TframeNotes::CanRefresh()
{
    TswDataFrameWrapper::CanRefresh();
    return FObjectType.compare(u"ALL"_qs, Qt::CaseInsensitive) == 0 || FObjectPK > 0;
}

void TframeNotes::DoRefresh()
{
    // The upper-case form is needed for the exact comparison with "ALL" below, and it is also what
    // acNewExecute stores in link_name.
    FObjectType = FObjectType.toUpper();
    TbuDataContainer *c = Container();
    if (!c)
        return;
    if (FObjectType != u"ALL" && FObjectPK <= 0) {
        // No object yet: an empty list, no query.
        c->Clear();
    } else {
        // The object's condition and the period are joined with "and" only when both have text.
        // For "ALL" with no period both are empty and the query has no restriction.
        QString where = ObjectCondition(FObjectType, FObjectPK);
        if (FswPeriod) {
            const char *field = cmbPeriod && cmbPeriod->currentIndex() == 1 ? "alert_dt" : "create_dt";
            const QString period = FswPeriod->FormatSQLWhere(c->FieldByName(QString::fromLatin1(field))->SQLName());
            if (!period.isEmpty())
                where = where.isEmpty() ? period : where + u" and "_qs + period;
        }
        c->SQLCheckUp(true, true, where);
    }
    // The container was cleared or reloaded directly above, so the wrapper's nodes are rebuilt
    // from the current records before the inherited step runs.
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}

// Runs a whole refresh, so a change of category or of the published flag repeats the query as well
// as the record filter.
void TframeNotes::ApplyFilter()
{
    Refresh();
}

void TframeNotes::acNewExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord r = c->UserInsert();
    try {
        // The link, date and owner are filled in before the editor opens, so it already shows
        // them. The id and the type together identify the object the note belongs to.
        c->FieldByName(u"link_id"_qs)->SetAsVariant(r, FObjectPK);
        c->FieldByName(u"link_name"_qs)->SetAsVariant(r, FObjectType);
        c->FieldByName(u"create_dt"_qs)->SetAsVariant(r, QDateTime::currentDateTime());
        c->FieldByName(u"owner"_qs)->SetAsVariant(r, LoggedUserId());
        c->FieldByName(u"is_public"_qs)->SetAsVariant(r, false);
        if (!ShowEditor(c, r))
            return;
    } catch (...) {
        // The editor may have ended the operation before the exception arrived, so the cancel is
        // made only while one is still open.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    Refresh();
}

void TframeNotes::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    // The editor gets the record returned by UserEdit, which belongs to the pending operation, and
    // not the list's current one.
    TbuRecord r = c->UserEdit(cur);
    try {
        if (!ShowEditor(c, r))
            return;
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    Refresh();
}

void TframeNotes::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    if (ConfirmationDlg(this, u"Удалить заметку?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // Posted with commit at once, so there is nothing left to cancel after the confirmation.
    c->UserDelete(cur, sqoCommit);
    Refresh();
}

void TframeNotes::acViewExecute()
{
    std::vector<TbuRecord> list = SelectedRecords();
    // With nothing selected, the current note is shown alone.
    if (list.empty() && CurrentRecord())
        list.push_back(CurrentRecord());
    if (list.empty())
        return;
    QDialog w(qobject_cast<QWidget *>(parent()));
    w.setObjectName(u"frmShowNotes"_qs);
    w.setWindowTitle(u"Заметки"_qs);
    // The panels are placed by hand without a layout, each at the sum of the heights before it:
    // after one of 94 pixels the next starts at 94. They are children of the window and go away
    // with it.
    int y = 0, last = 0;
    for (TbuRecord r : list) {
        QWidget *p = CreateNotePanel(r, &w, Container());
        p->setGeometry(0, y, 640, p->height());
        last = p->height();
        y += last;
    }
    const int notes = int(list.size()) * last;
    w.resize(640, notes <= 160 ? notes + 30 : 190);
    if (ViewWindowShown)
        ViewWindowShown(&w);
    else
        w.exec();
}

void LoadObjectNotes(TbuDataContainer *AContainer, qint64 AId, const QString &ALinkName)
{
    // Selects by the object alone; the period, category and published filters of the frame play no
    // part here.
    const QString where = TNoteRoutines::LinkCondition(ALinkName, AId);
    AContainer->SQLCheckUp(true, true, where);
}

QPointer<TswDataForm> ShowNotes(QWidget *AOwner)
{
    auto callback = [](TswDataFrame *Sender, void *, TswFrameCallBackOperation Operation, bool &Accept) {
        auto *f = qobject_cast<TframeNotes *>(Sender);
        if (!f)
            return;
        // Only a frame already showing every note counts as the same window, so a client's notes
        // tab is not taken for it. The type is set at the pre-init stage because DoLoadData later
        // depends on it to hide the "Создать" action.
        if (Operation == fcboCompare) {
            Accept = f->FObjectType.compare(u"ALL"_qs, Qt::CaseInsensitive) == 0;
        } else if (Operation == fcboPreInit) {
            f->FObjectType = u"ALL"_qs;
            f->FObjectPK = 0;
            f->SetFramerCaption(u"Все заметки"_qs);
        } else if (Operation == fcboAfterOpen) {
            f->Refresh();
        }
    };
    TShowFramerResult r = ShowFramer(AOwner, TswDataFrameClass::Of<TframeNotes>(), dtStatus, doAppWindow, {}, callback, nullptr);
    // The form can be null. The result is a QPointer, so a caller that keeps it sees null once the
    // form is destroyed.
    if (r.Form)
        r.Form->setWindowTitle(u"Все заметки"_qs);
    return r.Form;
}

void RegisterNotesClasses()
{
    TbvxClassRegistry::Register<TframeNotes>(QStringLiteral("TframeNotes"));
}
