-- Bulk creation of service groups: one group in each chosen contract (a_mode 0) or one
-- sub-group under each chosen parent group, in the parent's contract (a_mode 1), all with the
-- same name, class, type, zone scheme, period and agent parent, and with the tariff package
-- linked from the period's start when one is given. Runs in the caller's transaction, so that
-- the program generates the package's services before its one commit. Every object answers:
-- a missing contract or parent gets no group and says why; a wrong common value refuses all.
create or replace function bvx_groupops.create_service_groups(a_mode bigint, a_ids bigint[], a_name varchar,
                                                              a_service_class varchar, a_type_id bigint,
                                                              a_zone_group_id bigint, a_par_group_id bigint,
                                                              a_begin_dt timestamp, a_end_dt timestamp,
                                                              a_tariff_package_id bigint)
returns table (object_id bigint, service_group_id bigint, message varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name varchar := btrim(coalesce(a_name, ''));
  v_begin timestamp := coalesce(a_begin_dt, localtimestamp(0)::date);
  v_contract bigint;
  o record;
begin
  perform bvx_rights.check('service_gr_group_operations', 'C');
  if a_mode is null or a_mode not in (0, 1) then
    perform raise_application_error(-20999, 'Неизвестный режим создания групп услуг');
  end if;
  if v_name = '' then
    perform raise_application_error(-20999, 'Введите название группы услуг!');
  end if;
  if coalesce(cardinality(a_ids), 0) = 0 then
    perform raise_application_error(-20999,
      'Выберите контракт(ы) (или род. группу(группы) услуг) для создания групп услуг!');
  end if;
  if a_service_class is not null
     and not exists (select 1 from brovix.service_classes c where c.service_class = a_service_class) then
    perform raise_application_error(-20999, 'Класс услуги не найден');
  end if;
  if a_type_id is not null
     and not exists (select 1 from brovix.service_group_types t where t.service_group_type_id = a_type_id) then
    perform raise_application_error(-20999, 'Тип группы услуг не найден');
  end if;
  if a_zone_group_id is not null
     and not exists (select 1 from brovix.zone_groups z where z.zone_group_id = a_zone_group_id) then
    perform raise_application_error(-20999, 'Схема зон не найдена');
  end if;
  if a_par_group_id is not null
     and not exists (select 1 from brovix.service_groups g where g.service_group_id = a_par_group_id) then
    perform raise_application_error(-20999, 'Родительская группа услуг не найдена');
  end if;
  if a_end_dt is not null and a_end_dt < v_begin then
    perform raise_application_error(-20999, 'Окончание группы услуг раньше ее начала');
  end if;
  if a_tariff_package_id is not null then
    if a_begin_dt is null then
      perform raise_application_error(-20999, 'Укажите дату начала периода действия тарификационного пакета!');
    end if;
    if not exists (select 1 from brovix.tariff_packages p where p.tariff_package_id = a_tariff_package_id) then
      perform raise_application_error(-20999, 'Тарификационный пакет не найден');
    end if;
  end if;
  -- An id chosen twice makes one group.
  for o in select distinct on (x.id) x.id, x.n from unnest(a_ids) with ordinality as x(id, n)
            where x.id is not null
            order by x.id, x.n loop
    object_id := o.id;
    service_group_id := null;
    message := null;
    if a_mode = 0 then
      select c.contract_id into v_contract from brovix.client_contracts c where c.contract_id = o.id;
      if not found then
        message := 'Договор не найден';
      end if;
    else
      select g.contract_id into v_contract from brovix.service_groups g where g.service_group_id = o.id;
      if not found then
        message := 'Родительская группа услуг не найдена';
      end if;
    end if;
    if message is null then
      insert into brovix.service_groups (service_group_id, contract_id, inner_par_service_group_id,
                                         par_service_group_id, name, service_class, service_group_type_id,
                                         zone_group_id, begin_dt, end_dt, owner)
      values (nextval('brovix.service_groups_seq'), v_contract, case when a_mode = 1 then o.id end, a_par_group_id,
              v_name, a_service_class, a_type_id, a_zone_group_id, v_begin, a_end_dt, bvx_current_personal_id())
      returning brovix.service_groups.service_group_id into service_group_id;
      if a_tariff_package_id is not null then
        insert into brovix.service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt)
        values (service_group_id, a_tariff_package_id, a_begin_dt, a_end_dt);
      end if;
    end if;
    return next;
  end loop;
end
$$;

revoke execute on function bvx_groupops.create_service_groups(bigint, bigint[], varchar, varchar, bigint, bigint,
                                                              bigint, timestamp, timestamp, bigint)
  from public;
grant execute on function bvx_groupops.create_service_groups(bigint, bigint[], varchar, varchar, bigint, bigint,
                                                             bigint, timestamp, timestamp, bigint)
  to brovix_staff;
