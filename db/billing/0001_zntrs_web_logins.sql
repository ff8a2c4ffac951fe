create schema if not exists zntrs_clnt_wzrd;
grant usage on schema zntrs_clnt_wzrd to brovix_staff;

-- The four marks, for a set of clients in one unit; only subscribers whose step is not done yet.
create or replace procedure zntrs_clnt_wzrd.mark_clients(a_client_ids bigint[], a_action varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  if a_action not in ('mark_wbd', 'unmark_wbd', 'mark_hbd', 'unmark_hbd') then
    perform raise_application_error(-20992, 'Неизвестная отметка ' || a_action);
  end if;
  update zntrs_subscribers s
     set nt_will_be_deleted_chk = case a_action when 'mark_wbd' then 1 when 'unmark_wbd' then 0
                                   else s.nt_will_be_deleted_chk end,
         nt_has_been_deleted_chk = case a_action when 'mark_hbd' then 1 when 'unmark_hbd' then 0
                                    else s.nt_has_been_deleted_chk end
   where s.client_id = any(a_client_ids) and s.is_abonent = 1
     and case when a_action like '%wbd' then s.nt_will_be_deleted_dt else s.nt_has_been_deleted_dt end is null;
end
$$;

-- The warning before deletion, for a set of subscribers in one unit; its notices are queued.
create or replace procedure zntrs_clnt_wzrd.warn_clients_about_deletion(a_client_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  with warned as (
    update zntrs_subscribers s set nt_will_be_deleted_dt = localtimestamp(0), nt_will_be_deleted_chk = 1
     where s.client_id = any(a_client_ids) and s.is_abonent = 1 and s.nt_will_be_deleted_dt is null
    returning s.client_id)
  insert into zntrs_client_notices (client_id, kind) select w.client_id, 'WBD' from warned w;
end
$$;
