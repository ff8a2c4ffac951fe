-- The demo numbers new accounts by itself; the accounts loaded before keep what they have (one
-- of them deliberately without a number, as older accounts may be).
insert into global_params (param_code, value)
select 'account_number_mask', 'ЛС-{######}'
 where not exists (select 1 from global_params g where g.param_code = 'account_number_mask');
