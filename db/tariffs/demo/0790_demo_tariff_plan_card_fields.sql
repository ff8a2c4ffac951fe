-- Roaming codes the telephony plans may carry.
insert into rc_codes (rc_code, name) values ('RU', 'Россия'), ('KZ', 'Казахстан')
on conflict do nothing;

-- The mass change of costs is switched on in the demo.
insert into client_side_features (name, value, remark) values
  ('CHANGE_COST_TP', '1', 'Изменение стоимости тарифных планов')
on conflict (name) do nothing;
