/*
 * Lets template scripts work with dialog controls, pictures, charts, bar codes and export filters.
 * RegisterEngineBindings describes the classes to a registry, ancestors before descendants;
 * PublishRunObjects then gives one run's script globals for the named objects of its dialogs and
 * template. Such a global carries a resolver, not an object: it searches the dialog or template by
 * name, and the member lambdas take the result through C.Self. Series handles go one step further,
 * through a SeriesRef that SeriesOf turns into the live series, and they need the run-template
 * context that PublishRunObjects sets. Refusals leave as exceptions thrown by Fail.
 */
#include "report/report_objects.h"

#include "ground/exceptions.h"
#include "report/report_bindings.h"
#include "report/report_dialog.h"
#include "report/report_script.h"

#include <QJSEngine>

namespace {

// Being noreturn, it can close a branch in a function that must return a value, as in SeriesOf.
[[noreturn]] void Fail(const QString &Text) { throw EbvxException(Text); }

// The type here has to match what the resolver in PublishRunObjects returns as a void pointer.
TrDialogControl *Ctl(const TrCall &C) { return C.Self<TrDialogControl>(); }

// QJSValue has no constructor for 64-bit integers; a double holds them exactly up to 2^53, far
// beyond the counts and indexes used here.
QJSValue Int(qint64 V) { return QJSValue(double(V)); }

// The chart kinds in the order of the old engine's series kinds.
const char *kSeriesKinds =
    "csLine, csArea, csPoint, csBar, csHorizBar, csPie, csGantt, csFastLine, csArrow, csBubble, csChartShape, csHorizArea, "
    "csHorizLine, csPolar, csRadar, csPolarBar, csGauge, csSmith, csPyramid,csDonut, csBezier, csCandle, csVolume, "
    "csPointFigure, csHistogram, csHorizHistogram, csErrorBar, csError, csHighLow, csFunnel, csBox, csHorizBox, csSurface, "
    "csContour, csWaterFall, csColorGrid, csVector3D, csTower, csTriSurface, csPoint3D, csBubble3D, csMyPoint, csBarJoin, csBar3D";

// A series of a chart, looked up again on every call: the handle outlives nothing.
struct SeriesRef
{
    // Not owned: the template has to outlive the script's handles to its series.
    TrTemplate *T;
    QString Chart;
    // Position in the chart's Series list. The members here only append series, so a handle keeps
    // its meaning when more are added.
    int Index;
};

// The reference points into the chart's list, and appending a series may move that list, so use it
// within the call and do not store it.
TrChartSeries &SeriesOf(const TrCall &C)
{
    auto *ref = C.Self<SeriesRef>();
    TrObject *o = ref->T->FindObject(ref->Chart);
    // Only the upper bound is tested, because the Series method refuses a negative index before it
    // builds the handle. With one series left, a handle of index 1 fails here.
    if (!o || ref->Index >= o->Series.size())
        Fail(QStringLiteral("Серия диаграммы \"%1\" уже удалена").arg(ref->Chart));
    return o->Series[ref->Index];
}

// Shared by AddX, AddXY and AddNullXY. A null point still keeps its coordinates and label; only
// the last flag tells it apart.
void AddPoint(const TrCall &C, double X, double Y, const QString &Label, bool Null)
{
    TrChartSeries &s = SeriesOf(C);
    s.Points.append({Label, X, Y, Null});
}

} // namespace

