-- Claims to clients (demands for payment, notifications, offers): the claims with their debt
-- details and the documents they demand, their history of actions and replies, the mails that
-- carry them, and the routines the finance program calls. A claim counts as sent only when the
-- mail sender delivered its mail; the history row of that send is written then, keyed by the
-- mail, never by the session that queued it.

create table if not exists claim_types (
  claim_type_id bigint primary key,
  code          varchar(16) not null unique,
  name          varchar(256) not null,
  report_id     bigint references reports on delete set null,
  mail_header   varchar(1000),
  mail_text     varchar(4000),
  reply_email   varchar(256)
);
insert into claim_types (claim_type_id, code, name) values
  (0, 'CLAIM', 'Претензия'), (1, 'NOTIFICATION', 'Уведомление'), (2, 'OFFER', 'Предложение')
on conflict (claim_type_id) do nothing;

create sequence if not exists client_claims_seq;
create table if not exists client_claims (
  claim_id          bigint primary key default nextval('client_claims_seq'),
  client_id         bigint not null references clients on delete cascade,
  state             smallint not null default 0 check (state in (0, 1)),
  text              varchar(4000),
  claim_date        timestamp(0) not null default localtimestamp(0),
  claim_type_id     bigint not null default 0 references claim_types,
  claim_mode        smallint not null default 0 check (claim_mode in (0, 1)),
  -- The debt of one contract (by contracts) or of one balance account (by account).
  contract_id       bigint references client_contracts on delete set null,
  contract_date     date,
  contract_currency varchar(3),
  claim_sum         numeric,
  contract_names    varchar(2000),
  create_date       timestamp(0) not null default localtimestamp(0),
  account_id        bigint references accounts on delete set null,
  report_id         bigint references reports on delete set null,
  personal_id       bigint
);
create index if not exists client_claims_client_ix on client_claims (client_id, claim_date);
create index if not exists client_claims_date_ix on client_claims (claim_date);

create table if not exists claims_bills (
  claim_id bigint not null references client_claims on delete cascade,
  bill_id  bigint not null references bills on delete cascade,
  primary key (claim_id, bill_id)
);
create index if not exists claims_bills_bill_ix on claims_bills (bill_id);

-- type 0 "Создание", 1 "Отсылка"; the reply is written on a row later.
create sequence if not exists claims_history_seq;
create table if not exists claims_history (
  history_id    bigint primary key default nextval('claims_history_seq'),
  claim_id      bigint not null references client_claims on delete cascade,
  action_date   timestamp(0) not null default localtimestamp(0),
  type          smallint not null check (type in (0, 1)),
  mail_queue_id bigint,
  reply_text    varchar(4000),
  reply_date    timestamp(0),
  reply_user_id bigint,
  personal_id   bigint
);
create index if not exists claims_history_claim_ix on claims_history (claim_id, action_date);
create unique index if not exists claims_history_mail_ux on claims_history (mail_queue_id) where mail_queue_id is not null;

-- The mails queued for claims. A mail to an address typed for the run (is_override) is a test of
-- the form: its delivery is not a send of the claim.
create table if not exists claim_mails (
  mail_queue_id bigint primary key references brovix.mail_queue on delete cascade,
  claim_id      bigint not null references client_claims on delete cascade,
  email_to      varchar(1000) not null,
  is_override   smallint not null default 0 check (is_override in (0, 1))
);
create index if not exists claim_mails_claim_ix on claim_mails (claim_id);

create schema if not exists bvx_claims authorization brovix_owner;
grant usage on schema bvx_claims to brovix_staff;

-- Opens the server transaction of a piece of work on claims: the writing selects that follow
-- stay inside it until the caller commits or rolls back.
create or replace procedure bvx_claims.begin_work()
language plpgsql
as $$
begin
  null;
end
$$;

