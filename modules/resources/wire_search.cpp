// The resource search window (see the header).
#include "resources/wire_search.h"

#include "resources/data/wire_search_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/field_editors.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Builds a search panel beside a resource list and passes the panel's choices to the list, which
// does the reading. Setup must come before the first showing: it stores the connection and fills
// the choice boxes. The first showing then takes either the caller's presets or the saved settings
// into the panel and loads the list; later searches go through Find. The service class drives the
// sources and types offered, and the search kind with its period sub kind is held in two numbers
// that the radio buttons only mirror. Closing the dialog stores the panel's state unless presets
// were used.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The config section that LoadSettings and SaveSettings share; under another name the stored
// choices would no longer be found.
const QString kSection = QStringLiteral("frmViewClientWires");

// The code behind the current entry. The "( все )" entry carries an empty string, and a box
// without a current entry gives the same.
QString BoxText(QComboBox *C) { return C->currentData().toString(); }

} // namespace

TfrmViewClientWires::TfrmViewClientWires(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmViewClientWires"));
    setWindowTitle(QStringLiteral("Ресурсы"));
    resize(1100, 600);
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal);
    split->setToolTip(QStringLiteral("Показать/скрыть панель поиска (F2)"));
    layout->addWidget(split, 1);
    lbStatus = new QLabel;
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    layout->addWidget(lbStatus);

    pnlSearch = new QWidget;
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto *panel = new QVBoxLayout(pnlSearch);
    auto *kinds = new QGroupBox(QStringLiteral("Искать ресурсы:"));
    auto *kv = new QVBoxLayout(kinds);
    const char *kindTexts[] = {"Все", "История", "Свободные", "Занятые", "За период:"};
    const char *kindHints[] = {"Искать все ресурсы", "История изменения ресурсов", "Искать только свободные ресурсы",
                               "Искать только занятые ресурсы", "Искать ресурсы за указанный период"};
    const char *periodTexts[] = {"по началу действия", "по окончанию действия", "по обеим датам", "по одной из дат",
                                 "по пересечению"};
    const char *periodHints[] = {
        "те ресурсы, у которых дата начала действия попадает в указанный период",
        "те ресурсы, у которых дата окончания действия попадает в указанный период",
        "те ресурсы, у которых и дата начала и дата окончания действия попадает в указанный период",
        "те ресурсы, у которых либо дата начала либо дата окончания действия попадает в указанный период",
        "те ресурсы, у которых период действия пересекается с указанным периодом"};
    // The period buttons live in an indented box of their own, which joins the layout only after
    // the loop, so they end up below the fifth kind, the one they refine.
    auto *periodBox = new QWidget;
    auto *pv = new QVBoxLayout(periodBox);
    pv->setContentsMargins(20, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        rbKind[i] = new QRadioButton(QString::fromUtf8(kindTexts[i]));
        rbKind[i]->setObjectName(QStringLiteral("rbKind%1").arg(i));
        rbKind[i]->setToolTip(QString::fromUtf8(kindHints[i]));
        // Auto-exclusive buttons would not let the last checked one be cleared, yet all period
        // buttons must be off outside kind 4. ChooseSearchKind therefore keeps the buttons
        // exclusive itself.
        rbKind[i]->setAutoExclusive(false);
        kv->addWidget(rbKind[i]);
        // clicked comes from the user only, not from setChecked, so ChooseSearchKind can set the
        // buttons without calling itself again. A click on a button that is already on switches it
        // off first, and the handler puts it back.
        connect(rbKind[i], &QRadioButton::clicked, this, [this, i] { ChooseSearchKind(i); });
        // The check box belongs to the free resources, so it is inserted right after the button
        // with index 2.
        if (i == 2) {
            chbShowHidden = new QCheckBox(QStringLiteral("в т.ч. скрытые"));
            chbShowHidden->setObjectName(QStringLiteral("chbShowHidden"));
            chbShowHidden->setToolTip(QStringLiteral("в том числе скрытые ресурсы"));
            auto *h = new QHBoxLayout;
            h->setContentsMargins(20, 0, 0, 0);
            h->addWidget(chbShowHidden);
            kv->addLayout(h);
        }
        rbPeriod[i] = new QRadioButton(QString::fromUtf8(periodTexts[i]));
        rbPeriod[i]->setObjectName(QStringLiteral("rbPeriod%1").arg(i));
        rbPeriod[i]->setToolTip(QString::fromUtf8(periodHints[i]));
        rbPeriod[i]->setAutoExclusive(false);
        pv->addWidget(rbPeriod[i]);
        connect(rbPeriod[i], &QRadioButton::clicked, this, [this, i] { ChooseSearchSubKind(i); });
    }
    kv->addWidget(periodBox);
    panel->addWidget(kinds);
    auto *form = new QFormLayout;
    auto boldLabel = [](const QString &T) {
        auto *l = new QLabel(T);
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
        return l;
    };
    cbServiceClass = new QComboBox;
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    cbServiceClass->setToolTip(QStringLiteral("Класс услуг группы услуг, к которой привязан ресурс"));
    auto buddyRow = [&](const QString &Caption, QWidget *Box) {
        QLabel *l = boldLabel(Caption);
        l->setBuddy(Box);
        form->addRow(l, Box);
    };
    buddyRow(QStringLiteral("&Класс услуг:"), cbServiceClass);
    cbSource = new QComboBox;
    cbSource->setObjectName(QStringLiteral("cbSource"));
    cbSource->setToolTip(QStringLiteral("Источник данных"));
    buddyRow(QStringLiteral("&Источник:"), cbSource);
    cbWireType = new QComboBox;
    cbWireType->setObjectName(QStringLiteral("cbWireType"));
    cbWireType->setToolTip(QStringLiteral("Тип ресурса"));
    buddyRow(QStringLiteral("&Тип ресурса:"), cbWireType);
    edMask = new QLineEdit;
    edMask->setObjectName(QStringLiteral("edMask"));
    edMask->setToolTip(QStringLiteral("Маска названия: \"?\" - любой символ, \"*\" - любая последовательность,\n"
                                      "\"\\\" в конце - точное совпадение; без учёта регистра;\n"
                                      "диапазон номеров, например 200-250"));
    buddyRow(QStringLiteral("&Маска названия:"), edMask);
    lbDate = boldLabel(QStringLiteral("&По состоянию на:"));
    auto *dates = new QHBoxLayout;
    edFromDT = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    edFromDT->setObjectName(QStringLiteral("edFromDT"));
    edFromDT->SetValue(QDate::currentDate());
    edToDT = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    edToDT->setObjectName(QStringLiteral("edToDT"));
    edToDT->SetValue(QDate::currentDate());
    dates->addWidget(edFromDT);
    dates->addWidget(edToDT);
    lbDate->setBuddy(edFromDT);
    form->addRow(lbDate);
    form->addRow(dates);
    cmbWireSubType = new QComboBox;
    cmbWireSubType->setObjectName(QStringLiteral("cmbWireSubType"));
    cmbWireSubType->setToolTip(QStringLiteral("Подтип ресурса"));
    buddyRow(QStringLiteral("&Подтип ресурса:"), cmbWireSubType);
    for (QComboBox *c : {cbServiceClass, cbSource, cbWireType, cmbWireSubType})
        c->setMaxVisibleItems(20);
    panel->addLayout(form);
    btnFind = new QPushButton(QStringLiteral("Найти"));
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setDefault(true);
    panel->addWidget(btnFind);
    panel->addStretch();
    split->addWidget(pnlSearch);

    frameClientWires = new TframeClientWires;
    frameClientWires->SetCWOptions(cwoCanCreate | cwoCanEdit | cwoCanDelete | cwoCanChangeCustomParams);
    split->addWidget(frameClientWires);
    // Extra width goes to the list, and the search panel keeps its size.
    split->setStretchFactor(1, 1);
    frameClientWires->acShowHideHistory->setText(QStringLiteral("Показать/скрыть историю"));

    auto *showHide = new QAction(QStringLiteral("Показать/скрыть панель поиска"), this);
    showHide->setObjectName(QStringLiteral("acShowHideMenu"));
    showHide->setShortcut(QKeySequence(Qt::Key_F2));
    connect(showHide, &QAction::triggered, this, [this] { pnlSearch->setVisible(!pnlSearch->isVisible()); });
    // The action sits in no menu or toolbar; adding it to the dialog is what makes F2 work.
    addAction(showHide);

    connect(btnFind, &QPushButton::clicked, this, [this] {
        // Errors of the search are caught here because an exception must not leave a slot and run
        // into Qt's event loop.
        try {
            Find();
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
        }
    });
    // A new class invalidates both dependent boxes. FillSources blocks the signals of cbSource, so
    // the types have to be refilled by an explicit call.
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
        FillSources();
        FillTypes();
    });
    // The refill puts the type back to "( все )", so code that sets both boxes must set the source
    // before the type.
    connect(cbSource, &QComboBox::currentIndexChanged, this, [this] { FillTypes(); });
}