// RegisterEngineBindings adds the classes in this order, so a class must stand after its ancestor.
const QList<QPair<QString, QString>> &ScriptExportFilterClasses()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> l;
        l.append({QStringLiteral("TfrxCustomExportFilter"), QStringLiteral("TComponent")});
        for (const char *c : {"TfrxPDFExport", "TfrxHTMLExport", "TfrxXLSExport", "TfrxXMLExport", "TfrxRTFExport", "TfrxCustomImageExport"})
            l.append({QLatin1String(c), QStringLiteral("TfrxCustomExportFilter")});
        // Image formats sit one level lower, under TfrxCustomImageExport from the loop above, and
        // still inherit the filter properties of TfrxCustomExportFilter.
        for (const char *c : {"TfrxEMFExport", "TfrxBMPExport", "TfrxTIFFExport", "TfrxJPEGExport", "TfrxGIFExport", "TfrxPNGExport"})
            l.append({QLatin1String(c), QStringLiteral("TfrxCustomImageExport")});
        for (const char *c : {"TfrxSimpleTextExport", "TfrxCSVExport", "TfrxMailExport", "TfrxTXTExport", "TfrxDotMatrixExport", "TfrxODFExport"})
            l.append({QLatin1String(c), QStringLiteral("TfrxCustomExportFilter")});
        // Their ancestor TfrxODFExport was added by the previous loop, which therefore has to come
        // first.
        for (const char *c : {"TfrxODSExport", "TfrxODTExport"})
            l.append({QLatin1String(c), QStringLiteral("TfrxODFExport")});
        for (const char *c : {"TfrxDBFExport", "TfrxBIFFExport"})
            l.append({QLatin1String(c), QStringLiteral("TfrxCustomExportFilter")});
        return l;
    }();
    return list;
}

void *ItemObject(TrScriptBindings &Bindings, const QJSValue &Value)
{
    // Undefined, null and the number 0 are the three forms of "no object". Any other value goes to
    // ResolveAny, and AddItem takes a null answer for such a value as a refusal.
    if (Value.isUndefined() || Value.isNull() || (Value.isNumber() && Value.toNumber() == 0))
        return nullptr;
    return Bindings.ResolveAny(Value);
}

