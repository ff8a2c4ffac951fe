-- Nominals of cards: what a series of the nominal gets unless the user changes it.
create sequence if not exists wire_nominals_seq;
create table if not exists wire_nominals (
  wire_nominal_id bigint primary key default nextval('wire_nominals_seq'),
  name            varchar(256) not null unique,
  wire_type       char(1) references wire_types,
  expired_period  varchar(8) not null default 'YYYY',
  expired_qty     integer not null default 1 check (expired_qty >= 1),
  qty_units       numeric not null default 0 check (qty_units >= 0),
  currency        varchar(3) references currencies,
  pin_length      integer check (pin_length between 5 and 20),
  card_number_fmt varchar(32)
);
insert into rights_tables (table_name, obj_code, verbs, when_unset) values ('wire_nominals', 'wire_nominals', 'CED', 1)
on conflict do nothing;
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Номиналы карт', 'wire_nominals', 'CBED', 'Тарифы'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'wire_nominals');

create sequence if not exists jt_gen_pincodes_seq;
create table if not exists jt_gen_pincodes (
  jt_gen_pincode_id bigint primary key default nextval('jt_gen_pincodes_seq'),
  service_group_id  bigint references service_groups,
  source_id         bigint not null references sources,
  wire_type         char(1) not null references wire_types,
  state_id          char(1) not null references wire_type_states,
  begin_dt          timestamp(0),
  end_dt            timestamp(0),
  qty_sum           numeric not null check (qty_sum >= 0),
  currency          varchar(3) not null references currencies,
  start_number      bigint not null check (start_number >= 0),
  qty               bigint not null check (qty >= 1),
  pincode_len       integer not null check (pincode_len between 5 and 20),
  sessions          integer not null check (sessions >= 1),
  prefix            varchar(64),
  suffix            varchar(64),
  format            varchar(64),
  gen_log_id        bigint,
  note              varchar(128),
  nominal_name      varchar(256),
  card_number_fmt   varchar(32),
  expired_period    varchar(8),
  expired_qty       integer not null default 1 check (expired_qty >= 1),
  account_id        bigint check (account_id >= 0),
  qty_done          bigint not null default 0,
  wire_operator_id  bigint references wire_operators,
  company_id        bigint not null default 0,
  personal_id       bigint,
  queued_dt         timestamp(0) not null default localtimestamp(0),
  done_dt           timestamp(0),
  check (end_dt is null or begin_dt is null or end_dt >= begin_dt)
);
create index if not exists jt_gen_pincodes_queue_ix on jt_gen_pincodes (company_id) where done_dt is null;
grant select on jt_gen_pincodes, wire_nominals to brovix_staff;

-- The number of incrementing places of a numbering format: its "#" less the prefix and the
-- suffix; null for an empty format (the number is written as it is).
create or replace function bvx_pincards.digit_count(a_fmt varchar, a_prefix varchar, a_suffix varchar)
returns integer
language sql immutable
as $$
  select case when coalesce(a_fmt, '') = '' then null
              else length(a_fmt) - length(replace(a_fmt, '#', '')) - length(coalesce(a_prefix, ''))
                   - length(coalesce(a_suffix, '')) end
$$;

-- The stored name of card number n: the prefix, the number padded to the digit count and the
-- suffix (the format lays them out for showing); the bare number for an empty format.
drop function if exists bvx_pincards.card_name(bigint, integer, varchar, varchar);
create or replace function bvx_pincards.card_name(a_n bigint, a_digits bigint, a_prefix varchar, a_suffix varchar)
returns varchar
language sql immutable
as $$
  select case when a_digits is null then a_n::text
              else coalesce(a_prefix, '') || lpad(a_n::text, a_digits::integer, '0') || coalesce(a_suffix, '') end
$$;

-- A PIN of a_len decimal digits from pgcrypto's random bytes; bytes of 250 and above are
-- dropped so that every digit is equally likely.
drop function if exists bvx_pincards.random_pin(integer);
create or replace function bvx_pincards.random_pin(a_len bigint)
returns varchar
language plpgsql volatile
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_pin varchar := '';
  v_bytes bytea;
  i integer;
  b integer;
