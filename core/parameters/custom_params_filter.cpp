/*
 * Shows the client parameters as a tree of kinds, categories and parameters, lets the user enter a
 * value per parameter, and turns the filled rows into query conditions; in select mode it offers
 * check boxes instead. Loading configures the tree wrapper and then refreshes, which reads the
 * rows from the database into a local container. Visibility is worked out in ApplyVisibility:
 * search and empty branches fill two sets of hidden records, and the records filter installed at
 * initialisation reads them. Edits go through SetValue and, when the text has changed, Changed.
 * Both dialog callbacks exchange data through a caller's structure.
 */
#include "parameters/custom_params_filter.h"

#include "parameters/custom_params.h"

#include "base/db_connection.h"
#include "base/dbg.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/cell_editing.h"
#include "ui/colors.h"
#include "ui/data_form.h"
#include "ui/field_conditions.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "ui/period_selector.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

// When set, this is called by DoubleClickRow in place of the modal period dialog; it edits the
// dates it is given and returns true to accept them.
std::function<bool(TDataDate &)> TframeCustomParamsFilter::EditDateRangeHook;
// Replaces showing the selection list. It gets the prepared list and the cell's screen rectangle
// and returns true to accept the ticks.
std::function<bool(TfrmMultiselectWrapper *, const QRect &)> TframeCustomParamsFilter::ShowLookupHook;

namespace {

// One format for reading, showing and building conditions, so date texts stored in a value can be
// read back.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Describes one column of the local container; EnsureSourceContainer turns Key into the
// primary-key option and Hidden into the not-visible one.
struct TParamField
{
    const char *Name;
    TbuDataType Type;
    const char *Caption;
    bool Key, Hidden;
};

// The code reads these columns by name, so a renamed entry must be changed in the F and CharOf
// calls as well. parent_id refers to id and builds the tree.
const TParamField kFields[] = {
    {"id", ftuString, "id", true, true},
    {"parent_id", ftuString, "parent_id", false, true},
    {"param_entity", ftuChar, "param_entity", false, true},
    {"category_type", ftuChar, "category_type", false, true},
    {"name", ftuWideString, "Параметр", false, false},
    {"value", ftuWideString, "Зачение", false, false},
    {"value_type", ftuChar, "value_type", false, true},
    {"value_type_code", ftuString, "value_type_code", false, true},
    {"color", ftuInt64, "color", false, true},
};

// Kind rows in money green, category rows in the tooltip colour.
constexpr TColor kKindColor = 0xC0DCC0;

QString DateText(TDateTime D)
{
    // Zero stands for an open bound and gives an empty text; ReadDate maps an empty or unreadable
    // text back to zero.
    return D == 0 ? QString() : DateTimeToQDateTime(D).toString(kDateFormat);
}

TDateTime ReadDate(const QString &T)
{
    const QDate D = QDate::fromString(T.trimmed(), kDateFormat);
    return D.isValid() ? QDateTimeToDateTime(QDateTime(D, QTime())) : TDateTime(0);
}

// A check box image in one of three states: empty, ticked, undefined.
QIcon CheckIcon(int State)
{
    QPixmap P(16, 16);
    P.fill(Qt::transparent);
    QPainter Pn(&P);
    QStyleOptionButton O;
    O.rect = QRect(1, 1, 14, 14);
    // State 0 draws an empty box, 1 a ticked one, and any other number the undefined look.
    O.state = QStyle::State_Enabled | (State == 0 ? QStyle::State_Off : State == 1 ? QStyle::State_On
                                                                                    : QStyle::State_NoChange);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &O, &Pn);
    return QIcon(P);
}

} // namespace

