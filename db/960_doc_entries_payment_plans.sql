-- Document entries per level and payment plans as the administrators keep them: the uniqueness
-- of entry groups, of a service type in a group and of payment plans is the database's; every
-- change of entries, and a plan with its rates and classifier links, is one unit of work of one
-- routine, which checks its right first.

-- ---- Document entries -------------------------------------------------------------------------

-- One group per document type and level (and service class and company), whatever the screens
-- have loaded.
create unique index if not exists doc_entry_groups_level_ux
  on doc_entry_groups (doc_type_id, client_group_id, client_id, contract_id, service_group_id, service_class, company_id)
  nulls not distinct;
-- A service type goes into one entry of a group only.
create unique index if not exists doc_entry_type_details_service_ux
  on doc_entry_type_details (doc_entry_group_id, service_type_id);

-- A changed entry type of an entry takes its service types along.
do $$
declare
  v_name text;
begin
  select c.conname into v_name
    from pg_constraint c
   where c.conrelid = 'brovix.doc_entry_type_details'::regclass and c.contype = 'f'
     and c.confrelid = 'brovix.doc_entry_types'::regclass and c.confupdtype <> 'c';
  if v_name is not null then
    execute format('alter table doc_entry_type_details drop constraint %I', v_name);
    alter table doc_entry_type_details add constraint doc_entry_type_details_entry_fk
      foreign key (doc_entry_group_id, entry_type_id) references doc_entry_types
      on delete cascade on update cascade;
  end if;
end
$$;

-- A level is one of: default, client group, client, contract (with its client), service group
-- (with its contract and client).
alter table doc_entry_groups drop constraint if exists doc_entry_groups_level_ck;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'doc_entry_groups'::regclass and k.conname = 'doc_entry_groups_level_ck') then
    alter table doc_entry_groups add constraint doc_entry_groups_level_ck check ( (client_group_id is null or (client_id is null and contract_id is null and service_group_id is null)) and (contract_id is null or client_id is not null) and (service_group_id is null or contract_id is not null));
  end if;
end
$$;

-- 1 for a primary document type (no secondary document of another type), else 0.
create or replace function is_primary_doc(a_doc_type_id bigint)
returns integer
language sql stable
as $$
  select case when exists (select 1 from doc_type_refs r where r.doc_type_id = a_doc_type_id) then 0 else 1 end
$$;

create schema if not exists bvx_doc_entries authorization brovix_owner;
grant usage on schema bvx_doc_entries to brovix_staff;

-- The group of a document type at a level; with a_create 1 made when there is none. The level's
-- ids must describe one level of one client.
create or replace function bvx_doc_entries.level_group(
  a_doc_type_id bigint, a_client_group_id bigint, a_client_id bigint, a_contract_id bigint,
  a_service_group_id bigint, a_create bigint default 0)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  v_client bigint;
begin
  if a_doc_type_id is null then
    perform raise_application_error(-20961, 'Не задан тип документа');
  end if;
  if a_service_group_id is not null then
    select sg.contract_id into v_client from service_groups sg where sg.service_group_id = a_service_group_id;
    if v_client is distinct from a_contract_id then
      perform raise_application_error(-20962, 'Группа услуг не относится к договору');
    end if;
  end if;
  if a_contract_id is not null then
    select cc.client_id into v_client from client_contracts cc where cc.contract_id = a_contract_id;
    if v_client is distinct from a_client_id then
      perform raise_application_error(-20962, 'Договор не относится к клиенту');
    end if;
  end if;
  select g.doc_entry_group_id into v_id
    from doc_entry_groups g
   where g.doc_type_id = a_doc_type_id
     and g.client_group_id is not distinct from a_client_group_id and g.client_id is not distinct from a_client_id
     and g.contract_id is not distinct from a_contract_id and g.service_group_id is not distinct from a_service_group_id
     and g.service_class is null and g.company_id is null;
  if v_id is null and coalesce(a_create, 0) = 1 then
    insert into doc_entry_groups (doc_type_id, client_group_id, client_id, contract_id, service_group_id)
    values (a_doc_type_id, a_client_group_id, a_client_id, a_contract_id, a_service_group_id)
    on conflict do nothing
    returning doc_entry_group_id into v_id;
    if v_id is null then -- made by another session meanwhile
      v_id := bvx_doc_entries.level_group(a_doc_type_id, a_client_group_id, a_client_id, a_contract_id,
                                          a_service_group_id, 0);
    end if;
  end if;
  return v_id;