begin
  while length(v_pin) < a_len loop
    v_bytes := gen_random_bytes((a_len + 4)::integer);
    for i in 0 .. length(v_bytes) - 1 loop
      b := get_byte(v_bytes, i);
      if b < 250 and length(v_pin) < a_len then
        v_pin := v_pin || (b % 10)::text;
      end if;
    end loop;
  end loop;
  return v_pin;
end
$$;
revoke execute on function bvx_pincards.random_pin(bigint) from public;

-- Checks a request as the job will make it; raises with the first fault.
create or replace function bvx_pincards.check_request(r jt_gen_pincodes)
returns void
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  st record;
  v_digits integer := bvx_pincards.digit_count(r.card_number_fmt, r.prefix, r.suffix);
  v_taken varchar;
begin
  if not exists (select 1 from wire_types t where t.wire_type = r.wire_type and t.can_gen_pincode = 1) then
    perform raise_application_error(-20968, 'Тип ресурса не допускает генерацию PIN-карт');
  end if;
  select * into st from wire_type_states s where s.state_id = r.state_id;
  if not found or st.is_init <> 1 then
    perform raise_application_error(-20969, 'Состояние не используется при создании ресурса');
  end if;
  if st.is_enable = 1 then
    if st.code = 'AVAILABLE' and r.begin_dt is null then
      perform raise_application_error(-20970, 'Укажите начало срока действия');
    elsif coalesce(st.code, '') not in ('AVAILABLE', 'FIRST_USE') and (r.begin_dt is null or r.end_dt is null) then
      perform raise_application_error(-20971, 'Укажите начало и окончание срока действия');
    end if;
  end if;
  if r.pincode_len not between 5 and 20 then
    perform raise_application_error(-20972, 'Пароль пользователя не может быть короче 5 символов или длинее 20');
  end if;
  if r.qty < 1 or r.start_number < 0 or r.sessions < 1 or r.expired_qty < 1 then
    perform raise_application_error(-20973, 'Число карт, сессий и периодов должно быть не меньше 1, начальный номер - не меньше 0');
  end if;
  if v_digits is not null and (v_digits < 0 or length((r.start_number + r.qty - 1)::text) > v_digits) then
    perform raise_application_error(-20974, 'Последний номер серии не помещается в формат отображения номеров серии');
  end if;
  if r.account_id > 0 and not exists (select 1 from accounts a where a.account_id = r.account_id
                                                                  and a.currency = r.currency) then
    perform raise_application_error(-20975, 'Счет не найден или его валюта не совпадает с валютой карт');
  end if;
  if r.account_id = 0 and r.service_group_id is null then
    perform raise_application_error(-20976,
      'Для нового счета каждой карты укажите группу услуг: счет открывается на ее клиента');
  end if;
  -- A number of the series that a resource of the type holds still is refused.
  select cw.name into v_taken
    from generate_series(r.start_number, r.start_number + r.qty - 1) n
    join client_wires cw on cw.wire_type = r.wire_type
                        and cw.name = bvx_pincards.card_name(n, v_digits, r.prefix, r.suffix)
   where cw.end_dt is null or cw.end_dt >= coalesce(r.begin_dt, localtimestamp(0))
   limit 1;
  if v_taken is not null then
    perform raise_application_error(-20977, 'Номер ' || v_taken || ' уже занят другим ресурсом этого типа');
  end if;
end
$$;

