create schema if not exists bvx_listing authorization brovix_owner;
grant usage on schema bvx_listing to brovix_staff;

-- A run: this session's rows replaced by one per group, in the order given; a_report_id above 0
-- prints every group with that template, else each group gets its own (0: none found). Returns
-- the number of groups without a template.
create or replace function bvx_listing.fill_doc_list_reports(a_sg_ids bigint[], a_on_date date, a_doc_print_code varchar,
                                                             a_report_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_missing bigint;
begin
  perform bvx_rights.check('$prints', 'B');
  if a_on_date is null then
    raise exception 'Укажите диапазон дат';
  end if;
  delete from lists_report_rows where backend_pid = pg_backend_pid();
  insert into lists_report_rows (sg_id, report_id)
  select u.sg_id,
         coalesce(case when a_report_id > 0 then a_report_id end,
                  get_doc_list_report_id(a_on_date, u.sg_id, null, nullif(a_doc_print_code, ''))::bigint)
    from unnest(a_sg_ids) with ordinality as u(sg_id, n)
   order by u.n;
  select count(*) into v_missing from lists_report_rows where backend_pid = pg_backend_pid() and report_id = 0;
  return v_missing;
end
$$;

grant execute on function bvx_listing.fill_doc_list_reports(bigint[], date, varchar, bigint) to brovix_staff;
