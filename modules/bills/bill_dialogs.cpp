/*
 * Puts up the modal dialogs that bill commands use to ask for input or show a result. The class
 * dialogs keep the answer in their widgets, to be read through getters after exec(), while
 * SelectContract and SelectServiceGroups build a window on the stack and touch their reference
 * arguments only after OK. Two dialogs do work of their own: the numbering one writes its options
 * to the global config when OK is pressed, and the correction one runs its database routine inside
 * done(), so it closes as accepted only if the routine did not throw. The correction dialog needs
 * Preload before exec(), because Save takes the document id and the date limit from there.
 */
#include "bills/bill_dialogs.h"

#include "shell/html_pages_viewer.h"

#include "session/session.h"
#include "session/features.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/data_wrappers.h"
#include "base/global_config.h"
#include "ui/image_list.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

// The standard buttons with the suite's captions.
static QDialogButtonBox *Captioned(QDialogButtonBox *ABox)
{
    // button() returns null for a standard button the box was not built with, so one helper serves
    // OK/Cancel and Close boxes alike. The Ok button keeps its own caption.
    if (QPushButton *b = ABox->button(QDialogButtonBox::Cancel))
        b->setText(QStringLiteral("Отмена"));
    if (QPushButton *b = ABox->button(QDialogButtonBox::Close))
        b->setText(QStringLiteral("Закрыть"));
    return ABox;
}

TfrmInputStateDate::TfrmInputStateDate(const QString &ACaption, const QDate &AProposed, QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmInputStateDate"));
    setWindowTitle(ACaption);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Введите дату изменения состояния документов"), this));
    edDate = new QDateEdit(this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // An invalid proposal falls back to today, so Date() gives a valid date even if the user
    // changes nothing.
    edDate->setDate(AProposed.isValid() ? AProposed : QDate::currentDate());
    v->addWidget(edDate);
    auto *b = Captioned(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this));
    v->addWidget(b);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only the width is a wish; the layout's minimum size raises the zero height to what the
    // content needs.
    resize(340, 0);
}

QDate TfrmInputStateDate::Date() const { return edDate->date(); }

