-- The lock of one document's mailing.
create or replace function bvx_bill.mail_lock_key(a_bill_id bigint)
returns bigint
language sql immutable
as $$
  select hashtextextended('bvx_bill.mail_bills:' || a_bill_id, 0)
$$;

-- Takes the documents for this session's mailing, in the order given: taken, or left out as
-- 'busy' (another session is mailing it, or is writing its row now), 'sent' (it has the mark
-- SENT) or 'missing'. Taken documents stay locked until release_mail_documents or the end of
-- the session.
create or replace function bvx_bill.take_mail_documents(a_bill_ids bigint[])
returns table (bill_id bigint, taken boolean, reason varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
#variable_conflict use_column
declare
  v_id bigint;
  v_sent bigint;
begin
  perform bvx_rights.check('bills', 'E');
  select t.bill_state_type_id into v_sent from bill_state_types t where t.code = 'SENT';
  for v_id in select u.id from unnest(coalesce(a_bill_ids, '{}')) with ordinality u(id, n)
               group by u.id order by min(u.n) loop
    bill_id := v_id;
    taken := false;
    reason := null;
    if not exists (select 1 from bills b where b.bill_id = v_id) then
      reason := 'missing';
    elsif not pg_try_advisory_lock(bvx_bill.mail_lock_key(v_id)) then
      reason := 'busy';
    else
      -- The mark is read after the lock: a mailing that held it has committed its marks.
      if exists (select 1 from bill_states s where s.bill_id = v_id and s.bill_state_type_id = v_sent) then
        reason := 'sent';
      else
        perform 1 from bills b where b.bill_id = v_id for update skip locked;
        if not found then
          reason := 'busy';
        end if;
      end if;
      if reason is null then
        taken := true;
      else
        perform pg_advisory_unlock(bvx_bill.mail_lock_key(v_id));
      end if;
    end if;
    return next;
  end loop;
end
$$;

-- Gives back the documents this session took for its mailing.
create or replace function bvx_bill.release_mail_documents(a_bill_ids bigint[])
returns void
language sql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select count(pg_advisory_unlock(bvx_bill.mail_lock_key(u.id)))
    from (select distinct id from unnest(coalesce(a_bill_ids, '{}')) u(id)) u
    join pg_locks l on l.locktype = 'advisory' and l.pid = pg_backend_pid() and l.granted
     and l.classid::bigint = (bvx_bill.mail_lock_key(u.id) >> 32) & 4294967295
     and l.objid::bigint = bvx_bill.mail_lock_key(u.id) & 4294967295 and l.objsubid = 1;
$$;
