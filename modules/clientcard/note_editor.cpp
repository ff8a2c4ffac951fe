// The note editor and the note panel (see the header).
#include "clientcard/note_editor.h"

#include "shell/main_form_requests.h"

#include "containers/container_database.h"
#include "containers/fields.h"
#include "ui/common_types.h"
#include "ui/company_info_wrappers.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A null or invalid value becomes "--", the same placeholder that bReAlertClick shows after a
// reset.
QString DateTimeText(const QVariant &V)
{
    const QDateTime dt = V.toDateTime();
    return V.isNull() || !dt.isValid() ? QStringLiteral("--") : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

QLabel *BoldLabel(QWidget *Parent)
{
    auto *l = new QLabel(Parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Fills a combo from a lookup container's rows: the id in the item data, a first empty item.
void FillCombo(QComboBox *Combo, TbuDataContainer *Notes, const char *Lookup, const char *Key, const char *Name)
{
    // The empty item comes before the lookup test, so index 0 exists even when the container is
    // not found; SelectId relies on that. Nothing is cleared here, so a combo should be filled
    // once.
    Combo->addItem(QString(), QVariant());
    TbuDatabase *db = Notes ? Notes->Database() : nullptr;
    TbuDataContainer *c = db ? db->FindContainer(QString::fromLatin1(Lookup)) : nullptr;
    if (!c)
        return;
    c->SQLCheckUp(false, false);
    TbuField *k = c->FieldByName(QString::fromLatin1(Key)), *n = c->FieldByName(QString::fromLatin1(Name));
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        // The id is stored as qlonglong, the type SelectId searches with, so that findData
        // compares like with like.
        Combo->addItem(n->AsString(r), QVariant::fromValue<qlonglong>(k->AsInt64(r)));
    }
}

// findData gives -1 for an id not in the list, and qMax turns that into 0, the empty item. A null
// id goes there directly.
void SelectId(QComboBox *Combo, const QVariant &Id)
{
    Combo->setCurrentIndex(Id.isNull() ? 0 : qMax(0, Combo->findData(QVariant::fromValue<qlonglong>(Id.toLongLong()))));
}

} // namespace

// A replaceable hook that opens the target of a note's link. By default it does nothing if there
// is no main form or it does not implement the request interface.
std::function<void(const TGoToRec &)> NotePanelGoTo = [](const TGoToRec &Rec) {
    if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
        main->GoToObj(Rec);
};

// Only builds the widgets; they hold no data until Preload is called.
TfrmNote::TfrmNote(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    setObjectName(QStringLiteral("frmNote"));
    setWindowTitle(QStringLiteral("Заметка"));
    auto *page = new QWidget(ClientArea());
    ClientArea()->layout()->addWidget(page);
    auto *form = new QFormLayout(page);
    cbCategory = new QComboBox(page);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    edCreateDt = BoldLabel(page);
    edOwner = BoldLabel(page);
    edObjName = BoldLabel(page);
    mBody = new QPlainTextEdit(page);
    mBody->setObjectName(QStringLiteral("mBody"));
    cbIsPublic = new QCheckBox(QStringLiteral("Опубликовать заметку"), page);
    form->addRow(QStringLiteral("Категория:"), cbCategory);
    form->addRow(QStringLiteral("Дата/время создания:"), edCreateDt);
    form->addRow(QStringLiteral("Владелец:"), edOwner);
    form->addRow(QStringLiteral("К кому привязана заметка:"), edObjName);
    form->addRow(QStringLiteral("Текст заметки:"), mBody);
    form->addRow(QString(), cbIsPublic);
    cbCompany = new QComboBox(page);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    cbCompanyInfo = new QComboBox(page);
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    form->addRow(QStringLiteral("Компания:"), cbCompany);
    form->addRow(QStringLiteral("Филиал/реквизиты:"), cbCompanyInfo);
    // The activated signal comes only from a choice by the user. Setting the index in LoadRecord
    // therefore does not trigger a second filling of the branches.
    connect(cbCompany, &QComboBox::activated, this, [this] { cbCompanyChange(); });
    gbAlert = new QGroupBox(QStringLiteral("Напоминание"), page);
    auto *alert = new QFormLayout(gbAlert);
    deAlertDt = new QDateTimeEdit(gbAlert);
    deAlertDt->setObjectName(QStringLiteral("deAlertDt"));
    deAlertDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    deAlertDt->setCalendarPopup(true);
    cbAlertTarget = new QComboBox(gbAlert);
    cbAlertTarget->setObjectName(QStringLiteral("cbAlertTarget"));
    edAlertEvaluatedDt = BoldLabel(gbAlert);
    bReAlert = new QPushButton(QStringLiteral("Сбросить"), gbAlert);
    bReAlert->setObjectName(QStringLiteral("bReAlert"));
    auto *shown = new QHBoxLayout;
    shown->addWidget(edAlertEvaluatedDt, 1);
    shown->addWidget(bReAlert);
    alert->addRow(QStringLiteral("Дата/время напоминания:"), deAlertDt);
    alert->addRow(QStringLiteral("Кому напомнить:"), cbAlertTarget);
    alert->addRow(QStringLiteral("Когда было показано:"), shown);
    form->addRow(gbAlert);
    connect(bReAlert, &QPushButton::clicked, this, [this] { bReAlertClick(); });
    resize(520, 480);
}

// Cuts the time down to its hour and adds 3600 seconds, so the result is always later than Now.
// 14:25 gives 15:00, exactly 14:00 also gives 15:00, and 23:40 gives 00:00 of the next day.
QDateTime TfrmNote::NextFullHour(const QDateTime &Now)
{
    return QDateTime(Now.date(), QTime(Now.time().hour(), 0)).addSecs(3600);
}

// The container and record are borrowed and must outlive the dialog. Call this before Execute,
// which uses the container without testing it.
void TfrmNote::Preload(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    FContainer = AContainer;
    FRecord = ARecord;
    LoadRecord();
}

// A null field becomes an empty QVariant, so callers can rely on isNull whatever the field's type.
QVariant TfrmNote::Value(const char *Field)
{
    TbuField *f = FContainer->FieldByName(QString::fromLatin1(Field));
    return f->IsNull(FRecord) ? QVariant() : f->AsVariant(FRecord);
}

void TfrmNote::LoadRecord()
{
    FillCombo(cbCategory, FContainer, "note_categories", "note_category_id", "name");
    FillCombo(cbAlertTarget, FContainer, "personal", "personal_id", "fullname");
    FillCombo(cbCompany, FContainer, "companies", "company_id", "name");
    SelectId(cbCompany, Value("company_id"));
    // The company id must be known before FillBranches, which filters by it, and the branch can be
    // selected only after the list exists. A null company becomes 0, meaning no filter.
    FCompanyId = Value("company_id").toLongLong();
    FillBranches();
    SelectId(cbCompanyInfo, Value("company_info_id"));
    // A user bound to a branch of their own keeps it.
    cbCompanyInfo->setEnabled(!CurrentUserCompanyInfoId || CurrentUserCompanyInfoId() == 0);
    SelectId(cbCategory, Value("note_category_id"));
    SelectId(cbAlertTarget, Value("alert_target"));
    edCreateDt->setText(DateTimeText(Value("create_dt")));
    edOwner->setText(Value("$owner").toString());
    edObjName->setText(Value("objname").toString());
    mBody->setPlainText(Value("body").toString());
    cbIsPublic->setChecked(Value("is_public").toBool());
    const QVariant alert = Value("alert_dt");
    // A note without a reminder time is offered the next full hour instead of an arbitrary value.
    deAlertDt->setDateTime(alert.isNull() ? NextFullHour(QDateTime::currentDateTime()) : alert.toDateTime());
    edAlertEvaluatedDt->setText(DateTimeText(Value("alert_evaluated_dt")));
    // Reset before UpdateAlertState, which reads this flag together with the record.
    FEvaluatedCleared = false;
    UpdateAlertState();
}

// Rebuilds the branch list for FCompanyId and tries to keep the current choice. Called on loading
// and each time the user picks another company.
void TfrmNote::FillBranches()
{
    // Taken before clear, which would lose it.
    const QVariant chosen = cbCompanyInfo->currentData();
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), QVariant());
    TbuDatabase *db = FContainer ? FContainer->Database() : nullptr;
    TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("company_info")) : nullptr;
    if (!c)
        return;
    c->SQLCheckUp(false, false);
    TbuField *id = c->FieldByName(QStringLiteral("company_info_id")), *company = c->FieldByName(QStringLiteral("company_id")),
             *code = c->FieldByName(QStringLiteral("code"));
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        // Branches without a company are always listed, and with FCompanyId 0 every branch is. For
        // company 5 the list holds the rows with company 5 and those with null.
        if (company->IsNull(r) || FCompanyId == 0 || company->AsInt64(r) == FCompanyId)
            cbCompanyInfo->addItem(code->AsString(r), QVariant::fromValue<qlonglong>(id->AsInt64(r)));
    }
    // If the earlier branch is not in the new list, SelectId falls back to the empty item.
    if (!chosen.isNull())
        SelectId(cbCompanyInfo, chosen);
}

