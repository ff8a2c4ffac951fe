// The pieces the charge plan screens share (charge_plans_p.h).
#include "packages/plan_screens_p.h"
#include <QDialog>
#include "tariffs/data/plan_routines.h"

#include "packages/discount_func_params.h"
#include "packages/discount_methods.h"
#include "packages/data/discount_minpay_routines.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "clientcard/data/client_lookups.h"
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/plan_links.h"
#include "clientcard/ref_editors_choosers.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/form_layout.h"
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace PlanScreensUi {

// Supplies the plan screens with fixed code-and-caption lists, small widget builders and lookups
// that have a fallback answer. The lists pair a stored code with its Russian caption, and the name
// functions turn a code back into text for display. The lookups ask the current database or the
// permissions and settle on a fixed answer when those fail, so a screen can still be built.
// RunMethodsWindow ties several of these together: it reads a card's combo, runs the methods
// window, has the combo refilled and then selects the result.
QString ErrorText(const std::exception &E)
{
    // Only the first line of the message is kept, then the level word and what stands before it
    // are cut: "ERROR:  no such plan\nDETAIL: x" becomes "no such plan".
    QString s = QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
    // The server's message without its level word.
    for (const QString &p : {QStringLiteral("ERROR:"), QStringLiteral("ОШИБКА:")})
        if (const int i = s.indexOf(p); i >= 0)
            s = s.mid(i + p.size()).trimmed();
    return s;
}

TbuDBConnection *Db()
{
    return CurrentDBConnection();
}

const QList<QPair<QString, QString>> &Periods()
{
    // Built once, on the first call, and kept for the life of the program, so callers may hold the
    // returned reference. The other lists here work the same way.
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("DD"), QStringLiteral("День")},       {QStringLiteral("MM"), QStringLiteral("Месяц")},
        {QStringLiteral("YYYY"), QStringLiteral("Год")},      {QStringLiteral("W"), QStringLiteral("Неделя")},
        {QStringLiteral("Q"), QStringLiteral("Квартал")},     {QStringLiteral("ANY"), QStringLiteral("Без периода")}};
    return list;
}

QString PeriodName(const QString &Code)
{
    for (const auto &p : Periods())
        if (p.first == Code)
            return p.second;
    // An unlisted code is returned as it is, so "DD" gives "День" while an unknown "H" stays
    // visible as "H".
    return Code;
}

const QList<QPair<qint64, QString>> &ChargeTypes()
{
    static const QList<QPair<qint64, QString>> list = {
        {-3, QStringLiteral("В день создания ресурса")},
        {1, QStringLiteral("В указанный день")},
        {0, QStringLiteral("В день создания услуги")},
        {-1, QStringLiteral("Ежедневно, по нарастающей в течение месяца")},
        {-2, QStringLiteral("Ежедневно, отдельно на каждый день")}};
    return list;
}

const QList<QPair<qint64, QString>> &AutoDateCalcTypes()
{
    static const QList<QPair<qint64, QString>> list = {
        {0, QStringLiteral("за текущий месяц")},           {-1, QStringLiteral("за предыдущий месяц")},
        {-3, QStringLiteral("за текущий и предыдущий месяц")}, {1, QStringLiteral("за указанный и следующий месяц")},
        {2, QStringLiteral("за следующий месяц")},          {3, QStringLiteral("за указанный месяц")}};
    return list;
}

const QList<QPair<QString, QString>> &PrepaidModes()
{
    // The codes "X" and "x" differ only in case, so they must be compared and stored
    // case-sensitively.
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("E"), QStringLiteral("Для каждого типа услуг")},
        {QStringLiteral("X"), QStringLiteral("Для превалирующего со скидкой меньшего")},
        {QStringLiteral("x"), QStringLiteral("Для превалирующего")}};
    return list;
}

// An exact sum as shown: at least the kopecks, never rounded.
QString SumText(const QString &Sum)
{
    // Works on the text and not on a number, so no digit is lost: "12" gives "12.00", "12.5" gives
    // "12.50" and "12.3456" stays as it is. An empty sum stays empty and does not become zero.
    if (Sum.isEmpty())
        return Sum;
    const int dot = Sum.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return Sum + QStringLiteral(".00");
    return Sum.size() - dot - 1 < 2 ? Sum + QString(2 - (Sum.size() - dot - 1), QLatin1Char('0')) : Sum;
}

QString ChargeMethodName(bool IsAuto)
{
    return IsAuto ? QStringLiteral("По заданию") : QStringLiteral("При выставлении счетов");
}

void SetCombo(QComboBox *C, const QVariant &Data)
{
    // A value that is not in the list gives index -1, which clears the selection and does not
    // leave the previous entry showing.
    const int i = C->findData(Data);
    C->setCurrentIndex(i);
}

QChar ComboLetter(const QComboBox *C)
{
    // With nothing selected the data is an invalid variant, whose text is empty, so the result is
    // a null QChar.
    const QString s = C->currentData().toString();
    return s.isEmpty() ? QChar() : s.at(0);
}

QLabel *MakeError(QWidget *Parent)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QStringLiteral("lbError"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #b00000"));
    l->hide();
    return l;
}

void ShowError(QLabel *L, const QString &Text)
{
    L->setText(Text);
    L->setVisible(!Text.isEmpty());
}

// The resource range of plans, unless the database's charge plans lack it (or a site hides it).
bool PlansHaveWires()
{
    // With no database or no such container the range is assumed present; only a container that
    // was found can turn it off.
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("charge_plans")) : nullptr;
    if (!c)
        return true;
    // Runs before the loop reads IsIgnored, since the answer depends on those marks.
    c->SQLCheckIgnoredFields();
    // Both ends of the range are needed: one missing or ignored field is enough for false.
    for (const char *name : {"wires_from", "wires_till"}) {
        TbuField *f = c->FindField(QString::fromLatin1(name));
        if (!f || f->IsIgnored())
            return false;
    }
    return true;
}

