// The tariff package card, the package chooser and the manager's window (see tar_pack_man.h).
#include "packages/tar_pack_man.h"

#include "containers/container_database.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"
#include "session/session.h"
#include "packages/tar_pack_chooser.h"

#include "shell/main_form_requests.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/search_types.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/data_module.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <exception>

#include "packages/tar_pack_man_p.h"

using namespace TarPackManUi;

namespace {

// Pairs of the code kept in the package and the caption shown for it, in the order of the combo
// lines. MI is the minute and MM the month, so the two codes must not be mixed up.
const QList<std::pair<QString, QString>> &RoundPeriods()
{
    static const QList<std::pair<QString, QString>> periods = {{QStringLiteral("MI"), QStringLiteral("минута")},
                                                               {QStringLiteral("HH"), QStringLiteral("час")},
                                                               {QStringLiteral("DD"), QStringLiteral("день")},
                                                               {QStringLiteral("MM"), QStringLiteral("месяц")}};
    return periods;
}

} // namespace

// ---- TfrmTarPack ------------------------------------------------------------------------------

TfrmTarPack::TfrmTarPack(QWidget *AParent, TMode AMode, const TTarPack &APack)
    : QDialog(AParent), FMode(AMode), FPack(APack)
{
    // Builds the card from a copy of the package. Values() later reads the controls over that same
    // copy, so FPack keeps the data as it was opened, and in copy mode it also keeps the source's
    // id.
    setObjectName(QStringLiteral("frmTarPack"));
    // Indexed by the mode, so these captions must stay in the order of TMode's values, and a new
    // mode needs an entry here.
    static const char *const kCaptions[] = {" (создать)", " (создать как копию)", " (редактировать)", " (просмотр)"};
    setWindowTitle(QStringLiteral("Тарификационный пакет") + QString::fromUtf8(kCaptions[AMode]));
    TbuDBConnection *db = CurrentDBConnection();
    // Only the name is changed for a copy. The id still points to the source, because the extra
    // pages load from it and accept() passes it to Save.
    if (AMode == cmCopy && db)
        FPack.Name = TTarPackRoutines::CopyName(db, APack.Name);
    // A null next package becomes 0, which means "none" wherever FNextId is used.
    FNextId = FPack.NextId.toLongLong();
    const bool ro = AMode == cmView;

    auto *v = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    v->addWidget(FPages, 1);
    auto *page = new QWidget(FPages);
    FPages->addTab(page, QStringLiteral("Основные"));
    auto *form = new QFormLayout(page);
    // Makes a combo whose row 0 is empty and carries no data. Values() depends on this when it
    // takes an index above 0 as a choice. A null value, or an id missing from the list, selects
    // row 0. Without a connection the lists are empty and the card still opens.
    const auto Combo = [&](const char *Name, const QString &Empty, const QList<TTarPackChoice> &Items, const QVariant &Value) {
        auto *c = new QComboBox(page);
        c->setObjectName(QLatin1String(Name));
        c->setMaxVisibleItems(20);
        c->addItem(Empty);
        for (const TTarPackChoice &i : Items)
            c->addItem(i.Name, i.Id);
        const int at = Value.isValid() && !Value.isNull() ? c->findData(Value) : 0;
        c->setCurrentIndex(at >= 0 ? at : 0);
        return c;
    };
    FGroup = Combo("cmbGroup", QString(), db ? TTarPackRoutines::PackageGroups(db) : QList<TTarPackChoice>{}, FPack.GroupId);
    form->addRow(QStringLiteral("Группа:"), FGroup);
    FName = new QLineEdit(FPack.Name, page);
    FName->setObjectName(QStringLiteral("edName"));
    form->addRow(QStringLiteral("Наименование:"), FName);
    // Read once and kept, so that the star in the label and the check in accept() agree even if
    // the parameter changes while the card is open.
    FZoneRequired = TbvxGlobalParams::GetBoolean(QStringLiteral("use_zone_groups_for_ph_codes"), false);
    FZone = Combo("cmbZoneGroup", QString(), db ? TTarPackRoutines::ZoneGroups(db) : QList<TTarPackChoice>{}, FPack.ZoneGroupId);
    form->addRow(FZoneRequired ? QStringLiteral("Схема тарифных зон*:") : QStringLiteral("Схема тарифных зон:"), FZone);
    auto *flags = new QHBoxLayout;
    FObsolete = new QCheckBox(QStringLiteral("Устаревший"), page);
    FObsolete->setChecked(FPack.IsObsolete);
    FObsolete->setToolTip(QStringLiteral("Установка этого флажка запрещает выбор пакета в web-интерфейсе"));
    FOption = new QCheckBox(QStringLiteral("Тарифная опция ресурсов"), page);
    FOption->setObjectName(QStringLiteral("cbIsOption"));
    FOption->setChecked(FPack.IsOption);
    FOption->setToolTip(QStringLiteral("Пакет - тарифная опция для ресурсов"));
    FUnion = new QCheckBox(QStringLiteral("Комбинированный пакет"), page);
    FUnion->setObjectName(QStringLiteral("cbIsUnion"));
    FUnion->setChecked(FPack.IsUnion);
    FUnion->setToolTip(QStringLiteral("Комбинированный пакет, состоит из набора пакетов"));
    flags->addWidget(FObsolete);
    flags->addWidget(FOption);
    flags->addWidget(FUnion);
    flags->addStretch();
    form->addRow(QString(), flags);
    FType = Combo("cmbType", QString(), db ? TTarPackRoutines::PackageTypes(db) : QList<TTarPackChoice>{}, FPack.TypeId);
    form->addRow(QStringLiteral("Тип пакета:"), FType);
    FCompany = Combo("cmbCompany", QString(), db ? TTarPackRoutines::Companies(db) : QList<TTarPackChoice>{}, FPack.CompanyId);
    form->addRow(QStringLiteral("Компания:"), FCompany);
    FBranch = new QComboBox(page);
    FBranch->setObjectName(QStringLiteral("cmbCompanyInfo"));
    FBranch->setToolTip(QStringLiteral("Филиал/реквизиты компании"));
    form->addRow(QStringLiteral("Филиал/реквизиты:"), FBranch);
    // Called before the company signal is connected and while the branch combo is still empty;
    // that is how FillBranches knows to start from the branch stored in the package.
    FillBranches();
    connect(FCompany, &QComboBox::currentIndexChanged, this, [this] { FillBranches(); });
    auto *sep = new QFrame(page);
    sep->setFrameShape(QFrame::HLine);
    form->addRow(sep);
    FStartRound = new QComboBox(page);
    FStartRound->setObjectName(QStringLiteral("cmbStartRound"));
    FStartRound->addItem(QStringLiteral("( не округлять )"));
    FDurationUnit = new QComboBox(page);
    FDurationUnit->setObjectName(QStringLiteral("cmbDurationPeriod"));
    FDurationUnit->addItem(QString());
    for (const auto &p : RoundPeriods()) {
        FStartRound->addItem(p.second, p.first);
        FDurationUnit->addItem(p.second, p.first);
    }
    // A code that is empty or unknown gives -1 from findData, and max turns it into row 0, "do not
    // round" or no unit.
    FStartRound->setCurrentIndex(std::max(0, FStartRound->findData(FPack.StartRoundPeriod)));
    FDurationUnit->setCurrentIndex(std::max(0, FDurationUnit->findData(FPack.DurationPeriod)));
    form->addRow(QStringLiteral("Округление времени включения:"), FStartRound);
    auto *duration = new QHBoxLayout;
    FDuration = new QLineEdit(FPack.Duration.isNull() ? QString() : QString::number(FPack.Duration.toLongLong()), page);
    FDuration->setObjectName(QStringLiteral("edDuration"));
    // The validator keeps out letters and limits the number to 1..100000. An empty field is still
    // possible at OK, and Values() turns it into a null duration.
    FDuration->setValidator(new QIntValidator(1, 100000, FDuration));
    FDuration->setMaximumWidth(90);
    duration->addWidget(FDuration);
    duration->addWidget(new QLabel(QStringLiteral("Ед. измерения длительности:"), page));
    duration->addWidget(FDurationUnit, 1);
    form->addRow(QStringLiteral("Длительность, периодов:"), duration);
    auto *next = new QHBoxLayout;
    FNext = new QLineEdit(FPack.NextName, page);
    FNext->setObjectName(QStringLiteral("edNextTarPack"));
    FNext->setReadOnly(true);
    FNextButton = new QToolButton(page);
    FNextButton->setText(QStringLiteral("..."));
    auto *clearNext = new QToolButton(page);
    clearNext->setText(QStringLiteral("×"));
    next->addWidget(FNext, 1);
    next->addWidget(FNextButton);
    next->addWidget(clearNext);
    form->addRow(QStringLiteral("Следующий пакет:"), next);
    // Opens the package chooser in its "next package" mode, starting from the present choice and
    // telling it which package is being edited. SelectTarPack is set by RegisterTarPackManClasses;
    // until then the button does nothing. A result without an id above 0 leaves the choice as it
    // is.
    connect(FNextButton, &QToolButton::clicked, this, [this] {
        TSelTarPackRec rec;
        rec.ATarPackId = FNextId;
        rec.AModeRec.Init();
        rec.AModeRec.AMode = stpmNextTarPack;
        rec.AModeRec.AId = FPack.Id;
        if (SelectTarPack && SelectTarPack(this, rec) && rec.ATarPackId > 0)
            SetNextPackage(rec.ATarPackId);
    });
    connect(clearNext, &QToolButton::clicked, this, [this] { SetNextPackage(0); });
    FClass = Combo("cmbServiceClass", QString(), db ? TTarPackRoutines::ServiceClasses(db, false) : QList<TTarPackChoice>{},
                   FPack.ServiceClass.isEmpty() ? QVariant() : QVariant(FPack.ServiceClass));
    form->addRow(QStringLiteral("Класс услуг:"), FClass);
    FRemark = new QPlainTextEdit(FPack.Remark, page);
    FRemark->setObjectName(QStringLiteral("edRemark"));
    FRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form->addRow(QStringLiteral("Примечание:"), FRemark);

    // The kind may change on a new package, or on one that no other package links.
    const bool linked = AMode == cmEdit && db && TTarPackRoutines::IsLinked(db, FPack.Id);
    const bool kindFree = (AMode == cmNew || AMode == cmEdit) && !linked;
    FOption->setEnabled(kindFree);
    FUnion->setEnabled(kindFree);
    // The two kinds exclude each other, though both may be off. Clearing the other box fires its
    // handler with On false, which clears nothing in return, so the two handlers cannot chase each
    // other.
    connect(FOption, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            FUnion->setChecked(false);
        FlagsChanged();
    });
    connect(FUnion, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            FOption->setChecked(false);
        FlagsChanged();
    });
    // The boxes got their state before the handlers were connected, so the next-package button has
    // to be set once by hand.
    FlagsChanged();
    // Locks the inputs of the main page only. The extra pages do not exist yet and are handled in
    // CreateExtraPages, and the dialog's buttons are not children of this page.
    if (ro)
        for (QWidget *w : page->findChildren<QWidget *>())
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w)
                || qobject_cast<QToolButton *>(w) || qobject_cast<QPlainTextEdit *>(w))
                w->setEnabled(false);

    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setStyleSheet(QStringLiteral("color: #b00000"));
    FError->setWordWrap(true);
    v->addWidget(FError);
    // The Close button of the view mode has the reject role, so it leaves through reject() like
    // Cancel.
    auto *buttons = new QDialogButtonBox(ro ? QDialogButtonBox::Close : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // Comes after the main page is complete, so its tabs stand behind the main one and its
    // controls are not touched by the lock above.
    CreateExtraPages();
    FName->setFocus();
    resize(560, 600);
}