-- Money as text with two decimals.
create or replace function bvx_claims.money(a numeric)
returns varchar language sql immutable as $$
  select to_char(round(coalesce(a, 0), 2), 'FM999999999999990.00')
$$;

-- Whether an unpaid document is owed: one with a due date once the day a_day (null: the day of
-- a_on_date) is past that date; one without a due date, as soon as its period has begun before
-- a_on_date.
-- Dates come as the programs bind them, as timestamps.
create or replace function bvx_claims.is_owed(a_begin_date timestamp, a_pay_due_dt timestamp,
                                              a_on_date timestamp, a_day timestamp)
returns boolean language sql immutable as $$
  select case when a_pay_due_dt is null then a_begin_date < a_on_date
              else a_pay_due_dt::pg_catalog.date < coalesce(a_day::pg_catalog.date, a_on_date::pg_catalog.date) end
$$;

-- Documents a client owes at a moment (bvx_claims.is_owed), not storno-cancelled and not a storno
-- themselves; of one account (a_account_id) or of every account. In plpgsql, whose body is read
-- when it runs: the due dates are columns of a later file.
drop function if exists bvx_claims.debt_bills(bigint, timestamp, bigint);
drop function if exists bvx_claims.debt_bills(bigint, timestamp, bigint, pg_catalog.date);
drop function if exists bvx_claims.is_owed(timestamp, pg_catalog.date, timestamp, pg_catalog.date);
create or replace function bvx_claims.debt_bills(a_client_id bigint, a_on_date timestamp, a_account_id bigint,
                                                 a_day timestamp default null)
returns table (bill_id bigint, contract_id bigint, currency varchar, total_sum numeric, nds_sum numeric, rest_sum numeric,
               pay_due_dt pg_catalog.date, disconnect_dt pg_catalog.date)
language plpgsql stable
-- One client's documents owed: a few. Planned as the default thousand, a join of them with the
-- documents read every document of every client, once per client of the debtors' list.
rows 5
as $$
begin
  return query
  select b.bill_id, b.contract_id, b.currency::varchar, b.total_sum, coalesce(b.nds_sum, 0), b.total_sum - b.payed_sum,
         b.pay_due_dt, b.disconnect_dt
    from brovix.bills b
   where b.client_id = a_client_id
     and bvx_claims.is_owed(b.begin_date, b.pay_due_dt, a_on_date, a_day)
     and b.total_sum > b.payed_sum
     and b.storno_bill_id is null
     and (a_account_id is null or b.account_id = a_account_id)
     and not exists (select 1 from brovix.bill_states s join brovix.bill_state_types t on t.bill_state_type_id = s.bill_state_type_id
                      where s.bill_id = b.bill_id and t.code = 'STORNED');
end
$$;

-- The debts of a client per contract and currency (mode 0) or of one account per currency
-- (mode 1); each contract is a row of its own, also two contracts begun on the same day.
create or replace function bvx_claims.debts(a_client_id bigint, a_on_date timestamp, a_account_id bigint, a_mode bigint)
returns table (contract_id bigint, currency varchar, contract_date date, contract_name varchar,
               total_sum numeric, nds_sum numeric, rest_sum numeric)
language sql stable as $$
  select case when a_mode = 1 then null else d.contract_id end, d.currency,
         case when a_mode = 1 then null else min(cc.begin_dt)::date end,
         string_agg(distinct cc.ident, ', '),
         sum(d.total_sum), sum(d.nds_sum), sum(d.rest_sum)
    from bvx_claims.debt_bills(a_client_id, a_on_date, case when a_mode = 1 then a_account_id end) d
    left join brovix.client_contracts cc on cc.contract_id = d.contract_id
   group by case when a_mode = 1 then null else d.contract_id end, d.currency
  having sum(d.rest_sum) > 0
   order by 3 nulls first, 2, 1
$$;

-- The text of a claim from its details.
create or replace function bvx_claims.claim_text(a_client_name varchar, a_claim_date timestamp, a_sum numeric,
                                                 a_currency varchar, a_contract_names varchar, a_account_name varchar,
                                                 a_mode bigint)