// One window serves three modes. With btaNone it is a plain list with a single OK; the other two
// add the icon, the message and the check boxes. FProblems is this dialog's own list value, and
// table row r shows FProblems[r], which SelectedIds relies on.
TfrmBillsTemp::TfrmBillsTemp(TBTAction AAction, const QList<TBillEdit::TProblem> &AProblems, QWidget *Parent)
    : QDialog(Parent), FProblems(AProblems)
{
    setObjectName(QStringLiteral("frmBillsTemp"));
    const bool problem = AAction != btaNone;
    setWindowTitle(problem ? QStringLiteral("Счета с дочерними документами") : QStringLiteral("Измененные счета"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    lbMsg = new QLabel(this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setWordWrap(true);
    // btaNone also ends up with the second text, but the label is hidden in that mode, so the text
    // is not seen.
    lbMsg->setText(AAction == btaViewProblem
                       ? QStringLiteral("Перечислены счета, имеющие дочерние документы. Такие счета не могут быть удалены. "
                                        "Вы можете отказаться от операций над счетами, выбрав Отмена.")
                       : QStringLiteral("Перечисленные счета не удалось обработать в предыдущей операции. Наиболее вероятно, "
                                        "что у данных документов есть дочерние.  Вы можете удалить выбранные (выделенные) "
                                        "счета вместе дочерними, выбрав опцию \"Удалить с дочерними\" и нажав \"Ок\". Либо "
                                        "вы можете отказаться от операций над счетами, выбрав Отмена."));
    top->addWidget(lbMsg, 1);
    v->addLayout(top);
    icon->setVisible(problem);
    lbMsg->setVisible(problem);
    chbShowProblemAfter =
        new QCheckBox(QStringLiteral("Вывести список счетов, кот. не удалось обработать, после операции"), this);
    chbShowProblemAfter->setObjectName(QStringLiteral("chbShowProblemAfter"));
    chbProcessWithRefs = new QCheckBox(QStringLiteral("Удалить с дочерними документами"), this);
    chbProcessWithRefs->setObjectName(QStringLiteral("chbProcessWithRefs"));
    chbProcessWithRefs->setToolTip(QStringLiteral("Удалить выделенные счета с дочерними документами"));
    // Each option can be changed in one mode only: showing the failures afterwards in
    // btaViewProblem, where it starts checked, and deleting with the secondary documents in
    // btaProcessProblem, where it starts unchecked. In the other modes the box is disabled and
    // unchecked, so its getter returns false.
    chbShowProblemAfter->setChecked(AAction == btaViewProblem);
    chbShowProblemAfter->setEnabled(AAction == btaViewProblem);
    chbProcessWithRefs->setEnabled(AAction == btaProcessProblem);
    v->addWidget(chbShowProblemAfter);
    v->addWidget(chbProcessWithRefs);
    chbShowProblemAfter->setVisible(problem);
    chbProcessWithRefs->setVisible(problem);
    vstBills = new QTableWidget(int(AProblems.size()), 7, this);
    vstBills->setObjectName(QStringLiteral("vstBills"));
    vstBills->setHorizontalHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("ГУ"),
                                         QStringLiteral("Счет"), QStringLiteral("Примечание"),
                                         QStringLiteral("Дата начала действия"), QStringLiteral("Дата окончания действия")});
    // Whole rows must be selected, because selectedRows() in SelectedIds reports only rows whose
    // cells are all selected.
    vstBills->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstBills->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstBills->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstBills->verticalHeader()->hide();
    for (int r = 0; r < AProblems.size(); ++r) {
        const TBillEdit::TProblem &p = AProblems[r];
        const QStringList cells{p.Client, p.Contract, p.ServiceGroup, p.Number, p.Remark,
                                p.BeginDate.toString(QStringLiteral("dd.MM.yyyy")),
                                p.EndDate.toString(QStringLiteral("dd.MM.yyyy"))};
        // The cells follow the order of the seven header labels; a new column has to be added in
        // both lists and in the column count above.
        for (int c = 0; c < cells.size(); ++c)
            vstBills->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    vstBills->resizeColumnsToContents();
    v->addWidget(vstBills, 1);
    // Without a problem there is nothing to refuse, so Cancel is left out. The explicit
    // StandardButtons gives both branches of the conditional the same type.
    auto *b = Captioned(new QDialogButtonBox(
        problem ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::StandardButtons(QDialogButtonBox::Ok),
        this));
    v->addWidget(b);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(760, 380);
}

// Maps the selected table rows back to documents by row number. This holds only while the rows
// stay in the order of FProblems, so turning on sorting in the table would return the wrong ids.
QList<qint64> TfrmBillsTemp::SelectedIds() const
{
    QList<qint64> out;
    for (const QModelIndex &i : vstBills->selectionModel()->selectedRows())
        out << FProblems.value(i.row()).Id;
    // The selection model gives rows in the order of its selection ranges, not of the list;
    // sorting makes the result independent of how the user clicked. With nothing selected the list
    // is empty.
    std::sort(out.begin(), out.end());
    return out;
}

bool TfrmBillsTemp::ShowProblemAfter() const { return chbShowProblemAfter->isChecked(); }
bool TfrmBillsTemp::ProcessWithRefs() const { return chbProcessWithRefs->isChecked(); }

TfrmCreationProtocol::TfrmCreationProtocol(const QString &AHtml, QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmCreationProtocol"));
    setWindowTitle(QStringLiteral("Протокол создания документов"));
    FImages = new TbvxImageList(this);
    // The order of these four calls fixes the indexes that LevelImage returns; the two must be
    // changed together.
    FImages->AddThemeIcon(QStringLiteral("dialog-information"));
    FImages->AddThemeIcon(QStringLiteral("dialog-warning"));
    FImages->AddThemeIcon(QStringLiteral("dialog-error"));
    FImages->AddThemeIcon(QStringLiteral("help-about"));
    auto *v = new QVBoxLayout(this);
    Viewer = new THTMLPageViewer(this);
    Viewer->setObjectName(QStringLiteral("htProtocol"));
    // The image list is filled and assigned before the page is set, so the picture indexes written
    // into the html already have a list to refer to.
    Viewer->ImageList = FImages;
    Viewer->setHtml(AHtml);
    v->addWidget(Viewer, 1);
    auto *b = Captioned(new QDialogButtonBox(QDialogButtonBox::Close, this));
    v->addWidget(b);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(640, 420);
}

// Maps a level character to an index in FImages. For example, '2' gives 2, the dialog-error icon,
// while an unknown character such as '7' gives 3, the help-about icon. It is static because the
// page is built before a dialog object exists.
int TfrmCreationProtocol::LevelImage(QChar ALevel)
{
    switch (ALevel.unicode()) {
    case u'0': return 0;
    case u'1': return 1;
    case u'2': return 2;
    default: return 3;
    }
}

void ShowCreationProtocol(QWidget *AOwner, const QList<TBillEdit::TLogRow> &ARows, bool ARaiseIfEmpty)
{
    // The html is an argument of the constructor, so it is built first. If the builder raises for
    // an empty protocol, the exception leaves from here and no window appears.
    TfrmCreationProtocol d(TBillEdit::CreationProtocolHTML(ARows, ARaiseIfEmpty, &TfrmCreationProtocol::LevelImage),
                           AOwner);
    d.exec();
}

// AContractId is both input and output: on entry it names the row to preselect. On Cancel, or on
// OK without a current row, the function returns false and all four arguments keep their values.
bool SelectContract(QWidget *AOwner, qint64 &AContractId, qint64 &AClientId, QString &AContract, QString &AClient)
{
    QDialog d(AOwner);
    d.setObjectName(QStringLiteral("frmSelectContract"));
    d.setWindowTitle(QStringLiteral("Выбор договора"));
    auto *v = new QVBoxLayout(&d);
    auto *find = new QLineEdit(&d);
    find->setPlaceholderText(QStringLiteral("Договор или клиент"));
    auto *list = new QListWidget(&d);
    v->addWidget(find);
    v->addWidget(list, 1);
    auto *b = Captioned(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d));
    v->addWidget(b);
    QObject::connect(b, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // Row n of the list widget always stands for found[n]. Both are replaced together in refill,
    // and the choice after exec() is looked up by row number.
    QList<TBillEdit::TChoice> found;
    const auto refill = [&] {
        found = TBillEdit::Contracts(CurrentDBConnection(), find->text());
        list->clear();
        for (const TBillEdit::TChoice &c : found) {
            list->addItem(c.Name);
            // The contract passed in stays marked across searches as long as the result contains
            // it. The row just added is the last one, hence count() - 1.
            if (c.Id == AContractId)
                list->setCurrentRow(list->count() - 1);
        }
    };
    QObject::connect(find, &QLineEdit::returnPressed, &d, refill);
    // The first fill runs with an empty search text, so the list is asked for before the user
    // types anything.
    refill();
    d.resize(820, 420);
    // currentRow() is -1 when no row is current, which would be an invalid index into found below.
    if (d.exec() != QDialog::Accepted || list->currentRow() < 0)
        return false;
    const TBillEdit::TChoice &c = found[list->currentRow()];
    AContractId = c.Id;
    // For a contract choice, Code carries the client id as text; text that is not a number turns
    // into 0.
    AClientId = c.Code.toLongLong();
    // The name is split at the first separator, which is three characters long. With "12/3 —
    // Ромашка" the separator is at 4, so left(4) gives "12/3" and mid(7) gives "Ромашка". Without
    // a separator the whole name becomes the contract and the client name is empty.
    const qsizetype dash = c.Name.indexOf(QStringLiteral(" — "));
    AContract = dash < 0 ? c.Name : c.Name.left(dash);
    AClient = dash < 0 ? QString() : c.Name.mid(dash + 3);
    return true;
}

// AChosen supplies the groups to check at the start and receives the checked ones. Cancel leaves
// it as it was. OK with nothing checked empties it and still returns false, so a true result means
// at least one group.
bool SelectServiceGroups(QWidget *AOwner, qint64 AContractId, QList<qint64> &AChosen)
{
    // Without a contract there are no groups to offer, so the function returns before a window is
    // built.
    if (AContractId <= 0)
        return false;
    QDialog d(AOwner);
    d.setObjectName(QStringLiteral("frmSelectServiceGroups"));
    d.setWindowTitle(QStringLiteral("Группы услуг"));
    auto *v = new QVBoxLayout(&d);
    auto *list = new QListWidget(&d);
    v->addWidget(list, 1);
    auto *b = Captioned(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d));
    v->addWidget(b);
    QObject::connect(b, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    const TBillEdit::TGroups all = TBillEdit::ContractGroups(CurrentDBConnection(), AContractId);
    // Ids and names come as two joined strings and are paired by position, so both must keep the
    // same order. Ids of "5,7" give two items; value(i) yields an empty caption instead of failing
    // if the names run short.
    const QStringList ids = all.Ids.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList names = all.Names.split(QStringLiteral(", "));
    for (int i = 0; i < ids.size(); ++i) {
        auto *item = new QListWidgetItem(names.value(i), list);
        // The id travels with the item, so the loop after exec() does not need the ids list or its
        // order.
        item->setData(Qt::UserRole, ids[i].toLongLong());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(AChosen.contains(ids[i].toLongLong()) ? Qt::Checked : Qt::Unchecked);
    }
    d.resize(820, 360);
    if (d.exec() != QDialog::Accepted)
        return false;
    AChosen.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            AChosen << list->item(i)->data(Qt::UserRole).toLongLong();
    return !AChosen.isEmpty();
}

namespace {
// The OK handler writes to this section and the two static readers read from it, so they share one
// constant.
const char kNumSetup[] = "setup";
}

TfrmNumerateDocs::TfrmNumerateDocs(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmNumerateDocs"));
    setWindowTitle(QStringLiteral("Нумерация документов"));
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("<b>Параметры нумерации</b>"), this);
    v->addWidget(title);
    chkRenumerate = new QCheckBox(QStringLiteral("Перенумеровывать пронумерованные документы"), this);
    chkRenumerate->setObjectName(QStringLiteral("chkRenumerate"));
    chkEmpty = new QCheckBox(QStringLiteral("Нумеровать документы с нулевой суммой"), this);
    chkEmpty->setObjectName(QStringLiteral("chkEmpty"));
    // The boxes start from the same static readers that callers use, so the dialog shows the
    // options that are in force.
    chkRenumerate->setChecked(Renumerate());
    chkEmpty->setChecked(NumerateEmpty());
    v->addWidget(chkRenumerate);
    v->addWidget(chkEmpty);
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(b, &QDialogButtonBox::accepted, this, [this] {
        // The options are written only on OK, as 1 or 0. If there is no global config nothing is
        // stored, yet the dialog still closes as accepted.
        if (TGlobalConfig *c = GlobalConfig()) {
            c->WriteInteger(QString::fromLatin1(kNumSetup), QStringLiteral("num_numerated"), chkRenumerate->isChecked() ? 1 : 0);
            c->WriteInteger(QString::fromLatin1(kNumSetup), QStringLiteral("num_empty_bills"), chkEmpty->isChecked() ? 1 : 0);
        }
        accept();
    });
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(b);
}

bool TfrmNumerateDocs::Renumerate()
{
    // Any value other than 0 counts as on, and a missing key reads as 0.
    return GlobalReadInteger(QString::fromLatin1(kNumSetup), QStringLiteral("num_numerated"), 0) != 0;
}

bool TfrmNumerateDocs::NumerateEmpty()
{
    return GlobalReadInteger(QString::fromLatin1(kNumSetup), QStringLiteral("num_empty_bills"), 0) != 0;
}

// ---- correction by the routine of the document type ----

namespace {

// The date editors of the correction start empty-capable: the minimum stands for no date.
const QDate kNoDate(1900, 1, 1);

QDateEdit *NewDateEdit(QWidget *AParent, const QString &AName)
{
    auto *e = new QDateEdit(AParent);
    e->setObjectName(AName);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(kNoDate);
    // Qt shows this text in place of the date when the editor stands at its minimum. It is a space
    // because an empty text would switch the feature off and 01.01.1900 would be displayed.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDate(kNoDate);
    return e;
}

QDate DateOf(const QDateEdit *AEdit)
{
    return AEdit->date() == kNoDate ? QDate() : AEdit->date();
}

bool IsHesmark()
{
    return TbvxFeatures::GetClientName().compare(QLatin1String("HESMARK"), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void RaiseAt(QWidget *AControl, const QString &AMessage)
{
    // The focus moves before the throw, so when done() shows the message and keeps the dialog
    // open, the user is back in the editor at fault.
    AControl->setFocus();
    throw EbvxException(AMessage);
}

} // namespace

// The connection is kept as a plain pointer and first used in Save, so it must stay alive as long
// as the dialog can be accepted. The three date editors start without a date; Preload fills them.
TfrmCorrectBill::TfrmCorrectBill(TbuDBConnection *ADB, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmCorrectBill"));
    setWindowTitle(QStringLiteral("Корректировка документа"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    lbWarning = new QLabel(QStringLiteral("Внимание!\nВыделенный документ, а так же все его вторичные, будут аннулированы.\n"
                                          "Эту операцию нельзя будет отменить.\n\nУкажите параметры выставления нового документа."),
                           this);
    lbWarning->setObjectName(QStringLiteral("lbWarning"));
    top->addWidget(lbWarning, 1);
    v->addLayout(top);
    auto *form = new QFormLayout;
    edBillDt = NewDateEdit(this, QStringLiteral("edBillDt"));
    edBeginDt = NewDateEdit(this, QStringLiteral("edBeginDt"));
    edEndDt = NewDateEdit(this, QStringLiteral("edEndDt"));
    form->addRow(QStringLiteral("Дата выставления:"), edBillDt);
    form->addRow(QStringLiteral("Период с:"), edBeginDt);
    form->addRow(QStringLiteral("Период по:"), edEndDt);
    v->addLayout(form);
    auto *buttons = Captioned(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // The height follows the content and stays.
    v->setSizeConstraint(QLayout::SetFixedSize);
}

QString TfrmCorrectBill::GetCorrectMethod(const TBillDocuments::TBill *ABill, const QHash<qint64, QString> &AMethods)
{
    // A hash lookup with value() returns an empty string for an unknown type and adds nothing to
    // the hash.
    return ABill ? AMethods.value(ABill->DocTypeId) : QString();
}

// Must run before the dialog is accepted: Save corrects the document remembered here. The ids of
// an earlier correction are cleared, so ResultIds() does not report them for the new document.
void TfrmCorrectBill::Preload(const TBillDocuments::TBill &ABill, const QDate &AWorkDate)
{
    FBillR = ABill;
    FResultIds.clear();
    edBillDt->setDate(AWorkDate.isValid() ? AWorkDate : QDate::currentDate());
    // A date missing in the document becomes the blank minimum, which Save treats as not filled
    // in.
    edBeginDt->setDate(ABill.BeginDate.isValid() ? ABill.BeginDate : kNoDate);
    edEndDt->setDate(ABill.EndDate.isValid() ? ABill.EndDate : kNoDate);
    // One installation, recognised by its client name, must keep the start of the period; Save
    // also limits the end of the period for it.
    edBeginDt->setReadOnly(IsHesmark());
}

// The checks run from simple to dependent: first that all three dates are present, then their
// order, then the limit. Later comparisons can therefore rely on valid dates.
void TfrmCorrectBill::Save()
{
    const std::pair<QDateEdit *, QString> required[] = {{edBillDt, QStringLiteral("Дата выставления")},
                                                        {edBeginDt, QStringLiteral("Период с")},
                                                        {edEndDt, QStringLiteral("Период по")}};
    for (const auto &[edit, caption] : required)
        if (!DateOf(edit).isValid())
            RaiseFieldRequired(caption, edit);
    // Equal dates pass, so a period of a single day, such as 05.03 to 05.03, is accepted.
    if (DateOf(edBeginDt) > DateOf(edEndDt))
        RaiseAt(edEndDt, QStringLiteral("\"Период по\" должен быть больше, чем \"Период с\""));
    // The limit applies only when the source document has an end date. With an end of 31.03,
    // choosing 01.04 is refused and 31.03 is accepted.
    if (IsHesmark() && FBillR.EndDate.isValid() && DateOf(edEndDt) > FBillR.EndDate)
        RaiseAt(edEndDt, QStringLiteral("\"Период по\" не должен быть больше, чем \"Период по\" исходного документа"));
    // The issue date is passed as midnight of the chosen day. FResultIds is assigned only after
    // the routine returns, so it keeps its earlier value if the routine throws.
    FResultIds = TBillDocuments::CorrectByMethod(FDB, FBillR.Id, QDateTime(DateOf(edBillDt), QTime(0, 0)),
                                                 DateOf(edBeginDt), DateOf(edEndDt));
}

// OK and Cancel both arrive here, since accept() and reject() call done(). Returning without the
// base call keeps the window open and exec() running, so a failed correction can be repeated with
// other dates. Cancel skips Save altogether.
void TfrmCorrectBill::done(int R)
{
    if (R == QDialog::Accepted) {
        try {
            Save();
        } catch (const Exception &E) {
            MsgError(this, E.Message());
            return;
        } catch (const std::exception &E) {
            MsgError(this, QString::fromUtf8(E.what()));
            return;
        }
    }
    QDialog::done(R);
}