void RegisterEngineBindings(TrBindingRegistry &R)
{
    // One class stands for the whole set: a repeated call on the same registry ends here, before
    // anything is added twice.
    if (R.HasClass(QStringLiteral("TfrxDialogControl")))
        return;
    R.AddClass(QStringLiteral("TComponent"));
    R.AddClass(QStringLiteral("TfrxComponent"), QStringLiteral("TComponent"));
    R.AddClass(QStringLiteral("TfrxDialogControl"), QStringLiteral("TfrxComponent"));
    // Given no setter, so scripts can only read the name; the run's globals find their controls by
    // it.
    R.AddProperty(QStringLiteral("TfrxDialogControl"), QStringLiteral("Name"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(Ctl(C)->Name()); });
    R.AddProperty(QStringLiteral("TfrxDialogControl"), QStringLiteral("Text"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(Ctl(C)->Value()); },
                  [](const TrCall &C, const QJSValue &V) { Ctl(C)->Text = V.toString(); });
    // These kinds get no members of their own here and offer the inherited Name and Text.
    for (TrControlKind k : {TrControlKind::Label, TrControlKind::Edit, TrControlKind::Button, TrControlKind::Image})
        R.AddClass(ControlClassName(k), QStringLiteral("TfrxDialogControl"));

    // The list controls share their members; the check list adds the check states.
    const QString lists[] = {ControlClassName(TrControlKind::ListBox), ControlClassName(TrControlKind::ComboBox),
                             ControlClassName(TrControlKind::CheckListBox)};
    // The lambdas capture nothing and find their control through Ctl, so the same code serves all
    // three classes.
    for (const QString &cls : lists) {
        R.AddClass(cls, QStringLiteral("TfrxDialogControl"));
        R.AddMethod(cls, QStringLiteral("AddItem"), QStringLiteral("function AddItem(const Text: string; Object: Pointer = nil): Integer"),
                    [](const TrCall &C) {
                        // The three forms of "no object" have to pass before ItemObject is asked,
                        // since it returns null for them as well as for a value that resolves to
                        // nothing. AddItem('A') is accepted; AddItem('A', 5) fails if 5 resolves
                        // to no object.
                        const QJSValue o = C.Arg(1);
                        // An object is a handle the script got (a record), never a made-up number.
                        if (!o.isUndefined() && !o.isNull() && !(o.isNumber() && o.toNumber() == 0) && !ItemObject(C.Bindings(), o))
                            Fail(QStringLiteral("объект элемента не является объектом отчёта"));
                        // The script value itself is stored, not the pointer behind it:
                        // CurrentRecord hands it back to the script and resolves it anew when
                        // comparing.
                        return Int(Ctl(C)->AddItem(C.Str(0), o));
                    });
        R.AddMethod(cls, QStringLiteral("Clear"), QStringLiteral("procedure Clear"), [](const TrCall &C) {
            Ctl(C)->Items.clear();
            // The selection goes with the items, otherwise ItemIndex would go on naming a row that
            // no longer exists.
            Ctl(C)->ItemIndex = -1;
            return QJSValue();
        });
        R.AddProperty(cls, QStringLiteral("Count"), QStringLiteral("Integer"),
                      [](const TrCall &C) { return Int(Ctl(C)->Items.size()); });
        R.AddMethod(cls, QStringLiteral("Items"), QStringLiteral("function Items(Index: Integer): string"),
                    [](const TrCall &C) { return QJSValue(Ctl(C)->Item(int(C.Int(0))).Text); });
        R.AddProperty(cls, QStringLiteral("ItemIndex"), QStringLiteral("Integer"),
                      [](const TrCall &C) { return Int(Ctl(C)->ItemIndex); },
                      [](const TrCall &C, const QJSValue &) {
                          // The assigned value is also argument 0, read here as a 64-bit integer.
                          // With three items -1 to 2 are accepted and 3 fails. The range is tested
                          // before the narrowing to int, which could turn 4294967296 into 0.
                          const qint64 i = C.Int(0);
                          if (i < -1 || i >= Ctl(C)->Items.size())
                              Fail(QStringLiteral("индекс %1 вне списка").arg(i));
                          Ctl(C)->ItemIndex = int(i);
                      });
        R.AddProperty(cls, QStringLiteral("CurrentRecord"), QStringLiteral("TbuRecord"),
                      [](const TrCall &C) {
                          TrDialogControl *c = Ctl(C);
                          // Null answers both "nothing selected" and "the selected item was added
                          // without an object".
                          if (c->ItemIndex < 0 || c->ItemIndex >= c->Items.size() || c->Items.at(c->ItemIndex).Object.isUndefined())
                              return QJSValue(QJSValue::NullValue);
                          return c->Items.at(c->ItemIndex).Object;
                      },
                      [](const TrCall &C, const QJSValue &V) {
                          TrDialogControl *c = Ctl(C);
                          void *want = ItemObject(C.Bindings(), V);
                          // The selection is dropped before the search, so nil or a record that is
                          // not in the list leaves nothing selected instead of the old item.
                          c->ItemIndex = -1;
                          if (!want)
                              return;
                          // Compares the resolved objects, so a different handle to the same
                          // record still matches. The first match wins: with items holding A, B,
                          // A, assigning A selects index 0. Items without an object resolve to
                          // null and cannot equal want.
                          for (int i = 0; i < c->Items.size(); ++i)
                              if (ItemObject(C.Bindings(), c->Items.at(i).Object) == want) {
                                  c->ItemIndex = i;
                                  return;
                              }
                      });
    }
    const QString check = ControlClassName(TrControlKind::CheckListBox);
    R.AddMethod(check, QStringLiteral("Checked"), QStringLiteral("function Checked(Index: Integer): Boolean"),
                [](const TrCall &C) { return QJSValue(Ctl(C)->Item(int(C.Int(0))).Checked); });
    R.AddMethod(check, QStringLiteral("SetChecked"), QStringLiteral("procedure SetChecked(Index: Integer; Check: Boolean)"),
                [](const TrCall &C) {
                    Ctl(C)->Item(int(C.Int(0))).Checked = C.Bool(1, true);
                    return QJSValue();
                });
    R.AddMethod(check, QStringLiteral("CheckAll"), QStringLiteral("procedure CheckAll(Check: Boolean = True)"), [](const TrCall &C) {
        // The loop variable has to be a reference, or the states would change in copies only.
        for (TrDialogItem &i : Ctl(C)->Items)
            i.Checked = C.Bool(0, true);
        return QJSValue();
    });
    R.AddMethod(check, QStringLiteral("CheckInvert"), QStringLiteral("procedure CheckInvert"), [](const TrCall &C) {
        for (TrDialogItem &i : Ctl(C)->Items)
            i.Checked = !i.Checked;
        return QJSValue();
    });
    R.AddMethod(check, QStringLiteral("CheckedCount"), QStringLiteral("function CheckedCount(Check: Boolean = True): Integer"),
                [](const TrCall &C) {
                    // The argument picks the state to count: with three items of which one is
                    // checked, CheckedCount gives 1 and CheckedCount(False) gives 2.
                    const bool want = C.Bool(0, true);
                    qint64 n = 0;
                    for (const TrDialogItem &i : Ctl(C)->Items)
                        n += i.Checked == want;
                    return Int(n);
                });
    R.AddMethod(check, QStringLiteral("IsAllChecked"), QStringLiteral("function IsAllChecked(Check: Boolean = True): Boolean"),
                [](const TrCall &C) {
                    const bool want = C.Bool(0, true);
                    const auto &items = Ctl(C)->Items;
                    // An empty list is "all checked" only when asked for the unchecked state.
                    if (items.isEmpty())
                        return QJSValue(!want);
                    // std::all_of is true for an empty range whatever is asked, which is why the
                    // empty list is answered before this line.
                    return QJSValue(std::all_of(items.begin(), items.end(), [want](const TrDialogItem &i) { return i.Checked == want; }));
                });

    // Report objects.
    R.AddClass(QStringLiteral("TfrxView"), QStringLiteral("TfrxComponent"));
    R.AddClass(QStringLiteral("TfrxPictureView"), QStringLiteral("TfrxView"));
    R.AddClass(QStringLiteral("TfrxChartView"), QStringLiteral("TfrxView"));
    R.AddClass(QStringLiteral("TChartSeries"), QStringLiteral("TComponent"));
    // A bar code: its data (with [expressions]), its kind and its text under the bars; the
    // kind is checked when the code prints.
    R.AddClass(QStringLiteral("TfrxBarCodeView"), QStringLiteral("TfrxView"));
    // Self is the object inside the run's template, so a script's assignment changes what the run
    // goes on to use.
    R.AddProperty(QStringLiteral("TfrxBarCodeView"), QStringLiteral("Text"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(C.Self<TrObject>()->Text); },
                  [](const TrCall &C, const QJSValue &V) { C.Self<TrObject>()->Text = V.toString(); });
    R.AddProperty(QStringLiteral("TfrxBarCodeView"), QStringLiteral("BarType"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(C.Self<TrObject>()->Symbology); },
                  [](const TrCall &C, const QJSValue &V) { C.Self<TrObject>()->Symbology = V.toString(); });
    // toBool follows JavaScript truth rules: 0 and an empty string switch the text off, while any
    // non-empty string, even 'False', switches it on.
    R.AddProperty(QStringLiteral("TfrxBarCodeView"), QStringLiteral("ShowText"), QStringLiteral("Boolean"),
                  [](const TrCall &C) { return QJSValue(C.Self<TrObject>()->ShowText); },
                  [](const TrCall &C, const QJSValue &V) { C.Self<TrObject>()->ShowText = V.toBool(); });
    // The position of a name in kSeriesKinds matters, because AddSeries and Kind store the kind as
    // a number.
    R.AddEnum(QStringLiteral("TfrxChartSeries"), QLatin1String(kSeriesKinds));
    R.AddMethod(QStringLiteral("TfrxChartView"), QStringLiteral("AddSeries"), QStringLiteral("procedure AddSeries(Series: TfrxChartSeries)"),
                [](const TrCall &C) {
                    const qint64 k = C.Int(0);
                    // kSeriesKinds lists 44 names, so counted from zero csLine is 0 and csBar3D is
                    // 43. A name added to the list needs this limit raised, and the one in the
                    // Kind setter with it.
                    if (k < 0 || k > 43)
                        Fail(QStringLiteral("неизвестный вид серии %1").arg(k));
                    TrChartSeries s;
                    s.Kind = int(k);
                    C.Self<TrObject>()->Series.append(s);
                    return QJSValue();
                });
    R.AddProperty(QStringLiteral("TfrxChartView"), QStringLiteral("SeriesCount"), QStringLiteral("Integer"),
                  [](const TrCall &C) { return Int(C.Self<TrObject>()->Series.size()); });
    R.AddMethod(QStringLiteral("TfrxChartView"), QStringLiteral("Series"), QStringLiteral("function Series(Index: Integer): TChartSeries"),
                [](const TrCall &C) {
                    auto *o = C.Self<TrObject>();
                    const qint64 i = C.Int(0);
                    // Checked when the handle is made, so a wrong index fails here; SeriesOf
                    // checks the upper bound again on later calls.
                    if (i < 0 || i >= o->Series.size())
                        Fail(QStringLiteral("серии %1 нет").arg(i));
                    // The handle finds the chart again by name: the run's template owns it.
                    auto *t = static_cast<TrTemplate *>(C.Bindings().Context(QStringLiteral("run-template")));
                    // The context is set by PublishRunObjects; bindings that never went through it
                    // cannot give out series.
                    if (!t)
                        Fail(QStringLiteral("диаграмма вне отчёта"));
                    auto ref = std::make_shared<SeriesRef>(SeriesRef{t, o->Name, int(i)});
                    // The lambda's shared pointer keeps the SeriesRef alive as long as the
                    // resolver exists. The pointer it returns is the SeriesRef, not the series, so
                    // members of TChartSeries must go through SeriesOf.
                    return C.Bindings().Wrap(QStringLiteral("TChartSeries"), [ref]() -> void * { return ref.get(); });
                });
    const QString series = QStringLiteral("TChartSeries");
    R.AddMethod(series, QStringLiteral("AddNullXY"), QStringLiteral("function AddNullXY(const X: double; const Y: double; const ALabel: string)"),
                [](const TrCall &C) {
                    AddPoint(C, C.Arg(0).toNumber(), C.Arg(1).toNumber(), C.Str(2), true);
                    return QJSValue();
                });
    R.AddMethod(series, QStringLiteral("AddX"),
                QStringLiteral("function AddX(const AXValue: double; const ALabel: string = ''; const AColor: TColor = 536870912)"),
                [](const TrCall &C) {
                    // The one value serves as both coordinates: AddX(5) stores the point 5, 5.
                    AddPoint(C, C.Arg(0).toNumber(), C.Arg(0).toNumber(), C.Str(1), false);
                    return QJSValue();
                });
    R.AddMethod(series, QStringLiteral("AddXY"),
                QStringLiteral("function AddXY(const AXValue: double; const AYValue: double; const ALabel: string = ''; const AColor: TColor = 536870912)"),
                [](const TrCall &C) {
                    AddPoint(C, C.Arg(0).toNumber(), C.Arg(1).toNumber(), C.Str(2), false);
                    return QJSValue();
                });
    // Removes the points only. The series keeps its place, kind and title, so handles to it go on
    // working.
    R.AddMethod(series, QStringLiteral("Clear"), QStringLiteral("procedure Clear"), [](const TrCall &C) {
        SeriesOf(C).Points.clear();
        return QJSValue();
    });
    R.AddProperty(series, QStringLiteral("Kind"), QStringLiteral("TfrxChartSeries"), [](const TrCall &C) { return Int(SeriesOf(C).Kind); },
                  [](const TrCall &C, const QJSValue &) {
                      // Same range as in AddSeries, tested before the series is touched, so a
                      // refused value leaves the old kind.
                      const qint64 k = C.Int(0);
                      if (k < 0 || k > 43)
                          Fail(QStringLiteral("неизвестный вид серии %1").arg(k));
                      SeriesOf(C).Kind = int(k);
                  });
    R.AddProperty(series, QStringLiteral("Title"), QStringLiteral("string"), [](const TrCall &C) { return QJSValue(SeriesOf(C).Title); },
                  [](const TrCall &C, const QJSValue &V) { SeriesOf(C).Title = V.toString(); });

    // Export filters the script makes and hands to Report.Export.
    for (const auto &[cls, ancestor] : ScriptExportFilterClasses()) {
        R.AddClass(cls, ancestor);
        // Before C++20 a lambda cannot capture a structured binding, so the name is copied into a
        // plain variable first.
        const QString name = cls;
        R.AddConstructor(cls, QStringLiteral("constructor Create(AOwner: TComponent = nil)"), [name](const TrCall &) {
            auto f = std::make_shared<TrScriptExportFilter>();
            // All filter classes share one C++ type; this name is what tells a PDF filter from a
            // CSV one afterwards.
            f->ClassName = name;
            // The cast to void shares the control block, so the filter is still destroyed as a
            // TrScriptExportFilter.
            return std::static_pointer_cast<void>(f);
        });
    }
    // Declared once on the common ancestor, which the loop above must already have added.
    const QString filter = QStringLiteral("TfrxCustomExportFilter");
    R.AddProperty(filter, QStringLiteral("PageNumbers"), QStringLiteral("String"),
                  [](const TrCall &C) { return QJSValue(C.Self<TrScriptExportFilter>()->PageNumbers); },
                  [](const TrCall &C, const QJSValue &V) { C.Self<TrScriptExportFilter>()->PageNumbers = V.toString(); });
    R.AddProperty(filter, QStringLiteral("FileName"), QStringLiteral("String"),
                  [](const TrCall &C) { return QJSValue(C.Self<TrScriptExportFilter>()->FileName); },
                  [](const TrCall &C, const QJSValue &V) { C.Self<TrScriptExportFilter>()->FileName = V.toString(); });
}