TframeCustomParamsFilter::TframeCustomParamsFilter(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("fraCustomParamsFilter"));
    // Must be set before the wrapper is created. The frame casts its wrapper to
    // TGridVSTEditWrapper, and swDataFrameLoadData gives up when that cast fails.
    WrapperClass = [](QWidget *AForm, TVirtualStringTree *ATree, const QString &Id) -> std::unique_ptr<TswVSTWrapper> {
        return std::make_unique<TGridVSTEditWrapper>(AForm, ATree, Id);
    };
    SetUseTools(false);
    tbCaption = new QToolBar(QStringLiteral("tbCaption"), this);
    tbCaption->setObjectName(QStringLiteral("tbCaption"));
    lblCaption = new QLabel(QStringLiteral("Фильтр по дополнительным параметрам"), tbCaption);
    QFont Bold = lblCaption->font();
    Bold.setBold(true);
    lblCaption->setFont(Bold);
    tbCaption->addWidget(lblCaption);
    // The data toolbar may be missing. The search field is created in both cases, because the rest
    // of the frame uses edSearch without a null test.
    if (tbData) {
        tbData->clear();
        edSearch = new QLineEdit(tbData);
        edSearch->setObjectName(QStringLiteral("edSearch"));
        edSearch->setClearButtonEnabled(true);
        tbData->addWidget(edSearch);
    } else {
        edSearch = new QLineEdit(this);
    }
    acSearch = new TbvxAction(QStringLiteral("acSearch"), QStringLiteral("Искать"), this);
    acFilter = new TbvxAction(QStringLiteral("acFilter"), QStringLiteral("Фильтровать"), this);
    // With auto-check the action has switched its own state, and its handler below just applies
    // the visibility anew.
    acFilter->SetAutoCheck(true);
    acFilter->SetChecked(false);
    if (tbData) {
        tbData->addAction(acSearch);
        tbData->addAction(acFilter);
    }
    if (auto *Column = qobject_cast<QVBoxLayout *>(layout())) {
        Column->insertWidget(0, tbCaption);
    }
    acSearch->OnExecute = [this](TbvxAction *) { GuardedCall([this] { FindNextMatch(true); }); };
    acFilter->OnExecute = [this](TbvxAction *) { GuardedCall([this] { ApplyVisibility(true); }); };
    connect(edSearch, &QLineEdit::textChanged, this, [this] { GuardedCall([this] { edSearchChange(); }); });
    // Lets eventFilter catch Enter and the arrow keys while the focus stays in the search field.
    edSearch->installEventFilter(this);
    // The order is the index used by OnGetImageIndexEx: 0 empty, 1 ticked, 2 undefined.
    FChecks = {CheckIcon(0), CheckIcon(1), CheckIcon(2)};

    // The life cycle runs through these handlers: the container is set up on init, the wrapper on
    // load, the rows on refresh, and the lookup set is released on done.
    OnInit = [this](TswDataFrame *) { swDataFrameInit(); };
    OnLoadData = [this](TswDataFrame *) { swDataFrameLoadData(); };
    OnRefresh = [this](TswDataFrame *) { swDataFrameRefresh(); };
    // The layout loaded after the data sets the columns' widths again.
    OnLoadState = [this](TswDataFrame *) { FitNameColumn(); };
    OnDone = [this](TswDataFrame *) { swDataFrameDone(); };
    vstData->OnDblClick = [this] { GuardedCall([this] { vstDataDblClick(); }); };
    // Before the wrapper hooks the tree: it chains what it finds.
    vstData->OnKeyDown = [this](int &Key, Qt::KeyboardModifiers) {
        // Delete clears the current row's value when it has one. Setting Key to 0 marks the press
        // as handled; with an empty value, a read-only grid or no current row the key passes on
        // untouched.
        if (Key != Qt::Key_Delete || ReadOnly() || !Wrapper())
            return;
        if (TbuRecord R = Wrapper()->CurrentRecord(); R && !Value(R).isEmpty()) {
            DeleteValue(R);
            Key = 0;
        }
    };
    vstData->OnGetImageIndexEx = [this](PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool &,
                                        int &ImageIndex, const std::vector<QIcon> *&ImageList) {
        // Nodes are asked for several kinds of image; the box belongs to the normal and selected
        // ones alone.
        if (!Wrapper() || (Kind != ikNormal && Kind != ikSelected))
            return;
        TbuRecord R = Wrapper()->GetNodeRecord(Node);
        if (!R)
            return;
        TVirtualTreeColumn *ValueCol = Wrapper()->FindColumn(QStringLiteral("value"));
        if (ValueCol && Column == ValueCol->Index() && CharOf(R, "value_type") == u'B'
            && CharOf(R, "param_entity") == u'P') {
            const QString V = Value(R);
            // The three states mirror the stored text: empty means the parameter is not part of
            // the filter, 0 means no, anything else yes. DisplayValue returns a blank for such
            // rows, so the box carries the meaning.
            ImageIndex = V.isEmpty() ? 2 : V == QLatin1String("0") ? 0 : 1;
            ImageList = &FChecks;
        }
    };
}

TframeCustomParamsFilter::~TframeCustomParamsFilter() = default;

QString TframeCustomParamsFilter::GetCaption()
{
    return QStringLiteral("Дополнительные параметры");
}

TbuDataContainer *TframeCustomParamsFilter::EnsureSourceContainer()
{
    TbuDatabase *Db = ParamsDatabase();
    if (!Db)
        return nullptr;
    // The definition is created once per database and found again by later frames; each frame then
    // works on its own clone.
    if (TbuDataContainer *C = Db->FindContainer(QStringLiteral("client_entity_params")))
        return C;
    // A local container: its rows come from the routine, never from a table of that name.
    TbuDataContainer *C = Db->CreateContainer(QStringLiteral("client_entity_params"), QString());
    C->SetCaption(QStringLiteral("Дополнительные параметры|Дополнительный параметр"));
    for (const TParamField &P : kFields) {
        TbuFieldOptions O;
        if (P.Key)
            O |= ffuPrimaryKey;
        if (P.Hidden)
            O |= ffuNotVisible;
        // The field name serves as its source name too. Captions hold Cyrillic text, hence the
        // UTF-8 conversion below, while the names are plain Latin.
        TbuField *Fld = C->CreateField(QString::fromLatin1(P.Name), fkData, P.Type, O, QString::fromLatin1(P.Name));
        Fld->SetCaption(QString::fromUtf8(P.Caption));
    }
    C->CreateIndex(QStringLiteral("id"));
    return C;
}

TbuField *TframeCustomParamsFilter::F(const char *Name) const
{
    // Fields are looked up in this frame's own container, so the method must not be called before
    // Container is set.
    return Container()->FieldByName(QString::fromLatin1(Name));
}

// The first character of a field's text, or a null character for an empty one. The comparisons
// with letters elsewhere are then simply false for rows without a value type.
QChar TframeCustomParamsFilter::CharOf(TbuRecord R, const char *Field) const
{
    const QString S = F(Field)->AsString(R);
    return S.isEmpty() ? QChar() : S[0];
}

bool TframeCustomParamsFilter::ReadOnly() const
{
    auto *W = dynamic_cast<TGridVSTEditWrapper *>(Wrapper());
    // Select mode counts as read-only, since there the user ticks parameters and does not fill
    // them.
    return SelectMode() || (W && W->ReadOnly());
}

