-- Service and resource (wallet) accounts of the demo clients, and the accounts that pay for
-- their services. Every client has a service account without a contract; the companies have one
-- more bound to their second contract; two clients keep a dollar account, and the first client
-- an account with neither name nor remark. Wallets: one per client, a dollar one for the first.

insert into accounts (client_id, contract_id, account_cat, name, remark, currency, balance, company_info_id, company_id)
select c.client_id, null, 'S', 'СЧ-' || (300000 + substr(c.export_code, 4)::integer), 'Услуги связи', 'RUB', 0, 201, 201
  from clients c
 where c.export_code like 'EX-20__'
 order by c.export_code;
insert into accounts (client_id, contract_id, account_cat, name, remark, currency, balance, company_info_id, company_id)
select cc.client_id, cc.contract_id, 'S', 'СЧ-' || (300000 + substr(cc.export_code, 5)::integer) || '/Д',
       'Счёт договора ' || cc.ident, 'RUB', 0, 201, 201
  from client_contracts cc
 where cc.export_code like 'CNT-21__'
 order by cc.export_code;
insert into accounts (client_id, contract_id, account_cat, name, remark, currency, balance, company_info_id, company_id)
select c.client_id, null, 'S', 'СЧ-' || (300000 + substr(c.export_code, 4)::integer) || '/USD', 'Валютный счёт',
       'USD', 0, 201, 201
  from clients c
 where c.export_code in ('EX-2001', 'EX-2002')
 order by c.export_code;
insert into accounts (client_id, contract_id, account_cat, name, remark, currency, balance, company_info_id, company_id)
select c.client_id, null, 'S', null, null, 'RUB', 0, 201, 201
  from clients c
 where c.export_code = 'EX-2001';

insert into accounts (client_id, contract_id, account_cat, name, remark, currency, balance, company_info_id, company_id)
select c.client_id, null, 'W', 'КШ-' || (400000 + substr(c.export_code, 4)::integer), 'Кошелёк ресурсов', 'RUB', 0,
       201, 201
  from clients c
 where c.export_code like 'EX-20__'
 order by c.export_code;
insert into accounts (client_id, contract_id, account_cat, name, remark, currency, balance, company_info_id, company_id)
select c.client_id, null, 'W', 'КШ-' || (400000 + substr(c.export_code, 4)::integer) || '/USD', 'Валютный кошелёк',
       'USD', 0, 201, 201
  from clients c
 where c.export_code = 'EX-2001';

-- The services of the first ten clients are paid from their rouble service account without a
-- contract.
insert into accounts_services (service_id, account_id, priority)
select s.service_id, a.account_id, 1
  from services s
  join service_groups sg on sg.service_group_id = s.service_group_id
  join client_contracts cc on cc.contract_id = sg.contract_id
  join clients c on c.client_id = cc.client_id
  join accounts a on a.client_id = c.client_id and a.account_cat = 'S' and a.contract_id is null
                 and a.name = 'СЧ-' || (300000 + substr(c.export_code, 4)::integer)
 where c.export_code between 'EX-2001' and 'EX-2010'
on conflict do nothing;
