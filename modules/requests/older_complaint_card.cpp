// The card of one older complaint: view, new, edit and reply, with its remarks, files and protocol.
#include "requests/older_complaints_screens.h"

#include "requests/data/stored_files.h"
#include "requests/data/request_routines.h"
#include "requests/requests_screens.h"
#include "clientcard/all_clients.h"

#include "base/in_words.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "parameters/change_info.h"
#include "parameters/custom_params.h"
#include "ground/exceptions.h"
#include "session/features.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/form_layout.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextCursor>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>


namespace {

// complaints.message holds up to this many characters.
constexpr int kMessageLength = 2000;

// A text field that takes no more than its column holds: what is typed or pasted past the limit
// is not taken, with a beep, instead of the save failing on the server.
void KeepToLength(QPlainTextEdit *AEdit, int ALimit)
{
    // The editor is also the context of the connection, so the handler goes away with it. It runs
    // after its own removal too: when the whole excess stood before the cursor, the nested call
    // finds an excess of 0 and returns at once.
    QObject::connect(AEdit, &QPlainTextEdit::textChanged, AEdit, [AEdit, ALimit] {
        // characterCount() includes the closing paragraph mark, so an empty document reports 1.
        // With a limit of 2000 and 2005 characters of text it reports 2006, and the excess is 5.
        const int excess = AEdit->document()->characterCount() - 1 - ALimit;
        if (excess <= 0)
            return;
        QTextCursor c = AEdit->textCursor();
        // The characters just typed stand before the cursor; what remains is cut at the end.
        const int back = std::min(excess, c.position());
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, back);
        c.removeSelectedText();
        if (excess > back) {
            QTextCursor end(AEdit->document());
            end.movePosition(QTextCursor::End);
            end.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, excess - back);
            end.removeSelectedText();
        }
        AEdit->setTextCursor(c);
        QApplication::beep();
    });
}

QLabel *Caption(const QString &Text, QWidget *Parent)
{
    return new QLabel(Text + u":"_qs, Parent);
}

