#include "shell/send_mail.h"

#include "base/db_connection.h"
#include "base/mail.h"
#include "base/message_sink.h"
#include "session/session.h"
#include "ui/data_module.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QString MailHeaderText(const QString &Value)
{
    QString result = Value;
    result.remove(u'\r');
    result.remove(u'\n');
    return result;
}

TfrmMail::TfrmMail(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmMail"));
    setWindowTitle(QStringLiteral("Отправка сообщения"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    setMinimumSize(200, 200);
    resize(392, 373);

    auto *body = new QWidget(FClient);
    body->setObjectName(QStringLiteral("pnlMail"));
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(8, 8, 8, 4);
    lblSubject = new QLabel(QStringLiteral("Тема:"), body);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    edSubject = new QLineEdit(body);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    lblSubject->setBuddy(edSubject);
    lblBody = new QLabel(QStringLiteral("Текст:"), body);
    lblBody->setObjectName(QStringLiteral("lblBody"));
    mmoBody = new QPlainTextEdit(body);
    mmoBody->setObjectName(QStringLiteral("mmoBody"));
    lblBody->setBuddy(mmoBody);
    grid->addWidget(lblSubject, 0, 0);
    grid->addWidget(edSubject, 1, 0);
    grid->addWidget(lblBody, 2, 0);
    grid->addWidget(mmoBody, 3, 0);
    grid->setRowStretch(3, 1);

    // The mail's fields take the place of the stretch above the button strip.
    auto *V = static_cast<QVBoxLayout *>(FClient->layout());
    delete V->takeAt(0);
    V->insertWidget(0, body, 1);
    edSubject->setFocus();
}

void TfrmMail::SetAddress(const QString &Value)
{
    FAddress = Value;
    RefreshCaption();
}

TbuDBConnection *TfrmMail::Connection() const
{
    if (FConnection)
        return FConnection;
    return DM ? DM->DBConnection() : nullptr;
}

QString TfrmMail::Sender() const
{
    if (!FSender.isEmpty())
        return FSender;
    const TUserInfo *user = DM && DM->Connection() ? DM->Connection()->UserInfo() : nullptr;
    if (!user)
        return QString();
    return QStringLiteral("%1 <%2>").arg(user->ShortName, user->Mail);
}

QString TfrmMail::GetFormCaption()
{
    return QStringLiteral("Отправка сообщения: ") + FAddress;
}

void TfrmMail::swDataFormCloseQuery(bool &CanClose)
{
    CanClose = true;
    if (ModalResult() != mrOk)
        return;
    const bool hasSubject = !edSubject->text().trimmed().isEmpty();
    const bool hasBody = !mmoBody->toPlainText().trimmed().isEmpty();
    QString question;
    if (hasSubject && !hasBody)
        question = QStringLiteral("Вы уверены, что хотите отправить пустое сообщение?");
    else if (!hasSubject && hasBody)
        question = QStringLiteral("Вы уверены, что хотите отправить сообщение без темы?");
    else if (!hasSubject && !hasBody)
        question = QStringLiteral("Вы уверены, что хотите отправить пустое сообщение без темы?");
    if (!question.isEmpty())
        CanClose = MsgConfirm(this, question, MB_YESNO) == IDYES;
}

bool TfrmMail::swDataFormClose()
{
    TbuDBConnection *db = Connection();
    try {
        if (!db)
            throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
        TbvxMail mail;
        mail.SetSender(MailHeaderText(Sender()));
        mail.MailList() = QStringList{MailHeaderText(FAddress)};
        mail.SetSubject(MailHeaderText(edSubject->text()));
        mail.SetMessage(mmoBody->toPlainText());
        mail.Send(*db);
        // The mail package works in the caller's transaction: the hand-over is ours to commit.
        db->Commit();
        return true;
    } catch (const std::exception &e) {
        if (db && db->InTransaction()) {
            try {
                db->Rollback();
            } catch (const std::exception &) {
                // The first error is the one to show.
            }
        }
        const auto *ex = dynamic_cast<const Exception *>(&e);
        MsgError(this, ex ? ex->Message() : QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void TfrmMail::DoClose(TCloseAction &Action)
{
    if (ModalResult() == mrOk) {
        bool canClose = true;
        swDataFormCloseQuery(canClose);
        if (!canClose || !swDataFormClose()) {
            SetModalResultRaw(mrNone);
            Action = caNone;
            return;
        }
    }
    TswDataForm::DoClose(Action);
}
