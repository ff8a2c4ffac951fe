#pragma once
// The dialog in which a user writes a short e-mail to one address; on OK the mail is handed to
// the database's mail package (which queues it for the sending job) before the dialog closes.
// A failed hand-over keeps the dialog open with the text, so nothing typed is lost.

#include "ui/data_form_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TbuDBConnection;

class TfrmMail : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmMail(QWidget *AOwner = nullptr);

    QLabel *lblSubject = nullptr;
    QLineEdit *edSubject = nullptr;
    QLabel *lblBody = nullptr;
    QPlainTextEdit *mmoBody = nullptr;

    const QString &Address() const { return FAddress; }
    void SetAddress(const QString &Value);

    // Where the mail goes and who sends it: the session's connection and user unless a caller
    // sets them (the sender as "name <mail>").
    TbuDBConnection *Connection() const;
    void SetConnection(TbuDBConnection *Value) { FConnection = Value; }
    QString Sender() const;
    void SetSender(const QString &Value) { FSender = Value; }

    QString GetFormCaption() override;

    // OK only after the user confirmed an empty subject or text.
    void swDataFormCloseQuery(bool &CanClose);
    // Hands the mail over and commits; false (the error shown) when that failed.
    bool swDataFormClose();

protected:
    void DoClose(TCloseAction &Action) override;

private:
    QString FAddress;
    TbuDBConnection *FConnection = nullptr;
    QString FSender;
};

// Mail header values never carry line breaks: a CR or LF would start a header of its own.
QString MailHeaderText(const QString &Value);
