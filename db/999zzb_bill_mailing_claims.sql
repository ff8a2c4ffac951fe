-- Two clerks mailing one selection: a mailing takes its documents for the whole run (a lock of
-- the session, kept across the run's commits) and leaves out those another session is mailing
-- now and those already sent, so that no document goes to its client twice.
set search_path = brovix, oracle, pg_catalog;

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

-- One mail of a group (see its first form): a real mailing (a_mark 1) refuses a document that
-- was marked sent meanwhile, so that it is not mailed twice.
create or replace function bvx_bill.mail_bills(a_bill_ids bigint[], a_to varchar, a_sender varchar, a_copy varchar,
                                               a_subject varchar, a_text varchar, a_files jsonb, a_mark bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  v_sent varchar;
  f jsonb;
begin
  perform bvx_rights.check('bills', 'E');
  if coalesce(trim(a_to), '') = '' then
    perform raise_application_error(-20851, 'Не задан адрес письма');
  end if;
  if exists (select 1 from unnest(coalesce(a_bill_ids, '{}')) u(id) where not exists (select 1 from bills b where b.bill_id = u.id))
     or coalesce(cardinality(a_bill_ids), 0) = 0 then
    perform raise_application_error(-20840, 'Документ не найден');
  end if;
  perform 1 from bills b where b.bill_id = any (a_bill_ids) order by b.bill_id for update;
  if a_mark = 1 then
    select string_agg(coalesce(b.bill_number, '#' || b.bill_id), ', ' order by b.bill_id) into v_sent
      from bills b
     where b.bill_id = any (a_bill_ids)
       and exists (select 1 from bill_states s join bill_state_types t using (bill_state_type_id)
                    where s.bill_id = b.bill_id and t.code = 'SENT');
    if v_sent is not null then
      perform raise_application_error(-20853, format('Документы уже отправлены: %s', v_sent));
    end if;
  end if;
  if a_files is not null and jsonb_typeof(a_files) <> 'array' then
    perform raise_application_error(-20852, 'Файлы письма переданы не списком');
  end if;
  call bvx_mail_queue.begin_mail(v_id, row(coalesce(nullif(a_sender, ''), 'billing'), a_to,
                                          nullif(trim(coalesce(a_copy, '')), ''), a_subject, a_text, 0)::bvx_mail_queue.r_mail_data);
  for f in select * from jsonb_array_elements(coalesce(a_files, '[]')) loop
    call bvx_mail_queue.attach_file(v_id, f ->> 'name', decode(f ->> 'body', 'base64'));
  end loop;
  call bvx_mail_queue.end_mail(v_id, row(0, null, null, null)::bvx_mail_queue.r_mail_queue_params);
  if a_mark = 1 then
    perform bvx_bill.set_state(a_bill_ids, 'SENT', null, 1);
  end if;
  return v_id;
end
$$;
