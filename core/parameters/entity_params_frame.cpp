// The grid of an entity's custom parameters and the editors of its value cells.
#include "parameters/entity_params.h"

#include "base/str_utils.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/custom_params.h"
#include "ui/application.h"
#include "ui/cell_editing.h"
#include "ui/data_module.h"
#include "ui/grid_frames.h"
#include "ui/address_dialog.h"
#include "ui/input_value.h"
#include "ui/period_selector.h"
#include "base/global_config.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QUrl>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QValidator>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The field is looked up by name on every call rather than kept, so the result always belongs to
// the buffer the editor holds at that moment. E and its buffer must exist; callers test FEditor
// first.
TbuField *EF(TEntityParamsEditor *E, const char *Name)
{
    return E->EditorBuffer()->FieldByName(QString::fromLatin1(Name));
}

// Integer parameters carry ids: every 64-bit value may be typed, nothing past it.
class TInt64Validator : public QValidator
{
public:
    using QValidator::QValidator;
    // Invalid makes the line edit refuse the keystroke, Intermediate lets typing go on. "-" is
    // Intermediate, "9223372036854775807" is Acceptable, and "9223372036854775808" fails
    // toLongLong and is refused at its last digit.
    State validate(QString &Input, int &) const override
    {
        static const QRegularExpression Digits(QStringLiteral("^[+-]?[0-9]*$"));
        if (!Digits.match(Input).hasMatch())
            return Invalid;
        // These texts are no numbers yet, but toLongLong would fail on them and make them Invalid,
        // so they are answered before the conversion; otherwise a sign could not be typed and the
        // cell could not be emptied.
        if (Input.isEmpty() || Input == QLatin1String("+") || Input == QLatin1String("-"))
            return Intermediate;
        bool ok = false;
        Input.toLongLong(&ok);
        return ok ? Acceptable : Invalid;
    }
};

TDateTime Now(bool UseTime)
{
    if (DM)
        return UseTime ? DM->WorkDateTime() : DM->WorkDate();
    const TDateTime now = QDateTimeToDateTime(QDateTime::currentDateTime());
    return UseTime ? now : std::floor(now);
}

} // namespace

TframeEntityParams::TframeEntityParams(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    // This factory makes the wrapper class that EditWrapper() casts to. With another class the
    // cast gives nil and DoLoadData returns before it sets up any editing, painting or grouping.
    WrapperClass = [](QWidget *AForm, TVirtualStringTree *ATree, const QString &Id) -> std::unique_ptr<TswVSTWrapper> {
        return std::make_unique<TGridVSTEditWrapper>(AForm, ATree, Id);
    };
    SetUseTools(false);
    resize(361, 240);
    acNew->setText(QStringLiteral("Создать"));
    acNewAsCopy->setText(QStringLiteral("Добавить"));
    acNewAsCopy->setToolTip(QStringLiteral("Добавить значение"));
    acNewAsCopy->setShortcut(QKeySequence(Qt::Key_Insert));
    acView->setText(QStringLiteral("Просмотреть"));
    acEdit->setText(QStringLiteral("Редактировать"));
    acDelete->setText(QStringLiteral("Удалить"));
    acDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    acHideEmpty = new TbvxAction(QStringLiteral("acHideEmpty"), QStringLiteral("Скрыть пустые"), this);
    acHideEmpty->setToolTip(QStringLiteral("Скрыть незаполненные параметры"));
    acHideEmpty->SetImageIndex(566);
    acHideEmpty->SetChecked(false);
    acHideEmpty->SetAutoCheck(true);
    acActiveOnly = new TbvxAction(QStringLiteral("acActiveOnly"), QStringLiteral("Активные за период"), this);
    acActiveOnly->setToolTip(QStringLiteral("Оторбажать только активные за указанный период параметры"));
    acActiveOnly->SetImageIndex(196);
    acActiveOnly->SetChecked(false);
    acActiveOnly->SetAutoCheck(true);
    // Both filter actions only refresh: DoRefresh reindexes the record filter, and RowVisible
    // reads their checked state from there.
    acHideEmpty->OnExecute = [this](TbvxAction *) { GuardedCall([this] { Refresh(); }); };
    acActiveOnly->OnExecute = [this](TbvxAction *) { GuardedCall([this] { Refresh(); }); };
    acNewAsCopy->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewAsCopyExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    if (tbData) {
        tbData->addSeparator();
        tbData->addAction(acHideEmpty);
    }
    if (pmData) {
        pmData->addSeparator();
        pmData->addAction(acHideEmpty);
    }
    // With a vertical layout the period bar goes in below the data toolbar and the remark bar at
    // the bottom. Without one the bars are still created, though not laid out, because DoInit and
    // DoLoadState use tbPeriod without a nil test.
    if (auto *column = qobject_cast<QVBoxLayout *>(layout())) {
        tbPeriod = new QToolBar(QStringLiteral("tbPeriod"), this);
        tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
        tbRemark = new QToolBar(QStringLiteral("tbRemark"), this);
        tbRemark->setObjectName(QStringLiteral("tbRemark"));
        tbliRemark = new QLabel(tbRemark);
        tbliRemark->setObjectName(QStringLiteral("tbliRemark"));
        tbRemark->addWidget(tbliRemark);
        // indexOf gives -1 when tbData is not in this layout, so the sum falls back to 0, the top.
        // With tbData at index 0 the period bar lands at 1, right under it.
        const int at = tbData ? column->indexOf(tbData) + 1 : 0;
        column->insertWidget(at, tbPeriod);
        column->addWidget(tbRemark);
    } else {
        tbPeriod = new QToolBar(this);
        tbRemark = new QToolBar(this);
        tbliRemark = new QLabel(tbRemark);
    }
}