// NoInsert keeps Enter from adding typed text to the drop-down list, which holds suggestions read
// from the database.
QComboBox *Combo(QWidget *Parent, bool Editable)
{
    auto *c = new QComboBox(Parent);
    c->setEditable(Editable);
    c->setMaxVisibleItems(24);
    if (Editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

// Refills the suggestions of an editable combo without losing what the user typed. clear() wipes
// the edit text as well, so callers read it first and hand it over as Text, which need not be
// among Items.
void SetEditableText(QComboBox *C, const QStringList &Items, const QString &Text)
{
    QSignalBlocker b(C);
    C->clear();
    C->addItems(Items);
    // Adding items to an empty combo makes the first one current. The index goes back to -1 so
    // that no suggestion counts as chosen and Text alone fills the edit.
    C->setCurrentIndex(-1);
    C->setCurrentText(Text);
}

// findData() gives -1 for a value the combo does not hold, and the combo is then left with nothing
// selected instead of showing its first entry.
void SelectData(QComboBox *C, const QVariant &V)
{
    C->setCurrentIndex(C->findData(V));
}

} // namespace

// Returns a reference to a static function object, so a different client picker can be assigned in
// place of the default. A picker returns false when nothing was chosen.
std::function<bool(QWidget *, qint64 &, QString &)> &TfrmComplaint::ChooseClientOf()
{
    static std::function<bool(QWidget *, qint64 &, QString &)> f = [](QWidget *P, qint64 &Id, QString &Name) {
        return ChooseClient(P, Id, Name, 0, false);
    };
    return f;
}

// A replaceable picker like the one above. The default runs a modal dialog on the stack, whose
// widgets are its children and go with it. Name is written only after the dialog is accepted with
// a row current, so a cancel leaves the caller's text alone.
std::function<bool(QWidget *, qint64, QString &)> &TfrmComplaint::ChoosePerson()
{
    static std::function<bool(QWidget *, qint64, QString &)> f = [](QWidget *P, qint64 ClientId, QString &Name) {
        // The last argument is fixed here, whereas PrepareLists() takes it from a feature switch,
        // so this dialog and the drop-down of the card may offer different people.
        const QStringList persons = TOlderComplaints::Persons(CurrentDBConnection(), ClientId, true);
        QDialog d(P);
        d.setWindowTitle(u"Выбрать представителя..."_qs);
        auto *l = new QVBoxLayout(&d);
        auto *list = new QListWidget(&d);
        list->addItems(persons);
        l->addWidget(list, 1);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        QObject::connect(list, &QListWidget::itemActivated, &d, &QDialog::accept);
        l->addWidget(buttons);
        // OK can be pressed with no row current, for instance in an empty list; that counts as a
        // cancel.
        if (d.exec() != QDialog::Accepted || !list->currentItem())
            return false;
        Name = list->currentItem()->text();
        return true;
    };
    return f;
}

// Gathers the permission answers that Access() works from. Rights() gives the function and a
// second pair of parentheses runs it, so the permissions are asked again for each card that is
// built.
std::function<TComplaintRights()> &TfrmComplaint::Rights()
{
    static std::function<TComplaintRights()> f = [] {
        TComplaintRights r;
        r.NonOwnedEdit = TbvxPermissions::Allow(u"complaints"_qs, avEdit, u"nonowned"_qs, true);
        const QString remarks = u"complaint_remarks"_qs;
        r.RemarksView = TbvxPermissions::Allow(remarks, avView, QString(), true);
        r.RemarksNew = TbvxPermissions::Allow(remarks, avNew, QString(), true);
        r.RemarksEdit = TbvxPermissions::Allow(remarks, avEdit, QString(), true);
        r.RemarksDelete = TbvxPermissions::Allow(remarks, avDelete, QString(), true);
        return r;
    };
    return f;
}

// Builds the pages, fills the reference lists, works out the access and then puts in the values of
// the record. The order matters: SelectData() finds a code only in a combo that is already filled.
// The method and page handlers are connected after the values are set, so filling the card does
// not trigger them.
TfrmComplaint::TfrmComplaint(QWidget *Parent, TComplaintCardMode Mode, const TComplaintRow &Record)
    : QDialog(Parent), FMode(Mode), FRecord(Record)
{
    setObjectName(u"frmComplaint"_qs);
    setWindowTitle(u"Контакт с клиентом"_qs);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(u"PageControl"_qs);
    layout->addWidget(PageControl, 1);

    // Main page.
    tsMain = new QWidget(PageControl);
    tsMain->setObjectName(u"tsMain"_qs);
    auto *form = new QFormLayout(tsMain);
    cmbState = Combo(tsMain, false);
    form->addRow(Caption(u"Состояние"_qs, tsMain), cmbState);
    edDate = new QDateTimeEdit(tsMain);
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(u"dd.MM.yyyy HH:mm"_qs);
    form->addRow(Caption(u"Дата/время"_qs, tsMain), edDate);
    lblClient = Caption(u"Клиент"_qs, tsMain);
    auto *clientRow = new QHBoxLayout;
    lblClientName = new QLabel(tsMain);
    QFont bold = lblClientName->font();
    bold.setBold(true);
    lblClientName->setFont(bold);
    clientRow->addWidget(lblClientName, 1);
    btnSelectClient = new QToolButton(tsMain);
    btnSelectClient->setToolTip(u"Выбрать клиента..."_qs);
    btnSelectClient->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    clientRow->addWidget(btnSelectClient);
    form->addRow(lblClient, clientRow);
    auto *personRow = new QHBoxLayout;
    cmbPerson = Combo(tsMain, true);
    cmbPerson->setToolTip(u"Обратившийся представитель (ФИО)"_qs);
    personRow->addWidget(cmbPerson, 1);
    btnSelectClientPerson = new QToolButton(tsMain);
    btnSelectClientPerson->setToolTip(u"Выбрать представителя..."_qs);
    btnSelectClientPerson->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    personRow->addWidget(btnSelectClientPerson);
    form->addRow(Caption(u"Представитель"_qs, tsMain), personRow);
    cmbDirection = Combo(tsMain, false);
    cmbDirection->addItem(u"Входящий"_qs, u"I"_qs);
    cmbDirection->addItem(u"Исходящий"_qs, u"O"_qs);
    form->addRow(Caption(u"Направление"_qs, tsMain), cmbDirection);
    cmbMethod = Combo(tsMain, false);
    cmbMethod->setToolTip(u"Способ обращения: по телефону, письмо..."_qs);
    form->addRow(Caption(u"Способ"_qs, tsMain), cmbMethod);
    lblValue = Caption(u"Значение"_qs, tsMain);
    cmbValue = Combo(tsMain, true);
    cmbValue->setToolTip(u"Значение: номер телефона, ардес почты..."_qs);
    form->addRow(lblValue, cmbValue);
    cmbManager = Combo(tsMain, false);
    form->addRow(Caption(u"Менеджер"_qs, tsMain), cmbManager);
    PageControl->addTab(tsMain, u"Основные"_qs);

    // Subject and text.
    tsSubj = new QWidget(PageControl);
    tsSubj->setObjectName(u"tsSubj"_qs);
    auto *subj = new QVBoxLayout(tsSubj);
    subj->addWidget(Caption(u"Тема"_qs, tsSubj));
    cmbSubject = Combo(tsSubj, true);
    // lineEdit() is null for a combo that is not editable, so this line depends on the true passed
    // to Combo().
    cmbSubject->lineEdit()->setMaxLength(256);
    subj->addWidget(cmbSubject);
    subj->addWidget(Caption(u"Текст"_qs, tsSubj));
    memMessage = new QPlainTextEdit(tsSubj);
    KeepToLength(memMessage, kMessageLength);
    subj->addWidget(memMessage, 1);
    PageControl->addTab(tsSubj, u"Тема и текст"_qs);

    // Remarks.
    tsRemarks = new QWidget(PageControl);
    tsRemarks->setObjectName(u"tsRemarks"_qs);
    auto *rl = new QVBoxLayout(tsRemarks);
    rl->setContentsMargins(0, 0, 0, 0);
    // The frame is placed now but reads its rows later, when PageChanged() opens it.
    frameComplaintRemarks1 = new TframeComplaintRemarks(this);
    TswDataFrame::PlaceOn(frameComplaintRemarks1, tsRemarks);
    PageControl->addTab(tsRemarks, u"Примечания"_qs);

    // Files.
    tsFiles = new QWidget(PageControl);
    tsFiles->setObjectName(u"tsFiles"_qs);
    auto *fl = new QVBoxLayout(tsFiles);
    fl->setContentsMargins(0, 0, 0, 0);
    frameFiles = new TframeFiles(tsFiles);
    fl->addWidget(frameFiles, 1);
    PageControl->addTab(tsFiles, u"Вложения"_qs);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(620, 440);

    // The references.
    for (const TComplaintState &st : TOlderComplaints::States(CurrentDBConnection()))
        cmbState->addItem(st.Name, st.Code);
    FMethods = TOlderComplaints::Methods(CurrentDBConnection());
    // An empty name with an empty code stands for no method; the manager list below uses 0 in the
    // same way.
    cmbMethod->addItem(QString(), QString());
    for (const TComplaintMethod &m : std::as_const(FMethods))
        cmbMethod->addItem(m.Name, m.Code);
    cmbManager->addItem(QString(), qint64(0));
    for (const TComplaintStaff &st : TOlderComplaints::Staff(CurrentDBConnection()))
        cmbManager->addItem(st.ShortName, st.Id);
    SetEditableText(cmbSubject, TOlderComplaints::Subjects(CurrentDBConnection()), FRecord.Subject);

    // What the user may change, decided once.
    const qint64 me = TOlderComplaints::Me(CurrentDBConnection());
    // Stays false if the code of the record is not among the states, so an unknown state does not
    // count as read-only.
    bool readOnlyState = false;
    for (const TComplaintState &st : TOlderComplaints::States(CurrentDBConnection()))
        if (st.Code == FRecord.StateCode)
            readOnlyState = st.ReadOnly;
    // Worked out from the record as it was handed over, before the defaults for a new card replace
    // its state. The result steers the widgets, the remarks and files frames, and what Values()
    // takes from the screen.
    FAccess = TOlderComplaints::Access(FMode, FRecord.Owner == me, readOnlyState, Rights()());
    // A new card drops any id it was given, starts in the first state of the list and takes the
    // current time. Manager and direction are filled in only where the caller left them open,
    // which lets a reply arrive as outgoing.
    if (FMode == TComplaintCardMode::Insert) {
        FRecord.Id = 0;
        if (cmbState->count())
            FRecord.StateCode = cmbState->itemData(0).toString();
        FRecord.Dt = QDateTime::currentDateTime();
        if (FRecord.Manager <= 0)
            FRecord.Manager = me;
        if (FRecord.Direction.isEmpty())
            FRecord.Direction = u"I"_qs;
    }
    // Remarks and files are tied to the id of a complaint, and a new one still has 0, so both
    // pages are hidden on a new card.
    PageControl->setTabVisible(PageControl->indexOf(tsRemarks), FMode != TComplaintCardMode::Insert && FAccess.RemarksVisible);
    PageControl->setTabVisible(PageControl->indexOf(tsFiles), FMode != TComplaintCardMode::Insert);
    frameComplaintRemarks1->SetReadOnly(FAccess.RemarksReadOnly);
    frameComplaintRemarks1->Preload(FRecord.Id);
    frameComplaintRemarks1->Init();
    frameFiles->SetReadOnly(FAccess.FilesReadOnly);

    // The values.
    SelectData(cmbState, FRecord.StateCode);
    edDate->setDateTime(FRecord.Dt.isValid() ? FRecord.Dt : QDateTime::currentDateTime());
    // Everything except O is shown as incoming, so the combo has a selection even for an empty
    // direction.
    SelectData(cmbDirection, FRecord.Direction == u"O"_qs ? u"O"_qs : u"I"_qs);
    SelectData(cmbMethod, FRecord.MethodCode);
    SelectData(cmbManager, FRecord.Manager);
    cmbPerson->setCurrentText(FRecord.PersonName);
    cmbValue->setCurrentText(FRecord.Value);
    memMessage->setPlainText(FRecord.Message);
    // The id equals the one already in FRecord, so this call does not reset FPrepared; it settles
    // the name, the label and the person button.
    SetClient(FRecord.ClientId, FRecord.ClientName);

    // The state follows Editable while the other fields follow Locked, so the state can stay open
    // to change when the rest is frozen. Values() reads the fields back by the same split.
    cmbState->setEnabled(FAccess.Editable);
    for (QWidget *w : std::initializer_list<QWidget *>{edDate, cmbPerson, cmbDirection, cmbMethod, cmbValue, cmbManager,
                                                       cmbSubject})
        w->setEnabled(!FAccess.Locked);
    // Read-only instead of disabled, so that a locked text can still be scrolled and copied.
    memMessage->setReadOnly(FAccess.Locked);
    // Offered only when the card came without a client. It is not hidden after a choice, so the
    // user can pick again before saving.
    btnSelectClient->setVisible(FRecord.ClientId <= 0 && !FAccess.Locked);
    btnSelectClientPerson->setVisible(!FAccess.Locked);
    // Called by hand because the connection below comes too late for the selection made above. It
    // sets the caption of the value field and reads the suggestions for that method.
    MethodChanged();
    connect(cmbMethod, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { MethodChanged(); }); });
    connect(btnSelectClient, &QToolButton::clicked, this, [this] { GuardedCall([this] { SelectClient(); }); });
    connect(btnSelectClientPerson, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { SelectClientPerson(); }); });
    AddHistoryPage();
    // Connected before the last page is restored below, so that a switch to remarks or files there
    // reaches PageChanged() and loads the page.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { PageChanged(); }); });

    // A reply to a web message opens on its text.
    PageControl->setCurrentWidget(tsMain);
    if (FMode == TComplaintCardMode::Insert && FRecord.MethodCode == u"web"_qs && FRecord.Direction == u"O"_qs) {
        PageControl->setCurrentWidget(tsSubj);
        memMessage->setFocus();
    } else {
        // With "save_pages" a complaint opens on the page it was left on.
        if (FMode != TComplaintCardMode::Insert && SavePages())
            LoadPageIndex(PagesSection(), PageControl, 0);
        cmbManager->setFocus();
    }
}

