// A PIN card series: every PIN of its cards differs from every other valid card's, the series'
// own cards and those made before alike, also when the PINs are short enough to repeat often.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

TEST(PinGeneration, EveryPinOfASeriesIsDrawnAgainUntilNoValidCardHoldsItAlready)
{
    PGconnPtr su = connectTestDb();
    ASSERT_TRUE(su);
    exec(su.get(), "begin");
    exec(su.get(), R"(
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into service_classes (service_class, name, wire_types) values ('C', 'Карты', 'K') on conflict do nothing;
insert into wire_types (wire_type, name, can_gen_pincode) values ('K', 'PIN-карта', 1)
  on conflict (wire_type) do update set can_gen_pincode = 1;
insert into sources (source_id, name, service_class) values (96901, 'PIN test', 'C') on conflict do nothing;
insert into wire_type_states (state_id, name, code, is_enable, is_init)
  values ('F', 'Первое использование', 'FIRST_USE', 1, 1) on conflict do nothing;
-- Cards made before: one valid, one ended, each with a PIN of five digits.
insert into client_wires (wire_id, name, source_id, wire_type, begin_dt, end_dt, state_id)
  values (969001, '88000001', 96901, 'K', '2026-01-01', null, 'F'),
         (969002, '88000002', 96901, 'K', '2026-01-01', '2026-02-01', 'F');
insert into client_wire_params (wire_id, param_code, begin_date, value)
  values (969001, 'RAD_USER_PASSWORD_WR', '2026-01-01', '12345'), (969002, 'RAD_USER_PASSWORD_WR', '2026-01-01', '54321');
)");
    // 3,000 PINs of five digits: some hundred repeat at the first draw.
    const std::string run = scalar(su.get(), "select bvx_pincards.queue_generation(null, 96901, 'K', 'F', null, null, 0, "
                                             "'RUB', 1, 3000, 5, 1, '66', null, 'test', null, '##########', 'MM', 1, "
                                             "null, null, 0)");
    EXPECT_EQ(scalar(su.get(), "select bvx_pincards.generate(" + run + ")"), "3000");
    const std::string pins = "from client_wire_params p join client_wires w using (wire_id) "
                             "where p.param_code = 'RAD_USER_PASSWORD_WR' and w.wire_type = 'K'";
    // Every card of the series has a PIN of five digits; no two valid cards share one.
    EXPECT_EQ(scalar(su.get(), "select count(*) " + pins + " and w.name like '66%' and bvx_pincards.clear_pin(w.wire_id) "
                               "~ '^[0-9]{5}$'"),
              "3000");
    EXPECT_EQ(scalar(su.get(), "select count(*) || '/' || count(distinct p.value) " + pins + " and w.end_dt is null"),
              "3001/3001");
    EXPECT_EQ(scalar(su.get(), "select count(*) " + pins + " and w.name like '66%' and p.value = "
                               "(select value from client_wire_params where wire_id = 969001)"),
              "0");
    exec(su.get(), "rollback");
}
