// The zone and destination code cards (see the header).
#include "zones/zone_cards.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "session/session.h"
#include "ui/message_dialog.h"
#include "zones/zpc_man.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A date box whose lowest day stands for "not set".
const QDate kNoDate(1900, 1, 1);

// An invalid D is stored as kNoDate, which is also the minimum, so the box looks blank. DateOf
// turns it back into a null date: a card without an end date opens on 01.01.1900, shows nothing
// and saves as QDate().
QDateEdit *NewDate(QWidget *Parent, const QDate &D)
{
    auto *e = new QDateEdit(Parent);
    e->setCalendarPopup(true);
    e->setMinimumDate(kNoDate);
    // A single space, because Qt takes an empty special text as "no special text" and would then
    // print 01.01.1900.
    e->setSpecialValueText(u" "_qs);
    e->setDisplayFormat(u"dd.MM.yyyy"_qs);
    e->setDate(D.isValid() ? D : kNoDate);
    return e;
}

// The inverse of NewDate. The lowest day is reserved as the mark for "not set", so it can't be
// used as a real date in the cards.
QDate DateOf(const QDateEdit *E)
{
    return E->date() == kNoDate ? QDate() : E->date();
}

// Fills a combo with the choices, an empty first item when Empty is set, and selects Value.
void Fill(QComboBox *C, const QList<TZoneChoice> &Items, const QString &Value, const QString &Empty = QString(),
          bool WithEmpty = false)
{
    // Clearing and refilling emits currentIndexChanged on a combo that is already connected.
    // Callers therefore fill before connecting, or block the signals.
    C->clear();
    if (WithEmpty)
        C->addItem(Empty, QString());
    for (const TZoneChoice &i : Items)
        C->addItem(i.Name, i.Value);
    const int at = C->findData(Value);
    // A value that is not among the choices falls back to the empty item if there is one, or to
    // the only choice if there is just one. Otherwise nothing is selected: three choices and an
    // unknown value give index -1, which ValueOf reads as an empty string.
    C->setCurrentIndex(at >= 0 ? at : (WithEmpty || C->count() == 1 ? 0 : -1));
}

// No selection and the empty item both give an empty string. Callers that need an id apply
// toLongLong to it and get 0, the cards' value for "none".
QString ValueOf(const QComboBox *C)
{
    return C->currentIndex() < 0 ? QString() : C->currentData().toString();
}

// A flat button dressed as a hyperlink, so it still has clicked() and a disabled state, shown in
// gray.
QPushButton *NewLink(QWidget *Parent, const QString &Text, const QString &Hint, const char *Name)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setFlat(true);
    b->setToolTip(Hint);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(u"QPushButton { color: blue; text-decoration: underline; border: none; padding: 0 4px; }"
                     "QPushButton:disabled { color: gray; }"_qs);
    return b;
}

// Lines "   • name" indented by depth, the direct parent last and selected.
void FillChain(QListWidget *L, const QList<TParentLine> &Chain, bool WithCode)
{
    L->clear();
    for (int i = 0; i < Chain.size(); ++i) {
        // Three spaces per level, so the chain must come root first. A root "A" and its child "B"
        // with code 7495 give "• A" and "   • B [7495]" when codes are asked for.
        QString t = QString(3 * i, u' ') + u"• "_qs + Chain[i].Name;
        if (WithCode && !Chain[i].Code.isEmpty())
            t += u" ["_qs + Chain[i].Code + u']';
        L->addItem(t);
    }
    if (L->count() > 0)
        L->setCurrentRow(L->count() - 1);
    // An empty list is disabled. Both cards also take its row count as the sign that there is a
    // parent to detach from.
    L->setEnabled(L->count() > 0);
}

// A hook in Hands replaces the modal loop: it gets the dialog, may fill its controls, and its
// result counts as OK or Cancel. Callers read the controls afterwards, so the dialog must outlive
// this call.
bool RunDialog(const TZoneCardHands &H, QDialog *D)
{
    if (H.OnDialog)
        return H.OnDialog(D);
    return D->exec() == QDialog::Accepted;
}

// The hook answers first if set. Without it, a warning offers Yes and No and a plain question OK
// and Cancel; every result other than Yes or OK counts as a refusal, closing the box included.
bool Ask(const TZoneCardHands &H, QWidget *Parent, const QString &Q, bool Warning)
{
    if (H.OnQuestion)
        return H.OnQuestion(Q);
    if (Warning)
        return WarningDlg(Parent, Q, {bvx_mbYes, bvx_mbNo}) == mrYes;
    return ConfirmationDlg(Parent, Q, {bvx_mbOK, bvx_mbCancel}) == mrOk;
}