TfrmViewClientWires::~TfrmViewClientWires() = default;

void TfrmViewClientWires::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    frameClientWires->Init(ADB);
    // When resources are kept with a time, the editors show it and get 7/5 of their usual width.
    // The multiplication comes first: a width of 100 gives 700 / 5 = 140, while 7 / 5 alone would
    // be 1 in integers.
    if (WiresUseTime(ADB))
        for (TswDateTimeEdit *e : {edFromDT, edToDT}) {
            e->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
            e->setMinimumWidth(e->sizeHint().width() * 7 / 5);
        }
    // This has to be settled before FillClasses, since FillTypes filters the PIN-card types by
    // FCanPincodes.
    try {
        FCanPincodes = TbvxPermissions::Allow(QStringLiteral("pincodes"), avView, QString(), true);
    } catch (const EbvxException &) {
        FCanPincodes = true;
    }
    FillClasses();
    {
        const QSignalBlocker block(cmbWireSubType);
        cmbWireSubType->clear();
        // "any" and "none" are text marks beside the real ids, because no limit and no subtype are
        // two different searches; Find tells them apart.
        cmbWireSubType->addItem(QStringLiteral("( все )"), QStringLiteral("any"));
        cmbWireSubType->addItem(QStringLiteral("< не указан >"), QStringLiteral("none"));
        for (const TWireChoice &c : TWireSearchRoutines::SubTypes(ADB))
            cmbWireSubType->addItem(c.Name, c.Id);
    }
}