TfrmTarPack::~TfrmTarPack() = default;

// Adds the classifier, the extra parameters and, for a stored package, the change history. Without
// the database or its tariff_packages container the card has just the main page.
void TfrmTarPack::CreateExtraPages()
{
    TbuDatabase *base = CurrentDatabase();
    TbuDataContainer *packs = base ? base->FindContainer(QStringLiteral("tariff_packages")) : nullptr;
    if (!packs)
        return;
    // A copy starts from the classifiers and parameters of its source.
    const qint64 id = FMode == cmNew ? 0 : FPack.Id;
    FClassifierPage = new QWidget(FPages);
    FClassifierPage->setObjectName(QStringLiteral("tsClassifier"));
    FPages->addTab(FClassifierPage, QStringLiteral("Классификатор"));
    FClassifier = TClassifierLinksEditor::CreateFrameForTarPack(this, FClassifierPage, id);
    // The page is built first and then hidden if Init reports false, so its tab is not seen in
    // that case.
    FPages->setTabVisible(FPages->indexOf(FClassifierPage), TClassifierLinksEditor::Init(FClassifier.get()));
    FParamsPage = new QWidget(FPages);
    FParamsPage->setObjectName(QStringLiteral("tsEntityParams"));
    FPages->addTab(FParamsPage, QStringLiteral("Доп. параметры"));
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, FParamsPage, packs);
    // Loading comes before the lock, so the view mode shows the package's values and then makes
    // them read only.
    TEntityParamsEditor::Load(FEntityParams, id);
    if (FMode == cmView)
        TEntityParamsEditor::ForceReadOnly(FEntityParams);
    FPages->setTabVisible(FPages->indexOf(FParamsPage), FEntityParams != nullptr);
    // Only a package being edited or viewed has a history of its own. On a copy, the id would
    // bring up the changes of the source.
    if (FMode != cmEdit && FMode != cmView)
        return;
    packs->SQLCheckUp(false, false);
    TbuRecord r = nullptr;
    // Both the key field and the record are needed; if either is missing, the card opens without
    // this history.
    if (TbuField *key = packs->FindField(QStringLiteral("tariff_package_id")); key && packs->Locate(key, QVariant(id), r))
        CreateChangeInfoFrame(this, FPages, packs, r, {}, QString(), true);
    if (FEntityParams && FEntityParams->DefaultParamsContainer())
        CreateParamsChangeInfoFrame(this, FPages, FEntityParams->DefaultParamsContainer()->Source(), QString::number(id), true);
}