// The exception text is decoded as UTF-8, so messages with Cyrillic letters have to be thrown in
// that encoding.
void ShowError(const TZoneCardHands &H, QWidget *Parent, const std::exception &E)
{
    const QString t = QString::fromUtf8(E.what()).trimmed();
    if (H.OnError)
        H.OnError(t);
    else
        ErrorDlg(Parent, t, {bvx_mbOK});
}

QDialogButtonBox *NewButtons(QDialog *D, QPushButton *&Ok)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    Ok = b->button(QDialogButtonBox::Ok);
    b->button(QDialogButtonBox::Cancel)->setText(u"Отмена"_qs);
    // QDialog::accept is virtual, so OK in a card reaches the card's own accept(), which saves
    // first. In a plain QDialog, such as the parent zone choice, it just closes.
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return b;
}

// The page "Протокол" of a saved code; nil when the code is not found or its table keeps no history.
TframeChangeInfo *AddCodeHistoryPage(QObject *AOwner, QTabWidget *APages, qint64 ACodeId)
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(u"_phone_code_history"_qs) : nullptr;
    if (!c)
        return nullptr;
    TbuRecord rec = nullptr;
    try {
        // The container is narrowed to the one code before the search, so Locate has only its rows
        // to look through. rec stays null if nothing matches.
        c->SQLCheckUp(true, true, u"phone_code_id = %1"_qs.arg(ACodeId));
        c->Locate(c->FieldByName(u"phone_code_id"), QVariant(ACodeId), rec);
    } catch (const std::exception &) {
        // The history is an extra: a failure to read it costs the card this page but doesn't stop
        // it from opening. The reset drops whatever Locate may have set before throwing.
        rec = nullptr;
    }
    return rec ? CreateChangeInfoFrame(AOwner, APages, c, rec, {}, QString(), true) : nullptr;
}

// Builds the parent list with its two links for both cards and hands the three controls back
// through the references. The caller connects the links, since each card has its own way to choose
// a parent.
QWidget *ParentRow(QWidget *Parent, QListWidget *&List, QPushButton *&Change, QPushButton *&Root, const QString &RootText,
                   const QString &RootHint, const QString &ChangeHint)
{
    auto *w = new QWidget(Parent);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    List = new QListWidget(w);
    List->setObjectName(u"lbParents"_qs);
    // Room for about four lines plus a margin for the frame; a deeper chain scrolls, and FillChain
    // selects the last row, the direct parent.
    List->setFixedHeight(List->fontMetrics().height() * 4 + 8);
    v->addWidget(List);
    auto *h = new QHBoxLayout;
    Change = NewLink(w, u"Изменить"_qs, ChangeHint, "lbChangeParent");
    Root = NewLink(w, RootText, RootHint, "lbRootParent");
    h->addWidget(Change);
    h->addWidget(Root);
    h->addStretch();
    v->addLayout(h);
    return w;
}

} // namespace

// ---------------------------------------------------------------- the zone