TframeEntityParams::~TframeEntityParams() = default;

// AEditor must not be nil. Attach before the frame is initialised and loaded: DoInit takes the
// allowed actions from FEditor, and DoLoadData leaves the grid without its edit hooks when there
// is no editor.
void TframeEntityParams::Attach(TEntityParamsEditor *AEditor)
{
    FEditor = AEditor;
    SetContainer(AEditor->EditorBuffer());
    if (!Records()) {
        auto set = std::make_unique<TbuCustomRecordsFilter>(AEditor->EditorBuffer(), true);
        // A row is shown only if both sides agree: the editor's own filters (IsVisibleRow) and the
        // frame's hide-empty and period rules (RowVisible). FEditor is read at each call, so the
        // test follows the editor attached at that time.
        set->SetOnAccept([this](TbuRecord R, bool &Accept) {
            Accept = FEditor && FEditor->IsVisibleRow(R) && RowVisible(R);
        });
        // release() hands over a bare pointer, so the auto-free flag on the next line is what
        // makes the frame the owner of the filter. The two lines belong together.
        SetRecords(set.release());
        SetAutoFreeRecords(true);
    }
    if (auto *set = dynamic_cast<TbuCustomRecordsFilter *>(Records()))
        set->FullReindex();
}

TGridVSTEditWrapper *TframeEntityParams::EditWrapper() const
{
    // Gives nil while no wrapper exists yet or when it is of another class, so callers must test
    // the result.
    return dynamic_cast<TGridVSTEditWrapper *>(Wrapper());
}

void TframeEntityParams::DoInit()
{
    TswDataFrameWrapper::DoInit();
    FPeriod = new TswTBPeriod(tbPeriod);
    FPeriod->setParent(this);
    // Changes that arrive before the data is loaded are ignored. Afterwards the tick follows the
    // period: any bound set switches acActiveOnly on, and clearing both (0 and 0) switches it off,
    // so choosing a period is enough to filter by it.
    FPeriod->OnChange = [this](TswTBPeriod *) {
        GuardedCall([this] {
            if (!DataLoaded())
                return;
            TDateTime a = 0, b = 0;
            FPeriod->GetPeriod(a, b);
            acActiveOnly->setChecked(a != 0 || b != 0);
            Refresh();
        });
    };
    tbPeriod->addAction(acActiveOnly);
    AllowAction(acNew, false);
    // This is the frame-wide permission: a value can be added only in an editable set that belongs
    // to an entity container or has dated parameters. Allow(avNew) narrows it further for the
    // current row.
    AllowAction(acNewAsCopy, FEditor && FEditor->CanEdit() && (FEditor->EntityContainer() || FEditor->HaveDatesFields()));
    AllowAction(acView, true);
    AllowAction(acEdit, FEditor && FEditor->CanEdit());
    AllowAction(acDelete, FEditor && FEditor->CanEdit());
}

void TframeEntityParams::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    TGridVSTEditWrapper *w = EditWrapper();
    if (!w || !FEditor)
        return;
    w->SetRecords(Records());
    // Only the fields named here can be edited in place. Dates and contact names are added when
    // the editor's buffer has them.
    QString fields = QStringLiteral("v_value");
    if (FEditor->HaveDatesFields())
        fields += QStringLiteral(";v_begin_dt;v_end_dt");
    if (EditorBufferHasContacts())
        fields += QStringLiteral(";contact_surname;contact_patronymic;contact_name");
    w->SetEditingFields(fields);
    w->SetReadOnly(!FEditor->CanEdit());
    w->SetAutoEdit(true);
    w->SetSqlQueryOptions(sqoNoSQLQuery);
    // A read-only row refuses every field. Date columns, the "v_" fields other than v_value, also
    // need a parameter with date history. Contact fields do not start with "v_", so for them
    // Allowed stays as the grid set it.
    w->OnCanEdit = [this](TGridVSTEditWrapper *, TbuField *AField, TbuRecord R, bool &Allowed) {
        if (!R || FEditor->Value(R, "is_readonly").toBool()) {
            Allowed = false;
            return;
        }
        if (AField && AField->Name() != QLatin1String("v_value") && AField->Name().startsWith(QLatin1String("v_")))
            Allowed = Allowed && FEditor->Value(R, "use_date_history").toBool();
    };
    w->OnAfterEdit = [this](TGridVSTEditWrapper *, TbuField *AField, TbuRecord, TbuRecord NewRecord, bool &Changed) {
        if (Changed)
            AfterValueEdit(AField, NewRecord);
    };
    w->OnCreateEditor = [this](TswVSTEditLink *Link, QWidget *&AEditor, TswCEPropertyKind &AKind) {
        SetupValueEditor(Link, AEditor, AKind);
    };
    InstallPainting();
    // The level for the table caption appears only when the values come from more than one table;
    // with a single table it would be one group around everything. DoLoadState applies the same
    // choice, so change both together.
    w->OnResetGroups = [this](TCustomVSTWrapper *) {
        auto *sw = static_cast<TswVSTWrapper *>(Wrapper());
        sw->GroupByFields(FEditor->ParamsTablesCount() > 1 ? QStringLiteral("params_table_caption;category_name")
                                                             : QStringLiteral("category_name"),
                          false);
    };
}

