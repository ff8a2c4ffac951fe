alter table numerators
  add column if not exists name varchar(64),
  add column if not exists object_subtype bigint not null default 0 check (object_subtype in (0, 1, 2)),
  add column if not exists contract_activity_type_id bigint,
  add column if not exists contract_type_id bigint,
  add column if not exists bill_group_id bigint,
  add column if not exists oper_code varchar(16),
  add column if not exists is_default bigint not null default 1 check (is_default in (0, 1)),
  add column if not exists is_even bigint not null default 0 check (is_even in (0, 1)),
  add column if not exists mask varchar(64) not null default '{#}',
  add column if not exists updated timestamp(0),
  add column if not exists reset_value bigint,
  add column if not exists reset_period varchar(2) check (reset_period in ('DD', 'MM', 'Q', 'YY')),
  add column if not exists use_default_company bigint not null default 0 check (use_default_company in (0, 1)),
  add column if not exists is_child bigint not null default 0 check (is_child in (0, 1)),
  add column if not exists use_escape_char bigint not null default 0 check (use_escape_char in (0, 1)),
  add column if not exists base_numerator_id bigint references numerators on delete set null,
  add column if not exists base_doc_type_id bigint,
  add column if not exists check_unique char(1) check (check_unique = 'Y'),
  add column if not exists client_group_id bigint,
  add column if not exists client_id bigint,
  add column if not exists contract_id bigint,
  add column if not exists base_doc_sort_type bigint not null default 0 check (base_doc_sort_type in (0, 1, 2)),
  add column if not exists use_child_number bigint not null default 0 check (use_child_number in (0, 1)),
  add column if not exists company_id bigint,
  add column if not exists company_info_id bigint,
  add column if not exists create_dt timestamp(0) default localtimestamp(0),
  add column if not exists owner varchar(64) default session_user,
  add column if not exists changed timestamp(0),
  add column if not exists changer varchar(64);
alter table numerators alter column name set default '';
alter table numerators alter column name set not null;
-- Several numerators of a kind may be active, each for the documents (or contracts) its selection
-- fits; two active ones with the same selection would leave the choice to chance.
drop index if exists numerators_kind_ux;
drop index if exists numerators_active_kind_ux;
create unique index if not exists numerators_active_selection_ux on numerators (
  obj_type, coalesce(doc_type_id, 0), coalesce(bill_group_id, 0), coalesce(oper_code, ''),
  coalesce(client_group_id, 0), coalesce(client_id, 0), coalesce(contract_id, 0), coalesce(company_id, 0),
  coalesce(company_info_id, 0), use_default_company, object_subtype, coalesce(contract_activity_type_id, 0),
  coalesce(contract_type_id, 0), is_child)
  where is_default = 1;
alter table numerators alter column numerator_id set default nextval('numerators_seq');
-- The editor's kinds: 0 documents, 1 contracts (the routines keep obj_type: 2 documents, 1 contracts).
alter table numerators
  add column if not exists object_type bigint generated always as (case obj_type when 2 then 0 else 1 end) stored;
-- The source of a number is one of: the own counter, a base numerator, the parent's counter (a
-- type, or -1 for any), the parent's number (-2), or the child's number.
alter table numerators drop constraint if exists numerators_number_source_ck;
-- Two active numerators with the same selection are refused with the other's name (the index
-- above would only name itself), and so are the requisites of another company.
create or replace function bvx_numerators_selection_check() returns trigger
language plpgsql
as $$
declare
  v_other varchar;
begin
  -- The requisites set of another company does not fit the numerator's company.
  if new.company_id is not null and new.company_info_id is not null and exists (
       select 1 from company_info i where i.company_info_id = new.company_info_id
          and i.company_id is not null and i.company_id <> new.company_id) then
    perform raise_application_error(-20105, 'Реквизиты нумератора относятся к другому филиалу');
  end if;
  if new.is_default = 1 then
    select o.name into v_other from numerators o
     where o.numerator_id <> new.numerator_id and o.is_default = 1 and o.obj_type = new.obj_type
       and o.doc_type_id is not distinct from new.doc_type_id and o.bill_group_id is not distinct from new.bill_group_id
       and o.oper_code is not distinct from new.oper_code and o.client_group_id is not distinct from new.client_group_id
       and o.client_id is not distinct from new.client_id and o.contract_id is not distinct from new.contract_id
       and o.company_id is not distinct from new.company_id and o.company_info_id is not distinct from new.company_info_id
       and o.use_default_company = new.use_default_company and o.object_subtype = new.object_subtype
       and o.contract_activity_type_id is not distinct from new.contract_activity_type_id
       and o.contract_type_id is not distinct from new.contract_type_id and o.is_child = new.is_child
     limit 1;
    if found then
      perform raise_application_error(-20104, format('Уже активен нумератор "%s" с теми же условиями выбора', v_other));
    end if;
  end if;
  return new;
