// The shared pieces of the job parameter dialogs: link labels, period presets, date editors,
// the mask edits with their lines dialog and the pickers.
#include "billing/job_params_p.h"
#include "billing/job_params.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "parameters/entity_selector_frame.h"
#include "ui/data_form.h"
#include "ui/pickers.h"
#include "base/obj_list.h"
#include "containers/data_container.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace JobParamsUi {


QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The label that opens a choice: blue, flat, left-aligned.
QPushButton *LinkLabel(QWidget *Parent, const char *AName, const QString &AText)
{
    auto *b = new QPushButton(AText, Parent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: blue; text-align: left; padding: 1px 2px; }"));
    return b;
}

// The dates of a period preset by its code, as of today; false for a code that is none.
bool PresetPeriod(const QString &ACode, QDate &AFrom, QDate &ATo)
{
    const QDate today = QDate::currentDate(), first(today.year(), today.month(), 1);
    if (ACode == u"month")
        AFrom = first, ATo = first.addMonths(1).addDays(-1);
    else if (ACode == u"last_month")
        AFrom = first.addMonths(-1), ATo = first.addDays(-1);
    else if (ACode == u"today")
        AFrom = today, ATo = today;
    else
        return false;
    return true;
}

// Period presets beside a pair of editors: the current and the last month, today, and (when
// AWithAll) "( все )", which the caller shows as both editors empty. APreset, when given, takes
// the code of the preset chosen last.
QToolButton *PeriodButton(QWidget *Parent, const std::function<void(QDate, QDate)> &ASet, bool AWithAll,
                          const std::function<void()> &AAll, QString *APreset)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QStringLiteral("btnPeriod"));
    b->setText(QStringLiteral("..."));
    b->setPopupMode(QToolButton::InstantPopup);
    auto *m = new QMenu(b);
    const auto preset = [=](const QString &ACode) {
        QDate from, to;
        PresetPeriod(ACode, from, to);
        ASet(from, to);
        if (APreset)
            *APreset = ACode;
    };
    m->addAction(QStringLiteral("Текущий месяц"), b, [=] { preset(QStringLiteral("month")); });
    m->addAction(QStringLiteral("Прошлый месяц"), b, [=] { preset(QStringLiteral("last_month")); });
    m->addAction(QStringLiteral("Сегодня"), b, [=] { preset(QStringLiteral("today")); });
    if (AWithAll)
        m->addAction(QStringLiteral("( все )"), b, [=] { AAll(); });
    b->setMenu(m);
    return b;
}

// A period as the settings keep it: the code of its preset while the dates are still the
// preset's (so that "last month" stays the last month in a later month), else both ends.
QString PeriodState(const QString &APreset, const QDateTime &AFrom, const QDateTime &ATo)
{
    QDate from, to;
    if (PresetPeriod(APreset, from, to) && AFrom == QDateTime(from, QTime(0, 0))
        && (ATo == QDateTime(to, QTime(0, 0)) || ATo == QDateTime(to, QTime(23, 59, 59))))
        return APreset;
    return AFrom.toString(Qt::ISODate) + u';' + ATo.toString(Qt::ISODate);
}

// The period of a kept state; false (the ends untouched) when there is none. The end of a preset
// is its last day at 23:59:59.
bool ReadPeriodState(const QString &AState, QString &APreset, QDateTime &AFrom, QDateTime &ATo)
{
    QDate from, to;
    if (PresetPeriod(AState, from, to)) {
        APreset = AState;
        AFrom = QDateTime(from, QTime(0, 0));
        ATo = QDateTime(to, QTime(23, 59, 59));
        return true;
    }
    const QStringList ends = AState.split(u';');
    if (ends.size() != 2)
        return false;
    const QDateTime a = QDateTime::fromString(ends.at(0), Qt::ISODate), b = QDateTime::fromString(ends.at(1), Qt::ISODate);
    if (!a.isValid() || !b.isValid())
        return false;
    APreset.clear();
    AFrom = a;
    ATo = b;
    return true;
}