returns varchar language sql immutable as $$
  select format('Уважаемый клиент %s! По состоянию на %s за Вами числится задолженность %s %s %s. '
                'Просим погасить задолженность в течение 10 дней.',
                a_client_name, to_char(a_claim_date, 'DD.MM.YYYY'), bvx_claims.money(a_sum), coalesce(a_currency, ''),
                case when a_mode = 1 then format('по балансовому счёту %s', coalesce(a_account_name, ''))
                     else format('по договорам: %s', coalesce(a_contract_names, '')) end)
$$;

-- The claim's row, locked; raises when it is gone.
create or replace function bvx_claims.lock_claim(a_claim_id bigint)
returns brovix.client_claims language plpgsql as $$
declare
  r brovix.client_claims;
begin
  select * into r from brovix.client_claims where claim_id = a_claim_id for update;
  if not found then
    perform raise_application_error(-20885, format('Обращение %s не найдено', a_claim_id));
  end if;
  return r;
end
$$;

-- The documents a claim demands as text (its enclosure), each with its due date when it has one
-- (plpgsql as debt_bills).
create or replace function bvx_claims.get_claim_docs(a_claim_id bigint)
returns varchar language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return (
    select string_agg(format('Счёт № %s от %s на сумму %s %s', coalesce(b.bill_number, b.bill_id::text),
                             to_char(b.bill_date, 'DD.MM.YYYY'), bvx_claims.money(b.total_sum), coalesce(b.currency, ''))
                      || coalesce(', срок оплаты ' || to_char(b.pay_due_dt, 'DD.MM.YYYY'), ''),
                      '; ' order by b.bill_date, b.bill_id)
      from claims_bills cb join bills b on b.bill_id = cb.bill_id
     where cb.claim_id = a_claim_id);
end
$$;

-- Creates a claim with its default details, text and debt bills, and the history row of its
-- creation; no check of rights (the callers check).
create or replace function bvx_claims.make_claim(a_client_id bigint, a_on_date timestamp, a_claim_type bigint,
                                                 a_mode bigint, a_account_id bigint, a_contract_id bigint,
                                                 a_currency varchar)
returns bigint language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  insert into client_claims (client_id, claim_date, claim_type_id, claim_mode, account_id, contract_id,
                             contract_currency, personal_id)
  values (a_client_id, a_on_date, coalesce(a_claim_type, 0), coalesce(a_mode, 0),
          case when a_mode = 1 then a_account_id end, case when a_mode = 1 then null else a_contract_id end,
          a_currency, bvx_current_personal_id())
  returning claim_id into v_id;
  if coalesce(a_claim_type, 0) = 0 then
    perform bvx_claims.fill_details(v_id);
    perform bvx_claims.fill_text(v_id);
    perform bvx_claims.fill_bills(v_id);
  end if;
  insert into claims_history (claim_id, action_date, type, personal_id)
  values (v_id, localtimestamp(0), 0, bvx_current_personal_id());
  return v_id;
end
$$;

-- The default debt of a claim on its date: its contract (or account) and currency.
create or replace function bvx_claims.fill_details(a_claim_id bigint)
returns void language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r client_claims;
  d record;
begin
  r := bvx_claims.lock_claim(a_claim_id);
  select sum(x.rest_sum) rest, string_agg(x.contract_name, ', ') names, min(x.contract_date) cdate,
         min(x.currency) curr
    into d
    from bvx_claims.debts(r.client_id, r.claim_date, r.account_id, r.claim_mode) x
   where (r.claim_mode = 1 or r.contract_id is null or x.contract_id = r.contract_id)
     and (r.contract_currency is null or x.currency = r.contract_currency);
  update client_claims
     set claim_sum = coalesce(d.rest, 0), contract_names = d.names,
         contract_date = case when r.claim_mode = 1 then null else coalesce(d.cdate, contract_date) end,
         contract_currency = coalesce(d.curr, contract_currency)
   where claim_id = a_claim_id;
