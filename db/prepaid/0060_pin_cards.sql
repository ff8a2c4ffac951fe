-- Prepaid (PIN) cards: the look-up by number or PIN, the PIN shown only to those granted it,
-- and the group operations (change, delete, top-up) as one routine each over the ids of the
-- cards, so that no operation ever switches a check off for everybody else.

insert into parameter_categories (category_type, name, code)
select 'G', 'Ресурсы', 'WIRES' where not exists (select 1 from parameter_categories where code = 'WIRES');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.def_value, v.position, v.remark
  from (values
  ('RAD_USER_PASSWORD_WR', 'RADIUS: PIN-код карты', null, 20, 'PIN-код PIN-карты'),
  ('MAX_SESSIONS_WR', 'RADIUS: число одновременных соединений', '1', 21, null),
  ('pers_gr_pin_card_last_chars', 'Видимых последних символов PIN-кода', '0', 22,
   'Параметр группы сотрудников: 0 - PIN-код виден целиком'))
       as v(code, name, def_value, position, remark)
  join parameter_categories c on c.code = 'WIRES'
on conflict (param_code) do nothing;

-- A PIN is found among millions of parameter rows by its value.
create index if not exists client_wire_params_pin_ix on client_wire_params (value)
  where param_code = 'RAD_USER_PASSWORD_WR';
create index if not exists client_wires_name_ix on client_wires (name);

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.n, v.c, v.v, 'PIN-карты'
  from (values ('PIN-коды карт', 'pincodes', 'BE'), ('Групповые операции с PIN-картами', 'pin_group_oper', 'CED'),
               ('Отчет по генерации PIN-карт', 'pin_gen_report', 'C')) v(n, c, v)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.c);

create schema if not exists bvx_pincards authorization brovix_owner;
grant usage on schema bvx_pincards to brovix_staff;
reset role;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_radius') then
    create role brovix_radius nologin;
  end if;
end
$$;
set role brovix_owner;
insert into bvx_private_settings (name, value) values ('pin_key', encode(gen_random_bytes(32), 'hex'))
  on conflict do nothing;

create table if not exists bvx_pincards.wire_pins (
  client_wire_param_id bigint primary key
    references brovix.client_wire_params on delete cascade deferrable initially deferred,
  pin_enc bytea not null
);
revoke all on bvx_pincards.wire_pins from public, brovix_staff;
grant usage on schema bvx_pincards to brovix_radius;
grant select on bvx_pincards.wire_pins to brovix_radius;

-- The stored form of a PIN: "pin$" and the hex HMAC-SHA256 under the database's PIN key.
create or replace function bvx_pincards.pin_digest(a_pin varchar)
returns varchar
language sql stable security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
  select 'pin$' || encode(brovix.hmac(a_pin, (select s.value from brovix.bvx_private_settings s
                                                where s.name = 'pin_key'), 'sha256'), 'hex')
$$;
revoke execute on function bvx_pincards.pin_digest(varchar) from public, brovix_staff;

-- The clear PIN of a card valid now (the newest row), for the owner's routines only.
create or replace function bvx_pincards.clear_pin(a_wire_id bigint)
returns varchar
language sql stable security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
  select brovix.pgp_sym_decrypt(w.pin_enc, (select s.value from brovix.bvx_private_settings s where s.name = 'param_key'))
    from brovix.client_wire_params p
    join bvx_pincards.wire_pins w on w.client_wire_param_id = p.client_wire_param_id
   where p.wire_id = a_wire_id and p.param_code = 'RAD_USER_PASSWORD_WR'
   order by p.begin_date desc nulls last, p.client_wire_param_id desc
   limit 1
$$;
revoke execute on function bvx_pincards.clear_pin(bigint) from public, brovix_staff;

