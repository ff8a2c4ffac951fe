#pragma once
// The localisable strings editor: one row per (group, object) with a multi-line column per
// language. Every confirmed new row, change or deletion is written at once, in one transaction.

#include "data/lang_strings.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QToolBar;
class TbuDBConnection;

// The record editor of one row: the group only for a new row, the id and a text per language
// (the first language required).
class TfrmLangString : public QDialog
{
    Q_OBJECT
public:
    TfrmLangString(const TLangString &ARow, bool AInsert, const QList<TLanguage> &ALanguages, QWidget *Parent = nullptr);
    TLangString Result() const;

    QLineEdit *edGrp = nullptr, *edObj = nullptr;
    QList<QPlainTextEdit *> edValues;

protected:
    void done(int AResult) override;

private:
    QList<TLanguage> FLanguages;
};

class TframeLangObjValues : public QDialog
{
    Q_OBJECT
public:
    explicit TframeLangObjValues(TbuDBConnection *ADB, QWidget *Parent = nullptr);

    static bool Enabled();
    static QString Caption() { return QStringLiteral("Редактор локализуемых строк"); }
    // The open window brought forward, or a new one shown (freed when closed).
    static TframeLangObjValues *Execute(TbuDBConnection *ADB, QWidget *AOwner);

    void Refresh();
    bool GoTo(const QString &AGrp, const QString &AObj);
    const TLangString *Current() const;
    const QList<TLangString> &Rows() const { return FRows; }
    const QList<TLanguage> &Languages() const { return FLanguages; }

    // The actions' work once the record editor said OK (also for tests).
    void SaveRow(const TLangString *AOld, const TLangString &ANew);
    void DeleteCurrent();
    // The row a new record starts from: the focused row's group, or a copy of the focused row.
    TLangString NewRowTemplate(bool AAsCopy) const;

    QToolBar *tbMain = nullptr;
    QAction *acNew = nullptr, *acNewAsCopy = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr;
    QTableWidget *vstData = nullptr;

private:
    void Fill();
    void EditRow(bool AInsert, bool AAsCopy);
    void UpdateActions();

    TbuDBConnection *FDB;
    QList<TLanguage> FLanguages;
    QList<TLangString> FRows;
    static inline QPointer<TframeLangObjValues> FInstance;
};
