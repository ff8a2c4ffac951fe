// The company and requisites rows of record forms.
#include "ui/company_info_wrappers.h"

#include "containers/fields.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/font_text.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>

// The session is asked anew on each call, so a later login is seen without resetting this hook. No
// connection or no user info gives 0, the same as a user who is not bound.
std::function<int()> CurrentUserCompanyInfoId = [] {
    TBrovixConnection *c = CurrentConnection();
    return c && c->UserInfo() ? int(c->UserInfo()->CompanyInfoId) : 0;
};

namespace {

QComboBox *BuildRow(QWidget *AOwnerPanel, int AIndex, int ACmbLeft, int ACmbWidth, int ALblLeft, QLabel *&ALabel)
{
    auto *row = new QFrame(AOwnerPanel);
    row->setObjectName(QStringLiteral("pnlCompanyRow%1").arg(AIndex));
    row->setFixedHeight(ScaleByScreenPPI(28));
    ALabel = new QLabel(row);
    ALabel->move(ScaleByScreenPPI(ALblLeft >= 0 ? ALblLeft : 12), ScaleByScreenPPI(8));
    auto *combo = new QComboBox(row);
    combo->setMaxVisibleItems(24);
    // Positions are scaled to the screen, while the panel's width is already in pixels. With no
    // width given, a 500 pixel panel at scale 1 yields 500 - 160 - 4 = 336; a narrow panel still
    // gets 50.
    const int left = ScaleByScreenPPI(ACmbLeft >= 0 ? ACmbLeft : 160);
    const int width = ACmbWidth >= 0 ? ScaleByScreenPPI(ACmbWidth) : qMax(50, AOwnerPanel->width() - left - 4);
    combo->setGeometry(left, ScaleByScreenPPI(4), width, combo->sizeHint().height());
    // The rows go first among the panel's top-aligned children.
    if (auto *box = qobject_cast<QBoxLayout *>(AOwnerPanel->layout()))
        box->insertWidget(AIndex, row);
    return combo;
}

} // namespace

TCompanyInfoWrappers::TCompanyInfoWrappers(QWidget *AOwnerPanel, TWrapperList *AWrapperList, int ACmbLeft,
                                           int ACmbWidth, int ALblLeft)
{
    QLabel *lblCompany = nullptr, *lblInfo = nullptr;
    FCompanyCombo = BuildRow(AOwnerPanel, 0, ACmbLeft, ACmbWidth, ALblLeft, lblCompany);
    TbuDataContainer *c = AWrapperList->Container();
    TbuField *companyId = c->FieldByName(u"company_id");
    // The company is taken from the new record before the lists are built, because the filter
    // below compares against FCompanyID.
    if (TbuRecord r = c->UserNewRecord())
        FCompanyID = companyId->IsNull(r) ? 0 : companyId->GetAsInteger(r);
    FCompanyWrapper = static_cast<TComboBoxWrapper *>(
        AWrapperList->CreateWrapper(QStringLiteral("$company"), FCompanyCombo, lblCompany, true));
    FInfoCombo = BuildRow(AOwnerPanel, 1, ACmbLeft, ACmbWidth, ALblLeft, lblInfo);
    FInfoWrapper = AWrapperList->CreateWrapperWithFilter(
        QStringLiteral("$company_info"), FInfoCombo, lblInfo, [this](TbuRecord ARecord, bool &Accept) {
            // FInfoWrapper is null until CreateWrapperWithFilter returns. A call made before that
            // accepts the record, and the full reindex further down applies the real test.
            TbuField *owner = FInfoWrapper && FInfoWrapper->Records()
                                  ? FInfoWrapper->Records()->Container()->FieldByName(u"company_id")
                                  : nullptr;
            // With FCompanyID 5, requisites of company 5 and those with no company pass, while
            // those of company 7 do not. An FCompanyID of 0 lets every record pass.
            Accept = !owner || FCompanyID == 0 || owner->IsNull(ARecord) || owner->GetAsInteger(ARecord) == FCompanyID;
        });
    // A user bound to one set of requisites changes neither it nor its company.
    const bool bound = CurrentUserCompanyInfoId && CurrentUserCompanyInfoId() > 0;
    FInfoWrapper->SetIsReadOnly(bound);
    if (bound)
        FCompanyWrapper->SetIsReadOnly(true);
    if (auto *filter = dynamic_cast<TbuCustomRecordsFilter *>(FInfoWrapper->Records()))
        filter->FullReindex();
    FInfoWrapper->UpdateLookupRecords();
    // Connected last, so filling the lists above does not run CompanyChange. The handler uses this
    // object, which must therefore outlive the combo's signals.
    QObject::connect(FCompanyCombo, qOverload<int>(&QComboBox::currentIndexChanged), FCompanyCombo,
                     Guarded([this](int) { CompanyChange(); }));
}

void TCompanyInfoWrappers::CompanyChange()
{
    TbuRecord company = FCompanyWrapper->CurrentRec();
    // FCompanyID has to change before the reindex, since the filter reads it for each record. No
    // chosen company gives 0 and so the unrestricted list.
    FCompanyID = company ? FCompanyWrapper->Records()->Container()->FieldByName(u"company_id")->GetAsInteger(company) : 0;
    if (auto *filter = dynamic_cast<TbuCustomRecordsFilter *>(FInfoWrapper->Records()))
        filter->FullReindex();
    FInfoWrapper->UpdateLookupRecords();
}