-- A PIN written by any program or routine: its digest stays in the row, the clear text goes
-- encrypted into wire_pins.
create or replace function bvx_pincards.protect_pin()
returns trigger
language plpgsql security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  if new.param_code is distinct from 'RAD_USER_PASSWORD_WR' then
    return new;
  end if;
  -- A digest written as the value (a row saved again, or copied) brings no clear PIN with it.
  if new.value is null or new.value ~ '^pin\$[0-9a-f]{64}$' then
    if tg_op = 'UPDATE' and new.value is distinct from old.value then
      delete from bvx_pincards.wire_pins where client_wire_param_id = new.client_wire_param_id;
    end if;
    return new;
  end if;
  insert into bvx_pincards.wire_pins (client_wire_param_id, pin_enc)
  values (new.client_wire_param_id,
          brovix.pgp_sym_encrypt(new.value, (select s.value from brovix.bvx_private_settings s where s.name = 'param_key')))
  on conflict (client_wire_param_id) do update set pin_enc = excluded.pin_enc;
  new.value := bvx_pincards.pin_digest(new.value);
  return new;
end
$$;
revoke execute on function bvx_pincards.protect_pin() from public, brovix_staff;
-- Named to fire before the other row triggers, so that none of them sees the clear PIN.
drop trigger if exists client_wire_params_a_pin on brovix.client_wire_params;
create or replace trigger client_wire_params_a_pin before insert or update of value, param_code on brovix.client_wire_params
  for each row execute function bvx_pincards.protect_pin();
update brovix.client_wire_params set value = value
 where param_code = 'RAD_USER_PASSWORD_WR' and value !~ '^pin\$[0-9a-f]{64}$';

-- The clear PIN of a login for the RADIUS server's CHAP check: the RADIUS role only.
create or replace function bvx_pincards.radius_password(a_user_name varchar)
returns varchar
language sql stable security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
  select bvx_pincards.clear_pin(cw.wire_id)
    from brovix.client_wires cw
   where cw.name = a_user_name
     and (cw.begin_dt is null or cw.begin_dt <= localtimestamp) and (cw.end_dt is null or cw.end_dt > localtimestamp)
   order by cw.begin_dt desc nulls last, cw.wire_id desc
   limit 1
$$;
revoke execute on function bvx_pincards.radius_password(varchar) from public, brovix_staff;
grant execute on function bvx_pincards.radius_password(varchar) to brovix_radius;

-- The card of a number or of a PIN: a card valid at the work date wins over closed ones, the
-- newest first; 0 when there is none.
create or replace function bvx_pincards.find_card(a_key varchar, a_by_pin boolean)
returns bigint
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_day timestamp := date_trunc('day', bvx_session.work_date());
  v_id bigint;
begin
  -- Two statements rather than one with an "or", so that each finds its rows by an index.
  if a_by_pin then
    select cw.wire_id into v_id
      from client_wire_params p
      join client_wires cw on cw.wire_id = p.wire_id
      join wire_types wt on wt.wire_type = cw.wire_type and wt.can_gen_pincode = 1
     where p.param_code = 'RAD_USER_PASSWORD_WR' and p.value = bvx_pincards.pin_digest(a_key)
     order by (cw.end_dt is null or date_trunc('day', cw.end_dt) >= v_day) desc, cw.create_dt desc, cw.wire_id desc
     limit 1;
  else
    select cw.wire_id into v_id
      from client_wires cw
      join wire_types wt on wt.wire_type = cw.wire_type and wt.can_gen_pincode = 1
     where cw.name = a_key
     order by (cw.end_dt is null or date_trunc('day', cw.end_dt) >= v_day) desc, cw.create_dt desc, cw.wire_id desc
     limit 1;
  end if;
  return coalesce(v_id, 0);
end
$$;

-- How many last characters of a PIN the current staff member sees: the value of his main group,
-- else of the first group that has one, else the parameter's default; 0 shows the whole PIN.
create or replace function bvx_pincards.visible_chars()
returns bigint
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v text;
  v_main bigint;
begin
  select p.personal_group_id into v_main from personal p where p.personal_id = bvx_current_personal_id();
  if coalesce(v_main, 0) <> 0 then
    select gp.value into v from personal_group_params gp
     where gp.personal_group_id = v_main and gp.param_code = 'pers_gr_pin_card_last_chars' and gp.value <> ''
     limit 1;
  else
    select gp.value into v from personal_group_params gp
     where gp.personal_group_id in (select bvx_personal_groups(bvx_current_personal_id()))
       and gp.param_code = 'pers_gr_pin_card_last_chars' and gp.value <> ''
     order by gp.personal_group_id limit 1;
  end if;
  if v is null then
    select d.def_value into v from global_param_defaults d where d.param_code = 'pers_gr_pin_card_last_chars';
  end if;
  return case when v ~ '^\s*[0-9]{1,9}\s*$' then trim(v)::bigint else 0 end;
