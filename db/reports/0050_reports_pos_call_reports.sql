-- The installation's switch of the account-type filter of the balances of all clients.
insert into client_side_features (name, version, value, remark)
values ('AC_TYPE_FLTR_ON_ALL_BALANCES', 1, '0', 'Фильтр по типам балансовых счетов в отчёте «Баланс всех клиентов»')
on conflict (name) do nothing;