// Each handler saves the one found in place and runs it first, so what is drawn here comes on top
// of the standard painting. Dropping the prev calls would lose whatever the earlier handlers do.
void TframeEntityParams::InstallPainting()
{
    auto fieldOf = [this](TColumnIndex C) -> QString {
        TbuField *f = Wrapper() ? Wrapper()->GetDataField(C) : nullptr;
        return f ? f->Name() : QString();
    };
    // The type number depends on the parameter code as well as the letter, so both are passed on.
    // An empty letter is sent as a null QChar, because at(0) on an empty string is not allowed.
    auto typeOf = [this](TbuRecord R) {
        const QString letter = FEditor->Text(R, "value_type");
        return ParamValueType(letter.isEmpty() ? QChar() : letter.at(0), FEditor->Text(R, "param_code"));
    };
    auto prevText = vstData->OnPaintText;
    vstData->OnPaintText = [=, this](QPainter &Canvas, PVirtualNode N, TColumnIndex C, TVSTTextType T) {
        if (prevText)
            prevText(Canvas, N, C, T);
        TbuRecord R = Wrapper() ? Wrapper()->GetNodeRecord(N) : nullptr;
        if (!R || !FEditor)
            return;
        // Green marks a value that has not begun, red one that has ended, and a missing bound
        // gives no colour. Comparison is strict: with today 45000 and no time part, an end of
        // 45000 keeps the normal colour for its last day, while 44999 turns red.
        if (FEditor->Value(R, "use_date_history").toBool()) {
            const TDateTime now = Now(FEditor->UseTime());
            TbuField *b = EF(FEditor, "v_begin_dt");
            TbuField *e = EF(FEditor, "v_end_dt");
            if (!b->IsNull(R) && b->AsDatetime(R) > now)
                Canvas.setPen(QColor(0, 128, 0));
            else if (!e->IsNull(R) && e->AsDatetime(R) < now)
                Canvas.setPen(QColor(255, 0, 0));
        }
        // This runs after the period colours and overrides them in the value cell: links are blue
        // and underlined, and an empty value is grey, which sets the default text shown by
        // ValueDisplayText apart from a stored one.
        if (fieldOf(C) == QLatin1String("v_value")) {
            if (typeOf(R) == 12) {
                QFont f = Canvas.font();
                f.setUnderline(true);
                Canvas.setFont(f);
                Canvas.setPen(QColor(0, 0, 255));
            } else if (FEditor->Text(R, "v_value").isEmpty()) {
                Canvas.setPen(QColor(128, 128, 128));
            }
        }
    };
    auto prevBefore = vstData->OnBeforeCellPaint;
    vstData->OnBeforeCellPaint = [=, this](QPainter &Canvas, PVirtualNode N, TColumnIndex C, TVTCellPaintMode M,
                                           QRect Cell, QRect &Content) {
        if (prevBefore)
            prevBefore(Canvas, N, C, M, Cell, Content);
        // Magenta marks a stored value that does not fit its type. It is filled before the cell's
        // text is painted, so the text stays readable on it.
        TbuRecord R = Wrapper() ? Wrapper()->GetNodeRecord(N) : nullptr;
        if (R && FEditor && fieldOf(C) == QLatin1String("v_value")
            && !IsValidParamValue(FEditor->Text(R, "v_value"), typeOf(R)))
            Canvas.fillRect(Cell, QColor(255, 0, 255));
    };
    auto prevAfter = vstData->OnAfterCellPaint;
    vstData->OnAfterCellPaint = [=, this](QPainter &Canvas, PVirtualNode N, TColumnIndex C, QRect Cell) {
        if (prevAfter)
            prevAfter(Canvas, N, C, Cell);
        TbuRecord R = Wrapper() ? Wrapper()->GetNodeRecord(N) : nullptr;
        if (!R || !FEditor || fieldOf(C) != QLatin1String("name") || !FEditor->Value(R, "required").toBool())
            return;
        // The canvas is shared with the cells painted next, so the red pen must not outlive the
        // star.
        Canvas.save();
        Canvas.setPen(QColor(255, 0, 0));
        // In the tree column the star must move right with the row's depth. At level 1 with an
        // indent of 18 it starts at 1 + (1 + 1) * 18 = 37 pixels from the cell's left edge; in
        // other columns at 1.
        const int x = Cell.left() + 1 + (C == vstData->Header().MainColumn() ? (vstData->GetNodeLevel(N) + 1) * vstData->Indent() : 0);
        Canvas.drawText(QRect(x, Cell.top(), 10, Cell.height()), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("*"));
        Canvas.restore();
    };
}

bool TframeEntityParams::EditorBufferHasContacts() const
{
    return FEditor && FEditor->EditorBuffer() && FEditor->EditorBuffer()->FindField(u"contact_surname");
}

void TframeEntityParams::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    if (!FEditor)
        return;
    tbPeriod->setVisible(FEditor->HaveDatesFields());
    if (tbData)
        tbData->setVisible(FEditor->CanEdit());
    TbuDataContainer *ec = FEditor->EntityContainer();
    // While the entity is being inserted, the stored ticks are neither applied nor overwritten:
    // both filters start off, so the empty parameters of a new entity are not hidden, and
    // DoSaveState leaves the user's saved choice alone.
    FCanSaveChecks = !(ec && ec->UserEditMode() == uemInsert);
    // The period is loaded before the ticks are set because its OnChange handler may change
    // acActiveOnly; in this order the stored tick has the last word.
    if (FPeriod)
        FPeriod->LoadState(SectionName(), QStringLiteral("period"));
    acHideEmpty->setChecked(FCanSaveChecks && GlobalReadBoolean(SectionName(), QStringLiteral("acHideEmpty"), false));
    acActiveOnly->setChecked(FCanSaveChecks && GlobalReadBoolean(SectionName(), QStringLiteral("acActiveOnly"), false));
    if (auto *sw = static_cast<TswVSTWrapper *>(Wrapper())) {
        sw->CancelSort(false);
        sw->GroupByFields(FEditor->ParamsTablesCount() > 1 ? QStringLiteral("params_table_caption;category_name")
                                                             : QStringLiteral("category_name"),
                          false);
    }
}