-- Queues a generation request; the request's id. The incrementing part's format is computed
-- here from the numbering format.
create or replace function bvx_pincards.queue_generation(
  a_service_group_id bigint, a_source_id bigint, a_wire_type varchar, a_state_id varchar,
  a_begin_dt timestamp, a_end_dt timestamp, a_qty_sum numeric, a_currency varchar, a_start_number bigint,
  a_qty bigint, a_pincode_len bigint, a_sessions bigint, a_prefix varchar, a_suffix varchar, a_note varchar,
  a_nominal_name varchar, a_card_number_fmt varchar, a_expired_period varchar, a_expired_qty bigint,
  a_account_id bigint, a_wire_operator_id bigint, a_company_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r jt_gen_pincodes;
  v_digits integer;
begin
  perform bvx_rights.check('jt_codes', 'C');
  if a_source_id is null then
    perform raise_application_error(-20978, 'Укажите источник');
  end if;
  if a_qty_sum is null or a_qty_sum < 0 then
    perform raise_application_error(-20979, 'Первоначальное зачисление не может быть отрицательным');
  end if;
  if a_end_dt is not null and a_begin_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20700, 'Укажите правильный диапазон дат');
  end if;
  v_digits := bvx_pincards.digit_count(nullif(a_card_number_fmt, ''), nullif(a_prefix, ''), nullif(a_suffix, ''));
  r.jt_gen_pincode_id := nextval('jt_gen_pincodes_seq');
  r.service_group_id := nullif(a_service_group_id, 0);
  r.source_id := a_source_id;
  r.wire_type := a_wire_type;
  r.state_id := a_state_id;
  r.begin_dt := a_begin_dt;
  r.end_dt := a_end_dt;
  r.qty_sum := a_qty_sum;
  r.currency := a_currency;
  r.start_number := a_start_number;
  r.qty := a_qty;
  r.pincode_len := a_pincode_len;
  r.sessions := a_sessions;
  r.prefix := nullif(a_prefix, '');
  r.suffix := nullif(a_suffix, '');
  r.format := case when coalesce(v_digits, 0) > 0 then repeat('0', v_digits) end;
  r.note := nullif(a_note, '');
  r.nominal_name := nullif(a_nominal_name, '');
  r.card_number_fmt := nullif(a_card_number_fmt, '');
  r.expired_period := nullif(a_expired_period, '');
  r.expired_qty := coalesce(a_expired_qty, 1);
  r.account_id := a_account_id;
  r.qty_done := 0;
  r.wire_operator_id := nullif(a_wire_operator_id, 0);
  r.company_id := greatest(coalesce(a_company_id, 0), 0);
  r.personal_id := bvx_current_personal_id();
  r.queued_dt := localtimestamp(0);
  if r.wire_type is null or r.state_id is null or r.currency is null or r.start_number is null or r.qty is null
     or r.pincode_len is null or r.sessions is null then
    perform raise_application_error(-20980, 'Заполните обязательные поля');
  end if;
  perform bvx_pincards.check_request(r);
  insert into jt_gen_pincodes values (r.*);
  return r.jt_gen_pincode_id;
end
$$;

-- The cards of one run of the generator.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('pin_gen_cards', 'n bigint, wire_id bigint, account_id bigint', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);

