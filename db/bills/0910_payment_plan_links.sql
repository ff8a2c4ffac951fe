-- The payment plans' links (a client group, a contract or a service group) and terms, the links
-- with their counts, and the document types entries are kept for.
alter table payment_plans
  add column if not exists client_group_id bigint references client_groups on delete cascade,
  add column if not exists contract_id bigint references client_contracts on delete cascade,
  add column if not exists service_group_id bigint references service_groups on delete cascade,
  add column if not exists bill_group_id bigint references bill_groups,
  add column if not exists doc_type_id bigint references doc_types,
  add column if not exists account_type char(1) references account_types,
  add column if not exists currency varchar(3) references currencies,
  add column if not exists period varchar(4) check (period in ('DD', 'MM', 'YYYY', 'W', 'Q', 'ANY')),
  add column if not exists pay_delay integer,
  add column if not exists delay_type varchar(128),
  add column if not exists pay_delay_period varchar(4) check (pay_delay_period in ('DD', 'W', 'MM', 'Q', 'YYYY')),
  add column if not exists pay_delay_day_group_id bigint references day_groups,
  add column if not exists off_delay integer,
  add column if not exists off_delay_period varchar(4) check (off_delay_period in ('DD', 'W', 'MM', 'Q', 'YYYY')),
  add column if not exists off_delay_day_group_id bigint references day_groups,
  add column if not exists payment_type varchar(1) references payment_types,
  add column if not exists nds_usage smallint not null default 0 check (nds_usage in (0, 1)),
  add column if not exists rate_date_type char(1) not null default 'O' references rate_date_types,
  add column if not exists fix_beg_end_dt smallint not null default 0 check (fix_beg_end_dt in (0, 1)),
  add column if not exists is_auto_payment char(1) check (is_auto_payment in ('0', '1')),
  add column if not exists stop_on_curr_notfound char(1) check (stop_on_curr_notfound in ('0', '1')),
  add column if not exists service_class char(1) references service_classes,
  add column if not exists oper_code varchar(16) not null default '<all>',
  add column if not exists srv_doc_no integer,
  add column if not exists need_bet_group smallint not null default 0 check (need_bet_group in (0, 1)),
  add column if not exists nds_on_total smallint not null default 0 check (nds_on_total in (0, 1)),
  add column if not exists search_prepaid smallint not null default 0 check (search_prepaid in (0, 1)),
  add column if not exists check_srv_period smallint not null default 0 check (check_srv_period in (0, 1)),
  add column if not exists group_be_period smallint not null default 0 check (group_be_period in (0, 1)),
  add column if not exists skip_generation smallint not null default 0 check (skip_generation in (0, 1)),
  add column if not exists bind_to_payment integer references bind_to_payments,
  add column if not exists group_sg smallint not null default 1 check (group_sg in (0, 1)),
  add column if not exists check_contract_classifier smallint not null default 0 check (check_contract_classifier in (0, 1)),
  add column if not exists company_info_id bigint references company_info,
  add column if not exists create_dt timestamp(0) not null default localtimestamp(0),
  add column if not exists owner bigint,
  add column if not exists changed timestamp(0),
  add column if not exists changer bigint;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'payment_plans'::regclass and k.conname = 'payment_plans_link_ck') then
    alter table payment_plans add constraint payment_plans_link_ck check ( (client_group_id is null or (contract_id is null and service_group_id is null)) and (service_group_id is null or contract_id is not null));
  end if;
end
$$;
-- One plan per link, document type, service class, operator, grouping index, bill group and
-- company; a null is a value of its own here.
create unique index if not exists payment_plans_key_ux
  on payment_plans (client_group_id, contract_id, service_group_id, doc_type_id, service_class, oper_code, srv_doc_no,
                    bill_group_id, company_info_id) nulls not distinct;
create index if not exists payment_plans_link_ix on payment_plans (client_group_id, contract_id, service_group_id);

-- The links of the existing plans with their counts.
create or replace view payment_plan_groups as
select k.client_group_id, k.contract_id, k.service_group_id, k.ppg_lvl,
       case k.ppg_lvl when 0 then 'По умолчанию' when 1 then 'Группа клиентов' when 2 then 'Договор' else 'Группа услуг' end ppg_type,
       case k.ppg_lvl
         when 0 then ''
         when 1 then cg.name
         when 2 then str.ellipsis(c.code, 50) || ' / ' || str.ellipsis(cc.ident, 30)
         else str.ellipsis(c.code, 20) || ' / ' || str.ellipsis(cc.ident, 30) || ' / ' || str.ellipsis(sg.name, 30)
       end ppg_name,
       k.cnt
  from (select p.client_group_id, p.contract_id, p.service_group_id,
               case when p.service_group_id is not null then 3 when p.contract_id is not null then 2
                    when p.client_group_id is not null then 1 else 0 end ppg_lvl,
               count(*) cnt
          from payment_plans p
         group by p.client_group_id, p.contract_id, p.service_group_id) k
  left join client_groups cg on cg.client_group_id = k.client_group_id
  left join client_contracts cc on cc.contract_id = k.contract_id
  left join clients c on c.client_id = cc.client_id
  left join service_groups sg on sg.service_group_id = k.service_group_id;

-- The document types entries are kept for: those a plan without contract and service group
-- issues, which are not secondary documents of another type.
create or replace view doc_types_for_doc_entry as
select d.doc_type_id, d.name, d.code, d.remark
  from doc_types d
 where exists (select 1 from payment_plans p
                where p.doc_type_id = d.doc_type_id and p.contract_id is null and p.service_group_id is null)
   and not exists (select 1 from doc_type_refs r where r.doc_type_id = d.doc_type_id);
grant select on rate_date_types, bind_to_payments, operators_all, payment_plan_currs, payment_plan_groups to brovix_staff;

-- The objects the routines check, so that the administrators can grant and deny them.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'CBED', 'Счета'
  from (values ('Группы статей документов', 'doc_entry_groups'), ('Статьи документов', 'doc_entry_types'),
               ('Условия оплаты', 'payment_plans'), ('Курсы валют условий оплаты', 'payment_plan_currs')) as v(obj_name, obj_code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