void TframeCustomParamsFilter::swDataFrameInit()
{
    if (TbuDataContainer *Src = EnsureSourceContainer())
        SetContainerAsClone(Src);
    if (!Container())
        return;
    // The shown text is computed from the row on demand, so the field keeps the raw value, such as
    // a list of ids, for Conditions.
    F("value")->SetOnGetDisplayText([this](TbuField *, TbuRecord R, QString &Text, const QString &) { Text = DisplayValue(R); });
    // A row passes when its category letter belongs to one of the visible entities and neither
    // hidden set contains it. A row with no letter is rejected. The filter reads the members at
    // call time, so changing them has no effect until the set is reindexed, which ApplyVisibility
    // does.
    SetRecordsFilter([this](TbuRecord R) {
        const QChar T = CharOf(R, "category_type");
        bool Kind = false;
        for (int K = 0; K < kSelectClientEntityCount; ++K)
            if (HasEntity(FVisibleEntities, TSelectClientEntity(K)) && CategoryTypeOfEntity(TSelectClientEntity(K)) == T
                && !T.isNull())
                Kind = true;
        return Kind && !FSearchHidden.count(R) && !FEmptyHidden.count(R);
    });
}

void TframeCustomParamsFilter::swDataFrameLoadData()
{
    auto *W = dynamic_cast<TGridVSTEditWrapper *>(Wrapper());
    if (!W)
        return;
    // Grouping and sorting are off because the order is fixed by swDataFrameRefresh and the
    // nesting by id and parent_id.
    W->SetUserCanGroup(false);
    W->SetUserCanSort(false);
    W->SetSelfTreeFields(QStringLiteral("id"), QStringLiteral("parent_id"), true);
    if (TbuField *Color = Container()->FindField(u"color"))
        W->SetColorField(Color);
    // The formatting is added once; the flag keeps a repeated load from adding it again.
    if (!FEmptyFormatSet) {
        // A parameter without a value shows its empty text dimmed.
        FEmptyFormatSet = true;
        TFieldConditionalFormatting *Empty = W->Formattings()->AddPrivate();
        Empty->SetFieldName(QStringLiteral("value"));
        Empty->SetFormatFieldName(QStringLiteral("value"));
        Empty->OnCompare = [this](TFieldCondition *, TbuRecord R, bool &Result) {
            // Kind and category rows have no value either, so the test for a parameter row keeps
            // them from being dimmed.
            Result = CharOf(R, "param_entity") == u'P' && Value(R).isEmpty();
        };
        Empty->SetFontColor(clInactiveCaption);
    }
    W->SetSqlQueryOptions(TSQLQueryOptions(sqoNoSQLQuery));
    W->SetReadOnly(SelectMode());
    W->SetAutoEdit(!SelectMode());
    W->SetEditingFields(QStringLiteral("value"));
    W->OnCanEdit = [this](TGridVSTEditWrapper *, TbuField *AField, TbuRecord R, bool &Allowed) {
        const QChar T = CharOf(R, "value_type");
        // Typing in the cell is allowed for parameter rows with a value type, except B, D, L and
        // U. Those four are changed by double click in DoubleClickRow, because their stored text
        // is a code, a pair of dates or a list of keys.
        Allowed = !ReadOnly() && AField == F("value") && CharOf(R, "param_entity") == u'P' && !T.isNull()
                  && T != u'B' && T != u'D' && T != u'L' && T != u'U';
        // Remembered as the edit begins, so that OnAfterEdit can tell a real change from an edit
        // that left the text as it was.
        if (Allowed)
            FLastValue = Value(R);
    };
    W->OnAfterEdit = [this](TGridVSTEditWrapper *, TbuField *, TbuRecord, TbuRecord NewRecord, bool &) {
        if (NewRecord && Value(NewRecord).compare(FLastValue, Qt::CaseInsensitive) != 0)
            Changed();
    };
    // With check boxes the value column has no use and is hidden.
    if (SelectMode()) {
        W->SetCheckType(ctCheckBox);
        if (TbuField *V = F("value"))
            V->SetVisible(false);
    }
    // The record set is handed over just when the wrapper does not hold it yet.
    if (W->Records() != Records())
        W->SetRecords(Records());
    if (TVirtualTreeColumn *C = W->FindColumn(QStringLiteral("value"))) {
        vstData->Header().SetAutoSizeIndex(C->Index());
        vstData->Header().SetOptions((vstData->Header().Options() | hoAutoResize) & ~hoDrag);
    }
    // Runs after the value column was made the auto-sized one, so the width given to the name
    // column is taken from it.
    FitNameColumn();
    if (tbData)
        tbData->setVisible(true);
    // From here on SetVisibleEntities takes effect at once. Refresh follows because the container
    // is still empty at this point.
    FDataLoaded = true;
    Refresh();
}

void TframeCustomParamsFilter::FitNameColumn()
{
    // Long parameter names need the room; the value column takes what is left.
    if (TVirtualTreeColumn *N = Wrapper() ? Wrapper()->FindColumn(QStringLiteral("name")) : nullptr; N && N->Width() < 240) {
        N->SetWidth(240);
    }
}

