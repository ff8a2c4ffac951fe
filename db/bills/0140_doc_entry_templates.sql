-- Document-entry templates: which entries (lines) a document of one type has and which service
-- types each entry sums up, by default or for a client group, client, contract or service group.
-- bvx_doc_entry_type puts a new service type into the default templates.

create sequence if not exists doc_entry_groups_seq;
create table if not exists doc_entry_groups (
  doc_entry_group_id bigint primary key default nextval('doc_entry_groups_seq'),
  doc_type_id        bigint not null references doc_types,
  client_group_id    bigint references client_groups on delete cascade,
  client_id          bigint references clients on delete cascade,
  contract_id        bigint references client_contracts on delete cascade,
  service_group_id   bigint references service_groups on delete cascade,
  service_class      char(1) references service_classes,
  company_id         bigint references companies
);
create index if not exists doc_entry_groups_doc_type_ix on doc_entry_groups (doc_type_id);
create index if not exists doc_entry_groups_client_ix on doc_entry_groups (client_id);
-- One default group per document type and service class.
create unique index if not exists doc_entry_groups_default_ux
  on doc_entry_groups (doc_type_id, coalesce(service_class, ' '))
  where client_group_id is null and client_id is null and contract_id is null and service_group_id is null;

create table if not exists doc_entry_types (
  doc_entry_group_id    bigint not null references doc_entry_groups on delete cascade,
  entry_type_id         bigint not null references bill_entry_types,
  entry_type_name       varchar(256) not null default '',
  sort_order            bigint,
  doc_no                bigint,
  prepaid_usage         smallint not null default 0 check (prepaid_usage in (0, 1)),
  use_separate          smallint not null default 0 check (use_separate in (0, 1)),
  use_bill_entry_name   smallint not null default 0 check (use_bill_entry_name in (0, 1)),
  use_tp_id             smallint not null default 0 check (use_tp_id in (0, 1)),
  use_tt_id             smallint not null default 0 check (use_tt_id in (0, 1)),
  use_separate_sgroup   smallint not null default 0 check (use_separate_sgroup in (0, 1)),
  use_tariff            smallint not null default 0 check (use_tariff in (0, 1)),
  group_with_same_price smallint not null default 0 check (group_with_same_price in (0, 1)),
  be_template           varchar(256),
  check_oper_period     smallint not null default 0 check (check_oper_period in (0, 1)),
  group_diff_month      smallint not null default 0 check (group_diff_month in (0, 1)),
  bill_group_id         bigint,
  create_dt             timestamp(0) not null default localtimestamp(0),
  owner                 bigint,
  changed               timestamp(0),
  changer               bigint,
  primary key (doc_entry_group_id, entry_type_id)
);

drop trigger if exists doc_entry_types_stamp on doc_entry_types;
create or replace trigger doc_entry_types_stamp before insert or update on doc_entry_types
  for each row execute function bvx_stamp_history();

create table if not exists doc_entry_type_details (
  doc_entry_group_id bigint not null,
  entry_type_id      bigint not null,
  service_type_id    bigint not null references service_types on delete cascade,
  use_value_sum      bigint not null default 0 check (use_value_sum between 0 and 6),
  primary key (doc_entry_group_id, entry_type_id, service_type_id),
  foreign key (doc_entry_group_id, entry_type_id) references doc_entry_types on delete cascade
);

-- What a bulk operation on templates made (cause 0) or why it failed (error).
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('doc_entry_types_temp', 'doc_entry_group_id bigint, entry_type_id bigint, cause bigint, error varchar(4000)',
   'preserve rows'),
  ('doc_entry_type_details_temp',
   'doc_entry_group_id bigint, entry_type_id bigint, service_type_id bigint, cause bigint, error varchar(4000)',
   'preserve rows')
on conflict (table_name) do nothing;

create schema if not exists bvx_doc_entry_type authorization brovix_owner;
grant usage on schema bvx_doc_entry_type to brovix_staff;

-- The document type a template is made for when none is named: the "default_doc_type_id"
-- global parameter, else the bill ("Счёт"), else the first type.
create or replace function bvx_doc_entry_type.default_doc_type_id()
returns bigint
language sql stable
as $$
  select coalesce(
    (select d.doc_type_id from doc_types d
      where d.doc_type_id = bvx_to_int(get_global_param('default_doc_type_id'), null)),
    (select min(d.doc_type_id) from doc_types d
      where replace(replace(d.name, 'ё', 'е'), 'Ё', 'Е') in ('Счет', 'счет', 'СЧЕТ')),
    (select min(d.doc_type_id) from doc_types d))
