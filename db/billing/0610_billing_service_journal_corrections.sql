-- The service journal's one road for every writer: an operation is live until a document bills
-- it; a billed operation is never changed or deleted, a change after billing is a storno of it
-- (a row with the negated amount and volumes, storno_of naming it, storned_by marking it) plus a
-- new live operation. Kinds: P periodic charge, U usage (rated records), D discount, N minimum-
-- payment top-up, T agency fee, B promotion bonus, M entered by hand.

alter table soper add column if not exists storno_of  bigint references soper;
alter table soper add column if not exists storned_by bigint references soper;
create index if not exists soper_storno_of_ix on soper (storno_of) where storno_of is not null;

-- A storno carries its operation's volumes negated.
alter table soper drop constraint if exists soper_volumes_ck;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'soper'::regclass and k.conname = 'soper_volumes_ck') then
    alter table soper add constraint soper_volumes_ck check (storno_of is not null or (coalesce(value_sum, 0) >= 0 and coalesce(tvalue_sum, 0) >= 0 and coalesce(p_tvalue_sum, 0) >= 0 and coalesce(cnt_sum, 0) >= 0));
  end if;
end
$$;
alter table soper drop constraint if exists soper_oper_subtype_ck;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'soper'::regclass and k.conname = 'soper_oper_subtype_ck') then
    alter table soper add constraint soper_oper_subtype_ck check (oper_subtype in ('D', 'C', 'F', 'B', 't', 'R', 'U', 'H', 'Q', 'Y'));
  end if;
end
$$;

-- One live operation per service, kind, subtype and period start for the kinds a job keeps;
-- stornos and the operations they reverse stand beside it.
drop index if exists soper_periodic_month_uk;
create unique index if not exists soper_periodic_month_uk on soper (service_id, date_from)
  where oper_kind = 'P' and storno_of is null and storned_by is null;
create unique index if not exists soper_live_uk on soper (service_id, oper_kind, coalesce(oper_subtype, '-'), date_from)
  where oper_kind in ('U', 'D', 'N', 'B') and storno_of is null and storned_by is null;

-- Reverses a billed operation: the storno is live (the next document bills it) and has the
-- operation's period and date, so that the month it corrects is the one it is billed with.
create or replace function bvx_money.storno(a_soper_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  o brovix.soper%rowtype;
  v_id bigint;
begin
  select * into o from brovix.soper where soper_id = a_soper_id for update;
  if not found then
    perform raise_application_error(-20990, format('Операция %s не найдена', a_soper_id));
  end if;
  if o.storned_by is not null or o.storno_of is not null then
    perform raise_application_error(-20991, format('Операция %s уже сторнирована или сама является сторно', a_soper_id));
  end if;
  if o.bill_id is null and o.bill_entry_id is null then
    perform raise_application_error(-20992, format('Операция %s не выставлена: сторно не нужно', a_soper_id));
  end if;
  insert into brovix.soper (service_id, oper_dt, oper_kind, oper_subtype, date_from, date_to, amount, value_sum,
                            tvalue_sum, p_tvalue_sum, cnt_sum, wire_id, is_auto, remark, storno_of)
  values (o.service_id, o.oper_dt, o.oper_kind, o.oper_subtype, o.date_from, o.date_to, -o.amount, -o.value_sum,
          -o.tvalue_sum, -o.p_tvalue_sum, -o.cnt_sum, o.wire_id, o.is_auto,
          left('Сторно операции ' || o.soper_id, 256), o.soper_id)
  returning soper_id into v_id;
  update brovix.soper set storned_by = v_id, update_dt = localtimestamp(0) where soper_id = a_soper_id;
  return v_id;
end
$$;

-- Makes the live operation of a service, kind, subtype and period start say what it should: a
-- new one, an unbilled one updated, a billed one left as it is when equal, else reversed and a
-- new one beside it; a null amount takes the operation away (an unbilled one deleted, a billed
-- one reversed). Returns 1 when it changed the journal, else 0.
create or replace function bvx_money.set_oper(
  a_service_id bigint, a_kind char, a_subtype char, a_date_from timestamp, a_date_to timestamp, a_oper_dt timestamp,
  a_amount numeric, a_value_sum numeric default null, a_tvalue_sum numeric default null,
  a_p_tvalue_sum numeric default null, a_cnt_sum bigint default null, a_remark varchar default null)
returns integer
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  o brovix.soper%rowtype;
begin
  select * into o from brovix.soper s
   where s.service_id = a_service_id and s.oper_kind = a_kind and s.oper_subtype is not distinct from a_subtype
     and s.date_from = a_date_from and s.storno_of is null and s.storned_by is null
   for update;
  if found and o.amount = a_amount and o.value_sum is not distinct from a_value_sum
     and o.tvalue_sum is not distinct from a_tvalue_sum and o.p_tvalue_sum is not distinct from a_p_tvalue_sum
     and o.cnt_sum is not distinct from a_cnt_sum and o.date_to is not distinct from a_date_to then
    return 0;
  end if;
  if found and o.bill_id is null and o.bill_entry_id is null then
    if a_amount is null then
      delete from brovix.soper where soper_id = o.soper_id;
    else
      update brovix.soper
         set amount = a_amount, value_sum = a_value_sum, tvalue_sum = a_tvalue_sum, p_tvalue_sum = a_p_tvalue_sum,
             cnt_sum = a_cnt_sum, date_to = a_date_to, oper_dt = a_oper_dt, remark = coalesce(a_remark, remark),
             update_dt = localtimestamp(0)
       where soper_id = o.soper_id;
    end if;
    return 1;
  end if;
  if found then
    perform bvx_money.storno(o.soper_id);
  elsif a_amount is null then
    return 0;
  end if;
  if a_amount is not null then
    insert into brovix.soper (service_id, oper_dt, oper_kind, oper_subtype, date_from, date_to, amount, value_sum,
                              tvalue_sum, p_tvalue_sum, cnt_sum, remark)
    values (a_service_id, a_oper_dt, a_kind, a_subtype, a_date_from, a_date_to, a_amount, a_value_sum, a_tvalue_sum,
            a_p_tvalue_sum, a_cnt_sum, a_remark);
  end if;
  return 1;
end
$$;

revoke execute on function bvx_money.storno(bigint),
  bvx_money.set_oper(bigint, char, char, timestamp, timestamp, timestamp, numeric, numeric, numeric, numeric, bigint,
                     varchar) from public, brovix_staff;