-- Makes the cards of one request in the caller's transaction; the number made.
create or replace function bvx_pincards.generate(a_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r jt_gen_pincodes;
  v_digits integer;
  v_gen bigint;
  v_client bigint;
  v_begin timestamp(0);
  v_n bigint;
  v_dups bigint;
  v_round integer := 0;
begin
  select * into r from jt_gen_pincodes where jt_gen_pincode_id = a_id for update;
  if not found or r.done_dt is not null then
    return 0;
  end if;
  -- One run of a type at a time, so that two series never take the same numbers.
  perform pg_advisory_xact_lock(hashtext('bvx_pincards.generate'), hashtext(r.wire_type));
  perform bvx_pincards.check_request(r);
  v_digits := bvx_pincards.digit_count(r.card_number_fmt, r.prefix, r.suffix);
  v_begin := coalesce(r.begin_dt, date_trunc('day', localtimestamp(0)));
  v_client := (select cc.client_id from service_groups g join client_contracts cc on cc.contract_id = g.contract_id
                where g.service_group_id = r.service_group_id);
  insert into wire_gen_log (wire_type, state_id, start_wire_name, wire_qty, mode_account, nominal_name, card_number_fmt,
                            pin_length, expired_period, expired_qty, qty_units, currency, max_sessions, note,
                            account_id, service_group_id, session_id)
  values (r.wire_type, r.state_id, bvx_pincards.card_name(r.start_number, v_digits, r.prefix, r.suffix), r.qty,
          case when r.account_id is null then '0' when r.account_id = 0 then 'N' else 'S' end,
          r.nominal_name, r.card_number_fmt, r.pincode_len, r.expired_period, r.expired_qty, r.qty_sum, r.currency,
          r.sessions, r.note, nullif(r.account_id, 0), r.service_group_id, bvx_session.audsid())
  returning gen_id into v_gen;
  -- The series was checked against every resource of the type above: the commit's check by name
  -- need not take a lock per card.
  insert into wire_gen_checked (gen_id, xact) values (v_gen, pg_current_xact_id());

  perform brovix.bvx_open_temp_table('pin_gen_cards');
  truncate pin_gen_cards;
  insert into pin_gen_cards (n, wire_id, account_id)
  select n, nextval('client_wires_seq'), case when r.account_id > 0 then r.account_id end
    from generate_series(r.start_number, r.start_number + r.qty - 1) n;
  if r.account_id = 0 then
    update pin_gen_cards set account_id = nextval('accounts_seq');
    insert into accounts (account_id, client_id, account_cat, name, currency)
    select c.account_id, v_client, 'W', 'PIN ' || bvx_pincards.card_name(c.n, v_digits, r.prefix, r.suffix), r.currency
      from pin_gen_cards c order by c.n;
  end if;
  insert into client_wires (wire_id, service_group_id, account_id, name, source_id, wire_type, begin_dt, end_dt,
                            state_id, gen_log_id, wire_operator_id, wire_qty)
  select c.wire_id, r.service_group_id, c.account_id, bvx_pincards.card_name(c.n, v_digits, r.prefix, r.suffix),
         r.source_id, r.wire_type, v_begin, r.end_dt, r.state_id, v_gen, r.wire_operator_id, r.qty_sum
    from pin_gen_cards c order by c.n;
  insert into client_wire_params (wire_id, param_code, begin_date, value)
  select c.wire_id, 'RAD_USER_PASSWORD_WR', v_begin, bvx_pincards.random_pin(r.pincode_len) from pin_gen_cards c
  union all
  select c.wire_id, 'MAX_SESSIONS_WR', v_begin, r.sessions::text from pin_gen_cards c;
  -- A series that adds more than a tenth of the rows the statistics know (autovacuum's own mark)
  -- has them taken again before the PINs are checked: planned by the statistics of before, the
  -- check compared every new PIN with every PIN (100,000 cards: minutes a round).
  if r.qty * 10 > (select greatest(c.reltuples, 0) from pg_catalog.pg_class c
                    where c.oid = 'brovix.client_wire_params'::regclass) then
    analyze brovix.client_wires, brovix.client_wire_params;
  end if;
  -- A PIN finds its card: one that another valid card holds already, or that repeats within the
  -- run, is drawn again; each new PIN looks for an earlier holder by its value.
  loop
    update client_wire_params p set value = bvx_pincards.random_pin(r.pincode_len)
      from (select p2.client_wire_param_id
              from client_wire_params p2 join pin_gen_cards c on c.wire_id = p2.wire_id
             cross join lateral (select 1 from client_wire_params o join client_wires ow on ow.wire_id = o.wire_id
                                  where o.param_code = 'RAD_USER_PASSWORD_WR' and o.value = p2.value
                                    and o.client_wire_param_id < p2.client_wire_param_id
                                    and (ow.end_dt is null or ow.end_dt >= v_begin)
                                  limit 1) held
             where p2.param_code = 'RAD_USER_PASSWORD_WR') d
     where p.client_wire_param_id = d.client_wire_param_id;
    get diagnostics v_dups = row_count;
    exit when v_dups = 0;
    v_round := v_round + 1;
    if v_round > 20 then
      perform raise_application_error(-20981, 'Не хватает различных PIN-кодов заданной длины');
    end if;
  end loop;
  if r.qty_sum > 0 and r.account_id is not null then
    insert into joper (account_id, ref_id, oper_dt, oper_type, oper_subtype, qty_sum, remark, wire_id)
    select c.account_id, 0, v_begin, 'I', 'r', r.qty_sum, 'Первоначальное зачисление PIN-карты', c.wire_id
      from pin_gen_cards c order by c.n;
  end if;
  get diagnostics v_n = row_count;
  update jt_gen_pincodes set gen_log_id = v_gen, qty_done = r.qty, done_dt = localtimestamp(0)
   where jt_gen_pincode_id = a_id;
  return r.qty;
end
$$;
revoke execute on function bvx_pincards.generate(bigint) from public;

-- GEN_PINCODES: every waiting request of the company, oldest first.
create or replace procedure bvx_pincards.job_gen_pincodes(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_id bigint;
  v_rows bigint := 0;
  v_cards bigint := 0;
begin
  for v_id in select jt_gen_pincode_id from brovix.jt_gen_pincodes
               where company_id = coalesce(a_company_id, 0) and done_dt is null
               order by jt_gen_pincode_id
               for update skip locked loop
    v_cards := v_cards + bvx_pincards.generate(v_id);
    v_rows := v_rows + 1;
  end loop;
  update brovix.jt_status set total_rec = v_cards, processed_rec = v_cards, update_dt = localtimestamp(0)
   where jt_code = 'GEN_PINCODES' and company_id = coalesce(a_company_id, 0);
end
$$;

-- The nominals of cards ("Номиналы карт"): created, changed and deleted by those allowed on
-- wire_nominals; a series keeps the nominal's name, so a deleted nominal leaves its series as
-- they were. The nominal's id (a new one when a_id is null).
create or replace function bvx_pincards.save_nominal(a_id bigint, a_name varchar, a_wire_type char,
  a_expired_period varchar, a_expired_qty bigint, a_qty_units numeric, a_currency varchar, a_pin_length bigint,
  a_card_number_fmt varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('wire_nominals', case when a_id is null then 'C' else 'E' end);
  if coalesce(trim(a_name), '') = '' then
    perform raise_application_error(-20981, 'Укажите название номинала');
  end if;
  if a_expired_period is null or a_expired_period not in ('MM', 'YYYY', 'W', 'Q', 'HH', 'DD') then
    perform raise_application_error(-20982, 'Укажите период действия карты');
  end if;
  if a_pin_length is not null and a_pin_length not between 5 and 20 then
    perform raise_application_error(-20983, 'Пароль пользователя не может быть короче 5 символов или длинее 20');
  end if;
  if exists (select 1 from wire_nominals n where lower(n.name) = lower(trim(a_name))
                                              and n.wire_nominal_id is distinct from a_id) then
    perform raise_application_error(-20984, format('Номинал "%s" уже есть', trim(a_name)));
  end if;
  if a_id is null then
    insert into wire_nominals (name, wire_type, expired_period, expired_qty, qty_units, currency, pin_length,
                               card_number_fmt)
    values (trim(a_name), nullif(a_wire_type, ''), a_expired_period, coalesce(a_expired_qty, 1),
            coalesce(a_qty_units, 0), nullif(a_currency, ''), a_pin_length, nullif(a_card_number_fmt, ''))
    returning wire_nominal_id into v_id;
  else
    update wire_nominals
       set name = trim(a_name), wire_type = nullif(a_wire_type, ''), expired_period = a_expired_period,
           expired_qty = coalesce(a_expired_qty, 1), qty_units = coalesce(a_qty_units, 0),
           currency = nullif(a_currency, ''), pin_length = a_pin_length, card_number_fmt = nullif(a_card_number_fmt, '')
     where wire_nominal_id = a_id;
    if not found then
      perform raise_application_error(-20985, 'Номинал не найден: он уже удалён');
    end if;
  end if;
  return v_id;
end
$$;

create or replace function bvx_pincards.delete_nominal(a_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('wire_nominals', 'D');
  delete from wire_nominals where wire_nominal_id = a_id;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
revoke execute on function bvx_pincards.save_nominal(bigint, varchar, char, varchar, bigint, numeric, varchar, bigint, varchar),
  bvx_pincards.delete_nominal(bigint) from public;
grant execute on function bvx_pincards.save_nominal(bigint, varchar, char, varchar, bigint, numeric, varchar, bigint, varchar),
  bvx_pincards.delete_nominal(bigint) to brovix_staff;

insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values ('GEN_PINCODES', 'Генерация PIN-карт', 'jt_gen_pincodes', 'Создание серии PIN-карт по запросам', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('GEN_PINCODES', 'bvx_pincards.job_gen_pincodes')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
update jt_codes set jt_cat_id = 9, seq = 94 where jt_code = 'GEN_PINCODES' and jt_cat_id is null;