// Replaces the whole content with freshly created records, which start without a value. With no
// container or connection the present rows stay.
void TframeCustomParamsFilter::swDataFrameRefresh()
{
    TbuDataContainer *C = Container();
    TbuDBConnection *Conn = C ? C->DBConnection() : nullptr;
    if (!C || !Conn)
        return;
    // The parameters of all entity kinds are loaded, not just the visible ones. SetVisibleEntities
    // can therefore show another kind by filtering alone, without a new query.
    std::vector<TClientEntityParamRow> Rows =
        LoadClientEntityParams(Conn, CategoryTypesOf(~TSelectClientEntities(0)), FServiceClasses);
    // Kinds in their order, then names by the locale, case aside.
    std::stable_sort(Rows.begin(), Rows.end(), [](const TClientEntityParamRow &A, const TClientEntityParamRow &B) {
        // The sort is stable, so rows of the same kind with equal names keep the order in which
        // they were loaded.
        const int OA = CategoryTypeOrder(A.CategoryType), OB = CategoryTypeOrder(B.CategoryType);
        if (OA != OB)
            return OA < OB;
        return QString::localeAwareCompare(A.Name.toLower(), B.Name.toLower()) < 0;
    });
    // Tree and container are both locked while the rows are exchanged, and released in the
    // opposite order before the visibility is worked out.
    if (Wrapper())
        Wrapper()->Tree()->BeginUpdate();
    C->BeginUpdate();
    C->Clear();
    // Both sets hold pointers to the records just cleared, so they must be emptied together with
    // the container.
    FSearchHidden.clear();
    FEmptyHidden.clear();
    for (const TClientEntityParamRow &Row : Rows) {
        // Optional fields are set when there is something to store. A row without a parent thus
        // keeps an empty parent_id, which HideEmptyBranches takes as the sign of a top row.
        TbuRecord R = C->CreateRecord();
        F("id")->SetAsString(R, Row.Id);
        if (!Row.ParentId.isEmpty())
            F("parent_id")->SetAsString(R, Row.ParentId);
        F("param_entity")->SetAsString(R, QString(Row.ParamEntity));
        F("category_type")->SetAsString(R, QString(Row.CategoryType));
        F("name")->SetAsString(R, Row.Name);
        if (!Row.ValueType.isNull())
            F("value_type")->SetAsString(R, QString(Row.ValueType));
        if (!Row.ValueTypeCode.isEmpty())
            F("value_type_code")->SetAsString(R, Row.ValueTypeCode);
        // Parameter rows get no colour; a row of entity T gets the kind colour, and the remaining
        // ones the category colour.
        if (TbuField *Color = C->FindField(u"color"); Color && Row.ParamEntity != u'P')
            Color->SetAsInt64(R, Row.ParamEntity == u'T' ? kKindColor : clInfoBk);
        C->AddRecord(R);
    }
    C->EndUpdate();
    if (Wrapper())
        Wrapper()->Tree()->EndUpdate();
    // Applies the search text again to the new rows and builds the tree nodes.
    ApplyVisibility(true);
}

void TframeCustomParamsFilter::swDataFrameDone()
{
    // The lookup set is built over a container of the shared database, so it is let go when the
    // frame ends.
    FLookupRecords.reset();
}

void TframeCustomParamsFilter::SetVisibleEntities(TSelectClientEntities V)
{
    // Before the data is loaded the choice is just stored; the first refresh then applies it.
    // Later it takes effect without running the search again.
    FVisibleEntities = V;
    if (FDataLoaded)
        ApplyVisibility(false);
}

TbuRecord TframeCustomParamsFilter::FindRow(const QString &Id)
{
    TbuRecord R = nullptr;
    // Searches the container and not the filtered set, so rows hidden by the search are found as
    // well.
    if (Container() && Container()->Locate(F("id"), QVariant(Id), R))
        return R;
    return nullptr;
}

QString TframeCustomParamsFilter::Value(TbuRecord R)
{
    return R ? F("value")->AsString(R) : QString();
}

void TframeCustomParamsFilter::SetValue(TbuRecord R, const QString &V)
{
    if (!R)
        return;
    // An empty text is stored as null, so clearing a value brings the row back to its state after
    // loading.
    if (V.isEmpty())
        F("value")->SetNull(R);
    else
        F("value")->SetAsString(R, V);
    // Tells the container about the changed record once the field is written. This method does not
    // raise OnChange; callers do that after comparing the texts.
    Container()->UpdateRecord(R);
}

bool TframeCustomParamsFilter::IsRowShown(TbuRecord R)
{
    // The filtered record set decides, so a row rejected by the filter counts as not shown even
    // though it is in the container.
    return R && Records() && Records()->FindRecordIndex(R) >= 0;
}

TbuDataContainer *TframeCustomParamsFilter::LookupContainer(TbuRecord Row) const
{
    TbuDatabase *Db = ParamsDatabase();
    const QString Code = F("value_type_code")->AsString(Row);
    if (!Db || Code.isEmpty())
        return nullptr;
    TbuDataContainer *C = Db->FindContainer(Code);
    // A container that exists but is marked as ignored is treated like a missing one.
    return C && !C->IsIgnored() ? C : nullptr;
}

// Looks up a name for each key stored in a list value. Keys without a match are left out, so the
// result can be shorter than the value's list; DisplayValue shows question marks when its single
// key has no name.
QStringList TframeCustomParamsFilter::ChosenNames(TbuRecord Row)
{
    QStringList Out;
    const QChar T = CharOf(Row, "value_type");
    const QStringList Ids = SplitListValue(Value(Row));
    if (T == u'U') {
        TbuDataContainer *C = ParamsDatabase() ? ParamsDatabase()->FindContainer(QStringLiteral("list_type_code_values"))
                                               : nullptr;
        if (!C)
            return Out;
        C->SQLCheckUp(true, false);
        const QString Code = F("value_type_code")->AsString(Row);
        for (const QString &V : Ids) {
            TbuRecord R = nullptr;
            // Values of type U share one container, so the list's code and the value form the key
            // together.
            const QVariant Key[] = {QVariant(Code), QVariant(V)};
            if (C->Locate(QStringLiteral("value_type_code;value"), TbuValues(Key), R) && R)
                Out << C->FieldByName(u"caption")->AsString(R);
        }
        return Out;
    }
    TbuDataContainer *C = LookupContainer(Row);
    // The remaining types look up their own container, by the first field of its primary key.
    if (!C || C->PKFields().Count() == 0)
        return Out;
    C->SQLCheckUp(true, false);
    TbuField *Key = C->PKFields()[0];
    TbuField *Name = C->FindField(u"name");
    for (const QString &Id : Ids) {
        TbuRecord R = nullptr;
        if (Name && C->Locate(Key, QVariant(Id), R) && R)
            Out << Name->AsString(R);
    }
    return Out;
}