void TframeEntityParams::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    if (FPeriod)
        FPeriod->SaveState(SectionName(), QStringLiteral("period"));
    if (FCanSaveChecks)
        if (TGlobalConfig *config = GlobalConfig()) {
            config->WriteBoolean(SectionName(), QStringLiteral("acHideEmpty"), acHideEmpty->isChecked());
            config->WriteBoolean(SectionName(), QStringLiteral("acActiveOnly"), acActiveOnly->isChecked());
        }
}

void TframeEntityParams::DoRefresh()
{
    // Reindex first, rebuild the nodes afterwards: MakeNodes works from the record set, so nodes
    // built earlier would still reflect the previous filter state.
    if (auto *set = dynamic_cast<TbuCustomRecordsFilter *>(Records()))
        set->FullReindex();
    TswDataFrameWrapper::DoRefresh();
    if (Wrapper())
        Wrapper()->MakeNodes();
}

bool TframeEntityParams::RowVisible(TbuRecord ARow) const
{
    if (!FEditor)
        return true;
    // A row counts as empty only without a value and without either date; a dated row whose value
    // is blank still holds user input.
    const bool emptyRow = FEditor->Text(ARow, "v_value").isEmpty() && FEditor->Value(ARow, "v_begin_dt").isNull()
        && FEditor->Value(ARow, "v_end_dt").isNull();
    // Required parameters and those with a default stay visible even when empty, so the user can
    // still see and fill them. When this filter is on, its answer is final and the period rule
    // below is not reached.
    if (acHideEmpty && acHideEmpty->isChecked())
        return FEditor->Value(ARow, "required").toBool() || !FEditor->Text(ARow, "def_value").isEmpty() || !emptyRow;
    // isHidden() tells whether the bar was explicitly hidden, as DoLoadState does for sets without
    // dates. isVisible() would also be false while the whole frame is not on screen yet.
    // Parameters without date history ignore the period.
    if (tbPeriod && !tbPeriod->isHidden() && acActiveOnly && acActiveOnly->isChecked() && FPeriod
        && FEditor->Value(ARow, "use_date_history").toBool()) {
        const TDateTime b = EF(FEditor, "v_begin_dt")->AsDatetime(ARow);
        const TDateTime e = EF(FEditor, "v_end_dt")->AsDatetime(ARow);
        return FPeriod->Intersected(b, e, true);
    }
    return true;
}

QString TframeEntityParams::ValueDisplayText(TbuRecord ARow) const
{
    // The raw value decides which text is shown: if it is empty, the default's display text,
    // otherwise the value's own. A default therefore appears in the grid although nothing is
    // stored.
    QString text = FEditor->Text(ARow, "v_value").isEmpty() ? FEditor->Text(ARow, "display_def_value")
                                                         : FEditor->Text(ARow, "v_display_value");
    if (text.isEmpty())
        return text;
    const QString letter = FEditor->Text(ARow, "value_type");
    const int type = ParamValueType(letter.isEmpty() ? QChar() : letter.at(0), FEditor->Text(ARow, "param_code"));
    // Any text other than "1" or "Да" is shown as "Нет", including "0". Empty text has already
    // returned above, so an unset flag stays blank instead of reading as "Нет".
    if (type == 8)
        return text == QLatin1String("1") || text == QStringLiteral("Да") ? QStringLiteral("Да") : QStringLiteral("Нет");
    // The mask has a fixed length, so it does not reveal how long the value is, only that there is
    // one.
    if (type == 9)
        return QStringLiteral("********");
    return text;
}

bool TframeEntityParams::Allow(TAllowVerb Verb)
{
    if (!TswDataFrameWrapper::Allow(Verb))
        return false;
    if (!FEditor || Verb == avView)
        return true;
    // Without a current row, editable is false, so adding, editing and deleting are all refused;
    // viewing was already allowed above.
    TbuRecord R = CurrentRecord();
    const bool editable = FEditor->CanEdit() && R && !FEditor->Value(R, "is_readonly").toBool();
    switch (Verb) {
    // A further value makes sense only for a parameter that may hold several at once or one after
    // another in time. The current row must already be filled; otherwise the user should fill that
    // one first.
    case avNew:
        return editable && (FEditor->Value(R, "is_not_unique").toBool() || FEditor->Value(R, "use_date_history").toBool())
            && !FEditor->Text(R, "v_value").isEmpty();
    case avEdit:
        return editable;
    // Deleting needs something to remove: a value or at least one date. An entirely empty row is
    // just the offer of the parameter.
    case avDelete:
        return editable
            && (!FEditor->Text(R, "v_value").isEmpty() || !FEditor->Value(R, "v_begin_dt").isNull()
                || !FEditor->Value(R, "v_end_dt").isNull());
    default:
        return true;
    }
}