// The page "Протокол" of a saved group or plan: its logged changes and who made and changed it.
TframeChangeInfo *AddHistoryPage(QObject *Owner, QTabWidget *Pages, const QString &Container, const QString &KeyField,
                                 qint64 Id)
{
    // An unsaved record (Id of 0 or less) has no history, so it skips the lookup and gets no page.
    // The result is also null when the container or the record is not found, and callers must
    // expect that.
    TbuDatabase *db = Id > 0 ? CurrentDatabase() : nullptr;
    TbuDataContainer *c = db ? db->FindContainer(Container) : nullptr;
    if (!c)
        return nullptr;
    TbuRecord rec = nullptr;
    try {
        c->SQLCheckUp(true, true, QStringLiteral("%1 = %2").arg(KeyField).arg(Id));
        c->Locate(c->FieldByName(KeyField), QVariant(Id), rec);
    } catch (const std::exception &) {
        // A failed lookup only costs the history page, not the whole card. The record is reset in
        // case it was set before the exception.
        rec = nullptr;
    }
    return rec ? CreateChangeInfoFrame(Owner, Pages, c, rec, {}, QString(), true) : nullptr;
}

void CloseHistory(TframeChangeInfo *F)
{
    // Null is accepted because AddHistoryPage returns it when there is no page.
    if (F) {
        F->Close();
        F->Done();
    }
}

// Charge types of a discount calculation by job; -3 (the resource's day) is not offered here.
const QList<QPair<qint64, QString>> &DiscountChargeTypes()
{
    static const QList<QPair<qint64, QString>> list = {
        {1, QStringLiteral("В указанный день")},
        {0, QStringLiteral("В день создания услуги")},
        {-1, QStringLiteral("Ежедневно, по нарастающей в течение месяца")},
        {-2, QStringLiteral("Ежедневно, отдельно на каждый день")}};
    return list;
}

const QList<QPair<QString, QString>> &GroupFuncs()
{
    static const QList<QPair<QString, QString>> list = {{QStringLiteral("S"), QStringLiteral("Сумма")},
                                                        {QStringLiteral("M"), QStringLiteral("Максимум")},
                                                        {QStringLiteral("N"), QStringLiteral("Минимум")}};
    return list;
}

// Unlike PeriodName, an unknown letter gives an empty text here, not the letter itself.
QString GroupFuncName(QChar F)
{
    for (const auto &g : GroupFuncs())
        if (g.first == QString(F))
            return g.second;
    return QString();
}

QString ChargeTypeName(QChar T)
{
    // Only 'F' is tested, so any other letter, a null one included, reads as the difference type.
    return T == u'F' ? QStringLiteral("полной суммы + скидка") : QStringLiteral("разницы суммы мин. платежа");
}

QLabel *BoldLabel(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QDateEdit *DateEdit(const QDate &D, QWidget *Parent)
{
    // An invalid date is replaced because the editor always holds some date; use this only where
    // an empty date need not be shown.
    auto *e = new QDateEdit(D.isValid() ? D : QDate::currentDate(), Parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

QDialogButtonBox *Buttons(QDialog *D)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return b;
}

bool Right(const QString &Object, TAllowVerb Verb)
{
    // Rating data: what is not granted is refused.
    try {
        return TbvxPermissions::Allow(Object, Verb, QString(), false);
    } catch (const std::exception &) {
        // A check that fails counts as a refusal, so an error cannot open rating data.
        return false;
    }
}

// Whether a minimum-payment group's choice of one plan counts (the field is in use).
bool MinPaySubtableConsidered()
{
    try {
        return TPlanRoutines::MPPGIsSubtableConsider();
    } catch (const std::exception &) {
        // The fallback is the reverse of the one in Right: if the question cannot be answered, the
        // choice of one plan is taken to count.
        return true;
    }
}

void RunMethodsWindow(QWidget *AOwner, QComboBox *AMethods, bool ANew,
                      const std::function<void(TfrmDiscountMethods *)> &AOnWindow, const std::function<void()> &AFill)
{
    TfrmDiscountMethods w(AOwner);
    w.SetSelectMode(true);
    // The caller gets the window before a method is created or opened in it, and thus before it is
    // shown.
    if (AOnWindow)
        AOnWindow(&w);
    bool agreed = false;
    if (ANew) {
        agreed = w.NewDiscMethod();
    } else {
        // The window opens on the class of the chosen method, telephony for one without.
        QChar cls = u'T';
        // No selection gives id 0. If no method matches, or the matching one has no class, the
        // class stays 'T'.
        const qint64 id = AMethods->currentData().toLongLong();
        if (TbuDBConnection *db = Db())
            for (const TDiscMethod &m : TDiscountMethodRoutines::Methods(db))
                if (m.Id == id && !m.ServiceClass.isNull())
                    cls = m.ServiceClass;
        agreed = w.EditDiscMethods(id, cls);
    }
    // The window is shown only if its preparation succeeded; otherwise the run counts as
    // cancelled.
    const int result = agreed ? w.exec() : QDialog::Rejected;
    // Refills even after a cancel, as the methods may have been changed in the window meanwhile.
    // It must come before SetCombo, which can only select a method already in the list. Unlike
    // AOnWindow, AFill is called without a check, so it must not be empty.
    AFill();
    if (result == QDialog::Accepted && w.CurrID.Id > 0)
        SetCombo(AMethods, QString::number(w.CurrID.Id));
}

} // namespace PlanScreensUi