end
$$;
drop trigger if exists numerators_selection_check on numerators;
create trigger numerators_selection_check before insert or update on numerators
  for each row execute function bvx_numerators_selection_check();
drop trigger if exists numerators_stamp on numerators;
create or replace trigger numerators_stamp before insert or update on numerators for each row execute function bvx_numerators_stamp();

-- A copy of a numerator: the same rules, a counter from its start, inactive until the user saves
-- it (the copy is made in the caller's transaction, so a cancelled edit rolls it back).
create or replace function l_cpy_numerator(numerator_id bigint) returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_src numerators%rowtype;
  v_id bigint;
begin
  perform bvx_rights.check('numerators', 'C');
  select * into v_src from numerators n where n.numerator_id = l_cpy_numerator.numerator_id;
  if not found then
    raise exception 'Нумератор % не найден', l_cpy_numerator.numerator_id;
  end if;
  v_id := nextval('numerators_seq');
  -- The copy keeps every rule, its document type too; it stays inactive until the user makes it
  -- active with a selection of its own.
  insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value, name, object_subtype,
                          contract_activity_type_id, contract_type_id, bill_group_id, oper_code, is_default,
                          is_even, mask, reset_value, reset_period, use_default_company, is_child,
                          use_escape_char, base_numerator_id, base_doc_type_id, check_unique, client_group_id,
                          client_id, contract_id, base_doc_sort_type, use_child_number, company_id, company_info_id)
  values (v_id, v_src.obj_type, v_src.doc_type_id, v_src.prefix, 0, left('Копия: ' || v_src.name, 64), v_src.object_subtype,
          v_src.contract_activity_type_id, v_src.contract_type_id, v_src.bill_group_id, v_src.oper_code, 0,
          v_src.is_even, v_src.mask, v_src.reset_value, v_src.reset_period, v_src.use_default_company, v_src.is_child,
          v_src.use_escape_char, v_src.base_numerator_id, v_src.base_doc_type_id, v_src.check_unique,
          v_src.client_group_id, v_src.client_id, v_src.contract_id, v_src.base_doc_sort_type,
          v_src.use_child_number, v_src.company_id, v_src.company_info_id);
  return v_id;
end
$$;

-- The active numerator whose selection fits an object (a_obj_type 1 contracts, 2 documents): each
-- selection field of a numerator is empty (any) or equal to the object's; a company or requisites
-- set fits too a document with none when the numerator is also for the default company
-- (use_default_company); a numerator of a subtype serves only that subtype, one of subtype 0
-- any. The most particular one wins: the most fields set, then the object's own subtype, then the
-- oldest. Null when none fits.
create or replace function bvx_numerate.pick_numerator(a_obj_type bigint, a_doc_type_id bigint,
  a_bill_group_id bigint, a_oper_code varchar, a_client_group_id bigint, a_client_id bigint, a_contract_id bigint,
  a_company_id bigint, a_company_info_id bigint, a_subtype bigint, a_activity_type_id bigint,
  a_contract_type_id bigint)
returns bigint
language sql
stable
as $$
  select n.numerator_id
    from brovix.numerators n
   where n.obj_type = a_obj_type and n.is_default = 1
     and (n.doc_type_id is null or n.doc_type_id = a_doc_type_id)
     and (n.bill_group_id is null or n.bill_group_id = a_bill_group_id)
     and (n.oper_code is null or n.oper_code = a_oper_code)
     and (n.client_group_id is null or n.client_group_id = a_client_group_id)
     and (n.client_id is null or n.client_id = a_client_id)
     and (n.contract_id is null or n.contract_id = a_contract_id)
     and (n.company_id is null or n.company_id = a_company_id or (n.use_default_company = 1 and a_company_id is null))
     and (n.company_info_id is null or n.company_info_id = a_company_info_id
          or (n.use_default_company = 1 and a_company_info_id is null))
     and (n.object_subtype = 0 or n.object_subtype = coalesce(a_subtype, 0))
     and (n.contract_activity_type_id is null or n.contract_activity_type_id = a_activity_type_id)
     and (n.contract_type_id is null or n.contract_type_id = a_contract_type_id)
   order by (n.doc_type_id is not null)::int + (n.bill_group_id is not null)::int + (n.oper_code is not null)::int
            + (n.client_group_id is not null)::int + (n.client_id is not null)::int + (n.contract_id is not null)::int
            + (n.company_id is not null)::int + (n.company_info_id is not null)::int
            + (n.contract_activity_type_id is not null)::int + (n.contract_type_id is not null)::int desc,
            (n.object_subtype <> 0) desc, n.numerator_id
   limit 1
$$;