end
$$;

-- The service types given into an entry of a group; one already in another entry of the group
-- is refused by name.
create or replace function bvx_doc_entries.add_details(a_group_id bigint, a_entry_type_id bigint, a_service_type_ids bigint[])
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_taken record;
  v_n integer;
begin
  select st.name service_type, coalesce(nullif(t.entry_type_name, ''), et.name) entry into v_taken
    from doc_entry_type_details d
    join service_types st on st.service_type_id = d.service_type_id
    join doc_entry_types t on t.doc_entry_group_id = d.doc_entry_group_id and t.entry_type_id = d.entry_type_id
    join bill_entry_types et on et.bill_entry_type_id = t.entry_type_id
   where d.doc_entry_group_id = a_group_id and d.service_type_id = any (a_service_type_ids)
     and d.entry_type_id <> a_entry_type_id
   limit 1;
  if found then
    perform raise_application_error(-20963, format('Тип услуги "%s" уже есть в статье "%s"', v_taken.service_type, v_taken.entry));
  end if;
  insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id)
  select a_group_id, a_entry_type_id, s from unnest(a_service_type_ids) s
  on conflict do nothing;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- Drops the entries of a group left without service types, and the group left without entries.
-- 2 when the group went, 1 when an entry went, else 0.
create or replace function bvx_doc_entries.drop_empty(a_group_id bigint)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n integer;
begin
  delete from doc_entry_types t
   where t.doc_entry_group_id = a_group_id
     and not exists (select 1 from doc_entry_type_details d
                      where d.doc_entry_group_id = t.doc_entry_group_id and d.entry_type_id = t.entry_type_id);
  get diagnostics v_n = row_count;
  if not exists (select 1 from doc_entry_types t where t.doc_entry_group_id = a_group_id) then
    delete from doc_entry_groups where doc_entry_group_id = a_group_id;
    if found then
      return 2;
    end if;
  end if;
  return case when v_n > 0 then 1 else 0 end;
end
$$;