// frameHistory is set only if AddHistoryPage() found the row. Close() comes before Done(), and
// both run while the child widgets still exist, since QWidget destroys them after this body.
TfrmComplaint::~TfrmComplaint()
{
    if (frameHistory) {
        frameHistory->Close();
        frameHistory->Done();
    }
}

// Adds the page with the changes of a saved complaint. The container that describes the table is
// looked up by name and created at first need; later cards reuse its fields and change just the
// row condition. Without a database or without the row, the card simply has no such page.
void TfrmComplaint::AddHistoryPage()
{
    TbuDatabase *Db = ParamsDatabase();
    if (FMode == TComplaintCardMode::Insert || FRecord.Id <= 0 || !Db)
        return;
    // The history reads the table's key and shows the card's captions for the logged columns.
    TbuDataContainer *C = Db->FindContainer(u"_complaint_history"_qs);
    if (!C) {
        C = Db->CreateContainer(u"_complaint_history"_qs, u"complaints"_qs);
        struct TField
        {
            const char *Name;
            TbuDataType Type;
            const char *Caption;
        };
        for (const TField &F : std::initializer_list<TField>{
                 {"complaint_id", ftuInt64, "Код"},
                 {"client_id", ftuInt64, "Клиент"},
                 {"state_code", ftuString, "Состояние"},
                 {"complaint_dt", ftuDateTime, "Дата"},
                 {"person_name", ftuWideString, "Контактное лицо"},
                 {"direction", ftuString, "Направление"},
                 {"method_code", ftuString, "Способ"},
                 {"value", ftuWideString, "Адрес/телефон"},
                 {"manager", ftuInt64, "Ответственный"},
                 {"subject", ftuWideString, "Тема"},
                 {"message", ftuWideString, "Текст"},
                 {"create_dt", ftuDateTime, "Создано"},
                 {"owner", ftuInt64, "Автор"},
                 {"changed", ftuDateTime, "Изменено"},
                 {"changer", ftuInt64, "Изменил"}}) {
            TbuFieldOptions O;
            // The key column alone is marked as primary; Locate() below searches by the same
            // field.
            if (QLatin1String(F.Name) == QLatin1String("complaint_id"))
                O = TbuFieldOptions(ffuPrimaryKey);
            C->CreateField(QString::fromLatin1(F.Name), fkData, F.Type, O, QString::fromLatin1(F.Name))
                ->SetCaption(QString::fromUtf8(F.Caption));
        }
    }
    TbuRecord Rec = nullptr;
    // The history is an extra: a std::exception while reading leaves Rec null, which skips the
    // page and lets the rest of the card work. The condition narrows the read to one row, such as
    // complaint_id = 42.
    try {
        // The id is the card's own number.
        C->SQLCheckUp(true, true, u"complaint_id = %1"_qs.arg(FRecord.Id));
        C->Locate(C->FieldByName(u"complaint_id"_qs), QVariant(FRecord.Id), Rec);
    } catch (const std::exception &) {
        Rec = nullptr;
    }
    if (Rec)
        frameHistory = CreateChangeInfoFrame(this, PageControl, C, Rec, {}, QString(), true);
}

