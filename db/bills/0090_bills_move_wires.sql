-- Moves one resource into the group srv_gr_id_. close_date_ ends the old resource (ignored when
-- it is deleted); with check_exists_ a resource of the same name in force in the target after
-- the close date refuses the move unless it is new_wire_id_, the one to go on in;
-- new_wire_id_ 0 makes a new resource; trans_rebill_ moves the usage records along. begin_dt_
-- starts the new resource at another date than the day after the close date. The resource that
-- goes on is returned.
create or replace function bvx_client_wire.move_client_wire(wire_id_ bigint, srv_gr_id_ bigint, close_date_ timestamp,
                                                            check_exists_ boolean, trans_rebill_ boolean,
                                                            begin_dt_ timestamp, del_old_wire_ boolean,
                                                            new_wire_id_ bigint, counter_ bigint)
returns bigint
language plpgsql
as $$
declare
  w record;
  target bigint := nullif(new_wire_id_, 0);
  new_begin timestamp;
  cls record;
  n bigint;
begin
  select * into w from client_wires where wire_id = wire_id_ for update;
  if not found then
    perform raise_application_error(-20001, format('Ресурс %s не найден', wire_id_));
  end if;
  if not exists (select 1 from service_groups where service_group_id = srv_gr_id_) then
    perform raise_application_error(-20001, 'Группа услуг не найдена');
  end if;
  if w.service_group_id = srv_gr_id_ then
    perform raise_application_error(-20001, format('Ресурс %s уже в этой группе услуг', w.name));
  end if;
  if not coalesce(del_old_wire_, false) then
    if close_date_ is null then
      perform raise_application_error(-20001, 'Не указана дата закрытия ресурса');
    end if;
    if close_date_ < w.begin_dt then
      perform raise_application_error(-20001, format('Ресурс %s начинает действовать позже даты закрытия (%s)',
                                                     w.name, to_char(close_date_, 'DD.MM.YYYY')));
    end if;
  end if;
  new_begin := coalesce(begin_dt_, case when coalesce(del_old_wire_, false) then w.begin_dt
                                        else close_date_::date + 1 end);
  if target is not null then
    if not exists (select 1 from client_wires where wire_id = target and service_group_id = srv_gr_id_
                      and name = w.name and wire_type = w.wire_type) then
      perform raise_application_error(-20001, format('Ресурс %s не найден в выбранной группе', w.name));
    end if;
  else
    if coalesce(check_exists_, false) and exists (
         select 1 from client_wires x where x.service_group_id = srv_gr_id_ and x.name = w.name
            and x.wire_type = w.wire_type and x.source_id = w.source_id and (x.end_dt is null or x.end_dt >= new_begin)) then
      perform raise_application_error(-20001, format('В выбранной группе уже есть ресурс %s', w.name));
    end if;
    insert into client_wires (service_group_id, name, source_id, wire_type, wire_subtype_id, begin_dt, no_ext, remark,
                              wire_qty, state_id, wire_operator_id, is_transit, manager_id, is_beautiful,
                              acl_template_id, company_id, company_info_id, prev_wire_id)
    values (srv_gr_id_, w.name, w.source_id, w.wire_type, w.wire_subtype_id, new_begin, w.no_ext, w.remark,
            w.wire_qty, w.state_id, w.wire_operator_id, w.is_transit, w.manager_id, w.is_beautiful,
            w.acl_template_id, w.company_id, w.company_info_id,
            case when coalesce(del_old_wire_, false) then null else w.wire_id end)
    returning wire_id into target;
  end if;

  if coalesce(trans_rebill_, false) then
    for cls in select c.billing_tbl, c.unknown_tbl
                 from service_classes c
                where c.service_class = coalesce((select service_class from service_groups
                                                   where service_group_id = w.service_group_id),
                                                  (select service_class from sources where source_id = w.source_id)) loop
      n := bvx_client_wire.move_usage(cls.billing_tbl, w.wire_id, target, srv_gr_id_,
                                      case when coalesce(del_old_wire_, false) then null else close_date_ end);
      perform set_config('bvx_client_wire.rebill',
                         (coalesce(nullif(current_setting('bvx_client_wire.rebill', true), ''), '0')::bigint + n)::text, false);
      n := bvx_client_wire.move_usage(cls.unknown_tbl, w.wire_id, target, srv_gr_id_,
                                      case when coalesce(del_old_wire_, false) then null else close_date_ end);
      perform set_config('bvx_client_wire.unknown',
                         (coalesce(nullif(current_setting('bvx_client_wire.unknown', true), ''), '0')::bigint + n)::text, false);
    end loop;
  end if;

  if coalesce(del_old_wire_, false) then
    update client_wires set prev_wire_id = null where prev_wire_id = w.wire_id;
    delete from www_users where wire_id = w.wire_id;
    delete from client_wires where wire_id = w.wire_id;
  else
    update client_wires set end_dt = close_date_, changed = localtimestamp(0) where wire_id = w.wire_id;
    update service_client_wires set end_dt = close_date_
     where wire_id = w.wire_id and begin_dt <= close_date_ and (end_dt is null or end_dt > close_date_);
  end if;
  return target;
end
$$;

-- Moves the resources listed in client_wires_temp_fr_trans (rows of cause 0) as their rows say;
-- the first refusal stops the whole move.
create or replace procedure bvx_client_wire.move_client_wires()
language plpgsql
as $$
declare
  r record;
begin
  call bvx_client_wire.init_counters();
  for r in select * from client_wires_temp_fr_trans where coalesce(cause, 0) = 0 order by wire_id loop
    perform bvx_client_wire.move_client_wire(r.wire_id, r.move_srv_gr_id,
                                             case when r.close_old_wire = 1 then r.close_date end,
                                             r.check_exists = 1, r.trans_rebill = 1, null, r.del_old_wire = 1,
                                             coalesce(r.new_wire_id, 0), 1);
  end loop;
end
$$;

-- The message of the tariff calculation started by the last change; this database starts none,
-- so there is nothing to report.
create or replace function bvx_client_wire.tariff_result_msg()
returns varchar
language sql stable
as $b$ select null::varchar $b$;
