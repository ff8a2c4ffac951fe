-- The same for payment plans, under the plan's id.
insert into lg_table_fields (table_name, column_name, pk_ids)
select 'PAYMENT_PLANS', c, 'PAYMENT_PLAN_ID'
  from unnest(array['DOC_TYPE_ID', 'BILL_GROUP_ID', 'CURRENCY', 'PERIOD', 'PAY_DELAY', 'OFF_DELAY', 'NDS_USAGE',
                    'NDS_ON_TOTAL', 'REMARK', 'SKIP_GENERATION']) c
on conflict do nothing;
