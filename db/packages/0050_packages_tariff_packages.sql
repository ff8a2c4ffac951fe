-- Deletes a package with its details, members, allowed options, parameters and classifier
-- links. Refused while a service group or a resource uses it, and while another package names
-- it (as a member, an allowed option or its next package).
create or replace procedure bvx_tar_pack.delete_package(a_tariff_package_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_option smallint;
  v_other varchar;
begin
  perform bvx_rights.check('tariff_packages', 'D');
  select is_option into v_option from tariff_packages where tariff_package_id = a_tariff_package_id for update;
  if not found then
    return;
  end if;
  if bvx_tar_pack.usage_count(a_tariff_package_id) > 0 then
    perform raise_application_error(-20731, case when v_option = 1 then 'У этой опции' else 'У этого пакета' end
                                            || ' есть пользователи, удаление невозможно.');
  end if;
  select string_agg(distinct '"' || p.name || '"', ', ') into v_other
    from tariff_packages p
   where p.tariff_package_id <> a_tariff_package_id
     and (p.next_tariff_package_id = a_tariff_package_id
          or exists (select 1 from tariff_package_contents c
                      where c.tariff_package_id = p.tariff_package_id and c.inc_tariff_package_id = a_tariff_package_id)
          or exists (select 1 from tariff_package_allowed_opts o
                      where o.tariff_package_id = p.tariff_package_id and o.tariff_package_opt_id = a_tariff_package_id));
  if v_other is not null then
    perform raise_application_error(-20732, 'Пакет указан в других пакетах (' || v_other || '), удаление невозможно.');
  end if;
  if exists (select 1 from tmpl_sg_names where tariff_package_id = a_tariff_package_id)
     or exists (select 1 from abonement_types where tariff_package_id = a_tariff_package_id) then
    perform raise_application_error(-20732, 'Пакет указан в шаблонах групп услуг или в типах абонементов, удаление невозможно.');
  end if;
  delete from tariff_package_contents where tariff_package_id = a_tariff_package_id;
  delete from tariff_package_details where tariff_package_id = a_tariff_package_id;
  delete from tariff_package_allowed_opts where tariff_package_id = a_tariff_package_id;
  if to_regclass('brovix.tariff_package_params') is not null then
    execute 'delete from tariff_package_params where tariff_package_id = $1' using a_tariff_package_id;
  end if;
  if to_regclass('brovix.tariff_package_classifiers') is not null then
    execute 'delete from tariff_package_classifiers where tariff_package_id = $1' using a_tariff_package_id;
  end if;
  delete from tariff_packages where tariff_package_id = a_tariff_package_id;
end
$$;