TfrmZone::TfrmZone(TbuDBConnection *ADB, qint64 AZoneId, qint64 ASchemeId, qint64 AParentId, QWidget *AParent)
    : QDialog(AParent), FDB(ADB)
{
    setObjectName(u"TfrmZone"_qs);
    // Three ways in: a saved zone is loaded by its id, a new child starts from its parent, and a
    // new root gets just the scheme. For the last two FCard.Id stays 0, which the rest of the card
    // takes as "new".
    if (AZoneId > 0) {
        FCard = TZoneCards::LoadZone(FDB, AZoneId);
    } else {
        FCard.SchemeId = ASchemeId;
        FCard.ParentId = AParentId;
        if (AParentId > 0) {
            const TZoneCard p = TZoneCards::LoadZone(FDB, AParentId);
            // The parent's scheme replaces ASchemeId, so a child always starts in the scheme of
            // its parent, whatever the caller passed.
            FCard.SchemeId = p.SchemeId;
            FCard.ServiceClass = p.ServiceClass;
            FCard.CallType = p.CallType;
            FCard.SourceId = p.SourceId;
        }
    }
    // The class decides which schemes, call types and sources are offered, so it has to be known
    // before the combos are filled. A new root has none of its own and takes that of its scheme.
    FServiceClass = !FCard.ServiceClass.isEmpty() ? FCard.ServiceClass : TZoneCards::SchemeClass(FDB, FCard.SchemeId);
    setWindowTitle(FCard.Id > 0 ? u"Зона тарификации - изменение"_qs : u"Зона тарификации - добавление"_qs);

    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    top->addLayout(form);
    cmbZoneGroup = new QComboBox(this);
    cmbZoneGroup->setObjectName(u"cmbZoneGroup"_qs);
    Fill(cmbZoneGroup, TZoneCards::SchemesFor(FDB, FServiceClass, FCard.SchemeId), QString::number(FCard.SchemeId));
    form->addRow(u"Схема зон:"_qs, cmbZoneGroup);
    edName = new QLineEdit(FCard.Name, this);
    edName->setObjectName(u"edName"_qs);
    edName->setMinimumWidth(320);
    form->addRow(u"Наименование зоны:"_qs, edName);
    edNum = new QLineEdit(FCard.Num, this);
    edNum->setObjectName(u"edNum"_qs);
    edNum->setMaxLength(16);
    form->addRow(u"Номер зоны:"_qs, edNum);
    cmbCallType = new QComboBox(this);
    cmbCallType->setObjectName(u"cmbCallType"_qs);
    // No empty item here, unlike the source: with several call types a new root opens with none
    // selected, and the parent link stays disabled until one is chosen.
    Fill(cmbCallType, TZoneCards::CallTypes(FDB, FServiceClass), FCard.CallType);
    form->addRow(u"Тип направления:"_qs, cmbCallType);
    cmbSource = new QComboBox(this);
    cmbSource->setObjectName(u"cmbSource"_qs);
    Fill(cmbSource, TZoneCards::Sources(FDB, FServiceClass), FCard.SourceId > 0 ? QString::number(FCard.SourceId) : QString(),
         QString(), true);
    form->addRow(u"Источник:"_qs, cmbSource);
    edBeginDt = NewDate(this, FCard.Begin);
    edBeginDt->setObjectName(u"edBeginDt"_qs);
    form->addRow(u"Дата начала действия:"_qs, edBeginDt);
    edEndDt = NewDate(this, FCard.End);
    edEndDt->setObjectName(u"edEndDt"_qs);
    form->addRow(u"Дата окончания действия:"_qs, edEndDt);
    form->addRow(u"Родительская зона:"_qs,
                 ParentRow(this, lbParents, lbChangeParent, lbRootParent, u"Сделать корневой"_qs,
                           u"Сделать зону корневой"_qs, u"Изменить родительскую зону"_qs));
    top->addWidget(NewButtons(this, btnOk));
    connect(lbRootParent, &QPushButton::clicked, this, [this] { MakeRoot(); });
    connect(lbChangeParent, &QPushButton::clicked, this, [this] { ChangeParent(); });
    // Connected after the combos are filled, so the filling itself doesn't run the handler while
    // the controls below are still missing.
    connect(cmbCallType, &QComboBox::currentIndexChanged, this, [this] { UpdateParentControls(); });
    FillParents();
    edName->setFocus();
}

// Reloads the chain from FCard.ParentId and brings the controls in line with it. Call it after
// each change of the parent. The chain and the list must be filled before UpdateParentControls,
// which reads both.
void TfrmZone::FillParents()
{
    FChain = TZoneCards::ZoneChain(FDB, FCard.ParentId);
    FillChain(lbParents, FChain, false);
    UpdateParentControls();
}

void TfrmZone::UpdateParentControls()
{
    const bool child = FCard.ParentId > 0;
    // The scheme can be chosen only for a new root zone: a saved zone stays in its scheme and a
    // child follows its parent.
    cmbZoneGroup->setEnabled(FCard.Id == 0 && !child);
    cmbCallType->setEnabled(!child);
    // A child may choose its source only while its direct parent, the last in the chain, has none.
    // With a parent whose SourceId is 201 the box is locked; with 0 it stays open.
    cmbSource->setEnabled(!child || FChain.isEmpty() || FChain.last().SourceId == 0);
    lbChangeParent->setText(child ? u"Изменить"_qs : u"Выбрать"_qs);
    lbChangeParent->setEnabled(cmbCallType->currentIndex() >= 0);
    lbRootParent->setEnabled(lbChangeParent->isEnabled() && lbParents->count() > 0);
}

// Only a saved zone asks for confirmation. The change is made in FCard alone and reaches the
// database when the card is saved, so Cancel still drops it.
void TfrmZone::MakeRoot()
{
    if (FCard.Id > 0 && !Ask(Hands, this, u"Сделать эту зону корневой?"_qs, false))
        return;
    FCard.ParentId = 0;
    FillParents();
}