void TfrmNote::cbCompanyChange()
{
    // The empty item carries no id and converts to 0, which lists all branches again.
    FCompanyId = cbCompany->currentData().toLongLong();
    FillBranches();
}

// The reminder can be edited while it has not been shown, or once it has been reset. After it has
// been shown its fields are locked and only the reset button opens them again.
void TfrmNote::UpdateAlertState()
{
    const bool pending = FEvaluatedCleared || Value("alert_evaluated_dt").isNull();
    deAlertDt->setEnabled(pending);
    cbAlertTarget->setEnabled(pending);
    edAlertEvaluatedDt->setEnabled(pending);
    bReAlert->setVisible(!pending);
}

// Sets a flag and refreshes the widgets but leaves the record alone. The shown time is cleared in
// btOKClick, so leaving with Cancel changes nothing.
void TfrmNote::bReAlertClick()
{
    FEvaluatedCleared = true;
    edAlertEvaluatedDt->setText(QStringLiteral("--"));
    UpdateAlertState();
}

void TfrmNote::btOKClick()
{
    // An empty combo choice arrives here as a null variant and is written as a real null, not as
    // id 0.
    auto set = [this](const char *Field, const QVariant &V) {
        TbuField *f = FContainer->FieldByName(QString::fromLatin1(Field));
        if (V.isNull())
            f->SetNull(FRecord);
        else
            f->SetAsVariant(FRecord, V);
    };
    set("note_category_id", cbCategory->currentData());
    set("body", mBody->toPlainText());
    set("is_public", cbIsPublic->isChecked());
    set("alert_target", cbAlertTarget->currentData());
    set("company_id", cbCompany->currentData());
    // For a user with a fixed branch the combo is disabled, and the record keeps the value it had.
    if (cbCompanyInfo->isEnabled())
        set("company_info_id", cbCompanyInfo->currentData());
    set("alert_dt", deAlertDt->dateTime());
    // Only a reset clears the shown time; otherwise the stored one remains untouched.
    if (FEvaluatedCleared)
        set("alert_evaluated_dt", QVariant());
    try {
        FContainer->UserPost(sqoCommit);
    } catch (const std::exception &E) {
        // The database refused: the message, and the editor stays open on the pending operation.
        ErrorDlg(this, QString::fromUtf8(E.what()), {bvx_mbOK});
        // Returning here skips the base handler below, so OK counts only after a successful post.
        // The user can correct the values and try again, or give up, and Execute then cancels the
        // edit.
        return;
    }
    TfrmTNTDialog::btOKClick();
}

