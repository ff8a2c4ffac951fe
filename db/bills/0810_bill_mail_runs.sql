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

-- The address of a client whose documents carry none: its address for call reports, else its EMAIL.
create or replace function bvx_bill.client_mail_address(a_client_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(nullif(btrim(get_client_param(a_client_id, 'client_email_calls_rep', 0)), ''),
                  nullif(btrim(get_client_param(a_client_id, 'EMAIL', 0)), ''))::varchar
$$;