// Refills the branches for the selected company and keeps the present choice when the new list has
// it too. If branch 12 is chosen and the new company has no branch 12, the combo goes to its empty
// row.
void TfrmTarPack::FillBranches()
{
    TbuDBConnection *db = CurrentDBConnection();
    // An empty combo means the first call, from the constructor, so the stored branch is used.
    // Later the combo has at least its empty row and the user's choice counts. It must be read
    // before clear() removes it.
    const QVariant keep = FBranch->count() ? FBranch->currentData() : FPack.CompanyInfoId;
    // Clearing and refilling move the current index several times; the blocker keeps those passing
    // values from listeners until the function ends.
    const QSignalBlocker block(FBranch);
    FBranch->clear();
    FBranch->addItem(QString());
    if (db)
        for (const TTarPackChoice &b : TTarPackRoutines::CompanyBranches(db, FCompany->currentData().toLongLong()))
            FBranch->addItem(b.Name, b.Id);
    const int at = keep.isValid() && !keep.isNull() ? FBranch->findData(keep) : 0;
    FBranch->setCurrentIndex(at >= 0 ? at : 0);
}

void TfrmTarPack::FlagsChanged()
{
    // An option has no next package.
    if (FMode != cmView)
        FNextButton->setEnabled(!FOption->isChecked());
}