void TfrmViewClientWires::FillClasses()
{
    // Clearing and filling a combo box changes its current index and would start the dependent
    // refills in the middle of the work. The signals are held back and the two refills run once at
    // the end.
    const QSignalBlocker block(cbServiceClass);
    cbServiceClass->clear();
    cbServiceClass->addItem(QStringLiteral("( все )"), QString());
    for (const TWireChoice &c : TWireSearchRoutines::ServiceClasses(FDB))
        cbServiceClass->addItem(c.Name, c.Id);
    FillSources();
    FillTypes();
}

void TfrmViewClientWires::FillSources()
{
    const QSignalBlocker block(cbSource);
    cbSource->clear();
    cbSource->addItem(QStringLiteral("( все )"), QVariant());
    // Only sources of the chosen class are asked for, so FillClasses must have filled
    // cbServiceClass before.
    for (const TWireChoice &c : TWireSearchRoutines::Sources(FDB, BoxText(cbServiceClass)))
        cbSource->addItem(c.Name, c.Id);
}

void TfrmViewClientWires::FillTypes()
{
    const QSignalBlocker block(cbWireType);
    cbWireType->clear();
    cbWireType->addItem(QStringLiteral("( все )"), QString());
    for (const TWireSearchType &t : TWireSearchRoutines::Types(FDB, BoxText(cbServiceClass))) {
        // PIN-card types only for those who may browse PIN codes.
        if (!FCanPincodes && t.PinCard)
            continue;
        cbWireType->addItem(t.Name, t.Code);
    }
}

// Like the setters below, it stores the value for the panel and hands it to the list at once. The
// panel takes the stored class, source and type at the first showing only, so presets have to come
// before it. The flag also stops LoadSettings and SaveSettings from touching the user's own
// choices.
void TfrmViewClientWires::SetServiceClass(const QString &V)
{
    FPresetClass = V;
    frameClientWires->SetServiceClass(V);
    IgnoreGlobalConfig = true;
}
void TfrmViewClientWires::SetSourceID(qint64 V)
{
    FPresetSource = V;
    frameClientWires->SetSourceID(V);
    IgnoreGlobalConfig = true;
}
void TfrmViewClientWires::SetWireType(const QString &V)
{
    FPresetType = V;
    frameClientWires->SetWireType(V);
    IgnoreGlobalConfig = true;
}
void TfrmViewClientWires::SetBeginDt(const QDateTime &V)
{
    // The editor gets the date alone, while the list gets the full moment and keeps it until Find
    // passes on the editor's value. An invalid moment empties the editor.
    edFromDT->SetValue(V.isValid() ? QVariant(V.date()) : QVariant());
    frameClientWires->SetBeginDt(V);
    IgnoreGlobalConfig = true;
}
void TfrmViewClientWires::SetEndDt(const QDateTime &V)
{
    edToDT->SetValue(V.isValid() ? QVariant(V.date()) : QVariant());
    frameClientWires->SetEndDt(V);
    IgnoreGlobalConfig = true;
}
void TfrmViewClientWires::SetMask(const QString &V)
{
    edMask->setText(V);
    frameClientWires->SetMask(V);
    IgnoreGlobalConfig = true;
}
void TfrmViewClientWires::SetWireIDList(const QList<qint64> &V) { frameClientWires->SetWireIDList(V); }

