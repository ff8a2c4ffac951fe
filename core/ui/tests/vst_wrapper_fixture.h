/*
 * Builds a grid over records held in memory and reads it back as text, so that a test can compare
 * the whole tree with one string. A test fills the client container, hands its record set to the
 * wrapper and then changes the sorting, grouping or totals; the helpers walk the tree's nodes and
 * ask the wrapper what each one stands for. The container outlives the tree and the wrapper, which
 * are made anew for each test.
 */
#pragma once
// The grid wrapper over a tree view in memory: clients of a demo operator as the records, and the
// grid's rows, totals and groups as texts.
#include "ui/vst_wrapper.h"

#include "base/global_config.h"
#include "base/xml_document.h"
#include "ground/codepage.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/record_sets.h"

#include "message_boxes.h"
#include "qt_printers.h"
#include "private_home.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// Clients of a demo operator: id (key), name, region, tariff, balance (money), calls, colour.
struct Clients
{
    // C must stay above the field pointers: members are initialised in the order they are
    // declared, and each field is created in C. The order of the fields matters too, because Add
    // passes its values by position.
    TbuDataContainer C{nullptr, QStringLiteral("clients")};
    TbuField *Id = C.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *Region = C.CreateField(QStringLiteral("region"), fkData, ftuString);
    TbuField *Tariff = C.CreateField(QStringLiteral("tariff"), fkData, ftuString);
    TbuField *Balance = C.CreateField(QStringLiteral("balance"), fkData, ftuCurrency);
    TbuField *Calls = C.CreateField(QStringLiteral("calls"), fkData, ftuInteger);
    TbuField *Color = C.CreateField(QStringLiteral("color"), fkData, ftuInteger);

    Clients()
    {
        Name->SetCaption(QStringLiteral("Клиент"));
        Name->SetWidth(14);
        Region->SetCaption(QStringLiteral("Регион"));
        Tariff->SetCaption(QStringLiteral("Тариф"));
        Balance->SetCaption(QStringLiteral("Баланс"));
        Calls->SetCaption(QStringLiteral("Звонки"));
        Color->SetCaption(QStringLiteral("Цвет"));
        Color->SetSubType(QStringLiteral("color"));
        Color->SetNotVisible(true);
    }
    TbuRecord Add(qint64 IdV, const char *N, const char *R, const char *T, const char *Bal, QVariant CallsV)
    {
        // A null Bal becomes an empty QVariant, which is how a client without a balance is made.
        // Amounts go in as text, and the last value leaves the colour null.
        return C.AddRecord({QVariant(IdV), QString::fromUtf8(N), QString::fromUtf8(R), QString::fromUtf8(T),
                            Bal ? QVariant(QString::fromUtf8(Bal)) : QVariant(), CallsV, QVariant()});
    }
    // Two clients have gaps: the fourth has no calls and the sixth no balance. The balances add up
    // to 10.50 + 20.25 - 3.75 + 100.00 + 0.01 = 127.01.
    void Demo()
    {
        Add(1, "Иванов", "Север", "Базовый", "10.50", 5);
        Add(2, "Петров", "Юг", "Базовый", "20.25", 7);
        Add(3, "Сидоров", "Север", "Бизнес", "-3.75", 9);
        Add(4, "Алексеев", "Юг", "Бизнес", "100.00", QVariant());
        Add(5, "Борисов", "Север", "Базовый", "0.01", 1);
        Add(6, "Яковлев", "Восток", "Бизнес", nullptr, 3);
    }
};

class Grid : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    Clients D;
    std::unique_ptr<TVirtualStringTree> T;
    std::unique_ptr<TswVSTWrapper> W;
    void SetUp() override
    {
        // The private home is set first, so that it is already in place when the configuration is
        // created.
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("grid", stMemory, {});
        T = std::make_unique<TVirtualStringTree>();
        T->resize(700, 300);
        W = std::make_unique<TswVSTWrapper>(nullptr, T.get());
    }
    void TearDown() override
    {
        // The wrapper was given the tree as a raw pointer, so it has to go before the tree does.
        W.reset();
        T.reset();
        FreeGlobalConfig();
    }
    // Rows in tree order: record names, "[group text]" and "=" for the totals row; hidden rows skipped.
    QString Rows(TColumnIndex Col = -1)
    {
        if (Col < 0)
            Col = W->FindColumn("name")->Index();
        QStringList Out;
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N)) {
            if (!T->IsFullyVisible(N))
                continue;
            QString S;
            switch (W->GetNodeType(N)) {
            case ntRecord: S = D.Name->AsString(W->GetNodeRecord(N)); break;
            case ntGroup: S = '[' + T->Text(N, T->Header().MainColumn()) + ']'; break;
            case ntTotals: S = QStringLiteral("="); break;
            }
            Out << S;
        }
        return Out.join(' ');
    }
    QString Total(PVirtualNode N, const char *Field) { return T->Text(N, W->FindColumn(Field)->Index()); }
    PVirtualNode GroupNode(const QString &Text)
    {
        // With several grouping levels a caption can occur under more than one parent; the first
        // in tree order wins.
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
            if (W->GetNodeType(N) == ntGroup && T->Text(N, T->Header().MainColumn()) == Text)
                return N;
        return nullptr;
    }
    // Replaces the whole list of totals. Items are separated by semicolons, and each starts with
    // its function: 0 count, 1 sum, 2 minimum, 3 maximum, 4 average.
    void Totals(const char *Fields)
    {
        W->AggrList()->BeginUpdate();
        W->AggrList()->Clear();
        for (const QString &S : QString::fromUtf8(Fields).split(';')) {
            TAggrItem *I = W->AggrList()->AddItem();
            I->SetAsString(S);
        }
        W->AggrList()->SetEnabled(true);
        W->AggrList()->EndUpdate();
    }
};