// Keeps the id and the shown name together; change them only through here. The text field is read
// only, and Values() saves the id, not the text. An id of 0 clears both.
void TfrmTarPack::SetNextPackage(qint64 AId)
{
    FNextId = AId;
    FNext->setText(AId > 0 ? TSelectTarPackWrapper::QueryNameByTarPackId(AId) : QString());
}

// Starts from the opened package, so fields that have no control on the card pass through
// unchanged. The empty row of a combo becomes a null value, not 0.
TTarPack TfrmTarPack::Values() const
{
    TTarPack p = FPack;
    // A new package and a copy go to Save with id 0, while edit keeps the id of the opened
    // package.
    if (FMode == cmCopy || FMode == cmNew)
        p.Id = 0;
    p.Name = FName->text().trimmed();
    p.GroupId = FGroup->currentIndex() > 0 ? FGroup->currentData() : QVariant();
    p.ZoneGroupId = FZone->currentIndex() > 0 ? FZone->currentData() : QVariant();
    p.IsObsolete = FObsolete->isChecked();
    p.IsOption = FOption->isChecked();
    p.IsUnion = FUnion->isChecked();
    p.TypeId = FType->currentIndex() > 0 ? FType->currentData() : QVariant();
    p.CompanyId = FCompany->currentIndex() > 0 ? FCompany->currentData() : QVariant();
    p.CompanyInfoId = FBranch->currentIndex() > 0 ? FBranch->currentData() : QVariant();
    // The empty row has no data, so "do not round" is saved as an empty code.
    p.StartRoundPeriod = FStartRound->currentData().toString();
    p.Duration = FDuration->text().trimmed().isEmpty() ? QVariant() : QVariant(FDuration->text().toLongLong());
    p.DurationPeriod = FDurationUnit->currentData().toString();
    p.NextId = FNextId > 0 ? QVariant(FNextId) : QVariant();
    p.ServiceClass = FClass->currentIndex() > 0 ? FClass->currentData().toString() : QString();
    p.Remark = FRemark->toPlainText();
    return p;
}

