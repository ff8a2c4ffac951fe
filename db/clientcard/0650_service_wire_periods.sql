-- A resource's links to one service may not overlap in time (see db/core/0410_core_wires.sql);
-- bvx_check_wire_links asks for the answer before the commit.
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'service_client_wires_period_excl') then
    alter table service_client_wires add constraint service_client_wires_period_excl
      exclude using gist (service_id with =, wire_id with =, tsrange(begin_dt, end_dt, '[]') with &&)
      deferrable initially deferred;
  end if;
end
$$;

create or replace procedure bvx_check_wire_links()
language plpgsql
as $$
begin
  set constraints service_client_wires_period_excl immediate;
  set constraints service_client_wires_period_excl deferred;
exception when exclusion_violation then
  perform raise_application_error(-20331, 'Периоды связи ресурса с услугой пересекаются');
end
$$;