QString TframeCustomParamsFilter::DisplayValue(TbuRecord R)
{
    if (!R || CharOf(R, "param_entity") != u'P')
        return QString();
    const QChar T = CharOf(R, "value_type");
    const QString V = Value(R);
    if (T == u'B')
        return QStringLiteral(" ");
    // The stored form, two dates around a bar, is turned into readable text here.
    if (T == u'D')
        return DateRangeText(V);
    if (T == u'L' || T == u'U') {
        if (T == u'L' && !LookupContainer(R))
            return QStringLiteral("Нет данных");
        const QStringList Ids = SplitListValue(V);
        // One key is shown by its name, while none or several are summed up by their count.
        if (Ids.size() == 1) {
            const QStringList Names = ChosenNames(R);
            return Names.isEmpty() ? QStringLiteral("???") : Names.front();
        }
        return ListValueText(int(Ids.size()), QString());
    }
    return V;
}

void TframeCustomParamsFilter::RepaintRow(TbuRecord R)
{
    if (!Wrapper())
        return;
    // Without a node for the row the whole tree is repainted.
    if (PVirtualNode N = Wrapper()->NodeOfRecord(R))
        vstData->InvalidateNode(N);
    else
        vstData->Invalidate();
}

void TframeCustomParamsFilter::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TframeCustomParamsFilter::vstDataDblClick()
{
    if (ReadOnly() || !Wrapper())
        return;
    if (TbuRecord R = Wrapper()->CurrentRecord())
        DoubleClickRow(R);
}

// Changes the value types that are not typed in the cell: B steps to its next state, D opens the
// period dialog, L and U open a list. Other types and rows that are no parameter keep their value.
void TframeCustomParamsFilter::DoubleClickRow(TbuRecord R)
{
    if (ReadOnly() || !R || CharOf(R, "param_entity") != u'P')
        return;
    const QChar T = CharOf(R, "value_type");
    if (T == u'B') {
        const QString V = Value(R);
        // The states run in a circle: empty becomes 1, 1 becomes 0, and 0 becomes empty again.
        SetValue(R, V.isEmpty() ? QStringLiteral("1") : V == QLatin1String("0") ? QString() : QStringLiteral("0"));
        Changed();
    } else if (T == u'D') {
        FLastValue = Value(R);
        // A date value reads from|to, and either side may be empty. A text without a bar is taken
        // as the start date with an open end.
        const qsizetype Bar = FLastValue.indexOf(u'|');
        TDataDate D;
        D.Caption = F("name")->AsString(R);
        D.dtFrom = ReadDate(Bar < 0 ? FLastValue : FLastValue.left(Bar));
        D.dtTo = Bar < 0 ? TDateTime(0) : ReadDate(FLastValue.mid(Bar + 1));
        bool Ok = false;
        if (EditDateRangeHook) {
            Ok = EditDateRangeHook(D);
        } else {
            // The dialog works on D through DateCallBack, which fills it before and reads it back
            // after; the call must return before D goes out of scope.
            Ok = ShowFramerModal(this, TswDataFrameClass::Of<TframePeriod>(), dtDialog, {}, {},
                                 &TframeCustomParamsFilter::DateCallBack, &D)
                 == mrOk;
        }
        if (Ok) {
            // Two open bounds give an empty value, which removes the parameter from the filter.
            // With one bound the bar remains: an end date alone is stored as |31.12.2024.
            SetValue(R, D.dtFrom == 0 && D.dtTo == 0 ? QString() : DateText(D.dtFrom) + u'|' + DateText(D.dtTo));
            if (Value(R).compare(FLastValue, Qt::CaseInsensitive) != 0)
                Changed();
        }
    } else if (T == u'L' || T == u'U') {
        TbuRecordSet *Offered = LookupRecords(R);
        // Without an offered list there is nothing to choose; LookupRecords has already reported a
        // missing container.
        if (!Offered)
            return;
        TbuField *Display = Offered->Container()->FindField(T == u'U' ? u"caption" : u"name");
        auto List = new TfrmMultiselectWrapper(this, Offered, Display);
        List->setObjectName(QStringLiteral("arWrapperLookup"));
        List->SetRegistryName(F("value_type_code")->AsString(R));
        List->setAttribute(Qt::WA_DeleteOnClose);
        FLastValue = Value(R);
        // The ids of the value, as records of the offered list.
        std::vector<TbuRecord> Ticked;
        const bool IsU = T == u'U';
        TbuDataContainer *LC = Offered->Container();
        // The keys are read from the same field that LookupClosed later writes from: value for U,
        // the first primary-key field for L.
        TbuField *Key = IsU ? LC->FindField(u"value") : (LC->PKFields().Count() == 0 ? nullptr : LC->PKFields()[0]);
        for (const QString &Id : SplitListValue(FLastValue)) {
            // The first record with this key is ticked. A stored key that is no longer offered
            // finds none and is therefore missing from the value once the user confirms.
            for (int I = 0; Key && I < Offered->Count(); ++I)
                if (Key->AsString(Offered->At(I)) == Id) {
                    Ticked.push_back(Offered->At(I));
                    break;
                }
        }
        List->SetCheckedList(Ticked);
        QRect Cell;
        if (Wrapper()) {
            PVirtualNode N = Wrapper()->NodeOfRecord(R);
            TVirtualTreeColumn *VC = Wrapper()->FindColumn(QStringLiteral("value"));
            if (N && VC) {
                // The rectangle comes in viewport coordinates and is moved to screen coordinates
                // for the popup. With no node or column it stays empty.
                Cell = vstData->GetDisplayRect(N, VC->Index(), false);
                Cell = QRect(vstData->viewport()->mapToGlobal(Cell.topLeft()), Cell.size());
            }
        }
        bool Confirmed = false;
        if (ShowLookupHook) {
            Confirmed = ShowLookupHook(List, Cell);
        } else {
            List->Show(Cell);
            Confirmed = List->Accepted();
        }
        if (Confirmed)
            LookupClosed(R, List->CheckedList());
        // Under the hook the list is deleted here, after its ticks were read above; otherwise
        // WA_DeleteOnClose leaves that to the closing window.
        if (ShowLookupHook)
            delete List;
    }
    RepaintRow(R);
}