bool TfrmNote::Execute()
{
    const int r = ShowModal();
    // Any result but OK discards the pending insert or edit. The mode is tested first because
    // there may be no edit left to cancel.
    if (r != mrOk && FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
    return r == mrOk;
}

// Builds a read-only panel whose texts are taken from the record during this call; the click
// handler keeps just the box and the target, not the record. AOwner owns the box, and the box owns
// the labels.
QGroupBox *CreateNotePanel(TbuRecord ARecord, QWidget *AOwner, TbuDataContainer *AContainer)
{
    auto value = [&](const char *Field) {
        TbuField *f = AContainer->FieldByName(QString::fromLatin1(Field));
        return f->IsNull(ARecord) ? QVariant() : f->AsVariant(ARecord);
    };
    auto *box = new QGroupBox(AOwner);
    box->setObjectName(QStringLiteral("gbNote"));
    // Places a caption and its value at fixed coordinates and returns the value label, so that the
    // caller can turn it into a link or resize it.
    auto pair = [box](int Left, int Top, const QString &Caption, int ValueLeft, const QString &Text) {
        auto *c = new QLabel(Caption, box);
        c->move(Left, Top);
        c->adjustSize();
        QLabel *v = BoldLabel(box);
        v->setText(Text);
        v->move(ValueLeft, Top);
        v->adjustSize();
        return v;
    };
    // The value column starts after the widest caption of the font in use.
    const QFontMetrics fm(box->font());
    // The minimum is 162. If the caption is 180 wide, the column starts at 12 + 180 + 10 = 202;
    // with a date 110 wide, the category then starts at 202 + 110 + 40 = 352.
    const int valueLeft = qMax(162, 12 + fm.horizontalAdvance(QStringLiteral("К кому привязана заметка:")) + 10);
    const int catLeft = qMax(310, valueLeft + fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 40);
    pair(12, 20, QStringLiteral("Дата/время создания:"), valueLeft, DateTimeText(value("create_dt")));
    pair(catLeft, 20, QStringLiteral("Категория:"), catLeft + fm.horizontalAdvance(QStringLiteral("Категория:")) + 10,
         value("$note_category").toString());
    QLabel *obj = pair(12, 44, QStringLiteral("К кому привязана заметка:"), valueLeft, value("objname").toString());
    // A client or a contract is a link: the client's id, or the contract's id negated.
    const QString link = value("link_name").toString();
    const qint64 linkId = value("link_id").toLongLong();
    // The sign tells the two kinds of target apart, and 0 means plain text. Contract 42 becomes
    // -42, and a click sends Obj "cc", Id "42" and Flags "d"; client 42 sends "c" and "42" without
    // flags.
    qint64 target = 0;
    if (linkId > 0 && link.compare(QStringLiteral("clients"), Qt::CaseInsensitive) == 0)
        target = linkId;
    else if (linkId > 0 && link.compare(QStringLiteral("client_contracts"), Qt::CaseInsensitive) == 0)
        target = -linkId;
    if (target != 0) {
        obj->setObjectName(QStringLiteral("lblObjLink"));
        obj->setTextFormat(Qt::RichText);
        // The label is rich text now, so the name is escaped; otherwise a "<" or "&" in it would
        // be read as markup.
        obj->setText(QStringLiteral("<a href=\"app:%1\">%2</a>").arg(target).arg(value("objname").toString().toHtmlEscaped()));
        obj->adjustSize();
        // With the box as context the connection ends when the box is destroyed, and the target is
        // captured by value.
        QObject::connect(obj, &QLabel::linkActivated, box, [box, target](const QString &) {
            QWidget *w = box->window();
            // A panel that is itself the window is not inside a dialog that could be closed, so
            // the click only beeps, as it does when no hook is set.
            if (w == box || !NotePanelGoTo) {
                QApplication::beep();
                return;
            }
            TGoToRec rec;
            rec.Obj = target > 0 ? QStringLiteral("c") : QStringLiteral("cc");
            rec.Spec = QStringLiteral("i");
            rec.Id = QString::number(target > 0 ? target : -target);
            if (target < 0)
                rec.Flags = QStringLiteral("d");
            // The request is complete before the window closes, and nothing after this line
            // touches the panel.
            w->close();
            NotePanelGoTo(rec);
        });
    }
    const QString body = value("body").toString();
    QLabel *b = pair(12, 68, QStringLiteral("Текст заметки:"), valueLeft, body);
    b->setWordWrap(true);
    b->setToolTip(body);
    const int lineH = b->fontMetrics().height();
    // Only the line breaks in the text add height, not lines that wrap; the tooltip carries the
    // full text. With two breaks and a line height of 16, extra is 32, the label is 48 high and
    // the box 126.
    const int extra = lineH * int(body.count(u'\n'));
    b->resize(600 - valueLeft, lineH * (1 + int(body.count(u'\n'))));
    box->setFixedHeight(94 + extra);
    return box;
}
