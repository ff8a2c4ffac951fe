-- Packages of a service group never cross: a row whose period overlaps another row of the group
-- whose package covers a common service type (a combined package with its members) is refused
-- when the work is committed, so that a card may write its deletes, updates and inserts in any
-- order. Rows stored before this rule stay; the card marks them.

-- The service types a package covers, with those of the members of a combined package.
create or replace function bvx_tar_pack.covered_service_types(a_tariff_package_id bigint)
returns table (service_type_id bigint)
language sql stable
as $$
  with recursive pk(id, path) as (
    select a_tariff_package_id, array[a_tariff_package_id]
    union
    select c.inc_tariff_package_id, pk.path || c.inc_tariff_package_id
      from pk join tariff_package_contents c on c.tariff_package_id = pk.id
     where not c.inc_tariff_package_id = any (pk.path)
  )
  select t.service_type_id from pk cross join lateral bvx_tar_pack.package_service_types(pk.id) t
$$;

-- Whether two packages cover a common service type, or are the same package.
create or replace function bvx_tar_pack.packages_meet(a_one bigint, a_other bigint)
returns boolean
language sql stable
as $$
  select a_one = a_other
      or exists (select 1 from bvx_tar_pack.covered_service_types(a_one) a
                   join bvx_tar_pack.covered_service_types(a_other) b on b.service_type_id = a.service_type_id)
$$;

create or replace function bvx_tar_pack.srv_group_packages_check()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v record;
  cur service_group_packages%rowtype;
begin
  -- The row as it is when the work ends, not as the event saw it.
  select * into cur from service_group_packages where service_group_package_id = new.service_group_package_id;
  if not found then
    return null; -- deleted later in the same work
  end if;
  perform 1 from service_groups where service_group_id = cur.service_group_id for update;
  select p.begin_dt, p.end_dt, tp.name into v
    from service_group_packages p
    join tariff_packages tp on tp.tariff_package_id = p.tariff_package_id
   where p.service_group_id = cur.service_group_id
     and p.service_group_package_id <> cur.service_group_package_id
     and bvx_tar_pack.period(p.begin_dt, p.end_dt) && bvx_tar_pack.period(cur.begin_dt, cur.end_dt)
     and bvx_tar_pack.packages_meet(p.tariff_package_id, cur.tariff_package_id)
   limit 1;
  if found then
    perform raise_application_error(-20918,
      'Тарификационный пакет пересекается по диапазону с пакетом "' || v.name || '" ('
      || bvx_fmt.period(v.begin_dt, v.end_dt) || ') группы услуг');
  end if;
  return null;
end
$$;
drop trigger if exists service_group_packages_cross_check on service_group_packages;
drop trigger if exists service_group_packages_cross_check on service_group_packages;
create constraint trigger service_group_packages_cross_check after insert or update on service_group_packages
  deferrable initially deferred
  for each row execute function bvx_tar_pack.srv_group_packages_check();