$$;

-- The default template group of a document type for a service class: the group of that class,
-- else the one without a class; with a_force a missing group is made.
create or replace function bvx_doc_entry_type.get_default_doc_entry_group_id(
  a_service_class varchar, a_doc_type_id bigint, a_force bigint)
returns bigint
language plpgsql
as $$
declare
  v_doc_type bigint := coalesce(a_doc_type_id, bvx_doc_entry_type.default_doc_type_id());
  v_class    char(1) := nullif(a_service_class, '');
  v_id       bigint;
begin
  if v_doc_type is null then
    raise exception 'Не задан ни один тип документа';
  end if;
  select g.doc_entry_group_id into v_id
    from doc_entry_groups g
   where g.doc_type_id = v_doc_type
     and g.client_group_id is null and g.client_id is null
     and g.contract_id is null and g.service_group_id is null
     and (g.service_class = v_class or g.service_class is null)
   order by g.service_class nulls last
   limit 1;
  if v_id is null and coalesce(a_force, 0) <> 0 then
    insert into doc_entry_groups (doc_type_id) values (v_doc_type)
    returning doc_entry_group_id into v_id;
  end if;
  return v_id;
end
$$;

-- Puts a service type into a template: into a_doc_entry_group_id (the default group of
-- a_doc_type_id when null), under the entry type a_entry_type_id, or under a new entry type
-- named as the service type when null. The service type's durations or volumes are summed
-- ("Длительность/объем") until the user edits them (a_edit_params: the form will ask).
-- The template touched is listed in doc_entry_types_temp with cause 0.
create or replace procedure bvx_doc_entry_type.add_doc_entry_type_by_srv_type(
  a_service_type_id bigint, a_doc_entry_group_id bigint, a_entry_type_id bigint,
  a_doc_type_id bigint, a_edit_params bigint)
language plpgsql
as $$
declare
  v_srv        service_types%rowtype;
  v_group      bigint := a_doc_entry_group_id;
  v_group_type bigint;
  v_entry      bigint := a_entry_type_id;
begin
  select * into v_srv from service_types where service_type_id = a_service_type_id;
  if not found then
    raise exception 'Тип услуги % не найден', a_service_type_id;
  end if;
  if v_group is null then
    v_group := bvx_doc_entry_type.get_default_doc_entry_group_id(v_srv.service_class, a_doc_type_id, 1);
  end if;
  select doc_type_id into v_group_type from doc_entry_groups where doc_entry_group_id = v_group;
  if not found then
    raise exception 'Группа шаблонов статей % не найдена', v_group;
  end if;
  if a_doc_type_id is not null and v_group_type <> a_doc_type_id then
    raise exception 'Группа шаблонов статей % относится к другому типу документа', v_group;
  end if;

  if v_entry is null then
    -- One new entry type per service type, however many document types it goes into.
    select min(b.bill_entry_type_id) into v_entry
      from bill_entry_types b where b.name = v_srv.name;
    if v_entry is null then
      insert into bill_entry_types (name, value_type)
      values (v_srv.name, v_srv.value_type)
      returning bill_entry_type_id into v_entry;
    end if;
  elsif not exists (select 1 from bill_entry_types where bill_entry_type_id = v_entry) then
    raise exception 'Тип статьи документа % не найден', v_entry;
  end if;

  insert into doc_entry_types (doc_entry_group_id, entry_type_id, entry_type_name, sort_order)
  select v_group, v_entry, b.name,
         coalesce((select max(t.sort_order) from doc_entry_types t where t.doc_entry_group_id = v_group), 0) + 1
    from bill_entry_types b where b.bill_entry_type_id = v_entry
  on conflict (doc_entry_group_id, entry_type_id) do nothing;

  insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id, use_value_sum)
  values (v_group, v_entry, a_service_type_id, 1)
  on conflict do nothing;

  if not exists (select 1 from doc_entry_types_temp t
                  where t.doc_entry_group_id = v_group and t.entry_type_id = v_entry and t.cause = 0) then
    insert into doc_entry_types_temp (doc_entry_group_id, entry_type_id, cause)
    values (v_group, v_entry, 0);
  end if;
end
$$;