end
$$;

create or replace function bvx_claims.fill_text(a_claim_id bigint)
returns void language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  update client_claims cl
     set text = bvx_claims.claim_text(c.name, cl.claim_date, cl.claim_sum, cl.contract_currency, cl.contract_names,
                                      nullif(concat_ws(';', a.name, a.remark), ''), cl.claim_mode)
    from clients c, client_claims x
    left join accounts a on a.account_id = x.account_id
   where cl.claim_id = a_claim_id and x.claim_id = cl.claim_id and c.client_id = cl.client_id;
end
$$;

create or replace function bvx_claims.fill_bills(a_claim_id bigint)
returns void language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r client_claims;
begin
  r := bvx_claims.lock_claim(a_claim_id);
  delete from claims_bills where claim_id = a_claim_id;
  insert into claims_bills (claim_id, bill_id)
  select a_claim_id, d.bill_id
    from bvx_claims.debt_bills(r.client_id, r.claim_date, case when r.claim_mode = 1 then r.account_id end) d
   where (r.claim_mode = 1 or r.contract_id is null or d.contract_id = r.contract_id)
     and (r.contract_currency is null or d.currency = r.contract_currency);
end
$$;

-- Claims for many clients (or balance accounts, mode 1) in one piece of work: one claim per
-- contract and currency in debt (per account and currency in mode 1); clients without debts
-- get none. The ids of the claims made, in the order of the clients.
create or replace function bvx_claims.create_claims(a_client_ids bigint[], a_account_ids bigint[], a_on_date timestamp,
                                                    a_claim_type bigint, a_mode bigint)
returns bigint[] language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_ids bigint[];
  v_clients bigint[];
  v_contracts bigint[];
  v_currencies varchar[];
  v_accounts bigint[];
  v_missing bigint;
  v_personal bigint := bvx_current_personal_id();