void TfrmZone::ChangeParent()
{
    // A new zone may have had its scheme switched in the combo since the card opened, so the combo
    // is read there. For a saved zone the scheme is fixed and comes from the card.
    const qint64 scheme = FCard.Id > 0 ? FCard.SchemeId : cmbZoneGroup->currentData().toLongLong();
    QDialog d(this);
    d.setObjectName(u"TfrmSelectParentZone"_qs);
    d.setWindowTitle(u"Родительская зона"_qs);
    auto *form = new QFormLayout(&d);
    auto *zones = new QComboBox(&d);
    zones->setObjectName(u"cmbParentZone"_qs);
    // The present parent is preselected. A root zone has ParentId 0, which normally matches no
    // choice, so nothing is selected unless there is exactly one zone to choose.
    Fill(zones, TZoneCards::ParentZones(FDB, scheme, FCard.Id), QString::number(FCard.ParentId));
    form->addRow(u"Зона:"_qs, zones);
    QPushButton *ok = nullptr;
    form->addRow(NewButtons(&d, ok));
    // OK with nothing selected counts as Cancel, so the parent can't turn into 0 here; that is
    // left to MakeRoot.
    if (!RunDialog(Hands, &d) || zones->currentIndex() < 0)
        return;
    FCard.ParentId = zones->currentData().toLongLong();
    const TZoneCard p = TZoneCards::LoadZone(FDB, FCard.ParentId);
    // What the parent fixes shows at once; the database takes it from the parent on save.
    cmbCallType->setCurrentIndex(cmbCallType->findData(p.CallType));
    // A parent without a source leaves the zone's own choice alone, as UpdateParentControls then
    // keeps the box open.
    if (p.SourceId > 0)
        cmbSource->setCurrentIndex(cmbSource->findData(QString::number(p.SourceId)));
    // Changing the call type above may already have run UpdateParentControls with the old chain.
    // This reload comes last so that the final state follows the new parent.
    FillParents();
}

bool TfrmZone::Save()
{
    // The edits go into a copy. If saving throws, FCard still holds the last good state and the
    // user's input stays in the controls for another try.
    TZoneCard c = FCard;
    if (FCard.Id == 0)
        c.SchemeId = cmbZoneGroup->currentData().toLongLong();
    c.Name = edName->text();
    c.Num = edNum->text();
    c.CallType = ValueOf(cmbCallType);
    // Without a call type the zone is saved without a service class too; the two are set or empty
    // together.
    c.ServiceClass = c.CallType.isEmpty() ? QString() : FServiceClass;
    c.SourceId = ValueOf(cmbSource).toLongLong();
    c.Begin = DateOf(edBeginDt);
    c.End = DateOf(edEndDt);
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FMarked = TZoneCards::SaveZone(FDB, c);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        // The wait cursor is taken off before the message appears. Override cursors form a stack,
        // so each set needs exactly one restore on either path.
        QApplication::restoreOverrideCursor();
        ShowError(Hands, this, e);
        return false;
    }
    FCard = c;
    return true;
}

// The dialog closes only after a successful save. On an error it stays open with the input intact.
void TfrmZone::accept()
{
    if (Save())
        QDialog::accept();
}

// ---------------------------------------------------------------- the destination code

QString CodeDuplicateQuestion(const TCodeCard &Card, const QList<TCodeDuplicate> &Dups, bool &Own)
{
    // Own tells the caller which question was built. It is true when the card's own code is among
    // the duplicates; then "No" means "go to the other code" and not just "don't save".
    Own = false;
    for (const TCodeDuplicate &d : Dups)
        if (d.Id == Card.Id)
            Own = true;
    if (Own)
        return u"Такой код направления уже существует, продолжить?\r\n\r\n\"Да\" - продолжить\r\n\"Нет\" - отменить и "
               "перейти к дублирующемуся коду"_qs;
    QString list;
    // Looks at no more than the first 10 duplicates and skips those equal to the card's own full
    // code. With 12 duplicates that all differ from it, ten codes are listed and "..." follows.
    for (int i = 0; i < Dups.size() && i < 10; ++i)
        if (Dups[i].FullCode.compare(Card.FullCode, Qt::CaseInsensitive) != 0)
            list += u"\r\n"_qs + Dups[i].FullCode;
    // An empty question means there is nothing to ask, and AcceptDuplicates takes it as consent.
    if (list.isEmpty())
        return QString();
    if (Dups.size() > 10)
        list += u"\r\n..."_qs;
    return QStringLiteral("Изменились коды дочерних направлений. Следующие коды дублируются:\r\n%1\r\n\r\nПродолжить?").arg(list);
}

