-- Queues the clients' documents dated in the period whose type the client takes by e-mail (its
-- parameter DOC_TYPES); those queued already are left. The number queued.
create or replace function bvx_billing.queue_bill_mails(a_client_ids bigint[], a_from timestamp, a_to timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('send_bills', 'C');
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20996, 'Неверный диапазон дат!');
  end if;
  insert into jt_bills_send_mail (bill_id)
  select b.bill_id
    from bills b
    join client_contracts k on k.contract_id = b.contract_id
   where k.client_id = any (coalesce(a_client_ids, '{}'))
     and b.bill_date >= date_trunc('day', a_from) and b.bill_date < date_trunc('day', a_to) + interval '1 day'
     and b.doc_type_id::text = any (string_to_array(replace(coalesce(get_client_param(k.client_id, 'DOC_TYPES', 0), ''),
                                                            ' ', ''), ';'))
  on conflict do nothing;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
grant execute on function bvx_billing.queue_bill_mails(bigint[], timestamp, timestamp) to brovix_staff;

-- The address a group's listings go to: its own parameter, else the client's documents address.
create or replace function get_list_email(a_service_group_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(nullif(btrim(get_sgroup_param(g.service_group_id, 'email_calls_rep', 0)), ''),
                  bvx_send_bills.client_email(k.client_id))
    from service_groups g join client_contracts k on k.contract_id = g.contract_id
   where g.service_group_id = a_service_group_id
$$;
grant execute on function get_list_email(bigint) to brovix_staff;