QDateEdit *DateEditor(QWidget *Parent, const char *AName, const QDate &AValue)
{
    auto *e = new QDateEdit(AValue, Parent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

QDateTimeEdit *DateTimeEditor(QWidget *Parent, const char *AName, const QDateTime &AValue)
{
    auto *e = new QDateTimeEdit(AValue, Parent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return e;
}

QList<qint64> ToIds(const QStringList &AIds)
{
    QList<qint64> out;
    for (const QString &s : AIds)
        out << s.toLongLong();
    return out;
}

QStringList ToTexts(const QList<qint64> &AIds)
{
    QStringList out;
    for (qint64 id : AIds)
        out << QString::number(id);
    return out;
}

QString CountText(const QString &AKind, qsizetype ACount)
{
    return ACount == 0 ? QStringLiteral("( все )") : QStringLiteral("%1: %2").arg(AKind).arg(ACount);
}

// The suite's multi-select picker over the items (id, name); the checked ids in AChecked. The
// picker has no filter line: AFilter comes back as it went.
bool PickInDialog(QWidget *Owner, const QString &ACaption, const QList<QPair<QString, QString>> &AItems,
                  QStringList &AChecked, QString *)
{
    TbuDataContainer items{nullptr, QStringLiteral("job_param_items")};
    TbuField *id = items.CreateField(QStringLiteral("id"), fkData, ftuString);
    TbuField *name = items.CreateField(QStringLiteral("name"), fkData, ftuString);
    TRefObjList chosen;
    for (const auto &[key, caption] : AItems) {
        TbuRecord r = items.AddRecord({key, caption});
        if (AChecked.contains(key))
            chosen.Add(r);
    }
    TfrmSelectMulti d(Owner);
    d.setObjectName(QStringLiteral("frmSelectMulti"));
    d._Records = items.Records();
    d._SelRecords = &chosen;
    d._DisplayField = name;
    d.lbCaption->setText(ACaption);
    if (d.ShowModal() != mrOk)
        return false;
    AChecked.clear();
    // In the order the items came, whatever order the picker shows.
    for (TbuRecord r : *items.Records())
        if (chosen.IndexOf(r) >= 0)
            AChecked << id->GetAsString(r);
    return true;
}

// The lines dialog of a comma-separated edit: one element per line, written back comma-joined.
void EditAsLines(QWidget *Owner, const QString &APrompt, QLineEdit *AEdit)
{
    QDialog d(Owner);
    d.setObjectName(QStringLiteral("frmSelectLines"));
    d.setWindowTitle(APrompt);
    d.resize(360, 320);
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(APrompt, &d));
    auto *text = new QPlainTextEdit(SplitMaskList(AEdit->text()).join(u'\n'), &d);
    l->addWidget(text, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(box);
    if (d.exec() == QDialog::Accepted)
        AEdit->setText(SplitMaskList(text->toPlainText().replace(u'\n', u',')).join(QStringLiteral(", ")));
}

// Enter opens the lines dialog of a mask edit, Esc clears it.
class TMaskEditKeys : public QObject
{
public:
    TMaskEditKeys(QLineEdit *AEdit, const QString &APrompt) : QObject(AEdit), FEdit(AEdit), FPrompt(APrompt)
    {
        AEdit->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(E)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditAsLines(FEdit->window(), FPrompt, FEdit);
            return true;
        }
        if (key == Qt::Key_Escape) {
            FEdit->clear();
            return true;
        }
        return false;
    }

private:
    QLineEdit *FEdit;
    QString FPrompt;
};

QLineEdit *MaskEdit(QWidget *Parent, const char *AName, const QString &APrompt, QWidget **ARow)
{
    auto *row = new QWidget(Parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *e = new QLineEdit(row);
    e->setObjectName(QString::fromLatin1(AName));
    auto *b = new QToolButton(row);
    b->setText(QStringLiteral("..."));
    QObject::connect(b, &QToolButton::clicked, e, [e, APrompt] { EditAsLines(e->window(), APrompt, e); });
    new TMaskEditKeys(e, APrompt);
    h->addWidget(e, 1);
    h->addWidget(b);
    *ARow = row;
    return e;
}

} // namespace JobParamsUi

std::function<bool(QWidget *, const QString &, const QList<QPair<QString, QString>> &, QStringList &, QString *)>
    PickJobParamItems = JobParamsUi::PickInDialog;

std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> PickClientEntities =
    [](QWidget *Owner, TSelectClientEntityCallBackExtraData &AData) {
        return ShowFramerModal(Owner, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                               &TframeSelectClientEntity::SelectClientEntityCallBack, &AData)
            == mrOk;
    };

namespace JobParamsUi {

// The entity selector over the ids of AIds (in and out) and the filter text AFilter (in and out).
bool PickEntities(QWidget *Owner, TSelectClientEntity AKind, const QString &AServiceClass, QChar AAccountingType,
                  bool APeriod, QList<qint64> &AIds, QString &AFilter)
{
    std::vector<qint64> checked(AIds.begin(), AIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = AKind;
    if (!AServiceClass.isEmpty())
        pick.ServiceClass = AServiceClass.at(0);
    pick.AccountingType = AAccountingType;
    pick.ShowPeriod = APeriod;
    pick.CheckType = scectCheckBox;
    pick.CheckedIDs = &checked;
    pick.Filter = AFilter;
    if (!PickClientEntities(Owner, pick))
        return false;
    AIds = QList<qint64>(checked.begin(), checked.end());
    AFilter = pick.Filter;
    return true;
}
} // namespace JobParamsUi
