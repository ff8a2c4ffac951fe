create schema if not exists bvx_payment_plan authorization brovix_owner;
grant usage on schema bvx_payment_plan to brovix_staff;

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

alter table payment_plans alter column name drop not null;

revoke execute on all functions in schema bvx_doc_entries, bvx_payment_plan from public;
grant execute on all functions in schema bvx_doc_entries, bvx_payment_plan, str to brovix_staff;
-- Steps of save_entry, set_services and the deletes, which check the rights first.
revoke execute on function bvx_doc_entries.level_group(bigint, bigint, bigint, bigint, bigint, bigint),
                           bvx_doc_entries.add_details(bigint, bigint, bigint[]),
                           bvx_doc_entries.drop_empty(bigint)
  from public, brovix_staff;
revoke execute on procedure cpy_doc_entry_group_for_client(bigint, bigint, bigint, bigint, bigint) from public;
grant execute on procedure cpy_doc_entry_group_for_client(bigint, bigint, bigint, bigint, bigint) to brovix_staff;
