// What the grid wrapper paints: bands, record colours and formats, check boxes, the empty grid's
// label, wrapped rows, lookups with their named empty value, and a shot of the grid.
#include "vst_wrapper_fixture.h"

namespace {

// Grabs and repaints the viewport on each call, so a changed colour shows up without processing
// events first. P is used as a pixel of the grabbed image, which matches widget coordinates at a
// device pixel ratio of 1.
QColor Pixel(TVirtualStringTree *T, QPoint P) { return T->viewport()->grab().toImage().pixelColor(P); }

TEST_F(Grid, PaintsBandsRecordColoursFormatsAndFilterTint)
{
    D.Demo();
    W->SetRecords(D.C.Records());
    W->SetLightMode(TGridLightMode::lmEven);
    W->SetLineColor(clWhite);
    W->SetLineOddColor(0x00E0E0); // BGR: a yellowish band
    T->show();
    QApplication::processEvents();
    const int H = T->DefaultNodeHeight();
    // Three pixels in from the cell's left edge, to read the background. The region column is
    // sampled because the filter set further down names it, so the tint can be read at the same X.
    const int X = T->Header().Columns()[W->FindColumn("region")->Index()].Left() + 3;
    // The middle of a row. This holds while the grid is ungrouped, unscrolled and every row above
    // has the default height.
    const auto RowY = [&](int Row) { return Row * H + H / 2; };
    EXPECT_EQ(Pixel(T.get(), {X, RowY(0)}), QColor(255, 255, 255));
    EXPECT_EQ(Pixel(T.get(), {X, RowY(1)}), QColor(0xE0, 0xE0, 0x00));

    // A record colour field beats banding; -1 means the plain line colour.
    W->SetColorField(D.Color);
    D.Color->SetAsInteger(D.C.Records()->At(1), -1);
    // Red in BGR order: the low byte is the red channel, so 0x0000FF is read back as QColor(255,
    // 0, 0).
    D.Color->SetAsInteger(D.C.Records()->At(2), 0x0000FF);
    EXPECT_EQ(Pixel(T.get(), {X, RowY(1)}), QColor(255, 255, 255));
    EXPECT_EQ(Pixel(T.get(), {X, RowY(2)}), QColor(255, 0, 0));

    // A conditional format beats the colour field; a filtered column is tinted over it.
    TFieldConditionalFormatting *F = W->Formattings()->AddItem();
    F->BeginUpdate();
    F->SetFieldName("tariff");
    F->SetOperation(coEq);
    F->SetValueA("Бизнес");
    F->SetBkColor(0x00FF00);
    F->SetEnabled(true);
    F->EndUpdate();
    W->Formattings()->SetEnabled(true);
    // Row 2 is on the matching tariff, so it turns green although its colour field still says red.
    EXPECT_EQ(Pixel(T.get(), {X, RowY(2)}), QColor(0, 255, 0));
    W->LocalFilters()->AddItem()->SetAsString("1 region 6 *");
    W->LocalFilters()->SetEnabled(true);
    // Both tinted values fit a blend of 15/16 of the cell's colour with 1/16 of (0, 0, 128). White
    // gives 255 * 15/16 = 239 for red and green, and 239 + 8 = 247 for blue. The green row gives
    // (0, 239, 8), so the tint goes over the format's colour and does not replace it.
    EXPECT_EQ(Pixel(T.get(), {X, RowY(0)}), QColor(239, 239, 247));
    EXPECT_EQ(Pixel(T.get(), {X, RowY(2)}), QColor(0, 239, 8));
}

// Records the check boxes a widget's style paints.
class CheckBoxLog : public QProxyStyle
{
public:
    struct Box
    {
        QRect Rect;
        bool On;
    };
    // Kept in paint order, which the test below reads as row order. It grows with every paint
    // until the test clears it.
    QList<Box> Boxes;
    // QStyle declares this method const, hence the cast to reach the log. Each primitive still
    // goes on to the base style, so logging does not change what is painted.
    void drawPrimitive(PrimitiveElement E, const QStyleOption *O, QPainter *P, const QWidget *W) const override
    {
        if (E == PE_IndicatorCheckBox)
            const_cast<CheckBoxLog *>(this)->Boxes.append({O->rect, bool(O->state & State_On)});
        QProxyStyle::drawPrimitive(E, O, P, W);
    }
};

TEST_F(Grid, FlagsShowAsCheckBoxesAndKeepTheirText)
{
    TbuDataContainer C{nullptr, QStringLiteral("services")};
    C.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    C.CreateField(QStringLiteral("name"), fkData, ftuString);
    C.CreateField(QStringLiteral("active"), fkData, ftuBoolean);
    TbuField *Named = C.CreateField(QStringLiteral("named"), fkData, ftuBoolean);
    // The false text comes first and the true text second: the first record holds true here and
    // reads as "Да".
    Named->SetFormat(QStringLiteral("Нет,Да")); // a format names the texts: they stay
    C.AddRecord({QVariant(qint64(1)), QStringLiteral("Связь"), QVariant(true), QVariant(true)});
    C.AddRecord({QVariant(qint64(2)), QStringLiteral("Интернет"), QVariant(false), QVariant(false)});
    // Null flags: this row must add no box, which is why two boxes are expected for three records.
    C.AddRecord({QVariant(qint64(3)), QStringLiteral("Аренда"), QVariant(), QVariant()});
    auto *Log = new CheckBoxLog;
    T->setStyle(Log);
    W->SetRecords(C.Records());
    T->show();
    QApplication::processEvents();
    // Showing the grid may already have painted boxes. Dropping them leaves those of the single
    // grab below, so the count is exact.
    Log->Boxes.clear();
    T->viewport()->grab();

    const TVirtualTreeColumn &Col = T->Header().Columns()[W->FindColumn("active")->Index()];
    // An assertion that stops the test, since the loop indexes Boxes[0] and Boxes[1].
    ASSERT_EQ(Log->Boxes.size(), 2) << "one box for each row with a value, none for the named texts";
    for (int Row : {0, 1}) {
        SCOPED_TRACE(Row);
        const int X = Log->Boxes[Row].Rect.center().x();
        EXPECT_GE(X, Col.Left());
        EXPECT_LT(X, Col.Left() + Col.Width());
        EXPECT_EQ(Log->Boxes[Row].On, Row == 0);
    }
    PVirtualNode N = T->GetFirstNoInit();
    EXPECT_EQ(T->Text(N, Col.Index()), QStringLiteral("Y")); // copies and searches still see the value
    EXPECT_EQ(T->Text(N, W->FindColumn("named")->Index()), QStringLiteral("Да"));
    // A widget does not own the style set on it, so the grid must let go of the log before it is
    // deleted.
    T->setStyle(nullptr);
    delete Log;
}

TEST_F(Grid, EmptyGridLabelSaysWhetherDataWereRequested)
{
    W->SetRecords(D.C.Records());
    ASSERT_NE(W->DataHintLabel(), nullptr);
    // The grid is not shown yet, so isVisible() would be false whatever the label's own state;
    // isHidden() tells whether the label itself was hidden.
    EXPECT_TRUE(!W->DataHintLabel()->isHidden());
    EXPECT_EQ(W->DataHintLabel()->text(), "Выполните запрос");
    // The flag is added to the state with the others kept. Still without records, the container
    // now counts as loaded, and the text changes from asking for a query to saying there are no
    // data.
    D.C.SetState(D.C.State() | csuExternalLoaded);
    W->UpdateDataHintLabel();
    EXPECT_EQ(W->DataHintLabel()->text(), "Нет данных");
    // Records arrive after SetRecords, and the label hides without another call to
    // UpdateDataHintLabel from here.
    D.Demo();
    EXPECT_TRUE(W->DataHintLabel()->isHidden());
    T->show();
    QApplication::processEvents();
}

TEST_F(Grid, WrappedRowsGrowWithTheirTextUpToTheCap)
{
    D.Demo();
    const TbuRecord Long = D.C.Records()->At(0);
    D.Name->SetAsString(Long, QStringLiteral("Иванов Иван Иванович, Северная улица, дом 12, квартира 34"));
    W->SetRecords(D.C.Records());
    T->Header().Columns()[W->FindColumn("name")->Index()].SetWidth(90);
    const int Default = T->DefaultNodeHeight();
    const int OneLine = std::max(Default, T->fontMetrics().height() + T->TextMargin() + 2);
    // Looks the node up anew each time, because MakeNodes below rebuilds the nodes and a kept
    // pointer could go stale.
    const auto NodeOf = [&](TbuRecord R) { return W->NodeOfRecord(R); };

    // The unknown name in the list must do no harm: the name field next to it still makes the row
    // multiline.
    W->SetMultilineFields(QStringLiteral("name;no_such_field"));
    ASSERT_TRUE(T->MultiLine(NodeOf(Long)));
    const int Grown = T->NodeHeight(NodeOf(Long));
    EXPECT_GT(Grown, 2 * Default);
    EXPECT_EQ(T->NodeHeight(NodeOf(D.C.Records()->At(1))), OneLine); // "Петров" fits one line

    // The cap counts lines of the default height.
    W->SetMaxNodeLinesCount(2);
    W->MakeNodes();
    // The text margin counts once for the row, not once a line. With a default height of 18 and a
    // margin of 4, two lines would take 14 * 2 + 4 = 32.
    EXPECT_EQ(T->NodeHeight(NodeOf(Long)), (Default - T->TextMargin()) * 2 + T->TextMargin());

    // A changed record is measured again where it lands.
    D.Name->SetAsString(Long, QStringLiteral("Иванов"));
    D.C.UpdateRecord(Long);
    EXPECT_EQ(T->NodeHeight(NodeOf(Long)), OneLine);

    // The host's answer decides over the field list.
    W->OnCheckNodeIsMultiline = [](PVirtualNode, bool &Result) { Result = false; };
    W->MakeNodes();
    EXPECT_FALSE(T->MultiLine(NodeOf(Long)));

    // Cleared first, so that the last check gets its answer from the emptied field list and not
    // from the callback.
    W->OnCheckNodeIsMultiline = nullptr;
    W->SetMultilineFields(QString());
    EXPECT_FALSE(T->MultiLine(NodeOf(Long)));
}

TEST_F(Grid, GridOfClientsShot)
{
    // The default locale is shared by the whole process. It is put back at the end, as other tests
    // expect totals with a point, such as "10.50".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    D.Demo();
    D.Add(7, "Васильев", "Восток", "Базовый", "55.00", 12);
    D.Add(8, "Григорьев", "Юг", "Базовый", "7.77", 4);
    T->resize(760, 380);
    W->SetRecords(D.C.Records());
    W->SetLightMode(TGridLightMode::lmEven);
    W->SetLineOddColor(0xF7F2EC);
    W->SetShowGridLines(true);
    W->HideShowColumnsByNames("id", "");
    T->Header().Columns()[W->FindColumn("name")->Index()].SetWidth(200);
    W->GroupList()->GroupByFields("region;tariff", true);
    W->SortList()->SortByFields("balance;calls", TbuAutoSortMode::asDescending);
    // The header's sort mark is set by hand to agree with the first field of the sort list.
    T->Header().SetSortColumn(W->FindColumn("balance")->Index());
    T->Header().SetSortDirection(sdDescending);
    Totals("1 1 balance;0 1 calls");
    TFieldConditionalFormatting *F = W->Formattings()->AddItem();
    F->BeginUpdate();
    F->SetFieldName("balance");
    F->SetOperation(coLt);
    F->SetValueA("0");
    F->SetFontColor(clRed);
    F->SetEnabled(true);
    F->EndUpdate();
    W->Formattings()->SetEnabled(true);
    T->show();
    QApplication::processEvents();
    // Nothing is asserted in this test; its result is the saved picture.
    bvxtest::SaveShot(T.get(), "vst_wrapper_grid");
    QLocale::setDefault(QLocale::c());
}


TEST_F(Grid, AnEmptyLookupReadsAsItsNamedEmptyValue)
{
    TbuDatabase Db;
    TbuDataContainer *States = Db.CreateContainer(QStringLiteral("states"), QString());
    States->CreateField(QStringLiteral("state_id"), fkData, ftuInt64, ffuPrimaryKey);
    States->CreateField(QStringLiteral("name"), fkData, ftuString);
    States->AddRecord({QVariant(qint64(7)), QStringLiteral("Открыта")});
    States->SetState(States->State() | csuExternalLoaded);
    TbuDataContainer *Routes = Db.CreateContainer(QStringLiteral("routes"), QString());
    Routes->CreateField(QStringLiteral("route_id"), fkData, ftuInt64, ffuPrimaryKey);
    // The raw key stays in the container for the lookup to read but is kept out of view; the grid
    // shows state_name in its place.
    Routes->CreateField(QStringLiteral("state_id"), fkData, ftuInt64)->SetNotVisible(true);
    auto *Lk = static_cast<TbuLookupField *>(Routes->CreateField(QStringLiteral("state_name"), fkLookup, ftuString));
    Lk->LookupSet(QStringLiteral("state_id"), QStringLiteral("states"), QStringLiteral("state_id"),
                  QStringLiteral("name"), QString());
    Routes->UpdateLookupFields();
    Routes->AddRecord({QVariant(qint64(1)), QVariant(qint64(7)), QVariant()});
    // No state at all, so the lookup has no key to search by. The first route's key 7 finds
    // "Открыта".
    Routes->AddRecord({QVariant(qint64(2)), QVariant(), QVariant()});
    TbuXMLDocument Doc("d", "1.0", "utf-8", true);
    TbuXMLNode *El = Doc.Root()->AddChild(itElement, "field", QByteArray());
    W->SetRecords(Routes->Records());
    const TColumnIndex Col = W->FindColumn("state_name")->Index();
    PVirtualNode First = T->GetFirstNoInit(), Second = T->GetNextNoInit(First);
    EXPECT_EQ(T->Text(Second, Col).trimmed(), QString()) << "no caption unless the metadata names one";
    El->AddChild(itElement, "view:form", QByteArray())->AddAttr("nullcaption", ToAnsi(QStringLiteral("( любое )")));
    // Set after the attribute is in place. From here the empty lookup shows the caption, while the
    // first row keeps the text it found.
    Lk->SetDOMNode(El);
    EXPECT_EQ(T->Text(First, Col), QStringLiteral("Открыта"));
    EXPECT_EQ(T->Text(Second, Col), QStringLiteral("( любое )"));
    // The grid belongs to the fixture and outlives Db, so it must drop these records before the
    // containers go.
    W->SetRecords(nullptr);
    // Doc is destroyed before Db, being declared later; the field must not be left pointing at a
    // node of a document that is gone.
    Lk->SetDOMNode(nullptr);
}

} // namespace