// Checks, saves, and closes the card only when the save went through. Each failure writes its
// reason into the label, puts the focus on the field where it can tell which, and leaves the card
// open with the input intact.
void TfrmTarPack::accept()
{
    if (FMode == cmView) {
        QDialog::accept();
        return;
    }
    const TTarPack p = Values();
    if (p.Name.isEmpty()) {
        FError->setText(QStringLiteral("Не заполнено поле \"Наименование\""));
        FName->setFocus();
        return;
    }
    if (FZoneRequired && p.ZoneGroupId.isNull()) {
        FError->setText(QStringLiteral("Не заполнено поле \"Схема тарифных зон\""));
        FZone->setFocus();
        return;
    }
    try {
        // Both extra pages are checked before Save, so a mistake on them stops the work before the
        // package is touched.
        TClassifierLinksEditor::Check(FClassifier.get());
        TEntityParamsEditor::Check(FEntityParams);
        // The classifiers and parameters go in the package's commit.
        FSavedId = TTarPackRoutines::Save(CurrentDBConnection(), p, FMode == cmCopy ? FPack.Id : 0, [this](qint64 AId) {
            if (FMode == cmCopy) {
                // The pages hold the source's rows: the copy gets rows of its own, the source keeps its.
                TClassifierLinksEditor::SaveChecksForIdList(FClassifier.get(), {AId}, false);
                TEntityParamsEditor::SaveForIdList(FEntityParams, {AId}, false);
            } else {
                TClassifierLinksEditor::Save(FClassifier.get(), AId, false);
                TEntityParamsEditor::Save(FEntityParams, AId, false);
            }
        });
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        const QString m = ErrorText(e);
        // The field is recognised by words in the message, so a change to the wording of those
        // messages has to be repeated here. The unit is tested first; a message that names both
        // fields therefore leads to the unit.
        if (m.contains(QStringLiteral("Ед. измерения")))
            FDurationUnit->setFocus();
        else if (m.contains(QStringLiteral("Длительность")))
            FDuration->setFocus();
        return;
    }
    QDialog::accept();
}