begin
  perform bvx_rights.check('client_claims', 'C');
  if a_on_date is null then
    perform raise_application_error(-20886, 'Укажите дату обращения');
  end if;
  if a_mode = 1 then
    -- An account that is not there is refused, never turned into a claim for client 0.
    select min(i) into v_missing from unnest(a_account_ids) i where not exists (select 1 from accounts a where a.account_id = i);
    if v_missing is not null then
      perform raise_application_error(-20887, format('Балансовый счёт %s не найден', v_missing));
    end if;
  end if;
  with src as (
    select case when a_mode = 1 then a.client_id else u.i end client_id,
           case when a_mode = 1 then u.i end account_id, u.n
      from unnest(case when a_mode = 1 then a_account_ids else a_client_ids end) with ordinality u(i, n)
      left join accounts a on a_mode = 1 and a.account_id = u.i
  ), deb as (
    select s.n, s.client_id, s.account_id, b.contract_id, b.currency, b.bill_id, b.total_sum - b.payed_sum rest,
           b.begin_date
      from src s
      join bills b on b.client_id = s.client_id
     where bvx_claims.is_owed(b.begin_date, b.pay_due_dt, a_on_date, null) and b.total_sum > b.payed_sum
       and b.storno_bill_id is null and (s.account_id is null or b.account_id = s.account_id)
       and not exists (select 1 from bill_states st join bill_state_types t on t.bill_state_type_id = st.bill_state_type_id
                        where st.bill_id = b.bill_id and t.code = 'STORNED')
  ), grp as (
    select d.n, d.client_id, d.account_id, case when a_mode = 1 then null else d.contract_id end contract_id, d.currency,
           sum(d.rest) rest
      from deb d
     group by d.n, d.client_id, d.account_id, case when a_mode = 1 then null else d.contract_id end, d.currency
    having sum(d.rest) > 0
  ), ins as (
    -- The text is written with the row: no second pass over the new claims.
    insert into client_claims (client_id, claim_date, claim_type_id, claim_mode, account_id, contract_id, contract_date,
                               contract_currency, claim_sum, contract_names, personal_id, text)
    select g.client_id, a_on_date, coalesce(a_claim_type, 0), coalesce(a_mode, 0), g.account_id, g.contract_id,
           cc.begin_dt::date, g.currency, g.rest, cc.ident, v_personal,
           bvx_claims.claim_text(c.name, a_on_date, g.rest, g.currency, cc.ident,
                                 nullif(concat_ws(';', a.name, a.remark), ''), coalesce(a_mode, 0))
      from grp g
      join clients c on c.client_id = g.client_id
      left join client_contracts cc on cc.contract_id = g.contract_id
      left join accounts a on a.account_id = g.account_id
     order by g.n, cc.begin_dt, g.contract_id, g.currency
    returning claim_id, client_id, contract_id, contract_currency, account_id
  )
  -- The new claims, kept in arrays for the two statements after (a handful per call).
  select coalesce(array_agg(claim_id order by claim_id), '{}'), array_agg(client_id order by claim_id),
         array_agg(contract_id order by claim_id), array_agg(contract_currency order by claim_id),
         array_agg(account_id order by claim_id)
    into v_ids, v_clients, v_contracts, v_currencies, v_accounts
    from ins;

  insert into claims_bills (claim_id, bill_id)
  select t.claim_id, b.bill_id
    from unnest(v_ids, v_clients, v_contracts, v_currencies, v_accounts) t(claim_id, client_id, contract_id, currency, account_id)
    join bills b on b.client_id = t.client_id and b.currency = t.currency
                and (t.account_id is null or b.account_id = t.account_id)
                and (t.contract_id is null or b.contract_id = t.contract_id)
   where bvx_claims.is_owed(b.begin_date, b.pay_due_dt, a_on_date, null) and b.total_sum > b.payed_sum
     and b.storno_bill_id is null and (a_mode = 1 or t.contract_id is not null or b.contract_id is null)
     and not exists (select 1 from bill_states st join bill_state_types ty on ty.bill_state_type_id = st.bill_state_type_id
                      where st.bill_id = b.bill_id and ty.code = 'STORNED');

  insert into claims_history (claim_id, action_date, type, personal_id)
  select t.claim_id, localtimestamp(0), 0, v_personal from unnest(v_ids) t(claim_id);
  return v_ids;
end
$$;

-- The claims of one client as the interactive creation opens them: one per contract and
-- currency in debt, or one notification (type 1) without contract when there is no debt.
create or replace function bvx_claims.create_client_claims(a_client_id bigint, a_on_date timestamp, a_claim_type bigint,
                                                           a_account_id bigint, a_mode bigint)
returns bigint[] language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d record;
  v_ids bigint[] := '{}';
begin
  perform bvx_rights.check('client_claims', 'C');
  if a_on_date is null then
    perform raise_application_error(-20886, 'Укажите дату обращения');
  end if;
  if not exists (select 1 from clients where client_id = a_client_id) then
    perform raise_application_error(-20888, format('Клиент %s не найден', a_client_id));
  end if;
  if a_mode = 1 and not exists (select 1 from accounts where account_id = a_account_id and client_id = a_client_id) then
    perform raise_application_error(-20887, format('Балансовый счёт %s не найден', coalesce(a_account_id::text, '')));
  end if;
  for d in select * from bvx_claims.debts(a_client_id, a_on_date, a_account_id, a_mode) loop
    v_ids := v_ids || bvx_claims.make_claim(a_client_id, a_on_date, a_claim_type, a_mode, a_account_id, d.contract_id, d.currency);
  end loop;
  if cardinality(v_ids) = 0 then
    v_ids := array[bvx_claims.make_claim(a_client_id, a_on_date, 1, 0, null, null, null)];
  end if;
  return v_ids;