void TframeEntityParams::CheckRequired()
{
    if (!FEditor)
        return;
    TswContainerBuffer *ed = FEditor->EditorBuffer();
    // The loop updates records in the buffer it goes through, so it runs over a copy of the list.
    const QList<TbuRecord> rows(ed->Records()->begin(), ed->Records()->end());
    for (TbuRecord R : rows) {
        // The editor's visibility is tested here, not RowVisible: a parameter hidden by the grid's
        // own ticks is still required, one filtered out by the editor is not.
        if (!FEditor->Value(R, "required").toBool() || !FEditor->Text(R, "v_value").isEmpty()
            || !FEditor->IsVisibleRow(R))
            continue;
        const QString def = FEditor->Text(R, "def_value");
        // A missing value with a default is no error: the default is written as the row's value,
        // together with its display text, and the check goes on. Such fills remain even if a later
        // row raises.
        if (!def.isEmpty()) {
            EF(FEditor, "v_value")->SetAsString(R, def);
            EF(FEditor, "v_display_value")->SetAsString(R, FEditor->Text(R, "display_def_value"));
            ed->UpdateRecord(R);
            continue;
        }
        // The quick filter is reset first so that it cannot hide the offending row. The index is
        // tested because the frame's other filters may still exclude it, and then it cannot be
        // made current.
        if (auto *sw = static_cast<TswVSTWrapper *>(Wrapper())) {
            sw->ResetQuickFilter();
            if (Records() && Records()->FindRecordIndex(R) >= 0)
                SetCurrentRecord(R);
        }
        EParamRequired::Error(FEditor->Text(R, "name"));
    }
}

// Raw value and display text must change together, since the grid shows v_display_value while
// v_value is what the cell edits. OnChangeParam fires only for the value, OnChange for a change in
// any field, dates included.
void TframeEntityParams::AfterValueEdit(TbuField *AField, TbuRecord ARow)
{
    if (!FEditor || !ARow)
        return;
    if (AField && AField->Name() == QLatin1String("v_value")) {
        const QString letter = FEditor->Text(ARow, "value_type");
        const int type = ParamValueType(letter.isEmpty() ? QChar() : letter.at(0), FEditor->Text(ARow, "param_code"));
        QString value = FEditor->Text(ARow, "v_value");
        // Addresses and lists come raw from their dialogs. The cell trims also under no_trim:
        // that flag is the memo dialog's.
        if (type != 6 && type != 10 && type != 11)
            value = TrimNbsp(value);
        EF(FEditor, "v_value")->SetAsString(ARow, value);
        EF(FEditor, "v_display_value")->SetAsString(ARow, FEditor->ServerDisplayText(FEditor->Text(ARow, "param_code"), value));
        // The grid's pending edit copy is no row yet: its post announces it. Announcing it here
        // would put the copy into the editor's rows, where it outlives the post.
        if (ARow != FEditor->EditorBuffer()->UserNewRecord())
            FEditor->EditorBuffer()->UpdateRecord(ARow);
        if (FEditor->OnChangeParam)
            FEditor->OnChangeParam(FEditor->Text(ARow, "param_code"), value);
    }
    if (FEditor->OnChange)
        FEditor->OnChange(FEditor);
}

