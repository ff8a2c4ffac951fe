// The dialog of one port's ignore entry.
#include "resources/source_wire_ignore.h"

#include "resources/data/source_routines.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Picks the text to show for a failed save: an exception of the program's own type gives its
// Message(), and for others what() is decoded as text in the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace

TfrmSourceWireIgnore::TfrmSourceWireIgnore(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSourceWireIgnore"));
    setWindowTitle(QStringLiteral("Редактирование параметров игнорирования ресурса"));
    resize(420, 240);
    auto *layout = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    lblSource = new QLabel;
    lblSource->setObjectName(QStringLiteral("lblSource"));
    lblName = new QLabel;
    lblName->setObjectName(QStringLiteral("lblName"));
    for (QLabel *l : {lblSource, lblName}) {
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }
    f->addRow(QStringLiteral("Источник:"), lblSource);
    f->addRow(QStringLiteral("Название:"), lblName);
    cmbIgnoreMode = new QComboBox;
    cmbIgnoreMode->setObjectName(QStringLiteral("cmbIgnoreMode"));
    // The one-letter code is the item's data and the name is just what the user sees. Setup finds
    // the item by this code and Save reads it back, so both rely on the data being a QString.
    for (const char *mode : {"F", "U"})
        cmbIgnoreMode->addItem(IgnoreModeName(QString::fromLatin1(mode)), QString::fromLatin1(mode));
    f->addRow(QStringLiteral("Режим игнорирования:"), cmbIgnoreMode);
    chkIsActive = new QCheckBox(QStringLiteral("Ресурс активен"));
    chkIsActive->setObjectName(QStringLiteral("chkIsActive"));
    f->addRow(QString(), chkIsActive);
    edBeginDt = new QDateEdit;
    edBeginDt->setObjectName(QStringLiteral("edBeginDt"));
    edBeginDt->setCalendarPopup(true);
    edBeginDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    f->addRow(QStringLiteral("Начало действия"), edBeginDt);
    auto *end = new QHBoxLayout;
    edEndDt = new QDateEdit;
    edEndDt->setObjectName(QStringLiteral("edEndDt"));
    edEndDt->setCalendarPopup(true);
    edEndDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    chkNoEnd = new QCheckBox(QStringLiteral("без окончания"));
    chkNoEnd->setObjectName(QStringLiteral("chkNoEnd"));
    end->addWidget(edEndDt);
    end->addWidget(chkNoEnd);
    // Both widgets start in step, box unticked and editor enabled, so the signal alone keeps them
    // together, also when Setup ticks the box.
    connect(chkNoEnd, &QCheckBox::toggled, edEndDt, &QWidget::setDisabled);
    f->addRow(QStringLiteral("Окончание действия"), end);
    layout->addLayout(f);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSourceWireIgnore::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmSourceWireIgnore::reject);
    layout->addWidget(buttons);
}

void TfrmSourceWireIgnore::Setup(TbuDBConnection *ADB, const TIgnoredWire &AEntry)
{
    FDB = ADB;
    FRecord = AEntry;
    lblSource->setText(TSourceRoutines::SourceName(ADB, AEntry.SourceId));
    lblName->setText(AEntry.Name);
    // findData gives -1 for a mode that is not in the list; max turns that into 0, so the box
    // shows "F" and a later Save writes "F".
    cmbIgnoreMode->setCurrentIndex(std::max(0, cmbIgnoreMode->findData(AEntry.IgnoreMode)));
    chkIsActive->setChecked(AEntry.IsActive);
    edBeginDt->setDate(AEntry.BeginDt.isValid() ? AEntry.BeginDt : QDate::currentDate());
    chkNoEnd->setChecked(!AEntry.EndDt.isValid());
    // Must follow the setting of edBeginDt. An entry without an end that begins on 01.03.2026
    // shows 01.03.2026 here too, disabled, and that is the first value offered when "без
    // окончания" is unticked.
    edEndDt->setDate(AEntry.EndDt.isValid() ? AEntry.EndDt : edBeginDt->date());
}

bool TfrmSourceWireIgnore::Save()
{
    // Works on a copy: fields without an editor, such as SourceId and Name, pass through, and
    // FRecord stays as it was if the save throws.
    TIgnoredWire e = FRecord;
    e.IgnoreMode = cmbIgnoreMode->currentData().toString();
    e.IsActive = chkIsActive->isChecked();
    e.BeginDt = edBeginDt->date();
    // An invalid date stands for "no end", the same meaning Setup gives it when it ticks the box.
    e.EndDt = chkNoEnd->isChecked() ? QDate() : edEndDt->date();
    try {
        const QList<TIgnoredWire> saved = TIgnoredWireRoutines::Save(FDB, {e});
        // What the routine returns replaces the typed values, so Entry() gives the entry as saved;
        // with an empty result the typed values are kept.
        if (!saved.isEmpty())
            e = saved.first();
    } catch (const std::exception &x) {
        MsgError(this, ErrorText(x));
        return false;
    }
    FRecord = e;
    return true;
}

void TfrmSourceWireIgnore::accept()
{
    // The base accept closes the dialog, so it runs just after a successful save; otherwise the
    // input stays on screen for another try.
    if (Save())
        QDialog::accept();
}