bool TfrmComplaint::SavePages()
{
    return GlobalReadBoolean(u"setup"_qs, u"save_pages"_qs, false);
}

QString TfrmComplaint::PagesSection()
{
    return u"Forms\\frmComplaint"_qs;
}

// The suggestions belong to a client, so FPrepared is dropped when the id really changes and
// PrepareLists() reads them again. An id of zero or less means no client: a placeholder is shown
// and the person button is off.
void TfrmComplaint::SetClient(qint64 ClientId, const QString &Name)
{
    if (ClientId != FRecord.ClientId)
        FPrepared = false;
    FRecord.ClientId = ClientId;
    // A program that does not hand the client's name over still shows whose complaint it is.
    FRecord.ClientName = Name.isEmpty() && ClientId > 0 ? TRequestRoutines::ClientName(CurrentDBConnection(), ClientId) : Name;
    lblClientName->setText(FRecord.ClientName.isEmpty() ? u"( Не указан )"_qs : FRecord.ClientName);
    btnSelectClientPerson->setEnabled(ClientId > 0);
    PrepareLists();
}

void TfrmComplaint::SelectClient()
{
    if (FAccess.Locked)
        return;
    qint64 id = 0;
    QString name;
    // A cancel or an id of zero or less leaves the present client in place.
    if (!ChooseClientOf()(this, id, name) || id <= 0)
        return;
    SetClient(id, name);
}