TfrmPhoneCode::TfrmPhoneCode(TbuDBConnection *ADB, qint64 ACodeId, qint64 AParentId, QWidget *AParent,
                             const TCodeCard &ANewRoot)
    : QDialog(AParent), FDB(ADB)
{
    setObjectName(u"TfrmPhoneCode"_qs);
    // A saved code is loaded, a new child copies the fields its parent fixes, and a new root takes
    // class, call type and scheme from ANewRoot. Name, code and dates of a child are left empty.
    if (ACodeId > 0) {
        FCard = TZoneCards::LoadCode(FDB, ACodeId);
    } else if (AParentId > 0) {
        const TCodeCard p = TZoneCards::LoadCode(FDB, AParentId);
        FCard.ParentId = AParentId;
        FCard.GridId = p.GridId;
        FCard.SchemeId = p.SchemeId;
        FCard.ServiceClass = p.ServiceClass;
        FCard.CallType = p.CallType;
        FCard.WireType = p.WireType;
        FCard.SourceId = p.SourceId;
    } else {
        FCard.ServiceClass = ANewRoot.ServiceClass;
        FCard.CallType = ANewRoot.CallType;
        FCard.SchemeId = ANewRoot.SchemeId;
    }
    // A card without a class works with "T", so the lists below have a class to be filled by.
    // FCard itself isn't changed by this.
    FServiceClass = FCard.ServiceClass.isEmpty() ? u"T"_qs : FCard.ServiceClass;
    setWindowTitle(FCard.Id > 0 ? u"Код направления - изменение"_qs : u"Код направления - добавление"_qs);

    auto *top = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(u"PageControl"_qs);
    top->addWidget(Pages);
    auto *tsMain = new QWidget(Pages);
    tsMain->setObjectName(u"tsMain"_qs);
    Pages->addTab(tsMain, u"Основные"_qs);
    auto *form = new QFormLayout(tsMain);
    auto *tsAdditional = new QWidget(Pages);
    tsAdditional->setObjectName(u"tsAdditional"_qs);
    Pages->addTab(tsAdditional, u"Дополнительные"_qs);
    auto *more = new QFormLayout(tsAdditional);
    // Creates the combo, stores it in the member passed by reference and returns it, so creation
    // and Fill fit in one call.
    const auto combo = [this](QComboBox *&C, const char *Name) {
        C = new QComboBox(this);
        C->setObjectName(QString::fromLatin1(Name));
        return C;
    };
    const QList<TZoneChoice> grids = TZoneCards::Grids(FDB, FServiceClass);
    Fill(combo(cmbGrid, "cmb_phone_code_group_name"), grids, FCard.GridId > 0 ? QString::number(FCard.GridId) : QString());
    form->addRow(u"Сетка кодов направлений:"_qs, cmbGrid);
    // The empty item stands for a code that belongs to no scheme; Save reads it as SchemeId 0.
    Fill(combo(cmbZoneGroup, "cmb_zone_group_name"), TZoneCards::AllSchemes(FDB),
         FCard.SchemeId > 0 ? QString::number(FCard.SchemeId) : QString(), u"(Общие коды направлений)"_qs, true);
    form->addRow(u"Схема зон:"_qs, cmbZoneGroup);
    edName = new QLineEdit(FCard.Name, this);
    edName->setObjectName(u"ed_phone_code_name"_qs);
    edName->setMinimumWidth(320);
    form->addRow(u"Направление:"_qs, edName);
    auto *ct = new QHBoxLayout;
    Fill(combo(cmbCallType, "cmb_call_type"), TZoneCards::CallTypes(FDB, FServiceClass), FCard.CallType, QString(), true);
    chkCanChangeCallType = new QCheckBox(u"Гибкий учет привязки к типу направления"_qs, this);
    chkCanChangeCallType->setObjectName(u"chk_can_change_call_type"_qs);
    chkCanChangeCallType->setChecked(FCard.CanChangeCallType);
    ct->addWidget(cmbCallType, 1);
    ct->addWidget(chkCanChangeCallType);
    form->addRow(u"Тип направления:"_qs, ct);
    const QList<TZoneChoice> wires = TZoneCards::WireTypes(FDB, FServiceClass);
    Fill(combo(cmbWireType, "cmb_wire_type"), wires, FCard.WireType);
    form->addRow(u"Тип ресурса:"_qs, cmbWireType);
    Fill(combo(cmbSource, "cmb_source_name"), TZoneCards::Sources(FDB, FServiceClass),
         FCard.SourceId > 0 ? QString::number(FCard.SourceId) : QString(), QString(), true);
    form->addRow(u"Источник:"_qs, cmbSource);
    auto *code = new QHBoxLayout;
    lblParentCode = new QLabel(this);
    lblParentCode->setObjectName(u"lbl_par_phone_code_name"_qs);
    lblParentCode->setToolTip(u"Код направления будет добавляться к родительскому коду"_qs);
    edCode = new QLineEdit(FCard.Code, this);
    edCode->setObjectName(u"ed_phone_code"_qs);
    // Printable ASCII only: codes are matched against dialled numbers.
    edCode->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[\\x20-\\x7e]*"_qs), edCode));
    code->addWidget(lblParentCode);
    code->addWidget(edCode, 1);
    form->addRow(u"Код направления:"_qs, code);
    form->addRow(u"Родительское направление:"_qs,
                 ParentRow(this, lbParents, lbChangeParent, lbRootParent, u"Сделать корневым"_qs,
                           u"Сделать направление корневым"_qs, u"Изменить родительское направление"_qs));
    edBeginDt = NewDate(this, FCard.Begin);
    edBeginDt->setObjectName(u"edBeginDt"_qs);
    form->addRow(u"Дата начала действия:"_qs, edBeginDt);
    edEndDt = NewDate(this, FCard.End);
    edEndDt->setObjectName(u"edEndDt"_qs);
    form->addRow(u"Дата окончания действия:"_qs, edEndDt);
    const auto spin = [this](QSpinBox *&S, const char *Name, int Min, qint64 Value) {
        S = new QSpinBox(this);
        S->setObjectName(QString::fromLatin1(Name));
        // The range is set before the value because a spin box clamps what it is given: a value
        // set first would be cut to the default 0 to 99, and a negative time offset would be lost.
        S->setRange(Min, 99);
        S->setValue(int(Value));
        return S;
    };
    auto *len = new QHBoxLayout;
    len->addWidget(spin(edMinLen, "edMinLen", 0, FCard.MinLen));
    len->addWidget(new QLabel(u"Макс. длина номера:"_qs, this));
    len->addWidget(spin(edMaxLen, "edMaxLen", 0, FCard.MaxLen));
    len->addStretch();
    form->addRow(u"Мин. длина номера:"_qs, len);
    spin(edGMT, "edGMT", -12, FCard.GmtOffset.isNull() ? 0 : FCard.GmtOffset.toLongLong());
    // One step below the real range is reserved for "not set", since 0 is a valid offset. A null
    // offset is held as -13, shown blank and saved as null again; 0 is shown and saved as 0.
    edGMT->setMinimum(-13);
    edGMT->setSpecialValueText(u" "_qs); // the lowest value: not set
    // Only now, with the minimum lowered, does the box accept -13; before that it would have been
    // clamped to -12.
    if (FCard.GmtOffset.isNull())
        edGMT->setValue(-13);
    more->addRow(u"Смещение временной зоны:"_qs, edGMT);
    Fill(combo(cmbCodeType, "cbCodeType"), TZoneCards::CodeTypes(FDB),
         FCard.CodeTypeId > 0 ? QString::number(FCard.CodeTypeId) : QString(), QString(), true);
    more->addRow(u"Тип кода:"_qs, cmbCodeType);
    // The place: the regions follow the country, the cities the region (or the country).
    Fill(combo(cbCountry, "cbCountry"), TZoneCards::Countries(FDB),
         FCard.CountryId > 0 ? QString::number(FCard.CountryId) : QString(), QString(), true);
    more->addRow(u"Страна:"_qs, cbCountry);
    combo(cbRegion, "cbRegion");
    more->addRow(u"Регион:"_qs, cbRegion);
    combo(edCity, "edCity");
    more->addRow(u"Город:"_qs, edCity);
    // These helpers are captured by value in the connections below, so they remain usable after
    // the constructor has returned.
    const auto fillCities = [this](const QString &AValue) {
        Fill(edCity, TZoneCards::Cities(FDB, ValueOf(cbCountry).toLongLong(), ValueOf(cbRegion).toLongLong()), AValue,
             QString(), true);
    };
    const auto fillRegions = [this, fillCities](const QString &ARegion, const QString &ACity) {
        {
            // Without the blocker, refilling the regions would fire the region handler, which
            // loads the cities with an empty value. The cities are filled once, after the region
            // has settled.
            const QSignalBlocker block(cbRegion);
            Fill(cbRegion, TZoneCards::Regions(FDB, ValueOf(cbCountry).toLongLong()), ARegion, QString(), true);
        }
        fillCities(ACity);
    };
    // The stored region and city are selected here, before the handlers are connected. From then
    // on a new country clears both and a new region clears the city.
    fillRegions(FCard.RegionId > 0 ? QString::number(FCard.RegionId) : QString(),
                FCard.CityId > 0 ? QString::number(FCard.CityId) : QString());
    connect(cbCountry, &QComboBox::currentIndexChanged, this, [fillRegions] { fillRegions(QString(), QString()); });
    connect(cbRegion, &QComboBox::currentIndexChanged, this, [fillCities] { fillCities(QString()); });
    // Number lengths and the time zone are telephony's.
    for (QSpinBox *s : {edMinLen, edMaxLen, edGMT})
        s->setEnabled(FServiceClass == u"T"_qs);
    // A saved code shows who made and changed it and what changed.
    if (FCard.Id > 0)
        FHistory = AddCodeHistoryPage(this, Pages, FCard.Id);
    top->addWidget(NewButtons(this, btnOk));

    connect(lbRootParent, &QPushButton::clicked, this, [this] { MakeRoot(); });
    connect(lbChangeParent, &QPushButton::clicked, this, [this] { ChangeParent(); });
    connect(cmbWireType, &QComboBox::currentIndexChanged, this, [this] { UpdateParentPrefix(); });
    connect(cmbCallType, &QComboBox::currentIndexChanged, this, [this] { UpdateParentControls(); });
    // The grid row disappears when the class has no grids at all.
    form->labelForField(cmbGrid)->setVisible(cmbGrid->count() > 0);
    cmbGrid->setVisible(cmbGrid->count() > 0);
    // A single resource type leaves nothing to choose, so its row is hidden. Fill has already
    // selected it, and Save still reads it from the hidden combo.
    form->labelForField(cmbWireType)->setVisible(cmbWireType->count() > 1);
    cmbWireType->setVisible(cmbWireType->count() > 1);
    // Has to follow the creation of all the controls and links, since it updates their state.
    FillParents();
    edName->setFocus();
}

