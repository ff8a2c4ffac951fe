-- "Do not set": what this transaction marked loses its marks again (marks made by others
-- before stay); the caller commits its change without them. Clearing a call's mark is an edit
-- of the call, as a direct update of it would be: the same rights as the marking asks.
create or replace procedure auto_rebill.unmark_cdrs()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8 := pg_current_xact_id_if_assigned();
begin
  if v is null then
    return;
  end if;
  if exists (select 1 from auto_rebill.marks m where m.xact = v and not m.settled and m.kind in ('C', 'Q'))
     or exists (select 1 from auto_rebill.spans p where p.xact = v and not p.settled) then
    perform bvx_rights.check('billing_calls', 'E');
  end if;
  if exists (select 1 from auto_rebill.marks m where m.xact = v and not m.settled and m.kind = 'U') then
    perform bvx_rights.check('unknown_calls', 'E');
  end if;
  with b as (
    delete from auto_rebill.marks m where m.xact = v and not m.settled
    returning m.kind, m.rec_id, m.rec_dt
  ), c as (
    update brovix.billing_calls c set need_rebill = 0
      from b
     where b.kind = 'C' and c.call_id = b.rec_id and c.call_dt = b.rec_dt and c.need_rebill = 1
  ), u as (
    update brovix.unknown_calls u set is_marked = 0
      from b
     where b.kind = 'U' and u.unknown_id = b.rec_id and u.call_dt = b.rec_dt and u.is_marked = 1
  )
  delete from brovix.jt_rebill_calls j using b
   where b.kind = 'Q' and j.call_id = b.rec_id and j.call_dt = b.rec_dt;
  delete from auto_rebill.spans p where p.xact = v and not p.settled;
  delete from auto_rebill.found f where f.xact = v;
end
$$;