// The chosen name only goes into the edit field; it reaches the record when Values() is read on
// saving.
void TfrmComplaint::SelectClientPerson()
{
    if (FAccess.Locked || FRecord.ClientId <= 0)
        return;
    QString name;
    if (ChoosePerson()(this, FRecord.ClientId, name))
        cmbPerson->setCurrentText(name);
}

// The chosen method supplies the caption of the value field; an empty ValueName or an unknown code
// gives the general word. FPrepared is dropped because the suggested values depend on the method
// code.
void TfrmComplaint::MethodChanged()
{
    const QString code = cmbMethod->currentData().toString();
    QString valueName;
    for (const TComplaintMethod &m : std::as_const(FMethods))
        if (m.Code == code)
            valueName = m.ValueName;
    lblValue->setText((valueName.isEmpty() ? u"Значение"_qs : valueName) + u":"_qs);
    FPrepared = false;
    PrepareLists();
}

// Reads the suggested persons and values once for a given client and method; SetClient() and
// MethodChanged() clear the flag when either changes. A locked card or one without a client reads
// nothing. The present text is passed through, so changing the method does not erase what was
// typed.
void TfrmComplaint::PrepareLists()
{
    if (FPrepared || FRecord.ClientId <= 0 || FAccess.Locked)
        return;
    FPrepared = true;
    SetEditableText(cmbPerson,
                    TOlderComplaints::Persons(CurrentDBConnection(), FRecord.ClientId,
                                              TbvxFeatures::IsFeatureEnabled(u"COMPLAINTS_USECONTPERSCONLY"_qs)),
                    cmbPerson->currentText());
    SetEditableText(cmbValue, TOlderComplaints::Values(CurrentDBConnection(), FRecord.ClientId, cmbMethod->currentData().toString()),
                    cmbValue->currentText());
}