// Call it after each change of FCard.ParentId: it renews the chain, the prefix before the code and
// the locked controls. The chain must be loaded before UpdateParentControls looks at its last
// entry.
void TfrmPhoneCode::FillParents()
{
    FChain = TZoneCards::CodeChain(FDB, FCard.ParentId);
    FillChain(lbParents, FChain, true);
    UpdateParentPrefix();
    UpdateParentControls();
}

// The prefix depends on the parent and on the resource type, so a change of either has to lead
// here. If the type adds the parent's code and that code is 7, the label shows "7" before the
// user's own digits; otherwise it is hidden.
void TfrmPhoneCode::UpdateParentPrefix()
{
    QString prefix;
    if (FCard.ParentId > 0 && TZoneCards::AddsParentCode(FDB, ValueOf(cmbWireType)))
        prefix = TZoneCards::LoadCode(FDB, FCard.ParentId).FullCode;
    lblParentCode->setText(prefix);
    lblParentCode->setVisible(!prefix.isEmpty());
}

void TfrmPhoneCode::UpdateParentControls()
{
    const bool child = FCard.ParentId > 0;
    // A child takes grid, scheme, resource type and call type from its parent, so these can be
    // edited only on a root code.
    for (QWidget *w : std::initializer_list<QWidget *>{cmbGrid, cmbZoneGroup, cmbWireType, cmbCallType})
        w->setEnabled(!child);
    // The same rule as for zones: the source is open to a child only if its direct parent has
    // none.
    cmbSource->setEnabled(!child || FChain.isEmpty() || FChain.last().SourceId == 0);
    lbChangeParent->setText(child ? u"Изменить"_qs : u"Выбрать"_qs);
    // A child can always be moved to another parent; a root needs a selected entry in the call
    // type combo, and the empty item counts as one.
    lbChangeParent->setEnabled(child || cmbCallType->currentIndex() >= 0);
    lbRootParent->setEnabled(lbParents->count() > 0);
}