TbuRecordSet *TframeCustomParamsFilter::LookupRecords(TbuRecord Row)
{
    // Drops the previous set first, so one lookup set exists at a time. The result belongs to this
    // member and is valid until the next call or the end of the frame.
    FLookupRecords.reset();
    TbuDatabase *Db = ParamsDatabase();
    if (!Db)
        return nullptr;
    const QString Code = F("value_type_code")->AsString(Row);
    if (CharOf(Row, "value_type") == u'U') {
        TbuDataContainer *C = Db->FindContainer(QStringLiteral("list_type_code_values"));
        if (!C)
            return nullptr;
        C->SQLCheckUp(true, false);
        FLookupRecords = std::make_unique<TbuCustomRecordsFilter>(C, false);
        TbuField *Code2 = C->FieldByName(u"value_type_code");
        // The filter outlives this method, so the lambda holds the field pointer and a copy of the
        // code, not references to locals.
        FLookupRecords->SetOnAccept([Code2, Code](TbuRecord R, bool &Accept) {
            Accept = Code2->AsString(R).compare(Code, Qt::CaseInsensitive) == 0;
        });
    } else {
        TbuDataContainer *C = LookupContainer(Row);
        if (!C) {
            ErrorDlg(this, QStringLiteral("Lookup container '") + Code + QStringLiteral("' not found"), {bvx_mbOK});
            return nullptr;
        }
        C->SQLCheckUp(true, false);
        FLookupRecords = std::make_unique<TbuCustomRecordsFilter>(C, false);
        FLookupRecords->SetOnAccept([](TbuRecord, bool &Accept) { Accept = true; });
    }
    // The acceptance rule must be in place before the reindex, which fills the set; sorting comes
    // last.
    FLookupRecords->FullReindex();
    FLookupRecords->SortDef();
    return FLookupRecords.get();
}

void TframeCustomParamsFilter::LookupClosed(TbuRecord Row, const std::vector<TbuRecord> &Ticked)
{
    QStringList Ids;
    const bool IsU = CharOf(Row, "value_type") == u'U';
    // The set from LookupRecords is still held at this point and tells which container, and so
    // which key field, the ticked records belong to.
    TbuDataContainer *LC = FLookupRecords ? FLookupRecords->Container() : nullptr;
    TbuField *Key = !LC ? nullptr : IsU ? LC->FindField(u"value") : (LC->PKFields().Count() == 0 ? nullptr : LC->PKFields()[0]);
    for (TbuRecord R : Ticked)
        if (R && Key)
            Ids << Key->AsString(R);
    SetValue(Row, JoinListValue(Ids));
    // FLastValue was stored before the list opened, so confirming the same choice raises no
    // change.
    if (Value(Row).compare(FLastValue, Qt::CaseInsensitive) != 0)
        Changed();
    RepaintRow(Row);
}

void TframeCustomParamsFilter::DeleteValue(TbuRecord R)
{
    // An already empty value returns early, so OnChange is raised for a real removal alone.
    if (!R || Value(R).isEmpty())
        return;
    SetValue(R, QString());
    RepaintRow(R);
    Changed();
}

// Clears the rows hidden by the search too, since it walks the container. OnChange is not raised;
// the pass through ApplyVisibility raises OnVisibleParamsChanged instead.
void TframeCustomParamsFilter::ClearValues()
{
    if (!Container())
        return;
    TbuRecordSet *All = Container()->Records();
    for (int I = 0; I < All->Count(); ++I)
        if (!Value(All->At(I)).isEmpty())
            SetValue(All->At(I), QString());
    ApplyVisibility(true);
}

bool TframeCustomParamsFilter::NameMatches(TbuRecord R) const
{
    const QString Text = edSearch->text();
    // An empty search text matches all rows. The text may occur anywhere in the name, in any case.
    return Text.isEmpty() || F("name")->AsString(R).toUpper().contains(Text.toUpper());
}