void PublishRunObjects(TrScriptBindings &B, TrTemplate &T, const std::vector<std::shared_ptr<TrDialog>> &Dialogs)
{
    // Stored as a plain pointer, and the resolvers below hold one too, so the template has to
    // outlive their use by the script.
    B.SetContext(QStringLiteral("run-template"), &T);
    for (const auto &d : Dialogs) {
        // Weak, so a script global does not keep a dialog alive; once the dialog is gone the
        // resolver returns null.
        std::weak_ptr<TrDialog> weak = d;
        for (const auto &c : d->Controls()) {
            // The resolver keeps the name and not the control's address, and finds the control
            // again when it runs.
            const QString name = c->Name();
            if (name.isEmpty())
                continue;
            B.SetGlobal(name, B.Wrap(ControlClassName(c->Kind()), [weak, name]() -> void * {
                auto dialog = weak.lock();
                return dialog ? dialog->Control(name) : nullptr;
            }));
        }
    }
    for (const TrBand &b : T.Bands)
        for (const TrObject &o : b.Objects) {
            // Only named pictures, charts and bar codes become globals; text objects, for one, are
            // skipped.
            if (o.Name.isEmpty() ||
                (o.Kind != TrObjectKind::Picture && o.Kind != TrObjectKind::Chart && o.Kind != TrObjectKind::Barcode))
                continue;
            const QString name = o.Name;
            TrTemplate *t = &T;
            // The filter above leaves three kinds, so the last branch can only be a bar code.
            // These names must match the classes added in RegisterEngineBindings.
            const QString cls = o.Kind == TrObjectKind::Picture ? QStringLiteral("TfrxPictureView")
                                : o.Kind == TrObjectKind::Chart ? QStringLiteral("TfrxChartView")
                                                                : QStringLiteral("TfrxBarCodeView");
            B.SetGlobal(name, B.Wrap(cls, [t, name]() -> void * { return t->FindObject(name); }));
        }
}