void TfrmComplaint::PageChanged()
{
    // Each page reads its data once, when it is first shown.
    if (PageControl->currentWidget() == tsRemarks && !FRemarksOpened) {
        FRemarksOpened = true;
        frameComplaintRemarks1->Open();
    } else if (PageControl->currentWidget() == tsFiles && !FFilesOpened) {
        FFilesOpened = true;
        LoadFiles();
    }
}

// Ties the general files frame to this complaint through a set of functions. They capture the id
// by value, not the card, and ask for the current connection at each call, so none of them holds a
// pointer to either.
void TfrmComplaint::LoadFiles()
{
    const qint64 id = FRecord.Id;
    TStoredFilesOwner o;
    o.Files = [id] { return TOlderComplaints::Files(CurrentDBConnection(), id); };
    o.Content = [](qint64 FileId) { return TOlderComplaints::FileContent(CurrentDBConnection(), FileId); };
    // Mind the order: the frame hands over the remark before the content, while AttachFile() takes
    // the content first.
    o.Add = [id](const QString &Name, const QDateTime &Date, const QString &Remark, const QByteArray &Content) {
        return TOlderComplaints::AttachFile(CurrentDBConnection(), id, Name, Date, Content, Remark);
    };
    o.Update = [id](qint64 FileId, const QString &Name, const QString &Remark, const std::optional<QByteArray> &Content,
                    const QDateTime &Date) {
        TOlderComplaints::UpdateFile(CurrentDBConnection(), id, FileId, Name, Remark, Content, Date);
    };
    o.Remove = [id](qint64 FileId) { TOlderComplaints::DetachFile(CurrentDBConnection(), id, FileId); };
    frameFiles->SetOwner(o, FAccess.FilesReadOnly);
    // Set here as well, so that a direct call also keeps PageChanged() from loading the files a
    // second time.
    FFilesOpened = true;
}

// Starts from a copy of FRecord and overwrites what the user may change, so the id, parent and
// client come from the record. With Editable and Locked both set, the state alone is taken from
// the screen. Person and value are trimmed; subject and text go in as typed.
TComplaintRow TfrmComplaint::Values() const
{
    TComplaintRow r = FRecord;
    if (FAccess.Editable)
        r.StateCode = cmbState->currentData().toString();
    if (!FAccess.Locked) {
        r.Dt = edDate->dateTime();
        r.PersonName = cmbPerson->currentText().trimmed();
        r.Direction = cmbDirection->currentData().toString();
        r.MethodCode = cmbMethod->currentData().toString();
        r.Value = cmbValue->currentText().trimmed();
        r.Manager = cmbManager->currentData().toLongLong();
        r.Subject = cmbSubject->currentText();
        r.Message = memMessage->toPlainText();
    }
    return r;
}

// OK, Cancel and closing the window all end here, which makes it the one place to save. In View
// mode OK closes the card without writing.
void TfrmComplaint::done(int R)
{
    if (R == QDialog::Accepted && FMode != TComplaintCardMode::View) {
        bool ok = false;
        // A refused save keeps the card open with the user's input.
        GuardedCall([&] {
            // Thrown inside the guarded call, so a missing client takes the same way as a failed
            // save: ok stays false and the card does not close.
            if (FRecord.ClientId <= 0)
                throw Exception(u"Выберите клиента"_qs);
            const TComplaintRow r = Values();
            // The returned id is kept because NewComplaint() of the list asks the card for it to
            // find the new row.
            FRecord.Id = TOlderComplaints::Save(CurrentDBConnection(), r);
            ok = true;
        });
        if (!ok)
            return;
    }
    // Reached after a cancel too, so the page is remembered however the card closes, but not when
    // a refused save keeps it open.
    if (SavePages())
        SavePageIndex(PagesSection(), PageControl, 0);
    QDialog::done(R);
}