void TfrmPhoneCode::MakeRoot()
{
    // A new code detaches without a question, as nothing is stored yet. Declining leaves parent
    // and controls as they were.
    if (FCard.Id > 0 && !Ask(Hands, this, u"Сделать направление корневым?"_qs, false))
        return;
    FCard.ParentId = 0;
    FillParents();
}

void TfrmPhoneCode::ChangeParent()
{
    TfrmCodeSelector selector(FDB, this);
    if (!RunDialog(Hands, &selector))
        return;
    const QList<qint64> ids = selector.SelectedIds();
    // Only the first chosen code is used. An empty choice changes nothing, and a code can't be
    // made its own parent.
    if (ids.isEmpty() || ids.first() == FCard.Id)
        return;
    FCard.ParentId = ids.first();
    const TCodeCard p = TZoneCards::LoadCode(FDB, FCard.ParentId);
    // The parent's fixed values show at once; the database takes them from the parent on save.
    cmbGrid->setCurrentIndex(cmbGrid->findData(QString::number(p.GridId)));
    // Scheme and call type have an empty first item, so a value that isn't found (-1) is raised to
    // 0, that item. Grid and resource type have none and are left without a selection instead.
    cmbZoneGroup->setCurrentIndex(std::max(0, cmbZoneGroup->findData(p.SchemeId > 0 ? QString::number(p.SchemeId) : QString())));
    cmbCallType->setCurrentIndex(std::max(0, cmbCallType->findData(p.CallType)));
    cmbWireType->setCurrentIndex(cmbWireType->findData(p.WireType));
    if (p.SourceId > 0)
        cmbSource->setCurrentIndex(cmbSource->findData(QString::number(p.SourceId)));
    FillParents();
}

