do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'soper_oper_subtype_ck') then
    alter table soper add constraint soper_oper_subtype_ck check (oper_subtype in ('D', 'C', 'F', 'B', 't'));
  end if;
  if not exists (select 1 from pg_constraint where conname = 'soper_is_auto_ck') then
    alter table soper add constraint soper_is_auto_ck check (is_auto in (0, 1));
  end if;
  if not exists (select 1 from pg_constraint where conname = 'soper_volumes_ck') then
    alter table soper add constraint soper_volumes_ck
      check (coalesce(value_sum, 0) >= 0 and coalesce(tvalue_sum, 0) >= 0 and coalesce(p_tvalue_sum, 0) >= 0
             and coalesce(cnt_sum, 0) >= 0);
  end if;
end
$$;

-- An agency fee is charged on the fee records of its service, tariff group, traffic group and
-- period (its last day included): their number and rated volume are what the operation was
-- charged for, the payable part being that of the records that cost something.
create or replace procedure bvx_agent_fees.set_soper_volumes(a_soper_id bigint)
language plpgsql
as $$
begin
  update soper so
     set cnt_sum = x.n, tvalue_sum = x.tvalue, p_tvalue_sum = x.paid
    from (select count(f.agency_fee_id) n, coalesce(sum(coalesce(f.tvalue, 0)), 0) tvalue,
                 coalesce(sum(coalesce(f.tvalue, 0)) filter (where coalesce(f.cost, 0) <> 0), 0) paid
            from agency_fees_opers o
            join soper s on s.soper_id = o.soper_id
            left join agency_fees f on f.service_id = s.service_id and f.sg_id = o.sg_id and f.tr_sg_id = o.tr_sg_id
                                   and f.call_dt >= o.date_from and f.call_dt < o.date_to + interval '1 day'
           where o.soper_id = a_soper_id) x
   where so.soper_id = a_soper_id;
end
$$;

create or replace function bvx_soper_agency_fee_volumes()
returns trigger
language plpgsql
as $$
begin
  call bvx_agent_fees.set_soper_volumes(new.soper_id);
  return new;
end
$$;
drop trigger if exists agency_fees_opers_volumes_t on agency_fees_opers;
create or replace trigger agency_fees_opers_volumes_t after insert on agency_fees_opers
  for each row execute function bvx_soper_agency_fee_volumes();

-- The agency fees counted before.
do $$
declare
  r record;
begin
  for r in select o.soper_id from agency_fees_opers o join soper s on s.soper_id = o.soper_id where s.cnt_sum is null loop
    call bvx_agent_fees.set_soper_volumes(r.soper_id);
  end loop;
end
$$;