// Works out which rows show and rebuilds the tree. RunSearch also repeats the name search and
// raises OnVisibleParamsChanged; without it the earlier search result is kept.
void TframeCustomParamsFilter::ApplyVisibility(bool RunSearch)
{
    TbuDataContainer *C = Container();
    if (!C)
        return;
    TbuRecordSet *All = C->Records();
    if (RunSearch) {
        FSearchHidden.clear();
        FInvisibleFilled = false;
        const bool Filtering = acFilter->isChecked() && !edSearch->text().isEmpty();
        for (int I = 0; I < All->Count(); ++I) {
            TbuRecord R = All->At(I);
            // The search hides parameter rows alone. Kinds and categories are left to
            // HideEmptyBranches, so a category whose name does not match still shows above a
            // matching parameter.
            if (Filtering && CharOf(R, "param_entity") == u'P' && !NameMatches(R)) {
                FSearchHidden.insert(R);
                // Notes that a filled parameter has gone out of sight; it still takes part in
                // Conditions.
                if (!Value(R).isEmpty())
                    FInvisibleFilled = true;
            }
        }
    }
    // The order matters: the hidden sets are completed first, then the filter reads them in the
    // reindex, then the nodes are built from the filtered records, and last the nodes get their
    // check boxes.
    HideEmptyBranches();
    if (auto *Set = Records())
        Set->FullReindex();
    if (Wrapper()) {
        Wrapper()->MakeNodes();
        vstData->FullExpand();
        EnsureSelectChecks();
    }
    if (RunSearch && OnVisibleParamsChanged)
        OnVisibleParamsChanged(this);
}

void TframeCustomParamsFilter::HideEmptyBranches()
{
    TbuDataContainer *C = Container();
    TbuRecordSet *All = C->Records();
    FEmptyHidden.clear();
    // The brackets used in the recursion below can add an empty list while an outer loop still
    // runs over another one. std::map keeps references to its elements valid on insertion, which a
    // hash with moving elements would not.
    std::map<QString, std::vector<TbuRecord>> Children;
    for (int I = 0; I < All->Count(); ++I)
        Children[F("parent_id")->AsString(All->At(I))].push_back(All->At(I));
    // A parameter shows when the search keeps it and its list exists; a branch when something
    // below it shows. The rows come loop-free from the database; the depth guard is for safety.
    std::function<bool(TbuRecord, int)> Shows = [&](TbuRecord R, int Depth) -> bool {
        // A row hidden by the search is not added to the second set, because the records filter
        // tests both.
        if (FSearchHidden.count(R) || Depth > 64)
            return false;
        bool Visible = false;
        if (CharOf(R, "param_entity") == u'P') {
            Visible = true;
            if (CharOf(R, "value_type") == u'L' && !LookupContainer(R)) {
                DbgOutFmt("fraCustomParamsFilter: Lookup container '%s' not found!",
                          F("value_type_code")->AsString(R).toUtf8().constData());
                Visible = false;
            }
        } else {
            // The child is visited before the result so far is tested. Swapping the operands would
            // skip the remaining children after the first visible one, and their empty branches
            // would not be recorded.
            for (TbuRecord Ch : Children[F("id")->AsString(R)])
                Visible = Shows(Ch, Depth + 1) || Visible;
        }
        if (!Visible)
            FEmptyHidden.insert(R);
        return Visible;
    };
    for (TbuRecord Top : Children[QString()])
        Shows(Top, 0);
}

void TframeCustomParamsFilter::edSearchChange()
{
    ApplyVisibility(true);
    // With the filter on, the rows are already reduced to the matches. With it off, they all stay
    // and the current record jumps to the first match.
    if (!acFilter->isChecked() && !edSearch->text().isEmpty() && Wrapper() && Records()) {
        for (int I = 0; I < Records()->Count(); ++I)
            if (NameMatches(Records()->At(I))) {
                Wrapper()->SetCurrentRecord(Records()->At(I));
                break;
            }
    }
}

void TframeCustomParamsFilter::FindNextMatch(bool Forward)
{
    if (edSearch->text().isEmpty() || !Wrapper())
        return;
    // In tree order: walk the visible nodes from the focused one.
    PVirtualNode N = vstData->FocusedNode();
    for (;;) {
        // With no focused node the walk starts at the end it comes from: the first node going
        // forward, the last going back.
        N = N ? (Forward ? vstData->GetNext(N) : vstData->GetPrevious(N))
              : (Forward ? vstData->GetFirst() : vstData->GetLast());
        if (!N)
            break;
        TbuRecord R = Wrapper()->GetNodeRecord(N);
        if (R && NameMatches(R)) {
            Wrapper()->SetCurrentRecord(R);
            return;
        }
    }
    // Reached when the walk runs off the tree; the search does not start over at the other end.
    QApplication::beep();
}

// Builds a condition for each filled parameter of a visible entity. It reads the container, so a
// row hidden by the search contributes too, while one of an entity that is not visible is skipped
// and keeps its value.
std::vector<TEntityParamCondition> TframeCustomParamsFilter::Conditions()
{
    std::vector<TEntityParamCondition> Out;
    if (!Container())
        return Out;
    TbuRecordSet *All = Container()->Records();
    for (int I = 0; I < All->Count(); ++I) {
        TbuRecord R = All->At(I);
        if (CharOf(R, "param_entity") != u'P' || Value(R).isEmpty())
            continue;
        const QChar T = CharOf(R, "value_type");
        const QChar Cat = CharOf(R, "category_type");
        const int Kind = EntityKindOfParamCategory(Cat);
        // An unknown category gives a negative number and must be sorted out before the cast to
        // the entity type.
        if (Kind < 0 || !HasEntity(FVisibleEntities, TSelectClientEntity(Kind)))
            continue;
        TEntityParamCondition Cond;
        // Lists compare their stored keys: what the parameters tables hold.
        const QStringList Keys = (T == u'L' || T == u'U') ? SplitListValue(Value(R)) : QStringList();
        // A value that cannot be made into a condition is left out of the result without a
        // message.
        if (MakeEntityParamCondition(Cat, T, F("id")->AsString(R), Value(R), Keys, kDateFormat, Cond))
            Out.push_back(Cond);
    }
    return Out;
}

