-- a_mode 0: a_ids are clients, each gets a contract; 1: a_ids are contracts, each gets an
-- additional agreement of the same client. Each id answers with the new contract or the reason.
create or replace function bvx_groupops.create_client_contracts(a_ids bigint[], a_mode bigint, a_begin_dt timestamp,
                                                                a_end_dt timestamp, a_oper_code varchar,
                                                                a_contract_type_id bigint)
returns table (object_id bigint, contract_id bigint, message varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  o record;
begin
  perform bvx_rights.check('client_contracts_group_operations', 'C');
  if a_mode not in (0, 1) then
    perform raise_application_error(-20999, 'Неизвестный режим создания договоров');
  end if;
  if a_begin_dt is null then
    perform raise_application_error(-20999, 'Укажите дату заключения договора');
  end if;
  if a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20999, 'Окончание договора раньше его начала');
  end if;
  perform set_config('bvx_params.g_not_raise_error_begin_dt', 'true', true);
  perform set_config('bvx_params.g_numerate_contracts', 'true', true);
  for o in select distinct on (x.id) x.id, x.n, c.client_id as client, p.contract_id as parent, p.client_id as par_client
             from unnest(a_ids) with ordinality as x(id, n)
             left join clients c on a_mode = 0 and c.client_id = x.id
             left join client_contracts p on a_mode = 1 and p.contract_id = x.id
            order by x.id, x.n loop
    object_id := o.id;
    contract_id := null;
    message := null;
    if a_mode = 0 and o.client is null then
      message := 'Клиент не найден';
    elsif a_mode = 1 and o.parent is null then
      message := 'Договор не найден';
    else
      insert into client_contracts (client_id, par_contract_id, ident, begin_dt, end_dt, oper_code, contract_type_id,
                                    owner)
      values (coalesce(o.client, o.par_client), o.parent, '', a_begin_dt, a_end_dt, a_oper_code, a_contract_type_id,
              bvx_current_personal_id())
      returning client_contracts.contract_id into contract_id;
    end if;
    return next;
  end loop;
  perform set_config('bvx_params.g_numerate_contracts', 'false', true);
  perform set_config('bvx_params.g_not_raise_error_begin_dt', 'false', true);
end
$$;

-- Changes the fields named in a_fields (of begin_dt, end_dt, oper_code, contract_type_id) of the
-- contracts a_ids; a contract whose values are already those is left alone. Returns the number
-- changed.
create or replace function bvx_groupops.change_client_contracts(a_ids bigint[], a_fields varchar[],
                                                                a_begin_dt timestamp, a_end_dt timestamp,
                                                                a_oper_code varchar, a_contract_type_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
  v_bad varchar;
  f varchar;
begin
  perform bvx_rights.check('client_contracts_group_operations', 'E');
  foreach f in array coalesce(a_fields, '{}') loop
    if f not in ('begin_dt', 'end_dt', 'oper_code', 'contract_type_id') then
      perform raise_application_error(-20999, format('Поле %s не меняется групповой операцией', f));
    end if;
  end loop;
  if 'begin_dt' = any (a_fields) and a_begin_dt is null then
    perform raise_application_error(-20999, 'Укажите дату заключения договора');
  end if;
  perform 1 from client_contracts c where c.contract_id = any (a_ids) order by c.contract_id for update;
  select c.ident into v_bad
    from client_contracts c
   where c.contract_id = any (a_ids)
     and case when 'end_dt' = any (a_fields) then a_end_dt else c.end_dt end
         < case when 'begin_dt' = any (a_fields) then a_begin_dt else c.begin_dt end
   limit 1;
  if found then
    perform raise_application_error(-20999, format('Окончание договора %s раньше его начала', v_bad));
  end if;
  perform set_config('bvx_params.g_not_raise_error_begin_dt', 'true', true);
  update client_contracts c
     set begin_dt = case when 'begin_dt' = any (a_fields) then a_begin_dt else c.begin_dt end,
         end_dt = case when 'end_dt' = any (a_fields) then a_end_dt else c.end_dt end,
         oper_code = case when 'oper_code' = any (a_fields) then a_oper_code else c.oper_code end,
         contract_type_id = case when 'contract_type_id' = any (a_fields) then a_contract_type_id
                                 else c.contract_type_id end,
         changed = localtimestamp(0), changer = bvx_current_personal_id()
   where c.contract_id = any (a_ids)
     and (case when 'begin_dt' = any (a_fields) then c.begin_dt is distinct from a_begin_dt else false end
          or case when 'end_dt' = any (a_fields) then c.end_dt is distinct from a_end_dt else false end
          or case when 'oper_code' = any (a_fields) then c.oper_code is distinct from a_oper_code else false end
          or case when 'contract_type_id' = any (a_fields) then c.contract_type_id is distinct from a_contract_type_id
                  else false end);
  get diagnostics v_n = row_count;
  perform set_config('bvx_params.g_not_raise_error_begin_dt', 'false', true);
  return v_n;
end
$$;