end
$$;

-- A PIN as the current staff member may see it: null without a PIN, "********" without the
-- right, else all but the last N characters masked.
create or replace function bvx_pincards.shown_pin(a_pin varchar)
returns varchar
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  n bigint;
begin
  if a_pin is null then
    return null;
  end if;
  if not (bvx_rights.allowed('pincodes', 'B') or bvx_rights.allowed('pincodes', 'E')) then
    return '********';
  end if;
  n := bvx_pincards.visible_chars();
  if n <= 0 or length(a_pin) <= n then
    return a_pin;
  end if;
  return repeat('*', length(a_pin) - n::int) || right(a_pin, n::int);
end
$$;

create or replace function bvx_pincards.card_pin(a_wire_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select bvx_pincards.shown_pin(bvx_pincards.clear_pin(a_wire_id))
$$;

-- The cards of a generation run with their PINs for its report: only with the right to see PINs.
create or replace function bvx_pincards.run_cards(a_gen_id bigint)
returns table (wire_id bigint, name varchar, pincode varchar)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('pincodes', 'B');
  return query
    select cw.wire_id, cw.name, bvx_pincards.card_pin(cw.wire_id)
      from client_wires cw
     where cw.gen_log_id = a_gen_id
     order by cw.name, cw.wire_id;
end
$$;

-- Refuses ids that are not PIN cards.
create or replace function bvx_pincards.check_cards(a_ids bigint[])
returns void
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_bad text;
begin
  if coalesce(cardinality(a_ids), 0) = 0 then
    perform raise_application_error(-20680, 'Не выбраны PIN-карты');
  end if;
  select string_agg(x.id::text, ', ' order by x.id) into v_bad
    from unnest(a_ids) x(id)
    left join client_wires cw on cw.wire_id = x.id
    left join wire_types wt on wt.wire_type = cw.wire_type and wt.can_gen_pincode = 1
   where wt.wire_type is null;
  if v_bad is not null then
    perform raise_application_error(-20681, 'Не являются PIN-картами: ' || v_bad);
  end if;
end
$$;

-- Moves the cards to a service group or account, or sets their state, type or end date (a null
-- argument keeps the value). A new type must allow PIN cards, and a card may not take a number
-- that another resource of that type holds over an overlapping period. Gives the count changed.
create or replace function bvx_pincards.change_cards(a_ids bigint[], a_service_group_id bigint, a_account_id bigint,
                                                     a_state_id varchar, a_wire_type varchar, a_end_dt timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_clash text;
  v_count bigint;
begin
  perform bvx_rights.check('pin_group_oper', 'E');
  perform bvx_pincards.check_cards(a_ids);
  if a_wire_type is not null
     and not exists (select 1 from wire_types where wire_type = a_wire_type and can_gen_pincode = 1) then
    perform raise_application_error(-20682, 'Тип ' || a_wire_type || ' не относится к PIN-картам');
  end if;
  if a_state_id is not null and not exists (select 1 from wire_type_states where state_id = a_state_id) then
    perform raise_application_error(-20683, 'Неизвестное состояние ' || a_state_id);
  end if;
  -- The ids as a table, so that "another resource" is a hash anti-join and not a scan of the
  -- array per row.
  with ids as (select distinct x as id from unnest(a_ids) x)
  select string_agg(distinct cw.name, ', ') into v_clash
    from ids
    join client_wires cw on cw.wire_id = ids.id
    join client_wires o on o.name = cw.name and o.wire_type = coalesce(a_wire_type, cw.wire_type)
                       and o.wire_id <> cw.wire_id
   where not exists (select 1 from ids i where i.id = o.wire_id)
     and o.begin_dt <= coalesce(coalesce(a_end_dt, cw.end_dt), 'infinity'::timestamp)
     and coalesce(o.end_dt, 'infinity'::timestamp) >= cw.begin_dt;
  if v_clash is not null then
    perform raise_application_error(-20684, 'Номера уже заняты другими ресурсами: ' || v_clash);
  end if;
  update client_wires cw
     set service_group_id = coalesce(a_service_group_id, cw.service_group_id),
         account_id = coalesce(a_account_id, cw.account_id),
         state_id = coalesce(a_state_id, cw.state_id),
         wire_type = coalesce(a_wire_type, cw.wire_type),
         end_dt = coalesce(a_end_dt, cw.end_dt),
         changed = localtimestamp(0)
   where cw.wire_id = any (a_ids);
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

-- Deletes the cards; a card whose account saw money move is refused, with its number.
create or replace function bvx_pincards.delete_cards(a_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_used text;
  v_count bigint;
begin
  perform bvx_rights.check('pin_group_oper', 'D');
  perform bvx_pincards.check_cards(a_ids);
  select string_agg(cw.name, ', ' order by cw.name) into v_used
    from client_wires cw
   where cw.wire_id = any (a_ids)
     and (exists (select 1 from joper j where j.wire_id = cw.wire_id)
          or exists (select 1 from joper j where j.account_id = cw.account_id));
  if v_used is not null then
    perform raise_application_error(-20685, 'По картам были операции, удалить их нельзя: ' || v_used);
  end if;
  delete from client_wire_params where wire_id = any (a_ids);
  delete from client_wires where wire_id = any (a_ids);
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

-- Tops up the accounts of the cards by an exact sum: as journal entries (a_payment_type null;
-- a negative sum is a write-off) or as registered payments of that type (a positive sum). Each
-- card gets its own row of result; a card that fails says why, and the caller books nothing
-- unless every card succeeded.
create or replace function bvx_pincards.top_up(a_ids bigint[], a_sum numeric, a_currency varchar, a_oper_dt timestamp,
                                               a_reason varchar, a_payment_type varchar, a_with_nds boolean)
returns table (wire_id bigint, card_name varchar, account_id bigint, ok boolean, message varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  c record;
begin
  perform bvx_rights.check('pin_group_oper', 'C');
  perform bvx_pincards.check_cards(a_ids);
  if nullif(trim(a_reason), '') is null then
    perform raise_application_error(-20686, 'Укажите основание');
  end if;
  if a_sum is null or (a_payment_type is null and a_sum = 0) or (a_payment_type is not null and a_sum <= 0) then
    perform raise_application_error(-20687, 'Неверно задана сумма');
  end if;
  for c in select cw.wire_id, cw.name, cw.account_id, a.currency
             from unnest(a_ids) with ordinality x(id, n)
             join client_wires cw on cw.wire_id = x.id
             left join accounts a on a.account_id = cw.account_id
            order by x.n loop
    wire_id := c.wire_id;
    card_name := c.name;
    account_id := c.account_id;
    ok := false;
    if c.account_id is null then
      message := 'У карты нет счёта';
    elsif c.currency is distinct from a_currency then
      message := 'Валюта счёта ' || c.currency || ', а не ' || coalesce(a_currency, '');
    else
      begin
        if a_payment_type is null then
          insert into joper (account_id, ref_id, oper_dt, oper_type, oper_subtype, qty_sum, remark, wire_id)
          values (c.account_id, 0, coalesce(a_oper_dt, localtimestamp(0)), case when a_sum > 0 then 'I' else 'O' end,
                  'r', a_sum, trim(a_reason), c.wire_id);
        else
          call reg_payment(c.account_id, date_trunc('day', coalesce(a_oper_dt, localtimestamp(0))), a_sum, a_currency,
                           a_payment_type, trim(a_reason), a_with_nds, null, false);
        end if;
        ok := true;
        message := 'Зачислено ' || a_sum::text || ' ' || a_currency;
      exception when others then
        message := sqlerrm;
      end;
    end if;
    return next;
  end loop;
end
$$;

revoke execute on all functions in schema bvx_pincards from public;
grant execute on all functions in schema bvx_pincards to brovix_staff;
-- The PIN's clear text and its digest stay with the owner's routines and the RADIUS role.
revoke execute on function bvx_pincards.pin_digest(varchar), bvx_pincards.clear_pin(bigint),
  bvx_pincards.protect_pin(), bvx_pincards.radius_password(varchar) from brovix_staff;
grant execute on function bvx_pincards.radius_password(varchar) to brovix_radius;