void TframeCustomParamsFilter::EnsureSelectChecks()
{
    // Select mode: a box on every parameter row (the rows of the tree are built from their
    // parent links, which give the boxes to no row by themselves).
    if (!Wrapper() || !SelectMode())
        return;
    // Needed after each rebuild of the nodes, which is why ApplyVisibility calls it. Nodes that
    // already have a check type keep it.
    for (PVirtualNode N = vstData->GetFirst(); N; N = vstData->GetNext(N))
        if (TbuRecord R = Wrapper()->GetNodeRecord(N); R && CharOf(R, "param_entity") == u'P'
                                                       && vstData->CheckType(N) == ctNone)
            vstData->SetCheckType(N, ctCheckBox);
}

QString TframeCustomParamsFilter::CheckedParameters()
{
    if (!Wrapper() || !SelectMode())
        return QString();
    // The ticks are kept by the tree's nodes, so just the parameters present in the tree are
    // collected.
    std::vector<TCheckedParam> Params;
    for (PVirtualNode N = vstData->GetFirst(); N; N = vstData->GetNext(N)) {
        TbuRecord R = Wrapper()->GetNodeRecord(N);
        if (R && CharOf(R, "param_entity") == u'P' && IsChecked(vstData->CheckState(N)))
            Params.push_back({CharOf(R, "category_type"), CharOf(R, "value_type"),
                              F("value_type_code")->AsString(R), F("id")->AsString(R)});
    }
    return CheckedParamsToText(Params);
}

void TframeCustomParamsFilter::SetCheckedParameters(const QString &V)
{
    if (!Wrapper() || !SelectMode())
        return;
    // The boxes must exist before their state is set. Parameters not named in V are unticked, so
    // the call replaces the former choice.
    EnsureSelectChecks();
    const QStringList Codes = CheckedParamCodes(V);
    for (PVirtualNode N = vstData->GetFirst(); N; N = vstData->GetNext(N)) {
        TbuRecord R = Wrapper()->GetNodeRecord(N);
        if (R && CharOf(R, "param_entity") == u'P')
            vstData->SetCheckState(N, Codes.contains(F("id")->AsString(R)) ? csCheckedNormal : csUncheckedNormal);
    }
}

// Handles the stages of the parameter-choice dialog. ExtraData points to the caller's
// TCustomParamsChoice, which supplies the entities, classes and ticks and receives the result.
void TframeCustomParamsFilter::ChooseParamsCallBack(TswDataFrame *Sender, void *ExtraData,
                                                    TswFrameCallBackOperation Operation, bool &)
{
    auto *P = qobject_cast<TframeCustomParamsFilter *>(Sender);
    auto *D = static_cast<TCustomParamsChoice *>(ExtraData);
    if (!P || !D)
        return;
    switch (Operation) {
    case fcboPreLoad:
        // Must happen before loading: swDataFrameLoadData reads the select mode to set up the
        // boxes, and the refresh passes the service classes to the query.
        P->SetSelectMode(true);
        P->SetVisibleEntities(D->Entities);
        P->SetServiceClasses(D->ServiceClasses);
        if (TswDataForm *Form = P->Framer())
            Form->SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QStringLiteral("OK"), QStringLiteral("Отмена"),
                                   QString());
        break;
    case fcboAfterOpen:
        // Done after opening because the ticks are set on nodes, which exist once the data is
        // loaded.
        P->SetCheckedParameters(D->Params);
        if (P->tbCaption)
            P->tbCaption->setVisible(false);
        break;
    case fcboAfterClose:
        // Written on closing whichever button was used, as the operation carries no result that is
        // tested here.
        D->Params = P->CheckedParameters();
        break;
    default:
        break;
    }
}

// Serves the period dialog opened by DoubleClickRow; ExtraData is that method's local TDataDate.
void TframeCustomParamsFilter::DateCallBack(TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation,
                                            bool &)
{
    auto *P = qobject_cast<TframePeriod *>(Sender);
    auto *D = static_cast<TDataDate *>(ExtraData);
    if (!P || !D)
        return;
    switch (Operation) {
    case fcboPreInit:
        if (TswDataForm *Form = P->Framer())
            Form->SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QStringLiteral("OK"), QStringLiteral("Отмена"),
                                   QString());
        break;
    case fcboAfterOpen:
        if (TswDataForm *Form = P->Framer()) {
            Form->setWindowTitle(D->Caption);
            Form->resize(Form->width(), 130);
        }
        if (P->swPeriod()) {
            // The stored bounds go into the selector once the dialog is open, with zero for an
            // open side.
            P->swPeriod()->SetDateFrom(D->dtFrom);
            P->swPeriod()->SetDateTo(D->dtTo);
        }
        break;
    case fcboAfterClose:
        if (P->swPeriod()) {
            // The dates are copied back on cancel as well; DoubleClickRow ignores them unless the
            // dialog returned mrOk.
            D->dtFrom = P->swPeriod()->DateFrom();
            D->dtTo = P->swPeriod()->DateTo();
        }
        break;
    default:
        break;
    }
}

bool TframeCustomParamsFilter::eventFilter(QObject *O, QEvent *E)
{
    if (O == edSearch && E->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent *>(E)->key();
        // Enter and Down go to the next match, Up to the previous one. Returning true keeps these
        // keys from the line edit, so the user can step through the tree while typing.
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Down || Key == Qt::Key_Up) {
            GuardedCall([&] { FindNextMatch(Key != Qt::Key_Up); });
            return true;
        }
    }
    return TswDataFrameWrapper::eventFilter(O, E);
}
