/*
 * Lets the clerk set the parameters of a direct mailing before it runs: file name, splitting,
 * format, addresses, texts and an optional test address. The constructor only builds the controls;
 * LoadValues fills captions, hints and values when the dialog is first shown. TestSendingClicked
 * moves the test address between its field and the stored setting. OK passes through done, which
 * holds the dialog open until a format is chosen and, in test mode, an address is typed. The
 * caller then reads GetExportFilter, TestEmail and the public controls.
 */
#include "billpacks/mail_params_dialogs.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "report/report_render.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "session/session_db_helpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("TfrmSendBillParams");

// Accept and reject both end in the virtual done, so a dialog that overrides done can still refuse
// OK. The box is a child of D and is deleted with it.
QDialogButtonBox *OkCancel(QDialog *D)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return b;
}

// The formats a mailed document may take: every registered filter but the printer and mail ones.
bool Mailable(const TrExportFilter &F)
{
    return !F.ClassName.contains(QStringLiteral("DotMatrix"), Qt::CaseInsensitive)
           && !F.ClassName.contains(QStringLiteral("Mail"), Qt::CaseInsensitive);
}

// AValue may be an extension with or without its dot, or a filter description, in any letter case.
// For example, "pdf" matches a filter whose Extension is ".pdf" through the second comparison.
bool FilterMatches(const TrExportFilter &F, const QString &AValue)
{
    return F.Extension.compare(AValue, Qt::CaseInsensitive) == 0
           || F.Extension.compare(u'.' + AValue, Qt::CaseInsensitive) == 0
           || F.Description.compare(AValue, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- direct mailing of documents ----

TfrmSendBillParams::TfrmSendBillParams(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Параметры рассылки счетов"));
    setMinimumWidth(443);
    auto *lay = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    int row = 0;
    // Creates the label in the member passed by reference and puts both widgets on the same grid
    // row; only the second call advances the row. Labels stay without text until LoadValues.
    auto addEdit = [&](QLabel *&ALabel, QWidget *AEdit) {
        ALabel = new QLabel(this);
        ALabel->setBuddy(AEdit);
        grid->addWidget(ALabel, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(AEdit, row++, 1);
    };
    edFileName = new QLineEdit(this);
    addEdit(lblFileName, edFileName);
    chkSeparatePacks = new QCheckBox(this);
    grid->addWidget(chkSeparatePacks, row++, 1);
    chkSeparateFiles = new QCheckBox(this);
    grid->addWidget(chkSeparateFiles, row++, 1);
    cmbExport = new QComboBox(this);
    for (const TrExportFilter &f : ExportFilters())
        if (Mailable(f))
            cmbExport->addItem(f.Description, f.ClassName);
    addEdit(lblFormat, cmbExport);
    edReply = new QLineEdit(this);
    addEdit(lblReply, edReply);
    edCopy = new QLineEdit(this);
    addEdit(lblCopy, edCopy);
    edHeader = new QLineEdit(this);
    addEdit(lblHeader, edHeader);
    edText = new QPlainTextEdit(this);
    edText->setMinimumHeight(90);
    // Remembered before addEdit moves the row on, because the stretch given further down must go
    // to the text's own row.
    const int textRow = row;
    addEdit(lblText, edText);
    grid->setColumnStretch(1, 1);
    lay->addLayout(grid, 1);
    auto *test = new QHBoxLayout;
    chkTestSending = new QCheckBox(QStringLiteral("Тестовая рассылка:"), this);
    chkTestSending->setToolTip(QStringLiteral("Рассылать письма на указанный e-mail (вместо e-mail клиента)"));
    edTestEMail = new QLineEdit(this);
    edTestEMail->setEnabled(false);
    test->addWidget(chkTestSending);
    test->addWidget(edTestEMail, 1);
    lay->addLayout(test);
    lay->addWidget(OkCancel(this));

    // For this client the mail carries no own file name, header or text.
    if (TbvxFeatures::ClientIsZentaris()) {
        // The casts give the list one element type; labels and edits have no common type the
        // compiler would deduce.
        for (QWidget *w : {static_cast<QWidget *>(lblFileName), static_cast<QWidget *>(edFileName),
                           static_cast<QWidget *>(lblHeader), static_cast<QWidget *>(edHeader),
                           static_cast<QWidget *>(lblText), static_cast<QWidget *>(edText)})
            w->hide();
        lay->setStretch(0, 0);
    } else {
        grid->setRowStretch(textRow, 1);
    }
    // Packs or files: one way of splitting at a time, or none.
    connect(chkSeparatePacks, &QCheckBox::toggled, this, [this](bool On) {
        // Only switching on acts. Clearing the other box fires its handler with On false, which
        // does nothing, so the two handlers cannot chase each other.
        if (On)
            chkSeparateFiles->setChecked(false);
    });
    connect(chkSeparateFiles, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            chkSeparatePacks->setChecked(false);
    });
    // The clicked signal comes from the user's action and not from setChecked, so setting the box
    // in code neither loads nor stores a test address.
    connect(chkTestSending, &QCheckBox::clicked, this, [this] { TestSendingClicked(true); });
    adjustSize();
    setMinimumHeight(sizeHint().height());
    if (TbvxFeatures::ClientIsZentaris())
        setMaximumHeight(sizeHint().height());
    edHeader->setFocus();
}

void TfrmSendBillParams::showEvent(QShowEvent *E)
{
    // A caller that reads the fields before the first show finds them unfilled. Showing the dialog
    // again keeps what the user typed, because the values are loaded once.
    if (!FLoaded) {
        FLoaded = true;
        LoadValues();
    }
    QDialog::showEvent(E);
}

void TfrmSendBillParams::LoadValues()
{
    TbvxGlobalParams::Reset();
    // The reply and copy addresses may be the user's own.
    QString userMail;
    // The global parameter is asked first; the "setup" setting counts only when that parameter is
    // off.
    bool ownMail = TbvxGlobalParams::GetBoolean(QStringLiteral("bill_send_mail_reply_user_mail"), false);
    if (!ownMail)
        if (TGlobalConfig *cfg = GlobalConfig())
            ownMail = cfg->ReadBoolean(QStringLiteral("setup"), QStringLiteral("reply_mail_from_user"), false);
    if (ownMail)
        if (TBrovixConnection *c = CurrentConnection(); c && c->UserInfo())
            userMail = c->UserInfo()->Mail;

    // One parameter row: Default is used when the value found is empty, and Explicit marks the
    // addresses that the user's own mail may replace.
    struct TRow
    {
        QWidget *Control;
        QLabel *Label; // nullptr: the check box is its own label
        const char16_t *Code, *Caption, *Default;
        bool Explicit;
    };
    const TRow rows[] = {
        {edFileName, lblFileName, u"bills_send_mail_file_name", u"Имя файла", u"bills", false},
        {chkSeparatePacks, nullptr, u"bills_send_mail_separate_packs", u"Разбивать по комплектам", u"0", false},
        {chkSeparateFiles, nullptr, u"bills_send_mail_separate_files", u"Разбивать по файлам", u"0", false},
        {cmbExport, lblFormat, u"bill_send_mail_format", u"Формат файла", u"PDF", false},
        {edReply, lblReply, u"reply_to_email", u"E-Mail обратного адреса", u"", true},
        {edCopy, lblCopy, u"bill_send_mail_copy", u"Копия на e-mail", u"", true},
        {edHeader, lblHeader, u"bill_send_mail_header", u"Заголовок для e-mail", u"Рассылка счетов", false},
        {edText, lblText, u"bill_send_mail_text", u"Текст для e-mail", u"Рассылка счетов", false},
    };
    for (const TRow &r : rows) {
        const QString code = QString::fromUtf16(r.Code);
        const QString name = TbvxGlobalParams::GetCaption(code);
        const QString remark = name.isEmpty() ? QString() : TbvxGlobalParams::GetRemark(code);
        QString caption = QString::fromUtf16(r.Caption);
        QString hint;
        // With a name and a remark, the parameter's name becomes the caption and its remark the
        // hint. With a name alone, the built-in caption stays and the name is the hint. With
        // neither, there is no hint.
        if (!name.isEmpty() && !remark.isEmpty()) {
            caption = name;
            hint = remark;
        } else if (!name.isEmpty()) {
            hint = name;
        }
        if (r.Label) {
            r.Label->setText(caption + u':');
            r.Label->setToolTip(hint);
        } else {
            // The cast holds because the rows without a label are the two check boxes.
            static_cast<QCheckBox *>(r.Control)->setText(caption);
        }
        r.Control->setToolTip(hint);

        QString value;
        if (r.Explicit && !userMail.isEmpty())
            value = userMail;
        else
            value = TbvxGlobalParams::GetGlobalParam(code, true);
        if (value.isEmpty())
            value = QString::fromUtf16(r.Default);

        // The special controls are tested first, so what reaches the last branch is a QLineEdit
        // and its cast is valid. A new row with another kind of control needs its own branch
        // before it.
        if (r.Control == cmbExport) {
            int at = -1;
            // The stored value is tried against the whole list before PDF. If neither matches, the
            // index stays -1, GetExportFilter returns nullptr and OK is refused.
            for (const QString &want : {value, QStringLiteral("PDF")}) {
                for (int i = 0; i < cmbExport->count() && at < 0; ++i)
                    if (FilterMatches(ExportFilterByClassName(cmbExport->itemData(i).toString()), want))
                        at = i;
                if (at >= 0)
                    break;
            }
            cmbExport->setCurrentIndex(at);
        } else if (r.Control == edText) {
            // Line breaks are kept in the parameter as %n%: "A%n%B" is shown as two lines.
            edText->setPlainText(QString(value).replace(QStringLiteral("%n%"), QStringLiteral("\n")));
        } else if (auto *chk = qobject_cast<QCheckBox *>(r.Control)) {
            // Just "1" ticks a box. The exclusion handlers are already connected, so if both
            // splitting parameters are "1", the later row, separate files, wins and unticks
            // separate packs.
            chk->setChecked(value == u"1");
        } else {
            static_cast<QLineEdit *>(r.Control)->setText(value);
        }
    }
    // Must follow the loop's end; passing false only brings the address field's enabled state in
    // line with the box and leaves the setting alone.
    TestSendingClicked(false);
}

void TfrmSendBillParams::TestSendingClicked(bool AByUser)
{
    const bool on = chkTestSending->isChecked();
    if (AByUser) {
        if (on) {
            edTestEMail->setText(StoredTestEmail());
        } else {
            // Stored before the field is cleared, so ticking the box again brings the address
            // back. This happens at once and is not undone by Cancel.
            StoreTestEmail(edTestEMail->text().trimmed());
            edTestEMail->clear();
        }
    }
    edTestEMail->setEnabled(on);
    if (on && edTestEMail->isVisible())
        edTestEMail->setFocus();
}

QString TfrmSendBillParams::StoredTestEmail() const
{
    // The default is the reply address as it stands in the field now, including an edit not yet
    // accepted.
    const QString reply = edReply->text().trimmed();
    TGlobalConfig *cfg = GlobalConfig();
    return cfg ? cfg->ReadString(kSection, QStringLiteral("edTestEMail"), reply) : reply;
}

void TfrmSendBillParams::StoreTestEmail(const QString &AEmail) const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    // An address equal to the reply address removes the key, so the test address goes on following
    // the reply address when that changes later.
    if (AEmail == edReply->text().trimmed())
        cfg->DeleteKey(kSection, QStringLiteral("edTestEMail"));
    else
        cfg->WriteString(kSection, QStringLiteral("edTestEMail"), AEmail);
}

const TrExportFilter *TfrmSendBillParams::GetExportFilter() const
{
    if (cmbExport->currentIndex() < 0)
        return nullptr;
    // The pointer refers to the object ExportFilterByClassName returns by reference; the caller
    // does not own it.
    return &ExportFilterByClassName(cmbExport->currentData().toString());
}

QString TfrmSendBillParams::TestEmail() const
{
    return chkTestSending->isChecked() ? edTestEMail->text().trimmed() : QString();
}

void TfrmSendBillParams::done(int R)
{
    // Cancel skips the checks. Returning without QDialog::done keeps the dialog open, with the
    // focus on the field to fill.
    if (R == QDialog::Accepted) {
        if (!GetExportFilter()) {
            MsgError(this, QStringLiteral("Укажите формат"));
            cmbExport->setFocus();
            return;
        }
        if (chkTestSending->isChecked()) {
            if (edTestEMail->text().trimmed().isEmpty()) {
                MsgError(this, QStringLiteral("Укажите тестовый e-mail"));
                edTestEMail->setFocus();
                return;
            }
            StoreTestEmail(edTestEMail->text().trimmed());
        }
    }
    QDialog::done(R);
}
