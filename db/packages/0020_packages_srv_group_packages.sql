-- Tariff packages of a service group, each for a period: the session table through which the
-- programs hand package rows of service groups to the server's checks, and the check that marks
-- the rows whose periods cross another row of the same group covering the same services.

insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('service_group_packages_temp',
   'service_group_id bigint, tariff_package_id bigint, cause bigint not null default 0, '
   'begin_dt timestamp(0), end_dt timestamp(0), old_begin_dt timestamp(0), old_end_dt timestamp(0), '
   'op_type varchar(1), crossed smallint not null default 0', 'preserve rows')
on conflict (table_name) do nothing;

-- The service types a package covers: those its details name, and every type of the accounting
-- type of a detail that names none.
create or replace function bvx_tar_pack.package_service_types(a_tariff_package_id bigint)
returns table (service_type_id bigint)
language sql stable
as $$
  select d.service_type_id
    from tariff_package_details d
   where d.tariff_package_id = a_tariff_package_id and coalesce(d.service_type_id, 0) <> 0
  union
  select st.service_type_id
    from tariff_package_details d
    join service_types st on st.accounting_type = d.accounting_type
   where d.tariff_package_id = a_tariff_package_id and coalesce(d.service_type_id, 0) = 0
$$;

-- Sets crossed on every cause-1 row that crosses another cause-1 row of its service group: the
-- periods overlap (ends inclusive, a null end open) and the packages cover a common service type,
-- or it is the same package. Clears it on the others. No commit: the caller owns the work.
create or replace procedure bvx_tar_pack.chck_srv_group_pckgs_crossed()
language plpgsql
as $$
begin
  update service_group_packages_temp t
     set crossed = case when exists (
           select 1
             from service_group_packages_temp o
            where o.cause = 1
              and o.service_group_id is not distinct from t.service_group_id
              and o.ctid <> t.ctid
              and o.begin_dt <= coalesce(t.end_dt, 'infinity'::timestamp)
              and t.begin_dt <= coalesce(o.end_dt, 'infinity'::timestamp)
              and (o.tariff_package_id = t.tariff_package_id
                   or exists (select 1 from bvx_tar_pack.package_service_types(o.tariff_package_id) a
                                join bvx_tar_pack.package_service_types(t.tariff_package_id) b
                                  on b.service_type_id = a.service_type_id)))
         then 1 else 0 end
   where t.cause = 1;
end
$$;
