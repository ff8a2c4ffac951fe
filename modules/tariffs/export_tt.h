#pragma once
// The tariff rows of chosen plans for unloading ("Тарифы для выгрузки"): one line per row and
// interval in which its destination codes stay the same, the codes joined in one text, for a
// period (an empty bound is open). The grid is exported to .xlsx by the grids' spreadsheet export.

#include <QDate>
#include <QList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class TbuDataContainer;
class TVirtualStringTree;
class TswVSTWrapper;

class TframeExportTT : public QWidget
{
    Q_OBJECT
public:
    TframeExportTT(QWidget *AParent, const QList<qint64> &APlanIds);
    ~TframeExportTT() override;

    // The period's bounds; an unticked bound is open. The start is the first of the month at first.
    QDateEdit *FromEdit() const { return FFrom; }
    QDateEdit *ToEdit() const { return FTo; }
    QCheckBox *FromBox() const { return FUseFrom; }
    QCheckBox *ToBox() const { return FUseTo; }
    TbuDataContainer *Container() const { return FData.get(); }
    void Refresh();
    // Writes the grid as shown to AFileName; false with the message on the status line.
    bool ExportXlsx(const QString &AFileName);
    QString StatusText() const;

private:
    QList<qint64> FPlans;
    QDateEdit *FFrom = nullptr, *FTo = nullptr;
    QCheckBox *FUseFrom = nullptr, *FUseTo = nullptr;
    QLabel *FStatus = nullptr;
    std::unique_ptr<TbuDataContainer> FData;
    TVirtualStringTree *FTree = nullptr;
    std::unique_ptr<TswVSTWrapper> FWrapper;
};