// Only v_value gets a special editor; other fields keep the one they came with. Types 1 and 8
// replace the widget and return at once, while the rest add buttons, validators and checks to the
// existing line edit.
void TframeEntityParams::SetupValueEditor(TswVSTEditLink *Link, QWidget *&AEditor, TswCEPropertyKind &AKind)
{
    if (!Link || !FEditor || !Link->Field() || Link->Field()->Name() != QLatin1String("v_value"))
        return;
    TbuRecord R = Link->Record();
    const QString letter = FEditor->Text(R, "value_type");
    const int type = ParamValueType(letter.isEmpty() ? QChar() : letter.at(0), FEditor->Text(R, "param_code"));
    TswFieldEditor *fe = Link->Editor();
    auto *edit = qobject_cast<QLineEdit *>(AEditor);
    switch (type) {
    case 1: { // a date typed in the program's short format
        auto *d = new QDateEdit(AEditor ? AEditor->parentWidget() : nullptr);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        d->setFrame(false);
        AEditor = d;
        AKind = pkSimple;
        if (fe) {
            fe->ReplaceEditor(d, pkSimple);
            fe->OnLoadValue = [d](TswFieldEditor *S, TbuRecord Rec) {
                // The value is text in exactly this format: "31.12.2024" is loaded, while an empty
                // value or "2024-12-31" does not parse and opens at today's date. OnSaveValue
                // writes the same format back, so the two must be changed together.
                const QDate v = QDate::fromString(S->Field()->AsString(Rec), QStringLiteral("dd.MM.yyyy"));
                d->setDate(v.isValid() ? v : QDate::currentDate());
            };
            fe->OnSaveValue = [d](TswFieldEditor *S, TbuRecord Rec) {
                S->Field()->SetAsString(Rec, d->date().toString(QStringLiteral("dd.MM.yyyy")));
            };
        }
        return;
    }
    case 8: { // a check box: ticked "1", unticked "0", grey empty
        auto *c = new QCheckBox(AEditor ? AEditor->parentWidget() : nullptr);
        // The third state stands for "no value", which must stay distinct from "0".
        c->setTristate(true);
        AEditor = c;
        AKind = pkCheckBox;
        if (fe) {
            fe->ReplaceEditor(c, pkCheckBox);
            fe->OnLoadValue = [c](TswFieldEditor *S, TbuRecord Rec) {
                const QString v = S->Field()->AsString(Rec);
                // Empty gives grey, "0" unticked, and any other text ticked. Saving normalises it:
                // a value stored as "Да" loads as ticked and is written back as "1".
                c->setCheckState(v.isEmpty() ? Qt::PartiallyChecked : v == QLatin1String("0") ? Qt::Unchecked : Qt::Checked);
                c->setText(c->checkState() == Qt::Checked ? QStringLiteral(" Да ")
                                                          : c->checkState() == Qt::Unchecked ? QStringLiteral(" Нет ") : QString());
            };
            fe->OnSaveValue = [c](TswFieldEditor *S, TbuRecord Rec) {
                S->Field()->SetAsString(Rec, c->checkState() == Qt::PartiallyChecked ? QString()
                                                 : c->checkState() == Qt::Checked ? QStringLiteral("1")
                                                                                  : QStringLiteral("0"));
            };
        }
        return;
    }
    default:
        break;
    }
    if (edit && (type == 10 || type == 11) && fe) {
        // The picker writes the raw keys; typed characters open it instead.
        edit->setReadOnly(true);
        fe->AddButton();
        fe->OnClickButton = [this, fe, R, edit](QObject *, TswFieldEditor *) {
            GuardedCall([&] {
                // Picking starts from the text in the cell, not from the record, so opening the
                // picker again shows the choice made a moment ago and not yet posted.
                QString raw = edit->text();
                fe->LockEditing();
                // The unlock sits in a destructor so that editing is released on each way out,
                // including cancelling and an exception thrown by ListChoices.
                struct TUnlock
                {
                    TswFieldEditor *E;
                    ~TUnlock() { E->UnlockEditing(); }
                } unlock{fe};
                if (PickListValue(R, raw)) {
                    edit->setText(raw);
                    // QLineEdit::setText clears the modified flag, so it has to be set again
                    // afterwards or the picked value would look like an untouched cell.
                    edit->setModified(true);
                }
            });
        };
    }
    if (edit && fe && (type == 6 || type == 12 || type == 14)) {
        QAction *button = fe->AddButton();
        if (type == 12 && button)
            button->setToolTip(QStringLiteral("Перейти по ссылке"));
        // An address is changed only through its dialog. Links and memo texts can also be typed
        // straight into the cell.
        if (type == 6)
            edit->setReadOnly(true);
        fe->OnClickButton = [this, fe, R, edit, type](QObject *, TswFieldEditor *) {
            GuardedCall([&] {
                QString text = edit->text();
                if (type == 12) {
                    // The link is opened only as a web or mail address, never as a command.
                    const QUrl url = QUrl::fromUserInput(text);
                    // fromUserInput completes a bare host name with http, so that opens too,
                    // whereas a local path becomes a file URL and is ignored. This branch never
                    // changes the value, so it needs no lock.
                    if (!text.isEmpty() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
                                            || url.scheme() == QLatin1String("mailto")))
                        QDesktopServices::openUrl(url);
                    return;
                }
                fe->LockEditing();
                struct TUnlock
                {
                    TswFieldEditor *E;
                    ~TUnlock() { E->UnlockEditing(); }
                } unlock{fe};
                bool ok = false;
                if (type == 6) {
                    ok = EditAddress(this, text, false, true, false, false,
                                     FEditor->Text(R, "params_table_name") + QStringLiteral(" '") + FEditor->Text(R, "param_code")
                                         + u'\'');
                } else {
                    TfrmInputValue dlg(this);
                    dlg.SetInputType(itMemo);
                    dlg.SetPrompt(FEditor->Text(R, "name") + u':');
                    dlg.SetNoTrim(FEditor->Value(R, "no_trim").toBool());
                    ok = dlg.Execute(text, QStringLiteral("Дополнительный параметр"));
                }
                if (ok) {
                    edit->setText(text);
                    edit->setModified(true);
                    edit->selectAll();
                }
            });
        };
    }
    if (edit) {
        switch (type) {
        case 4:
            edit->setValidator(new TInt64Validator(edit));
            break;
        case 5:
        case 7: {
            auto *v = new QDoubleValidator(edit);
            // The C locale fixes the point as the decimal separator whatever the user's regional
            // settings are, so "1.5" is accepted and "1,5" is not. Type 7 is also limited to two
            // decimals.
            v->setLocale(QLocale::c());
            v->setNotation(QDoubleValidator::StandardNotation);
            if (type == 7)
                v->setDecimals(2);
            edit->setValidator(v);
            break;
        }
        case 9:
            edit->setEchoMode(QLineEdit::Password);
            break;
        // Digits only, twelve at most; the pattern also accepts an empty text, so the value can be
        // cleared.
        case 13:
            edit->setMaxLength(12);
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            break;
        default:
            break;
        }
    }
    // A value that was valid must stay valid; one stored invalid is not checked.
    if (fe && IsValidParamValue(FEditor->Text(R, "v_value"), type)) {
        // Clearing the cell is always allowed here; a missing required value is caught later by
        // CheckRequired.
        fe->OnCheckValue = [fe, type](TswFieldEditor *, bool &Allow) {
            const QString text = fe->Value().toString();
            Allow = text.isEmpty() || IsValidParamValue(text, type);
        };
    }
}

