#pragma once
// The zone schemes ("Схемы тарифных зон"): the list with its commands and the editor of one
// scheme (name, code grid, operator, service class). Opened from the zones manager.

#include "zones/data/zone_schemes.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TbuDBConnection;

class TfrmZoneScheme : public QDialog
{
    Q_OBJECT
public:
    TfrmZoneScheme(TbuDBConnection *ADB, const TZoneScheme &AScheme, QWidget *AParent = nullptr);
    TZoneScheme Scheme() const;

    QLineEdit *edName = nullptr;
    // The first item of each is "( нет )".
    QComboBox *cmbGrid = nullptr, *cmbOperator = nullptr, *cmbServiceClass = nullptr;
    QPushButton *btnOk = nullptr;

private:
    qint64 FId;
};

// Hands for the tests: the editor's answer (false: Cancel), the question, the refusal.
struct TZoneSchemeHooks
{
    std::function<bool(TfrmZoneScheme *)> OnEditor;
    std::function<bool(const QString &)> OnConfirm;
    std::function<void(const QString &)> OnError;
};

// The editor of one scheme until the server saves it: the saved id, 0 when cancelled. A refused
// save keeps the editor open with what was typed.
qint64 EditZoneScheme(TbuDBConnection *ADB, QWidget *AOwner, const TZoneScheme &AScheme, const TZoneSchemeHooks &AHooks);
// Asks, then deletes through the server: true when the scheme is gone.
bool DeleteZoneScheme(TbuDBConnection *ADB, QWidget *AOwner, const TZoneSchemeRow &AScheme,
                      const TZoneSchemeHooks &AHooks);
// The references' zone schemes (zone_groups) are written through the two above.
void RegisterZoneSchemeReference(const TZoneSchemeHooks &AHooks = {});

class TfrmZoneSchemes : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZoneSchemes(TbuDBConnection *ADB, QWidget *AParent = nullptr);

    void Refresh();
    void AddScheme();
    void EditScheme();
    void DeleteScheme();
    // The scheme listed last made current (false when it is not listed).
    bool GoToId(qint64 AId);
    qint64 CurrentId() const;

    QTreeWidget *tvSchemes = nullptr;
    QPushButton *btnAdd = nullptr, *btnEdit = nullptr, *btnDelete = nullptr;
    std::function<bool(TfrmZoneScheme *)> OnEditor;
    std::function<bool(const QString &)> OnConfirm;
    std::function<void(const QString &)> OnError;

private:
    void Edit(const TZoneScheme &S);
    TZoneSchemeHooks Hooks() const { return {OnEditor, OnConfirm, OnError}; }
    void UpdateActions();
    TbuDBConnection *FDB;
    QList<TZoneSchemeRow> FRows;
};