end
$$;

-- One claim of a client's debt (a contract and currency of bvx_claims.debts; both null: a
-- notification without debts), for the editor to open in the same piece of work.
create or replace function bvx_claims.create_client_claim(a_client_id bigint, a_on_date timestamp, a_contract_id bigint,
                                                          a_currency varchar, a_claim_type bigint, a_account_id bigint,
                                                          a_mode bigint)
returns bigint language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'C');
  if a_on_date is null then
    perform raise_application_error(-20886, 'Укажите дату обращения');
  end if;
  if not exists (select 1 from clients where client_id = a_client_id) then
    perform raise_application_error(-20888, format('Клиент %s не найден', a_client_id));
  end if;
  if a_mode = 1 and not exists (select 1 from accounts where account_id = a_account_id and client_id = a_client_id) then
    perform raise_application_error(-20887, format('Балансовый счёт %s не найден', coalesce(a_account_id::text, '')));
  end if;
  if a_currency is null then
    return bvx_claims.make_claim(a_client_id, a_on_date, 1, 0, null, null, null);
  end if;
  return bvx_claims.make_claim(a_client_id, a_on_date, a_claim_type, a_mode, a_account_id, a_contract_id, a_currency);
end
$$;

-- Writes a claim as the editor holds it (a_claim_id null: a new one, its id returned). The
-- creation row of the history comes with a new claim.
create or replace function bvx_claims.save_claim(a_claim_id bigint, a_client_id bigint, a_claim_type_id bigint,
                                                 a_claim_mode bigint, a_claim_date timestamp, a_create_date timestamp,
                                                 a_text varchar, a_contract_date date, a_contract_names varchar,
                                                 a_claim_sum numeric, a_account_id bigint, a_report_id bigint)
returns bigint language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_claim_id;
begin
  if a_claim_date is null then
    perform raise_application_error(-20886, 'Укажите дату обращения');
  end if;
  if not exists (select 1 from claim_types where claim_type_id = a_claim_type_id) then
    perform raise_application_error(-20889, format('Тип обращения %s не найден', coalesce(a_claim_type_id::text, '')));
  end if;
  if a_claim_mode = 1 and a_account_id is not null
     and not exists (select 1 from accounts where account_id = a_account_id and client_id = a_client_id) then
    perform raise_application_error(-20887, format('Балансовый счёт %s не найден', a_account_id));
  end if;
  if v_id is null then
    perform bvx_rights.check('client_claims', 'C');
    insert into client_claims (client_id, claim_type_id, claim_mode, claim_date, create_date, text, contract_date,
                               contract_names, claim_sum, account_id, report_id, personal_id)
    values (a_client_id, a_claim_type_id, coalesce(a_claim_mode, 0), a_claim_date, coalesce(a_create_date, localtimestamp(0)),
            a_text, a_contract_date, a_contract_names, a_claim_sum,
            case when a_claim_mode = 1 then a_account_id end, nullif(a_report_id, 0), bvx_current_personal_id())
    returning claim_id into v_id;
    insert into claims_history (claim_id, action_date, type, personal_id)
    values (v_id, localtimestamp(0), 0, bvx_current_personal_id());
  else
    perform bvx_rights.check('client_claims', 'E');
    perform bvx_claims.lock_claim(v_id);
    update client_claims
       set claim_type_id = a_claim_type_id, claim_mode = coalesce(a_claim_mode, 0), claim_date = a_claim_date,
           create_date = coalesce(a_create_date, create_date), text = a_text, contract_date = a_contract_date,
           contract_names = a_contract_names, claim_sum = a_claim_sum,
           account_id = case when a_claim_mode = 1 then a_account_id end,
           contract_id = case when a_claim_mode = 1 then null else contract_id end,
           report_id = nullif(a_report_id, 0)
     where claim_id = v_id;
  end if;
  return v_id;
end
$$;