// ---- the chooser and the window ---------------------------------------------------------------

bool SelectTarPackWithManager(QWidget *AOwner, TSelTarPackRec &ARec)
{
    // The manager works on a copy, so ARec changes only on success, and then only in its package
    // id. The copy is declared before the dialog and so outlives the frame that was given its
    // address.
    TSelTarPackRec rec = ARec;
    QDialog dlg(AOwner);
    dlg.setObjectName(QStringLiteral("frmSelectTarPack"));
    dlg.setWindowTitle(QStringLiteral("Тарификационные пакеты"));
    auto *v = new QVBoxLayout(&dlg);
    auto *man = new TframeTarPackMan(&dlg);
    // The frame has to know it is a chooser before Init and Open load and show the packages.
    man->SetChooser(&rec);
    v->addWidget(man, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    v->addWidget(buttons);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    QObject::connect(man, &TframeTarPackMan::ChoiceChanged, ok, [man, ok] { ok->setEnabled(man->CanChoice()); });
    // The OK button is already disabled when the row cannot be chosen, but the test is repeated
    // here and on a double click, which does not pass through the button.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&dlg, man] {
        if (man->CanChoice())
            dlg.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    QObject::connect(man->List(), &QTreeWidget::itemDoubleClicked, &dlg, [&dlg, man] {
        if (man->CanChoice())
            dlg.accept();
    });
    man->Init();
    man->Open();
    // Sets the button for the state after loading, in case no ChoiceChanged has come by then.
    ok->setEnabled(man->CanChoice());
    dlg.resize(1100, 560);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // An accepted dialog without a valid id counts as no choice.
    const qint64 id = man->TarPackId();
    if (id <= 0)
        return false;
    ARec.ATarPackId = id;
    return true;
}

bool ChooseTarPackByMode(QWidget *AOwner, qint64 &AId, int AMode, qint64 AModeId, const QVariant &AStrictZoneGroupId,
                         const QVariant &AStrictTarPackGroupId)
{
    // The mode arrives as a plain number, so its range is tested before the cast to the enum. New
    // modes must lie between these two values to be let through.
    if (!SelectTarPack || AMode < stpmTarPack || AMode > stpmNextTarPack)
        return false;
    TSelTarPackRec rec;
    rec.ATarPackId = AId;
    // Init goes first, so that it cannot overwrite the mode, id and strict filters set after it.
    rec.AModeRec.Init();
    rec.AModeRec.AMode = TSelectTarPackMode(AMode);
    rec.AModeRec.AId = AModeId;
    rec.AModeRec.StrictZoneGroupId = AStrictZoneGroupId;
    rec.AModeRec.StrictTarPackGroupId = AStrictTarPackGroupId;
    if (!SelectTarPack(AOwner, rec) || rec.ATarPackId <= 0)
        return false;
    // AId is both the package to start from and the result; on every false return it still holds
    // the caller's value.
    AId = rec.ATarPackId;
    return true;
}

void ShowTarPackManOn(QWidget *AOwner, qint64 ATarPackId, qint64 ATarPackDetId)
{
    // QPointer turns null if the window has been destroyed, so the test below covers a window that
    // was not made as well as one already gone.
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeTarPackMan>());
    if (!form)
        return;
    // The manager is looked up inside the window by its type. If it is not there, the window stays
    // open and no package is gone to.
    if (auto *man = form->findChild<TframeTarPackMan *>())
        man->GoToTarPackId(ATarPackId, ATarPackDetId);
}

void RegisterTarPackManClasses()
{
    TbvxClassRegistry::Register<TframeTarPackMan>(QStringLiteral("TframeTarPackMan"));
    // These two pointers let the card and other callers open the chooser and the manager's window
    // without calling them directly. Until this has run, ChooseTarPackByMode answers false.
    SelectTarPack = SelectTarPackWithManager;
    GoToTarPack = ShowTarPackManOn;
}

#include "moc_tar_pack_man.cpp"
