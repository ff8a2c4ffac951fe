// The extended search dialog and its query.
#include "clientcard/ext_search_dialog.h"

#include "base/bind_variables.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "base/message_sink.h"
#include "ui/period_selector.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Asks for a period, for which of its ends to search by and for what to search, and turns the
// answer into two dates. The constructor builds the page and restores the last choices from the
// global configuration. The radio buttons write to FResourceCloseAction and FPeriodSearchMode, and
// the later steps read these fields, not the buttons. On OK, DoClose calls Accept, which works out
// FDateFr and FDateTo and saves the choices; if it throws, the dialog stays open.
TfrmExtSearch::TfrmExtSearch(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmExtSearch"));
    setWindowTitle(QStringLiteral("Расширенный поиск"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    SetBorderStyleRaw(bsDialog);
    tsPeriod = new QWidget(PageControl);
    tsPeriod->setObjectName(QStringLiteral("tsPeriod"));
    PageControl->addTab(tsPeriod, QStringLiteral("По периоду действия"));
    // The page inherited from the base dialog is hidden, not removed, so the base class can go on
    // using it.
    PageControl->setTabVisible(PageControl->indexOf(tsMain), false);
    auto *L = new QVBoxLayout(tsPeriod);

    gbParams = new QGroupBox(tsPeriod);
    gbParams->setObjectName(QStringLiteral("gbParams"));
    auto *G = new QGridLayout(gbParams);
    const auto days = [this](const char *Name) {
        auto *e = new QSpinBox(gbParams);
        e->setObjectName(QString::fromLatin1(Name));
        // The lower bound of 1 keeps the day count from being zero or negative, so the dates
        // Accept derives from it cannot come out reversed.
        e->setRange(1, 36500);
        return e;
    };
    rbNextDays = new QRadioButton(QStringLiteral("в течение следующих"), gbParams);
    rbNextDays->setObjectName(QStringLiteral("rbNextDays"));
    edDays1 = days("edDays1");
    rbPrevDays = new QRadioButton(QStringLiteral("за предыдущие "), gbParams);
    rbPrevDays->setObjectName(QStringLiteral("rbPrevDays"));
    edDays2 = days("edDays2");
    G->addWidget(rbNextDays, 0, 0);
    G->addWidget(edDays1, 0, 1);
    G->addWidget(new QLabel(QStringLiteral("дней"), gbParams), 0, 2);
    G->addWidget(rbPrevDays, 1, 0);
    G->addWidget(edDays2, 1, 1);
    G->addWidget(new QLabel(QStringLiteral("дней"), gbParams), 1, 2);
    rbPeriod = new QRadioButton(QStringLiteral("в период с "), gbParams);
    rbPeriod->setObjectName(QStringLiteral("rbPeriod"));
    edDateFrom = new QDateTimeEdit(gbParams);
    edDateFrom->setObjectName(QStringLiteral("edDateFrom"));
    edDateOn = new QDateTimeEdit(gbParams);
    edDateOn->setObjectName(QStringLiteral("edDateOn"));
    btnPeriod = new QToolButton(gbParams);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    auto *lbOn = new QLabel(QStringLiteral("по"), gbParams);
    auto *row = new QHBoxLayout;
    row->addWidget(edDateFrom);
    row->addWidget(lbOn);
    row->addWidget(edDateOn);
    row->addWidget(btnPeriod);
    G->addWidget(rbPeriod, 2, 0);
    G->addLayout(row, 2, 1, 1, 3);
    G->setColumnStretch(3, 1);
    L->addWidget(gbParams);

    auto *bottom = new QHBoxLayout;
    auto *gbWhat = new QGroupBox(QStringLiteral("Искать:"), tsPeriod);
    auto *W = new QVBoxLayout(gbWhat);
    chkContracts = new QCheckBox(QStringLiteral("Договора"), gbWhat);
    chkContracts->setObjectName(QStringLiteral("chkContracts"));
    chkServices = new QCheckBox(QStringLiteral("Услуги"), gbWhat);
    chkServices->setObjectName(QStringLiteral("chkServices"));
    chkWires = new QCheckBox(QStringLiteral("Ресурсы"), gbWhat);
    chkWires->setObjectName(QStringLiteral("chkWires"));
    for (QCheckBox *c : {chkContracts, chkServices, chkWires})
        W->addWidget(c);
    auto *gbKind = new QGroupBox(QStringLiteral("По дате:"), tsPeriod);
    auto *K = new QVBoxLayout(gbKind);
    // Qt makes radio buttons exclusive among those with the same parent. These two sit in gbKind
    // and the three period modes in gbParams, so a choice in one box does not clear the other.
    rbDateKindFrom = new QRadioButton(QStringLiteral("Начала периода действия"), gbKind);
    rbDateKindFrom->setObjectName(QStringLiteral("rbDateKindFrom"));
    rdDateKindTo = new QRadioButton(QStringLiteral("Окончания периода действия"), gbKind);
    rdDateKindTo->setObjectName(QStringLiteral("rdDateKindTo"));
    K->addWidget(rbDateKindFrom);
    K->addWidget(rdDateKindTo);
    K->addStretch(1);
    bottom->addWidget(gbWhat);
    bottom->addWidget(gbKind, 1);
    L->addLayout(bottom);
    L->addStretch(1);

    // clicked comes from the user's action and not from setChecked, so showEvent can set the
    // buttons without running these handlers.
    connect(rbDateKindFrom, &QRadioButton::clicked, this, [this] {
        FResourceCloseAction = rcaOpen;
        UpdateCaption();
    });
    connect(rdDateKindTo, &QRadioButton::clicked, this, [this] {
        FResourceCloseAction = rcaClose;
        UpdateCaption();
    });
    connect(rbNextDays, &QRadioButton::clicked, this, [this] { FPeriodSearchMode = psmNextDays; });
    connect(rbPrevDays, &QRadioButton::clicked, this, [this] { FPeriodSearchMode = psmPrevDays; });
    connect(rbPeriod, &QRadioButton::clicked, this, [this] { FPeriodSearchMode = psmPeriod; });

    TGlobalConfig *cfg = GlobalConfig();
    const QString s = SectionName();
    chkContracts->setChecked(cfg->ReadBoolean(s, QStringLiteral("contracts"), true));
    chkServices->setChecked(cfg->ReadBoolean(s, QStringLiteral("services"), true));
    chkWires->setChecked(cfg->ReadBoolean(s, QStringLiteral("wires"), true));
    // A stored zero or negative count is raised to 1; with nothing stored the box shows 7.
    edDays1->setValue(qMax(1, cfg->ReadInteger(s, QStringLiteral("days1"), 7)));
    edDays2->setValue(qMax(1, cfg->ReadInteger(s, QStringLiteral("days2"), 7)));
    const int action = cfg->ReadInteger(s, QStringLiteral("action"), rcaClose);
    // Any stored number other than rcaOpen ends as rcaClose, so the field holds one of the two
    // values the buttons can show. The mode below falls back to psmNextDays in the same way.
    FResourceCloseAction = action == rcaOpen ? rcaOpen : rcaClose;
    const int mode = cfg->ReadInteger(s, QStringLiteral("period_search_mode"), psmNextDays);
    FPeriodSearchMode = mode == psmPrevDays ? psmPrevDays : mode == psmPeriod ? psmPeriod : psmNextDays;
    // Takes over the two date editors, the label and the button, so it is made only after they
    // exist.
    FPeriod = std::make_unique<TswTBPeriod>(edDateFrom, edDateOn, nullptr, lbOn, btnPeriod, false);
    FPeriod->SetCanSelectAll(false);
    // The month is set before LoadState, so that a saved period can replace it and not the other
    // way round.
    FPeriod->SetPeriod(pdMonth);
    FPeriod->LoadState(s, QStringLiteral("period"));
    UpdateCaption();
    adjustSize();
    // Comes after adjustSize, as the height is the one the finished layout asked for. The width is
    // at least 460, and the user cannot resize the dialog.
    setFixedSize(qMax(width(), 460), height());
}

// Defined here, where period_selector.h is included, because destroying FPeriod needs the full
// TswTBPeriod type.
TfrmExtSearch::~TfrmExtSearch() = default;

bool TfrmExtSearch::ByContracts() const { return chkContracts->isChecked(); }
bool TfrmExtSearch::ByServices() const { return chkServices->isChecked(); }
bool TfrmExtSearch::ByWires() const { return chkWires->isChecked(); }

// The title follows FResourceCloseAction, so it has to be called after each change of that field.
void TfrmExtSearch::UpdateCaption()
{
    gbParams->setTitle(FResourceCloseAction == rcaOpen ? QStringLiteral("Начало периода действия:")
                                                       : QStringLiteral("Окончание периода действия:"));
}

// Copies the fields to the buttons at each showing, before the base class handles the event, so
// the buttons match the fields however these were set.
void TfrmExtSearch::showEvent(QShowEvent *Event)
{
    rbDateKindFrom->setChecked(FResourceCloseAction == rcaOpen);
    rdDateKindTo->setChecked(FResourceCloseAction == rcaClose);
    rbNextDays->setChecked(FPeriodSearchMode == psmNextDays);
    rbPrevDays->setChecked(FPeriodSearchMode == psmPrevDays);
    rbPeriod->setChecked(FPeriodSearchMode == psmPeriod);
    UpdateCaption();
    TswDataFormDialogPC::showEvent(Event);
}

// Turns the chosen mode into FDateFr and FDateTo, then saves the settings. It throws when the
// input is not usable; nothing is saved then, but the date fields may already have changed. With 7
// days and Today the 10th, the next days give the 10th to the 17th and the previous days the 3rd
// to the 10th.
void TfrmExtSearch::Accept(const QDate &Today)
{
    const auto dayCount = [](QSpinBox *E) {
        // The text is looked at because a spin box whose text was erased still returns a number
        // from value(). The focus moves to the box that needs filling.
        if (E->text().trimmed().isEmpty()) {
            E->setFocus();
            throw EbvxException(QStringLiteral("Укажите кол-во дней"));
        }
        return E->value();
    };
    switch (FPeriodSearchMode) {
    case psmNextDays:
        FDateFr = Today;
        FDateTo = Today.addDays(dayCount(edDays1));
        break;
    case psmPrevDays:
        FDateFr = Today.addDays(-dayCount(edDays2));
        FDateTo = Today;
        break;
    case psmPeriod: {
        FPeriod->CheckDates();
        const TDateTime d1 = FPeriod->DateFrom(), d2 = FPeriod->DateTo();
        // A zero TDateTime stands for no date and becomes an invalid QDate, which the check below
        // refuses. The time of day is dropped.
        FDateFr = d1 == 0 ? QDate() : DateTimeToQDateTime(d1).date();
        FDateTo = d2 == 0 ? QDate() : DateTimeToQDateTime(d2).date();
        break;
    }
    }
    // Equal dates pass, giving a period of a single day.
    if (!FDateFr.isValid() || !FDateTo.isValid() || FDateFr > FDateTo)
        throw EbvxException(QStringLiteral("Неверные даты"));
    TGlobalConfig *cfg = GlobalConfig();
    const QString s = SectionName();
    cfg->WriteBoolean(s, QStringLiteral("contracts"), ByContracts());
    cfg->WriteBoolean(s, QStringLiteral("services"), ByServices());
    cfg->WriteBoolean(s, QStringLiteral("wires"), ByWires());
    // Only the box of the chosen mode was checked above, so the other may be empty; it is then
    // saved as 7, the default the constructor uses.
    const auto count = [](QSpinBox *E) { return E->text().trimmed().isEmpty() ? 7 : E->value(); };
    cfg->WriteInteger(s, QStringLiteral("days1"), count(edDays1));
    cfg->WriteInteger(s, QStringLiteral("days2"), count(edDays2));
    // The enums are stored as plain numbers and compared with the enumerators on loading, so
    // renumbering them would change the meaning of saved settings.
    cfg->WriteInteger(s, QStringLiteral("action"), int(FResourceCloseAction));
    cfg->WriteInteger(s, QStringLiteral("period_search_mode"), int(FPeriodSearchMode));
    FPeriod->SaveState(s, QStringLiteral("period"));
}

// Only a close by OK is checked; any other result goes straight to the base class.
void TfrmExtSearch::DoClose(TCloseAction &Action)
{
    if (ModalResult() == mrOk) {
        try {
            Accept(QDate::currentDate());
        } catch (const std::exception &E) {
            // The message refuses the close.
            MsgError(this, QString::fromUtf8(E.what()));
            // The result is cleared along with the action, so the refused OK does not remain as
            // the dialog's answer. The return skips the base class, and the user can correct the
            // input.
            SetModalResultRaw(mrNone);
            Action = caNone;
            return;
        }
    }
    TswDataFormDialogPC::DoClose(Action);
}