void TfrmViewClientWires::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    // Only the first showing with a connection loads; showing the window again keeps the results
    // and choices it has.
    if (FShown || !FDB)
        return;
    FShown = true;
    if (IgnoreGlobalConfig) {
        // The class goes first, since its change refills the other two boxes and would undo their
        // selection; the source goes before the type for the same reason. A value that is not
        // offered gives -1 from findData, which qMax turns into 0, the "( все )" entry.
        cbServiceClass->setCurrentIndex(qMax(0, cbServiceClass->findData(FPresetClass)));
        if (FPresetSource > 0)
            cbSource->setCurrentIndex(qMax(0, cbSource->findData(FPresetSource)));
        cbWireType->setCurrentIndex(qMax(0, cbWireType->findData(FPresetType)));
        FSearchKind = 0;
    } else {
        LoadSettings();
    }
    ChooseSearchKind(FSearchKind == 4 ? 4 : FSearchKind);
    // Comes after the presets or settings are in place and the buttons are set.
    frameClientWires->LoadData();
    frameClientWires->acRefresh->setVisible(false);
    // A list of given ids was put in by the caller and not found by Find, so the count is shown
    // here.
    if (frameClientWires->WireIDList())
        lbStatus->setText(QStringLiteral("Найдено ресурсов: %1").arg(frameClientWires->Rows().size()));
}

void TfrmViewClientWires::ChooseSearchKind(int Kind)
{
    // The one place where the kind changes, from a click, the settings or a caller; numbers
    // outside 0 to 4 are pulled to the nearest end.
    FSearchKind = qBound(0, Kind, 4);
    for (int i = 0; i < 5; ++i)
        rbKind[i]->setChecked(i == FSearchKind);
    // Period buttons are lit for kind 4 only, but FSearchSubKind survives. With sub kind 2, going
    // to kind 1 clears all five, and returning to kind 4 lights the third again.
    for (int i = 0; i < 5; ++i)
        rbPeriod[i]->setChecked(FSearchKind == 4 && i == FSearchSubKind);
    KindChanged();
}

void TfrmViewClientWires::ChooseSearchSubKind(int SubKind)
{
    // The sub kind is stored first because ChooseSearchKind lights the button from it. Choosing a
    // period button thus also switches the search to kind 4.
    FSearchSubKind = qBound(0, SubKind, 4);
    ChooseSearchKind(4);
}

void TfrmViewClientWires::KindChanged()
{
    chbShowHidden->setVisible(FSearchKind == 2);
    // History and the period search need two dates; the other kinds look at one day, so the second
    // editor goes away and the label changes with it.
    const bool period = FSearchKind == 1 || FSearchKind == 4;
    edToDT->setVisible(period);
    lbDate->setText(period ? QStringLiteral("&За период:") : QStringLiteral("&По состоянию на:"));
}

void TfrmViewClientWires::Find()
{
    TframeClientWires *f = frameClientWires;
    // Drops a list of ids left by a caller or by ShowClientWires, so that the search goes by the
    // criteria again.
    f->SetWireIDList(std::nullopt);
    f->SetServiceClass(BoxText(cbServiceClass));
    // The "( все )" entry has a null value, which becomes 0.
    f->SetSourceID(cbSource->currentData().toLongLong());
    f->SetWireType(BoxText(cbWireType));
    const QVariant sub = cmbWireSubType->currentData();
    // Three cases: no value means no limit, 0 means resources without a subtype, and another
    // number means that subtype.
    if (sub.toString() == u"any"_qs)
        f->SetWireSubType(std::nullopt);
    else if (sub.toString() == u"none"_qs)
        f->SetWireSubType(qint64(0));
    else
        f->SetWireSubType(sub.toLongLong());
    auto dateOf = [](TswDateTimeEdit *E) {
        const QVariant v = E->Value();
        if (v.isNull())
            return QDateTime();
        // A plain date becomes the start of that day; a value with a time keeps it. An empty
        // editor has already given an invalid moment.
        return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
    };
    f->SetBeginDt(dateOf(edFromDT));
    f->SetEndDt(dateOf(edToDT));
    f->SetMask(edMask->text().trimmed());
    // The tick counts only while the box is shown: one set for the free resources and left on has
    // no effect after a change to another kind.
    f->SetDisplayOptions(chbShowHidden->isChecked() && chbShowHidden->isVisible() ? TClientWiresDisplayOptions(cwdoHidden)
                                                                                   : TClientWiresDisplayOptions());
    // The numbers are cast straight into the list's enums, so the order of the buttons, the stored
    // settings and the enum values must stay in step.
    f->SetCWDisplayMode(static_cast<TClientWiresDisplayMode>(FSearchKind));
    f->SetPeriodKind(static_cast<TClientWiresPeriodKind>(FSearchSubKind));
    // The setters come first and one Refresh follows, so the row count below belongs to the new
    // criteria.
    f->Refresh();
    lbStatus->setText(QStringLiteral("Найдено ресурсов: %1").arg(f->Rows().size()));
}