-- Writes one entry. A new one (a_old_entry_type_id null) comes with its service types and, when
-- its level has no group of the document type yet, makes the group, all in the caller's one
-- transaction. An edited one keeps its service types (a changed entry type takes them along).
-- The entry's values come as json of the doc_entry_types columns. Returns the group.
create or replace function bvx_doc_entries.save_entry(
  a_group_id bigint, a_doc_type_id bigint, a_client_group_id bigint, a_client_id bigint, a_contract_id bigint,
  a_service_group_id bigint, a_entry jsonb, a_old_entry_type_id bigint, a_service_type_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_group bigint := a_group_id;
  e doc_entry_types;
begin
  e := jsonb_populate_record(null::doc_entry_types, a_entry);
  if e.entry_type_id is null then
    perform raise_application_error(-20964, 'Не задан тип статьи');
  end if;
  if a_old_entry_type_id is null then
    perform bvx_rights.check('doc_entry_types', 'C');
    if coalesce(cardinality(a_service_type_ids), 0) = 0 then
      perform raise_application_error(-20965, 'В статье нет услуг');
    end if;
    if v_group is null then
      perform bvx_rights.check('doc_entry_groups', 'C');
      v_group := bvx_doc_entries.level_group(a_doc_type_id, a_client_group_id, a_client_id, a_contract_id,
                                             a_service_group_id, 1);
    end if;
    if exists (select 1 from doc_entry_types t where t.doc_entry_group_id = v_group and t.entry_type_id = e.entry_type_id) then
      perform raise_application_error(-20966, 'Статья этого типа уже есть в документе');
    end if;
    insert into doc_entry_types (doc_entry_group_id, entry_type_id, entry_type_name, sort_order, doc_no, prepaid_usage,
                                 use_separate, use_bill_entry_name, use_tp_id, use_tt_id, use_separate_sgroup, use_tariff,
                                 group_with_same_price, be_template, check_oper_period, group_diff_month, bill_group_id)
    values (v_group, e.entry_type_id, coalesce(e.entry_type_name, ''),
            coalesce(e.sort_order, (select coalesce(max(t.sort_order), 0) + 1 from doc_entry_types t
                                     where t.doc_entry_group_id = v_group)),
            e.doc_no, coalesce(e.prepaid_usage, 0), coalesce(e.use_separate, 0), coalesce(e.use_bill_entry_name, 0),
            coalesce(e.use_tp_id, 0), coalesce(e.use_tt_id, 0), coalesce(e.use_separate_sgroup, 0), coalesce(e.use_tariff, 0),
            coalesce(e.group_with_same_price, 0), e.be_template, coalesce(e.check_oper_period, 0),
            coalesce(e.group_diff_month, 0), e.bill_group_id);
    perform bvx_doc_entries.add_details(v_group, e.entry_type_id, a_service_type_ids);
  else
    perform bvx_rights.check('doc_entry_types', 'E');
    if e.entry_type_id <> a_old_entry_type_id
       and exists (select 1 from doc_entry_types t where t.doc_entry_group_id = v_group and t.entry_type_id = e.entry_type_id) then
      perform raise_application_error(-20966, 'Статья этого типа уже есть в документе');
    end if;
    update doc_entry_types
       set entry_type_id = e.entry_type_id, entry_type_name = coalesce(e.entry_type_name, ''),
           sort_order = coalesce(e.sort_order, sort_order), doc_no = e.doc_no,
           prepaid_usage = coalesce(e.prepaid_usage, 0), use_separate = coalesce(e.use_separate, 0),
           use_bill_entry_name = coalesce(e.use_bill_entry_name, 0), use_tp_id = coalesce(e.use_tp_id, 0),
           use_tt_id = coalesce(e.use_tt_id, 0), use_separate_sgroup = coalesce(e.use_separate_sgroup, 0),
           use_tariff = coalesce(e.use_tariff, 0), group_with_same_price = coalesce(e.group_with_same_price, 0),
           be_template = e.be_template, check_oper_period = coalesce(e.check_oper_period, 0),
           group_diff_month = coalesce(e.group_diff_month, 0), bill_group_id = e.bill_group_id
     where doc_entry_group_id = v_group and entry_type_id = a_old_entry_type_id;
    if not found then
      perform raise_application_error(-20967, 'Статья не найдена: её удалили');
    end if;
  end if;
  return v_group;
end
$$;

-- Deletes an entry with its service types; the group goes too when it was its last entry.
-- 2 when the group went, else 1.
create or replace function bvx_doc_entries.delete_entry(a_group_id bigint, a_entry_type_id bigint)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_entry_types', 'D');
  delete from doc_entry_types where doc_entry_group_id = a_group_id and entry_type_id = a_entry_type_id;
  if not found then
    perform raise_application_error(-20967, 'Статья не найдена: её удалили');
  end if;
  return case when bvx_doc_entries.drop_empty(a_group_id) = 2 then 2 else 1 end;
end
$$;

-- The service types of an entry: 'I' puts the given ones in, 'E' takes them out, 'M' moves them
-- to the entry a_move_to of the same group. An entry left without service types goes, and the
-- group left without entries. 0: entries stay; 1: an entry went; 2: the group went.
create or replace function bvx_doc_entries.set_services(
  a_group_id bigint, a_entry_type_id bigint, a_mode varchar, a_service_type_ids bigint[], a_move_to bigint default null)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n integer;
begin
  perform bvx_rights.check('doc_entry_types', 'E');
  if coalesce(cardinality(a_service_type_ids), 0) = 0 then
    return 0;
  end if;
  if not exists (select 1 from doc_entry_types t where t.doc_entry_group_id = a_group_id and t.entry_type_id = a_entry_type_id) then
    perform raise_application_error(-20967, 'Статья не найдена: её удалили');
  end if;
  if a_mode = 'I' then
    perform bvx_doc_entries.add_details(a_group_id, a_entry_type_id, a_service_type_ids);
  elsif a_mode = 'E' then
    delete from doc_entry_type_details
     where doc_entry_group_id = a_group_id and entry_type_id = a_entry_type_id and service_type_id = any (a_service_type_ids);
  elsif a_mode = 'M' then
    if a_move_to is null or a_move_to = a_entry_type_id
       or not exists (select 1 from doc_entry_types t where t.doc_entry_group_id = a_group_id and t.entry_type_id = a_move_to) then
      perform raise_application_error(-20968, 'Не выбрана статья для переноса!');
    end if;
    update doc_entry_type_details set entry_type_id = a_move_to
     where doc_entry_group_id = a_group_id and entry_type_id = a_entry_type_id and service_type_id = any (a_service_type_ids);
    get diagnostics v_n = row_count;
  else
    perform raise_application_error(-20969, format('Неизвестный режим: %s', a_mode));
  end if;
  return bvx_doc_entries.drop_empty(a_group_id);
end
$$;

-- Takes one service type out of its entry (with the entry when it was the last one, and the
-- group when that was its last entry). 0, 1 or 2 as set_services.
create or replace function bvx_doc_entries.delete_detail(a_group_id bigint, a_entry_type_id bigint, a_service_type_id bigint)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_entry_types', 'E');
  delete from doc_entry_type_details
   where doc_entry_group_id = a_group_id and entry_type_id = a_entry_type_id and service_type_id = a_service_type_id;
  if not found then
    perform raise_application_error(-20967, 'Услуга не найдена в статье: её удалили');
  end if;
  return bvx_doc_entries.drop_empty(a_group_id);
end
$$;

-- How the durations or volumes of service types are summed, for all the given pairs at once.
create or replace function bvx_doc_entries.set_value_sum(
  a_group_id bigint, a_entry_type_ids bigint[], a_service_type_ids bigint[], a_value bigint)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n integer;
begin
  perform bvx_rights.check('doc_entry_types', 'E');
  update doc_entry_type_details d set use_value_sum = a_value
    from unnest(a_entry_type_ids, a_service_type_ids) as k(entry_type_id, service_type_id)
   where d.doc_entry_group_id = a_group_id and d.entry_type_id = k.entry_type_id and d.service_type_id = k.service_type_id;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- The document order of entries: each given entry its position given.
create or replace function bvx_doc_entries.set_orders(a_group_id bigint, a_entry_type_ids bigint[], a_orders bigint[])
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n integer;
begin
  perform bvx_rights.check('doc_entry_types', 'E');
  update doc_entry_types t set sort_order = k.sort_order
    from unnest(a_entry_type_ids, a_orders) as k(entry_type_id, sort_order)
   where t.doc_entry_group_id = a_group_id and t.entry_type_id = k.entry_type_id and t.sort_order is distinct from k.sort_order;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- Copies the entry groups of a contract (its own level) to another contract of a client that
-- has no group of their document types yet; the second and fifth arguments are not used.
create or replace procedure cpy_doc_entry_group_for_client(
  a_src_contract_id bigint, a_src_service_group_id bigint, a_client_id bigint, a_contract_id bigint,
  a_service_group_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  g record;
  v_new bigint;
  v_n integer := 0;
begin
  perform bvx_rights.check('doc_entry_groups', 'C');
  if a_src_contract_id is null or a_contract_id is null or a_src_contract_id = a_contract_id then
    perform raise_application_error(-20970, 'Не заданы договоры для переноса статей');
  end if;
  if not exists (select 1 from client_contracts cc where cc.contract_id = a_contract_id and cc.client_id = a_client_id) then
    perform raise_application_error(-20962, 'Договор не относится к клиенту');
  end if;
  for g in select * from doc_entry_groups s
            where s.contract_id = a_src_contract_id and s.service_group_id is null
              and not exists (select 1 from doc_entry_groups t
                               where t.contract_id = a_contract_id and t.service_group_id is null
                                 and t.doc_type_id = s.doc_type_id
                                 and t.service_class is not distinct from s.service_class
                                 and t.company_id is not distinct from s.company_id)
            order by s.doc_entry_group_id loop
    insert into doc_entry_groups (doc_type_id, client_id, contract_id, service_class, company_id)
    values (g.doc_type_id, a_client_id, a_contract_id, g.service_class, g.company_id)
    returning doc_entry_group_id into v_new;
    insert into doc_entry_types (doc_entry_group_id, entry_type_id, entry_type_name, sort_order, doc_no, prepaid_usage,
                                 use_separate, use_bill_entry_name, use_tp_id, use_tt_id, use_separate_sgroup, use_tariff,
                                 group_with_same_price, be_template, check_oper_period, group_diff_month, bill_group_id)
    select v_new, entry_type_id, entry_type_name, sort_order, doc_no, prepaid_usage, use_separate, use_bill_entry_name,
           use_tp_id, use_tt_id, use_separate_sgroup, use_tariff, group_with_same_price, be_template, check_oper_period,
           group_diff_month, bill_group_id
      from doc_entry_types where doc_entry_group_id = g.doc_entry_group_id;
    insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id, use_value_sum)
    select v_new, entry_type_id, service_type_id, use_value_sum
      from doc_entry_type_details where doc_entry_group_id = g.doc_entry_group_id;
    v_n := v_n + 1;
  end loop;
  if v_n = 0 then
    perform raise_application_error(-20971, 'У договора нет статей документов, которых нет у выбранного договора');
  end if;
end
$$;

-- ---- Payment plans ----------------------------------------------------------------------------

create table if not exists rate_date_types (
  rate_date_type char(1) primary key,
  name           varchar(128) not null
);
insert into rate_date_types (rate_date_type, name) values
  ('O', 'На дату операции'), ('B', 'На дату выставления счета'), ('E', 'На конец периода счета')
on conflict do nothing;

create table if not exists bind_to_payments (
  bind_to_payment integer primary key,
  name            varchar(128) not null
);
insert into bind_to_payments (bind_to_payment, name) values
  (0, 'Не связывать'), (1, 'Связать с последним платежом'), (2, 'Связать с платежами на сумму документа')
on conflict do nothing;

create or replace view operators_all as
select '<all>'::varchar(16) oper_code, '( Все )'::varchar(256) name
union all
select o.oper_code, o.name from operators o;

alter table payment_plans alter column name drop not null;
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
alter table payment_plans drop constraint if exists payment_plans_link_ck;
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

drop trigger if exists payment_plans_stamp on payment_plans;
create or replace trigger payment_plans_stamp before insert or update on payment_plans
  for each row execute function bvx_stamp_history();

-- Currency rates of a plan: a fixed rate, or (rate -1) the central bank's rate and a percent.
create table if not exists payment_plan_currs (
  payment_plan_id bigint not null references payment_plans on delete cascade,
  currency        varchar(3) not null references currencies,
  begin_date      timestamp(0) not null,
  rate            numeric(18, 6) not null default -1 check (rate = -1 or rate > 0),
  percent         numeric(12, 4) not null default 0,
  rate_or_high    numeric(18, 6),
  create_dt       timestamp(0) not null default localtimestamp(0),
  owner           bigint,
  changed         timestamp(0),
  changer         bigint,
  primary key (payment_plan_id, currency, begin_date)
);
drop trigger if exists payment_plan_currs_stamp on payment_plan_currs;
create or replace trigger payment_plan_currs_stamp before insert or update on payment_plan_currs
  for each row execute function bvx_stamp_history();

create schema if not exists str authorization brovix_owner;
grant usage on schema str to brovix_staff;
-- A text cut to a_len characters, the cut marked by "...".
create or replace function str.ellipsis(a_text varchar, a_len bigint)
returns varchar
language sql immutable
as $$
  select case when a_text is null or length(a_text) <= a_len then a_text
              else left(a_text, greatest(a_len - 3, 0)::integer) || '...' end
$$;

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

create schema if not exists bvx_payment_plan authorization brovix_owner;
grant usage on schema bvx_payment_plan to brovix_staff;

-- Writes a plan (json of the payment_plans columns; a new one without payment_plan_id), then
-- exactly the given rates (json array of payment_plan_currs rows; null leaves them alone) and,
-- unless a_classifier_ids is null, exactly these classifier links, in the caller's one
-- transaction. A plan with the key of another is refused with the screens' message. Returns the
-- plan's id.
create or replace function bvx_payment_plan.save_plan(a_plan jsonb, a_rates jsonb, a_classifier_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p payment_plans;
  v_id bigint;
begin
  p := jsonb_populate_record(null::payment_plans, a_plan);
  if p.bill_group_id is null or p.currency is null or p.period is null then
    perform raise_application_error(-20972, 'Укажите группу счетов, валюту и период');
  end if;
  begin
    if p.payment_plan_id is null then
      perform bvx_rights.check('payment_plans', 'C');
      insert into payment_plans (name, no_reg_account, remark, client_group_id, contract_id, service_group_id,
                                 bill_group_id, doc_type_id, account_type, currency, period, pay_delay, delay_type,
                                 pay_delay_period, pay_delay_day_group_id, off_delay, off_delay_period,
                                 off_delay_day_group_id, payment_type, nds_usage, rate_date_type, fix_beg_end_dt,
                                 is_auto_payment, stop_on_curr_notfound, service_class, oper_code, srv_doc_no,
                                 need_bet_group, nds_on_total, search_prepaid, check_srv_period, group_be_period,
                                 skip_generation, bind_to_payment, group_sg, check_contract_classifier, company_info_id)
      values (p.name, coalesce(p.no_reg_account, 0), p.remark, p.client_group_id, p.contract_id, p.service_group_id,
              p.bill_group_id, p.doc_type_id, p.account_type, p.currency, p.period, p.pay_delay, p.delay_type,
              p.pay_delay_period, p.pay_delay_day_group_id, p.off_delay, p.off_delay_period, p.off_delay_day_group_id,
              p.payment_type, coalesce(p.nds_usage, 0), coalesce(p.rate_date_type, 'O'), coalesce(p.fix_beg_end_dt, 0),
              p.is_auto_payment, p.stop_on_curr_notfound, p.service_class, coalesce(p.oper_code, '<all>'), p.srv_doc_no,
              coalesce(p.need_bet_group, 0), coalesce(p.nds_on_total, 0), coalesce(p.search_prepaid, 0),
              coalesce(p.check_srv_period, 0), coalesce(p.group_be_period, 0), coalesce(p.skip_generation, 0),
              p.bind_to_payment, coalesce(p.group_sg, 1), coalesce(p.check_contract_classifier, 0), p.company_info_id)
      returning payment_plan_id into v_id;
    else
      perform bvx_rights.check('payment_plans', 'E');
      v_id := p.payment_plan_id;
      update payment_plans
         set name = p.name, no_reg_account = coalesce(p.no_reg_account, 0), remark = p.remark,
             client_group_id = p.client_group_id, contract_id = p.contract_id, service_group_id = p.service_group_id,
             bill_group_id = p.bill_group_id, doc_type_id = p.doc_type_id, account_type = p.account_type,
             currency = p.currency, period = p.period, pay_delay = p.pay_delay, delay_type = p.delay_type,
             pay_delay_period = p.pay_delay_period, pay_delay_day_group_id = p.pay_delay_day_group_id,
             off_delay = p.off_delay, off_delay_period = p.off_delay_period,
             off_delay_day_group_id = p.off_delay_day_group_id, payment_type = p.payment_type,
             nds_usage = coalesce(p.nds_usage, 0), rate_date_type = coalesce(p.rate_date_type, 'O'),
             fix_beg_end_dt = coalesce(p.fix_beg_end_dt, 0), is_auto_payment = p.is_auto_payment,
             stop_on_curr_notfound = p.stop_on_curr_notfound, service_class = p.service_class,
             oper_code = coalesce(p.oper_code, '<all>'), srv_doc_no = p.srv_doc_no,
             need_bet_group = coalesce(p.need_bet_group, 0), nds_on_total = coalesce(p.nds_on_total, 0),
             search_prepaid = coalesce(p.search_prepaid, 0), check_srv_period = coalesce(p.check_srv_period, 0),
             group_be_period = coalesce(p.group_be_period, 0), skip_generation = coalesce(p.skip_generation, 0),
             bind_to_payment = p.bind_to_payment, group_sg = coalesce(p.group_sg, 1),
             check_contract_classifier = coalesce(p.check_contract_classifier, 0), company_info_id = p.company_info_id
       where payment_plan_id = v_id;
      if not found then
        perform raise_application_error(-20973, 'Условие оплаты не найдено: его удалили');
      end if;
    end if;
  exception when unique_violation then
    perform raise_application_error(-20974, 'Для указанных параметров (тип документа, группа счетов, класс услуг, '
                                    'оператор и индекс группировки) уже есть условие оплаты');
  end;
  if a_rates is not null then
    perform bvx_rights.check('payment_plan_currs', 'E');
    if exists (select 1 from jsonb_to_recordset(a_rates) r(rate numeric) where r.rate is null or (r.rate <> -1 and r.rate <= 0)) then
      perform raise_application_error(-20975, 'Укажите курс валюты');
    end if;
    delete from payment_plan_currs c
     where c.payment_plan_id = v_id
       and not exists (select 1 from jsonb_to_recordset(a_rates) r(currency varchar, begin_date timestamp)
                        where r.currency = c.currency and r.begin_date = c.begin_date);
    insert into payment_plan_currs (payment_plan_id, currency, begin_date, rate, percent, rate_or_high)
    select v_id, r.currency, r.begin_date, r.rate, coalesce(r.percent, 0), r.rate_or_high
      from jsonb_to_recordset(a_rates) r(currency varchar, begin_date timestamp, rate numeric, percent numeric,
                                         rate_or_high numeric)
    on conflict (payment_plan_id, currency, begin_date) do update
      set rate = excluded.rate, percent = excluded.percent, rate_or_high = excluded.rate_or_high
      where (payment_plan_currs.rate, payment_plan_currs.percent, payment_plan_currs.rate_or_high)
            is distinct from (excluded.rate, excluded.percent, excluded.rate_or_high);
  end if;
  if a_classifier_ids is not null then
    delete from payment_plan_classifiers where payment_plan_id = v_id and classifier_id <> all (a_classifier_ids);
    insert into payment_plan_classifiers (payment_plan_id, classifier_id)
    select v_id, c from unnest(a_classifier_ids) c
    on conflict do nothing;
  end if;
  return v_id;
end
$$;

-- Deletes a plan with its rates; one that documents name is refused.
create or replace function bvx_payment_plan.delete_plan(a_payment_plan_id bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('payment_plans', 'D');
  if exists (select 1 from bills b where b.payment_plan_id = a_payment_plan_id) then
    perform raise_application_error(-20976, 'По условию оплаты выставлены документы: удаление невозможно');
  end if;
  delete from payment_plan_classifiers where payment_plan_id = a_payment_plan_id;
  delete from payment_plans where payment_plan_id = a_payment_plan_id;
  if not found then
    perform raise_application_error(-20973, 'Условие оплаты не найдено: его удалили');
  end if;
end
$$;

-- The plan a document of a type for a service group is made by: that of the nearest link
-- (service group, contract, the service group's or client's client group, default) of the
-- group's service class before one without a class, leaving out plans not used for making.
create or replace function bvx_payment_plan.plan_for(a_doc_type_id bigint, a_service_group_id bigint, a_bill_group_id bigint)
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select p.payment_plan_id
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
    join payment_plans p on p.doc_type_id = a_doc_type_id and p.skip_generation = 0
   where sg.service_group_id = a_service_group_id
     and (a_bill_group_id is null or p.bill_group_id = a_bill_group_id)
     and (p.service_class is null or p.service_class = sg.service_class)
     and (p.service_group_id = sg.service_group_id
          or (p.service_group_id is null and p.contract_id = sg.contract_id)
          or (p.contract_id is null and p.client_group_id in (sg.client_group_id, c.client_group_id))
          or (p.contract_id is null and p.client_group_id is null))
   order by case when p.service_group_id is not null then 1 when p.contract_id is not null then 2
                 when p.client_group_id = sg.client_group_id then 3 when p.client_group_id is not null then 4 else 5 end,
            p.service_class nulls last, p.payment_plan_id
   limit 1
$$;

-- The grouping index of a document: the document editor sets it, and the payment plan of a
-- document is that of its index (a plan of the same srv_doc_no before one of none).

-- The plan a document of a type, service group and grouping index (0 or null: none) is made by:
-- as plan_for of three, among the plans of that index or of none, one of the index first.
create or replace function bvx_payment_plan.plan_for(a_doc_type_id bigint, a_service_group_id bigint,
                                                     a_bill_group_id bigint, a_doc_no bigint)
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select p.payment_plan_id
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
    join payment_plans p on p.doc_type_id = a_doc_type_id and p.skip_generation = 0
   where sg.service_group_id = a_service_group_id
     and (a_bill_group_id is null or p.bill_group_id = a_bill_group_id)
     and (p.service_class is null or p.service_class = sg.service_class)
     and (coalesce(p.srv_doc_no, 0) = 0 or p.srv_doc_no = coalesce(a_doc_no, 0))
     and (p.service_group_id = sg.service_group_id
          or (p.service_group_id is null and p.contract_id = sg.contract_id)
          or (p.contract_id is null and p.client_group_id in (sg.client_group_id, c.client_group_id))
          or (p.contract_id is null and p.client_group_id is null))
   order by case when p.service_group_id is not null then 1 when p.contract_id is not null then 2
                 when p.client_group_id = sg.client_group_id then 3 when p.client_group_id is not null then 4 else 5 end,
            p.service_class nulls last, coalesce(p.srv_doc_no, 0) = 0, p.payment_plan_id
   limit 1
$$;

-- The rate at which a plan converts one unit of a service's currency into the document's at a
-- date: the plan's own fixed rate of that currency from its latest begin date, else the quoted
-- rate raised by the plan's percent and kept at least at its "not below" value; the quoted rate
-- alone when the plan names no such currency; null when no rate is known.
create or replace function bvx_payment_plan.rate_of(a_plan_id bigint, a_from varchar, a_to varchar, a_date timestamp)
returns numeric
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r payment_plan_currs%rowtype;
  v_rate numeric;
begin
  if a_from is null or a_to is null or a_from = a_to then
    return 1;
  end if;
  select * into r from payment_plan_currs
   where payment_plan_id = a_plan_id and currency = a_from and begin_date <= a_date
   order by begin_date desc limit 1;
  if found and r.rate <> -1 then
    return r.rate;
  end if;
  v_rate := bvx_agent_fees.pair_rate(a_from, a_to, a_date::date);
  if v_rate is null or r.payment_plan_id is null then
    return v_rate;
  end if;
  v_rate := v_rate * (1 + coalesce(r.percent, 0) / 100);
  return greatest(v_rate, coalesce(r.rate_or_high, v_rate));
end
$$;

revoke execute on all functions in schema bvx_doc_entries, bvx_payment_plan from public;
grant execute on all functions in schema bvx_doc_entries, bvx_payment_plan, str to brovix_staff;
-- Steps of save_entry, set_services and the deletes, which check the rights first.
revoke execute on function bvx_doc_entries.level_group(bigint, bigint, bigint, bigint, bigint, bigint),
                           bvx_doc_entries.add_details(bigint, bigint, bigint[]),
                           bvx_doc_entries.drop_empty(bigint)
  from public, brovix_staff;
revoke execute on procedure cpy_doc_entry_group_for_client(bigint, bigint, bigint, bigint, bigint) from public;
grant execute on procedure cpy_doc_entry_group_for_client(bigint, bigint, bigint, bigint, bigint) to brovix_staff;
grant select on rate_date_types, bind_to_payments, operators_all, payment_plan_currs, payment_plan_groups to brovix_staff;

-- The objects the routines check, so that the administrators can grant and deny them.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'CBED', 'Счета'
  from (values ('Группы статей документов', 'doc_entry_groups'), ('Статьи документов', 'doc_entry_types'),
               ('Условия оплаты', 'payment_plans'), ('Курсы валют условий оплаты', 'payment_plan_currs')) as v(obj_name, obj_code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