-- The editor's tools on a claim for payment: the default details, the text from the details,
-- the default debt bills. Other claim types have none.
create or replace procedure bvx_claims.return_claim_details(a_claim_id bigint)
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'E');
  if (bvx_claims.lock_claim(a_claim_id)).claim_type_id = 0 then
    perform bvx_claims.fill_details(a_claim_id);
  end if;
end
$$;

create or replace procedure bvx_claims.recreate_claim_str(a_claim_id bigint)
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'E');
  if (bvx_claims.lock_claim(a_claim_id)).claim_type_id = 0 then
    perform bvx_claims.fill_text(a_claim_id);
  end if;
end
$$;

create or replace procedure bvx_claims.recreate_debt_bills_for_claim(a_claim_id bigint)
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'E');
  if (bvx_claims.lock_claim(a_claim_id)).claim_type_id = 0 then
    perform bvx_claims.fill_bills(a_claim_id);
  end if;
end
$$;

create or replace procedure bvx_claims.delete_debt_bill(a_claim_id bigint, a_bill_id bigint)
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'E');
  perform bvx_claims.lock_claim(a_claim_id);
  delete from claims_bills where claim_id = a_claim_id and bill_id = a_bill_id;
end
$$;

-- The sent mark, set and cleared by hand.
create or replace procedure bvx_claims.set_state(a_claim_id bigint, a_state bigint)
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'E');
  perform bvx_claims.lock_claim(a_claim_id);
  update client_claims set state = case when a_state = 1 then 1 else 0 end where claim_id = a_claim_id;
end
$$;

-- A send made by other means, at the moment given (null: now).
create or replace procedure bvx_claims.fict_send(a_claim_id bigint, a_dt timestamp)
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'E');
  perform bvx_claims.lock_claim(a_claim_id);
  insert into claims_history (claim_id, action_date, type, personal_id)
  values (a_claim_id, coalesce(a_dt, localtimestamp(0)), 1, bvx_current_personal_id());
end
$$;

-- A claim that was sent keeps its history: it is not deleted.
create or replace procedure bvx_claims.delete_claim(a_claim_id bigint)
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'D');
  perform bvx_claims.lock_claim(a_claim_id);
  if exists (select 1 from claims_history where claim_id = a_claim_id and type = 1)
     or exists (select 1 from claim_mails m join brovix.mail_queue q on q.mail_queue_id = m.mail_queue_id
                 where m.claim_id = a_claim_id and m.is_override = 0 and q.process_state in ('queued', 'sent')) then
    perform raise_application_error(-20890, 'Обращение отослано клиенту и не может быть удалено');
  end if;
  delete from client_claims where claim_id = a_claim_id;
end
$$;

-- The reply of the client, on a history row; the user who records it is the replier's scribe.
create or replace procedure bvx_claims.save_reply(a_history_id bigint, a_text varchar, a_date timestamp)
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_claims', 'E');
  update claims_history
     set reply_text = a_text, reply_date = coalesce(a_date, localtimestamp(0)), reply_user_id = bvx_current_personal_id()
   where history_id = a_history_id;
  if not found then
    perform raise_application_error(-20891, format('Строка истории %s не найдена', a_history_id));
  end if;
end
$$;

-- The address a claim of the client is mailed to: its claims address, else its e-mail.
create or replace function bvx_claims.client_email(a_client_id bigint)
returns varchar language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(nullif(btrim(get_client_param(a_client_id, 'client_email_calls_rep', 0)), ''),
                  nullif(btrim(get_client_param(a_client_id, 'EMAIL', 0)), ''),
                  bvx_send_bills.client_email(a_client_id))
$$;