-- The next number of a numerator. The counter row (the numerator's own or its base
-- numerator's) is locked until the caller's transaction ends: two sessions never take the same
-- number, and a rollback gives the number back. A counter with a reset period starts again
-- at reset_value (1 when unset) in a new period; the value the old period reached is kept.
create or replace function bvx_numerate.number_of(a_numerator_id bigint)
returns varchar
language plpgsql
as $$
declare
  n numerators%rowtype;
  cnt numerators%rowtype;
  v_now timestamp := localtimestamp(0);
  v_start timestamp;
  v_value bigint;
begin
  select * into n from numerators where numerator_id = a_numerator_id;
  select * into cnt from numerators where numerator_id = coalesce(n.base_numerator_id, n.numerator_id) for update;
  v_value := cnt.last_value + 1;
  if cnt.reset_period is not null and cnt.updated is not null then
    v_start := bvx_numbering.period_start(cnt.reset_period, v_now);
    if cnt.updated < v_start then
      insert into numerator_last_values (numerator_id, begin_dt, end_dt, last_value, updated)
      values (cnt.numerator_id, bvx_numbering.period_start(cnt.reset_period, cnt.updated), v_start - interval '1 second',
              cnt.last_value, cnt.updated)
      on conflict (numerator_id, begin_dt) do update set last_value = excluded.last_value, updated = excluded.updated;
      v_value := coalesce(cnt.reset_value, 1);
    end if;
  end if;
  update numerators set last_value = v_value, updated = v_now where numerator_id = cnt.numerator_id;
  return n.prefix || bvx_numbering.format_number(n.mask, v_value, v_now, n.use_escape_char);
end
$$;

-- The next number of a kind without an object to fit (a_obj_type 1 contracts, 2 documents of
-- a_doc_type_id): the numerators that select nothing else.
create or replace function bvx_numerate.next_number(a_obj_type bigint, a_doc_type_id bigint)
returns varchar
language plpgsql
as $$
declare
  v_id bigint := bvx_numerate.pick_numerator(a_obj_type, a_doc_type_id, null, null, null, null, null, null, null,
                                             0, null, null);
begin
  if v_id is null then
    perform raise_application_error(-20101, case a_obj_type when 1 then 'Нет нумератора договоров'
                                          else 'Нет нумератора документов типа ' || coalesce(a_doc_type_id::text, '') end);
  end if;
  return bvx_numerate.number_of(v_id);
end
$$;

-- The next number of a document by what its numerator selects: its type, bill group, operator,
-- client, the client's group, contract, the contract's (else the client's) company and
-- requisites, and whether it is a storno (subtype 1) or a document made in place of a cancelled one
-- (subtype 2, "Замена сторно": it names in bill_refs a document that a storno cancelled).
create or replace function bvx_numerate.next_bill_number(a_bill_id bigint)
returns varchar
language plpgsql
as $$
declare
  v_id bigint;
  b record;
begin
  select x.doc_type_id, x.bill_group_id, x.oper_code, x.client_id, c.client_group_id, x.contract_id,
         coalesce(cc.company_id, c.company_id) company_id, coalesce(cc.company_info_id, c.company_info_id) company_info_id,
         case when x.storno_bill_id is not null then 1
              when exists (select 1 from bill_refs r
                            where r.bill_id = x.bill_id and r.ref_bill_id <> x.bill_id
                              and exists (select 1 from bills s
                                           where s.storno_bill_id = r.ref_bill_id and s.bill_id <> x.bill_id))
                then 2
              else 0 end subtype
    into b
    from bills x
    left join clients c on c.client_id = x.client_id
    left join client_contracts cc on cc.contract_id = x.contract_id
   where x.bill_id = a_bill_id;
  v_id := bvx_numerate.pick_numerator(2, b.doc_type_id, b.bill_group_id, b.oper_code, b.client_group_id, b.client_id,
                                      b.contract_id, b.company_id, b.company_info_id, b.subtype, null, null);
  if v_id is null then
    perform raise_application_error(-20101, 'Нет нумератора документов типа ' || coalesce(b.doc_type_id::text, ''));
  end if;
  return bvx_numerate.number_of(v_id);
end
$$;

-- The next number of a contract by what its numerator selects: the contract's line of activity
-- and type, its client and the client's group, the contract's (else the client's) company and
-- requisites.
create or replace function bvx_numerate.next_contract_number(a_contract brovix.client_contracts)
returns varchar
language plpgsql
as $$
declare
  v_id bigint;
  c record;
begin
  select x.client_group_id, x.company_id, x.company_info_id into c from clients x where x.client_id = a_contract.client_id;
  v_id := bvx_numerate.pick_numerator(1, null, null, null, c.client_group_id, a_contract.client_id, null,
                                      coalesce(a_contract.company_id, c.company_id),
                                      coalesce(a_contract.company_info_id, c.company_info_id), 0,
                                      a_contract.contract_activity_type_id, a_contract.contract_type_id);
  if v_id is null then
    perform raise_application_error(-20101, 'Нет нумератора договоров');
  end if;
  return bvx_numerate.number_of(v_id);
end
$$;

-- Whether a numerator may take the counter of the parent document's numerator.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, remark)
select 'new_num_bill', c.param_category_id, 'Нумерация по счётчику родительского документа', 'I', '0',
       '1 - нумератор может использовать счетчик номера родительского документа'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;
