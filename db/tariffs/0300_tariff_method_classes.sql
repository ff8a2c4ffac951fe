-- A tariffing condition of a service group or of one service names no class on its card: it
-- takes the class of the service (by its type) or of the group, so that every row says which
-- class it rates and the rating can match it like a default.

create or replace function bvx_tariff.service_tariff_methods_class()
returns trigger
language plpgsql
as $$
begin
  if new.service_class is null and new.service_id is not null then
    select t.service_class into new.service_class
      from brovix.services s join brovix.service_types t on t.service_type_id = s.service_type_id
     where s.service_id = new.service_id;
  end if;
  if new.service_class is null and new.service_group_id is not null then
    select g.service_class into new.service_class
      from brovix.service_groups g where g.service_group_id = new.service_group_id;
  end if;
  return new;
end
$$;

-- Before the overlap check (triggers of one kind fire by name), which does not read the class
-- of these rows anyway.
drop trigger if exists service_tariff_methods_class_t on service_tariff_methods;
create or replace trigger service_tariff_methods_class_t before insert or update of service_class, service_group_id, service_id
  on service_tariff_methods for each row execute function bvx_tariff.service_tariff_methods_class();

update service_tariff_methods m set service_class = null
 where m.service_class is null and (m.service_group_id is not null or m.service_id is not null);

-- A tariffing condition rounds a value: the rating reads its method as one of type 'V' ("По
-- значению"); a method of statistics or of cost would price the usage with the wrong rule.
create or replace function bvx_tariff.service_tariff_methods_value_method()
returns trigger
language plpgsql
as $$
declare
  v_type char(1);
  v_name varchar;
begin
  select m.discount_type, m.name into v_type, v_name
    from brovix.discount_methods m where m.discount_method_id = new.discount_method_id;
  if found and v_type is distinct from 'V' then
    perform brovix.raise_application_error(-20817,
      format('Метод "%s" не округляет значение: условие тарификации берёт только методы расчёта "По значению"', v_name));
  end if;
  return new;
end
$$;
drop trigger if exists service_tariff_methods_value_method_t on service_tariff_methods;
create trigger service_tariff_methods_value_method_t before insert or update of discount_method_id
  on service_tariff_methods for each row execute function bvx_tariff.service_tariff_methods_value_method();
