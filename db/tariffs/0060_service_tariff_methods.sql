-- Tariffing conditions ("Условия тарификации"): which value-rounding method and precision apply to
-- usage during a period, optionally for one call type only, at three levels: defaults of a service
-- class (no group, no service), methods of a service group, methods of one service.

-- The value-calculation methods: the rounding methods (type 'V') are what the conditions choose
-- among. The table is older than its editors; it gets the columns they and the pickers read.
create sequence if not exists discount_methods_seq start 1001;
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'discount_methods_type_chk') then
    alter table discount_methods
      add constraint discount_methods_type_chk check (discount_type in ('V', 'S', 'Q'));
  end if;
end $$;

-- The rounding methods every installation starts with (for all service classes).
insert into discount_methods (discount_method_id, name, discount_type) values
  (1, 'Без округления', 'V'),
  (2, 'Округление вверх до целого', 'V'),
  (3, 'Математическое округление', 'V')
on conflict do nothing;

-- The rows have no natural key (several rows of one level may share a period); the surrogate key
-- addresses one row in updates and deletes.
create sequence if not exists service_tariff_methods_seq;
create table if not exists service_tariff_methods (
  service_tariff_method_id bigint primary key default nextval('service_tariff_methods_seq'),
  service_class      char(1) references service_classes,
  begin_dt           timestamp(0) not null,
  end_dt             timestamp(0),
  discount_method_id bigint not null references discount_methods,
  round_len          integer not null default 2,
  service_group_id   bigint references service_groups on delete cascade,
  service_id         bigint references services on delete cascade,
  call_type          char(1),
  -- A period ends on or after its start (an empty end is open).
  constraint service_tariff_methods_period_chk check (end_dt is null or end_dt >= begin_dt),
  -- A default names the class it is for.
  constraint service_tariff_methods_class_chk
    check (service_class is not null or service_group_id is not null or service_id is not null)
);
create index if not exists service_tariff_methods_level_idx on service_tariff_methods (service_group_id, service_id);
create index if not exists service_tariff_methods_service_idx on service_tariff_methods (service_id);

-- The service group card offers its page of tariffing conditions only where this is set.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'show_tariff_conditions_in_sg', c.param_category_id, 'Условия тарификации в группах услуг', 'I', '0', 40,
       '1 - карточка группы услуг показывает страницу условий тарификации'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;