-- Why the claim is not mailed to its client again (null: it may be): it is marked sent (its mail
-- was delivered, or the mark was set by hand), or its mail still waits for the mail sender. A
-- test run to a typed address counts for neither.
create or replace function bvx_claims.sent_note(a_claim_id bigint)
returns varchar language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case
           when cl.state = 1 then format('Обращение %s уже отослано%s', a_claim_id,
                                         ' ' || (select to_char(max(h.action_date), 'DD.MM.YYYY HH24:MI') from claims_history h
                                                  where h.claim_id = cl.claim_id and h.type = 1))
           when exists (select 1 from claim_mails m join mail_queue q on q.mail_queue_id = m.mail_queue_id
                         where m.claim_id = a_claim_id and m.is_override = 0 and q.process_state in ('open', 'queued'))
             then format('Письмо обращения %s уже ждёт отправки', a_claim_id)
         end
    from client_claims cl
   where cl.claim_id = a_claim_id
$$;

-- Queues the mail of a claim with its form as the attachment, in the caller's transaction; the
-- mail sender takes it only once that is committed. The mail's id.
create or replace function bvx_claims.queue_mail(a_claim_id bigint, a_email_to varchar, a_is_override bigint,
                                                 a_file_name varchar, a_body bytea)
returns bigint language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r client_claims;
  t claim_types;
  v_id bigint;
begin
  perform bvx_rights.check('client_claims', 'E');
  r := bvx_claims.lock_claim(a_claim_id);
  select * into t from claim_types where claim_type_id = r.claim_type_id;
  if nullif(btrim(a_email_to), '') is null then
    perform raise_application_error(-20892, 'Не указан адрес письма');
  end if;
  if a_body is null or length(a_body) = 0 then
    perform raise_application_error(-20893, 'Нет файла обращения');
  end if;
  -- A claim goes to its client once (see sent_note).
  if coalesce(a_is_override, 0) <> 1 then
    perform raise_application_error(-20894, n) from (select bvx_claims.sent_note(a_claim_id) n) x where n is not null;
  end if;
  call bvx_mail_queue.begin_mail(v_id, row(t.reply_email, btrim(a_email_to), null, t.mail_header, t.mail_text, 0)::bvx_mail_queue.r_mail_data);
  call bvx_mail_queue.attach_file(v_id, coalesce(nullif(a_file_name, ''), 'claims.pdf'), a_body);
  call bvx_mail_queue.end_mail(v_id, row(0, null, null, format('Обращение %s', a_claim_id))::bvx_mail_queue.r_mail_queue_params);
  insert into claim_mails (mail_queue_id, claim_id, email_to, is_override)
  values (v_id, a_claim_id, btrim(a_email_to), case when a_is_override = 1 then 1 else 0 end);
  return v_id;
end
$$;

-- The send of a claim is recorded when the mail sender delivered its mail.
create or replace function bvx_claims.mail_sent_trg()
returns trigger language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  insert into claims_history (claim_id, action_date, type, mail_queue_id)
  select m.claim_id, coalesce(new.process_dt, localtimestamp(0)), 1, m.mail_queue_id
    from claim_mails m
   where m.mail_queue_id = new.mail_queue_id and m.is_override = 0
  on conflict (mail_queue_id) where mail_queue_id is not null do nothing;
  -- Delivered to the client: the claim is sent (the mark is cleared by hand to send it again).
  update client_claims cl set state = 1
   where cl.state <> 1
     and cl.claim_id in (select m.claim_id from claim_mails m where m.mail_queue_id = new.mail_queue_id and m.is_override = 0);
  return null;
end
$$;

grant select on claim_types, client_claims, claims_bills, claims_history, claim_mails to brovix_staff;
grant execute on all functions in schema bvx_claims to brovix_staff;
grant execute on all procedures in schema bvx_claims to brovix_staff;
revoke execute on function bvx_claims.make_claim(bigint, timestamp, bigint, bigint, bigint, bigint, varchar),
                           bvx_claims.fill_details(bigint), bvx_claims.fill_text(bigint), bvx_claims.fill_bills(bigint),
                           bvx_claims.mail_sent_trg()
  from public, brovix_staff;