// The result is a container of its own, and AKeyField belongs to it: the field may be used only
// while the caller keeps the returned pointer alive.
std::unique_ptr<TbuDataContainer> TframeEntityParams::ListChoices(TbuRecord ARow, TbuField *&AKeyField, bool &AMultiSelect)
{
    AKeyField = nullptr;
    AMultiSelect = false;
    TbuDatabase *db = ParamsDatabase();
    TbuDataContainer *types = ParamsContainer(QStringLiteral("list_type_codes"));
    EnsureLoaded(types);
    const QString code = FEditor->Text(ARow, "value_type_code");
    TbuRecord type = nullptr;
    // An empty code is refused before the lookup, and Locate must both succeed and yield a record;
    // everything after this line relies on the type row.
    if (code.isEmpty() || !types->Locate(types->FieldByName(u"value_type_code"), QVariant(code), type) || !type)
        throw Exception(QStringLiteral("Ошибка инициализации списочного типа"));
    AMultiSelect = types->FieldByName(u"is_multy")->AsBool(type);
    const QString letter = FEditor->Text(ARow, "value_type");
    std::unique_ptr<TbuDataContainer> choices;
    if (letter == QLatin1String("U")) {
        TbuDataContainer *values = ParamsContainer(QStringLiteral("list_type_code_values"));
        // Working on a clone keeps the shared values container intact: it is narrowed to one type
        // code here, and rows may be deleted from it further down.
        choices = values->CreateClone(QString(), QStringLiteral("_choice"), ccoIndexes, QString());
        choices->SQLCheckUpByFK(choices->FieldByName(u"value_type_code"), QVariant(code));
        AKeyField = choices->FieldByName(u"value");
    } else {
        const QString table = types->FieldByName(u"lk_table")->AsString(type);
        const QString key = types->FieldByName(u"lk_lkey")->AsString(type);
        const QStringList shown = types->FieldByName(u"lk_lres")->AsString(type).split(u';', Qt::SkipEmptyParts);
        // A table the program already has a container for lends its field definitions. Otherwise a
        // minimal container is built: with key "id" and columns "id;name" it gets id as the
        // primary key and name, the key not being created twice.
        if (TbuDataContainer *known = db->FindContainerByRefName(table)) {
            choices = known->CreateClone(QString(), QStringLiteral("_choice"), ccoIndexes, QString());
        } else {
            choices = std::make_unique<TbuDataContainer>(db, table + QStringLiteral("_choice"), table);
            choices->CreateField(key, fkData, ftuWideString, ffuPrimaryKey, key);
            for (const QString &n : shown)
                if (n != key)
                    choices->CreateField(n, fkData, ftuWideString, ffuLocalizable, n);
        }
        choices->SetDBConnection(DM ? DM->DBConnection() : nullptr);
        // The condition's placeholders {?field} become binds of the entity's edited values.
        choices->ClearBindVars();
        QString filter = types->FieldByName(u"lk_filter")->AsString(type);
        QString where;
        int bind = 0;
        TbuDataContainer *entity = FEditor->EntityContainer();
        TbuRecord edited = entity ? entity->UserNewRecord() : nullptr;
        // For "a={?b}", open is 2 and close is 5; the name starts at open + 2, past "{?", and has
        // 5 - 2 - 2 = 1 character, "b". The result is "a=:1" with bind 1 holding the edited b.
        // Scanning resumes after the brace.
        for (int i = 0; i < filter.size();) {
            const int open = filter.indexOf(u'{', i);
            const int close = open < 0 ? -1 : filter.indexOf(u'}', open);
            // With no complete placeholder left, the remaining text is copied as it is and the
            // scan ends; this also covers an opening brace that is never closed.
            if (open < 0 || close < 0) {
                where += filter.mid(i);
                break;
            }
            where += filter.mid(i, open - i);
            const QString name = filter.mid(open + 2, close - open - 2);
            TbuField *f = entity && edited ? entity->FindField(name) : nullptr;
            // Without an entity there are no edited values to bind, so the placeholder is copied
            // unchanged into the condition.
            if (!entity) {
                where += filter.mid(open, close - open + 1);
            } else if (f) {
                // Binds are numbered from 1 in order of appearance, so a field used twice gets two
                // binds with the same value.
                const QString b = QString::number(++bind);
                choices->BindVariables()->Add(b, f->AsVariant(edited));
                where += u':' + b;
            }
            i = close + 1;
        }
        choices->SQLCheckUp(true, true, where);
        // The list type names table columns, but a cloned container may call its fields
        // differently, hence the second lookup by reference name. The visibility test below
        // compares both names for the same reason.
        AKeyField = choices->FindField(key);
        if (!AKeyField)
            AKeyField = choices->FieldByRefName(key);
        for (TbuField *f : *choices->Fields()) {
            const bool visible = shown.contains(f->RefName()) || shown.contains(f->Name());
            // Listed columns lose both hiding flags, whatever the cloned definition said; the
            // others are hidden from the user but stay loaded. The key may be among the hidden
            // ones and is still used for the result.
            f->SetOptions(visible ? f->Options() & ~TbuFieldOptions(ffuNotVisible | ffuUserNotVisible)
                                  : f->Options() | ffuUserNotVisible);
        }
    }
    if (FEditor->OnLookupFilter) {
        // Rejected rows are collected first and deleted afterwards, since deleting while walking
        // Records() would disturb the loop.
        QList<TbuRecord> drop;
        for (TbuRecord r : *choices->Records()) {
            bool accept = true;
            FEditor->OnLookupFilter(r, accept);
            if (!accept)
                drop << r;
        }
        for (TbuRecord r : drop)
            choices->DeleteRecord(r);
    }
    return choices;
}

// Keys "3" and "7" give "3;7", and no rows give an empty text. PickListValue splits on the same
// character, so a key must not contain ";".
QString TframeEntityParams::KeysText(TbuField *AKeyField, const std::vector<TbuRecord> &ARows)
{
    QStringList keys;
    for (TbuRecord r : ARows)
        keys << AKeyField->AsString(r);
    return keys.join(u';');
}

// ARaw is written only after confirmation; on cancel it keeps the caller's text. The choices
// container lives to the end of the method because key and chosen point into it.
bool TframeEntityParams::PickListValue(TbuRecord ARow, QString &ARaw)
{
    TbuField *key = nullptr;
    bool multi = false;
    std::unique_ptr<TbuDataContainer> choices = ListChoices(ARow, key, multi);
    const QStringList current = ARaw.split(u';', Qt::SkipEmptyParts);
    std::vector<TbuRecord> chosen;
    for (TbuRecord r : *choices->Records())
        if (current.contains(key->AsString(r)))
            chosen.push_back(r);
    if (multi) {
        if (!ChooseCheckedRecords(this, choices->Records(), chosen))
            return false;
    } else {
        // A type with a single choice takes only the first matching row as its starting point,
        // even if the text holds several keys.
        TbuRecord one = chosen.empty() ? nullptr : chosen.front();
        if (!ChooseRecord(this, choices->Records(), one))
            return false;
        // A confirmed choice without a record yields an empty list, so the value becomes an empty
        // text, which is how a single choice is cleared.
        chosen.assign(one ? 1 : 0, one);
    }
    ARaw = KeysText(key, chosen);
    return true;
}