// Called back by SaveCode in the middle of saving; the result tells it whether to go on.
bool TfrmPhoneCode::AcceptDuplicates(const TCodeCard &Saved, const QList<TCodeDuplicate> &Dups)
{
    bool own = false;
    const QString q = CodeDuplicateQuestion(Saved, Dups, own);
    if (q.isEmpty())
        return true;
    // Save has the wait cursor on at this point. It is lifted for the question and put back
    // afterwards, so that the single restore in Save still matches.
    QApplication::restoreOverrideCursor();
    const bool yes = Ask(Hands, this, q, true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // On "No" to a duplicate of the code itself, the ids of the other codes are kept for the
    // caller to go to. If the saved id is 5 and the entry lists 5 and 8, FDupIds gets 8. A refusal
    // over child codes alone leaves it empty.
    if (!yes && own)
        for (const TCodeDuplicate &d : Dups)
            if (d.Id == Saved.Id)
                for (qint64 id : d.Ids)
                    if (id != Saved.Id)
                        FDupIds << id;
    return yes;
}

bool TfrmPhoneCode::Save()
{
    TCodeCard c = FCard;
    c.GridId = ValueOf(cmbGrid).toLongLong();
    c.SchemeId = ValueOf(cmbZoneGroup).toLongLong();
    c.Name = edName->text();
    // The validator lets spaces through, so those at the ends are cut here; spaces inside the code
    // remain.
    c.Code = edCode->text().trimmed();
    c.CallType = ValueOf(cmbCallType);
    c.ServiceClass = c.CallType.isEmpty() ? QString() : FServiceClass;
    c.CanChangeCallType = chkCanChangeCallType->isChecked();
    c.WireType = ValueOf(cmbWireType);
    c.SourceId = ValueOf(cmbSource).toLongLong();
    c.Begin = DateOf(edBeginDt);
    c.End = DateOf(edEndDt);
    c.MinLen = edMinLen->value();
    c.MaxLen = edMaxLen->value();
    // The minimum, -13, is the "not set" mark from the constructor and becomes a null value, never
    // an offset.
    c.GmtOffset = edGMT->value() == edGMT->minimum() ? QVariant() : QVariant(qint64(edGMT->value()));
    c.CodeTypeId = ValueOf(cmbCodeType).toLongLong();
    c.CountryId = ValueOf(cbCountry).toLongLong();
    c.RegionId = ValueOf(cbRegion).toLongLong();
    c.CityId = ValueOf(edCity).toLongLong();
    // Ids from an earlier refused attempt must not survive, or accept() would close the card after
    // an ordinary error.
    FDupIds.clear();
    bool saved = false;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Returns false without an exception when the user declines the duplicates, so there are
        // two kinds of failure; only the exception shows an error message.
        saved = TZoneCards::SaveCode(
            FDB, c, [this](const TCodeCard &Saved, const QList<TCodeDuplicate> &D) { return AcceptDuplicates(Saved, D); },
            &FMarked);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ShowError(Hands, this, e);
        return false;
    }
    // FCard takes the new values only after a real save; after a refusal it keeps the earlier
    // ones.
    if (saved)
        FCard = c;
    return saved;
}

// QDialog leads both accept and reject through done(), so the history frame is shut down here
// whichever way the card ends. The pointer is cleared so that a repeated call doesn't close it
// twice.
void TfrmPhoneCode::done(int AResult)
{
    if (FHistory) {
        FHistory->Close();
        FHistory->Done();
        FHistory = nullptr;
    }
    QDialog::done(AResult);
}

// Three outcomes: saved closes as accepted; refused because of its own duplicate closes as
// rejected, with FDupIds telling where to go; an error or a refusal over child codes keeps the
// card open for correction.
void TfrmPhoneCode::accept()
{
    if (Save())
        QDialog::accept();
    else if (!FDupIds.isEmpty())
        QDialog::reject();
}