void TfrmViewClientWires::LoadSettings()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    // Positions are stored, not ids, and are limited to the present list: a stored 7 in a box of 4
    // entries selects 3. The class is set first because its change refills the sources and types,
    // whose counts bound the next two lines.
    cbServiceClass->setCurrentIndex(qBound(0, c->ReadInteger(kSection, u"cbServiceClass"_qs, 0), cbServiceClass->count() - 1));
    cbSource->setCurrentIndex(qBound(0, c->ReadInteger(kSection, u"cbSource"_qs, 0), cbSource->count() - 1));
    cbWireType->setCurrentIndex(qBound(0, c->ReadInteger(kSection, u"cbWireType"_qs, 0), cbWireType->count() - 1));
    cmbWireSubType->setCurrentIndex(
        qBound(0, c->ReadInteger(kSection, u"cmbWireSubType"_qs, 0), cmbWireSubType->count() - 1));
    edMask->setText(c->ReadString(kSection, u"edMask"_qs, QString()));
    chbShowHidden->setChecked(c->ReadBoolean(kSection, u"chbShowHidden"_qs, false));
    // Only the fields are set; showEvent calls ChooseSearchKind afterwards to bring the buttons
    // and date fields into line.
    FSearchKind = qBound(0, c->ReadInteger(kSection, u"cbClientWiresDisplayMode"_qs, 0), 4);
    FSearchSubKind = qBound(0, c->ReadInteger(kSection, u"PeriodSubKind"_qs, 0), 4);
}

void TfrmViewClientWires::SaveSettings()
{
    TGlobalConfig *c = GlobalConfig();
    // With presets the panel shows the caller's criteria, which must not replace the user's stored
    // ones.
    if (!c || IgnoreGlobalConfig)
        return;
    c->WriteInteger(kSection, u"cbServiceClass"_qs, cbServiceClass->currentIndex());
    c->WriteInteger(kSection, u"cbSource"_qs, cbSource->currentIndex());
    c->WriteInteger(kSection, u"cbWireType"_qs, cbWireType->currentIndex());
    c->WriteInteger(kSection, u"cmbWireSubType"_qs, cmbWireSubType->currentIndex());
    c->WriteString(kSection, u"edMask"_qs, edMask->text());
    c->WriteBoolean(kSection, u"chbShowHidden"_qs, chbShowHidden->isChecked());
    c->WriteInteger(kSection, u"cbClientWiresDisplayMode"_qs, FSearchKind);
    c->WriteInteger(kSection, u"PeriodSubKind"_qs, FSearchSubKind);
}

void TfrmViewClientWires::done(int R)
{
    // QDialog leads OK, Cancel, Esc and the title bar's close button through done, so saving here
    // covers them all.
    SaveSettings();
    QDialog::done(R);
}

TfrmViewClientWires *ShowClientWires(QWidget *AOwner, TbuDBConnection *ADB, qint64 AWireId)
{
    // The pointer turns null by itself when the closed window is deleted, and the next call then
    // builds a new one. While the window lives, AOwner and ADB of later calls are not used.
    static QPointer<TfrmViewClientWires> window;
    if (!window) {
        window = new TfrmViewClientWires(AOwner);
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setModal(false);
        // Must run before show, because showEvent loads nothing without a connection.
        window->Setup(ADB);
    }
    if (window->isMinimized())
        window->showNormal();
    // The first show runs showEvent at once, so the list is loaded before GoToID looks for the
    // resource below.
    window->show();
    window->raise();
    window->activateWindow();
    if (AWireId > 0 && !window->Wires()->GoToID(AWireId)) {
        // Not in the list yet: show it by itself.
        window->Wires()->SetWireIDList(QList<qint64>{AWireId});
        window->Wires()->Refresh();
        window->Wires()->GoToID(AWireId);
    }
    return window;
}

#include "moc_wire_search.cpp"