void TframeEntityParams::acNewAsCopyExecute()
{
    if (!FEditor)
        return;
    TbuRecord R = CurrentRecord();
    if (!R)
        return;
    // An open cell edit is finished first, so that its value is in the row before a copy is made
    // and dates move. If the grid refuses to end it, nothing is added.
    if (vstData && vstData->IsEditing() && !vstData->EndEditNode()) {
        QApplication::beep();
        return;
    }
    TswContainerBuffer *ed = FEditor->EditorBuffer();
    TbuRecord N = FEditor->AddRowFor(R);
    if (FEditor->Value(R, "use_date_history").toBool()) {
        const bool useTime = FEditor->UseTime();
        const TDateTime now = Now(useTime);
        // The smallest gap between two periods: one second when times are used, otherwise one day.
        // Neighbouring periods must not share a unit, which CheckPeriods refuses.
        const TDateTime step = useTime ? 1.0 / 86400 : 1.0;
        TbuField *fb = EF(FEditor, "v_begin_dt");
        TbuField *fe = EF(FEditor, "v_end_dt");
        // The open period is closed so the new one can follow. With today 45000 and a begin of
        // 44990, the end is max(44991, 44999) = 44999 and the new row begins today. If it began
        // today, it ends at 45001 and the new one begins at 45002.
        if (fe->IsNull(R)) {
            const TDateTime end = std::max(fb->AsDatetime(R) + step, now - step);
            fe->SetAsDateTime(R, end);
            fb->SetAsDateTime(N, end + step);
            ed->UpdateRecord(R);
        } else {
            TDateTime B = 0, E = 0;
            // The current period is already closed, so the new one goes after all shown values of
            // the same parameter in the same table. For 44900-44950 and 44960-44980, B is 44960
            // and E is 44980, and the new row begins at 44981.
            for (TbuRecord o : *Records()) {
                // The new row itself is skipped: it has no end yet, so the code below would close
                // it and push the computed begin further on.
                if (o == N || FEditor->Text(o, "param_code") != FEditor->Text(R, "param_code")
                    || FEditor->Text(o, "params_table_name") != FEditor->Text(R, "params_table_name"))
                    continue;
                if (fe->IsNull(o)) {
                    fe->SetAsDateTime(o, std::max(fb->AsDatetime(o) + step, now - step));
                    ed->UpdateRecord(o);
                }
                B = std::max(B, fb->AsDatetime(o));
                E = std::max(E, fe->AsDatetime(o));
            }
            fb->SetAsDateTime(N, std::max(E, B + step) + step);
        }
        ed->UpdateRecord(N);
    }
    // The new row must enter the filtered set and get a node before it can be made current, so
    // SetCurrentRecord comes last.
    if (auto *set = dynamic_cast<TbuCustomRecordsFilter *>(Records()))
        set->FullReindex();
    if (Wrapper())
        Wrapper()->MakeNodes();
    SetCurrentRecord(N);
}

void TframeEntityParams::acEditExecute()
{
    TGridVSTEditWrapper *w = EditWrapper();
    TbuRecord R = CurrentRecord();
    if (!w || !R || !vstData || vstData->IsEditing())
        return;
    // Editing starts in the value column whichever cell has the focus. Whether the row may be
    // edited is still decided by OnCanEdit.
    if (TVirtualTreeColumn *c = w->FindColumn(QStringLiteral("v_value")))
        vstData->EditNode(vstData->FocusedNode(), c->Index());
}

void TframeEntityParams::acDeleteExecute()
{
    if (!FEditor)
        return;
    TbuRecord R = CurrentRecord();
    if (!R)
        return;
    // A pending edit is dropped, not posted, because its row is about to be cleared or removed.
    if (vstData && vstData->IsEditing())
        vstData->CancelEditNode();
    // The current row is counted too, so 2 or more means another value of this parameter remains
    // in the same table.
    int same = 0;
    for (TbuRecord o : *Records())
        if (FEditor->Text(o, "param_code") == FEditor->Text(R, "param_code")
            && FEditor->Text(o, "params_table_name") == FEditor->Text(R, "params_table_name"))
            ++same;
    TswContainerBuffer *ed = FEditor->EditorBuffer();
    if (same >= 2) {
        // These pointers lead from the editor row to the table buffer and the record its value was
        // loaded from. They are read before the row is deleted. A row added by hand and never
        // stored has no record, so only the editor row goes.
        auto *buffer = static_cast<TswContainerBuffer *>(EF(FEditor, "v_container")->AsPointer(R));
        auto stored = static_cast<TbuRecord>(EF(FEditor, "v_record")->AsPointer(R));
        if (buffer && stored)
            buffer->UserDelete(stored);
        ed->DeleteRecord(R);
    } else {
        // The last row of a parameter is emptied instead of removed, so the parameter stays in the
        // grid and can be filled again. v_container and v_record are left as they are, which keeps
        // the row tied to its stored record.
        for (const char *n : {"v_value", "v_display_value", "v_begin_dt", "v_end_dt"})
            EF(FEditor, n)->SetNull(R);
        ed->UpdateRecord(R);
    }
    if (auto *set = dynamic_cast<TbuCustomRecordsFilter *>(Records()))
        set->FullReindex();
    if (Wrapper())
        Wrapper()->MakeNodes();
}
