-- A state applies to a resource type when its list of types is empty or names the type.
create or replace function bvx_groupops.state_fits_wire_type(a_state_id varchar, a_wire_type varchar)
returns boolean
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select exists (select 1 from wire_type_states s
                  where s.state_id = a_state_id
                    and (coalesce(s.wire_types, '') = '' or strpos(s.wire_types, a_wire_type) > 0));
$$;

-- One resource named a_name of source, type, subtype and state in each group of a_groups. A
-- group whose class does not allow the type gets none, and so does a group where the name is
-- already in use for the type and source in an overlapping period: the resources of one run
-- count too, so no two resources made together share a name. Each group answers (wire_id null
-- with the reason).
create or replace function bvx_groupops.create_wires(a_groups bigint[], a_name varchar, a_source_id bigint,
                                                     a_wire_type varchar, a_wire_subtype_id bigint,
                                                     a_state_id varchar, a_begin_dt timestamp, a_end_dt timestamp,
                                                     a_wire_qty numeric)
returns table (service_group_id bigint, wire_id bigint, message varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name varchar := btrim(coalesce(a_name, ''));
  v_begin timestamp := coalesce(a_begin_dt, localtimestamp(0)::date);
  v_src record;
  v_used varchar;
  g record;
begin
  perform bvx_rights.check('wire_group_operations', 'C');
  if a_wire_type is null or not exists (select 1 from wire_types t where t.wire_type = a_wire_type) then
    perform raise_application_error(-20999, 'Выберите тип ресурса');
  end if;
  if v_name = '' then
    perform raise_application_error(-20999, 'Укажите название ресурса');
  end if;
  select s.source_id, s.service_class, p.wire_types as prot_types into v_src
    from sources s left join protocols p on p.protocol = s.protocol
   where s.source_id = a_source_id;
  if not found then
    perform raise_application_error(-20999, 'Выберите источник');
  end if;
  if coalesce(v_src.prot_types, '') <> '' and strpos(v_src.prot_types, a_wire_type) = 0 then
    perform raise_application_error(-20999, 'Протокол источника не допускает этот тип ресурса');
  end if;
  if a_state_id is null or not exists (select 1 from wire_type_states s where s.state_id = a_state_id
                                                                          and s.is_init = 1) then
    perform raise_application_error(-20999, 'Выберите состояние ресурса');
  end if;
  if not bvx_groupops.state_fits_wire_type(a_state_id, a_wire_type) then
    perform raise_application_error(-20999, 'Состояние не относится к этому типу ресурса');
  end if;
  if a_wire_subtype_id is not null
     and not exists (select 1 from wire_subtypes t where t.wire_subtype_id = a_wire_subtype_id
                                                     and (t.wire_type is null or t.wire_type = a_wire_type)) then
    perform raise_application_error(-20999, 'Подтип не относится к этому типу ресурса');
  end if;
  if a_end_dt is not null and a_end_dt < v_begin then
    perform raise_application_error(-20999, 'Окончание ресурса раньше его начала');
  end if;
  -- Two runs with the same name wait for each other, so the name test below sees the other's rows.
  perform pg_advisory_xact_lock(hashtext('client_wires.name'),
                                hashtext(a_source_id::text || '/' || a_wire_type || '/' || v_name));
  for g in select distinct on (x.id) x.id, x.n, sg.service_group_id as found, sc.wire_types as class_types
             from unnest(a_groups) with ordinality as x(id, n)
             left join service_groups sg on sg.service_group_id = x.id
             left join service_classes sc on sc.service_class = sg.service_class
            order by x.id, x.n loop
    service_group_id := g.id;
    wire_id := null;
    message := null;
    v_used := null;
    if g.found is null then
      message := 'Группа услуг не найдена';
    elsif coalesce(g.class_types, '') <> '' and strpos(g.class_types, a_wire_type) = 0 then
      message := 'Класс группы услуг не допускает этот тип ресурса';
    else
      v_used := get_wires_inuse(array[v_name]::varchar[], 1, 0, a_source_id, a_wire_type, v_begin, a_end_dt);
      if v_used is not null then
        message := format('Ресурс %s в этот период уже есть (%s)', v_name, v_used);
      else
        insert into client_wires (service_group_id, name, source_id, wire_type, wire_subtype_id, begin_dt, end_dt,
                                  state_id, wire_qty, owner)
        values (g.id, v_name, a_source_id, a_wire_type, a_wire_subtype_id, v_begin, a_end_dt, a_state_id,
                a_wire_qty, bvx_current_personal_id())
        returning client_wires.wire_id into wire_id;
      end if;
    end if;
    return next;
  end loop;
end
$$;

-- Changes the fields named in a_fields (of begin_dt, end_dt, wire_qty, state_id, wire_type,
-- wire_subtype_id) of the resources a_ids. A resource whose period would end before it begins,
-- whose new state does not apply to its type, or whose subtype belongs to another type is
-- refused, and the whole change with it. Returns the number of resources changed.
create or replace function bvx_groupops.change_wires(a_ids bigint[], a_fields varchar[], a_begin_dt timestamp,
                                                     a_end_dt timestamp, a_wire_qty numeric, a_state_id varchar,
                                                     a_wire_type varchar, a_wire_subtype_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
  v_bad record;
  f varchar;
begin
  perform bvx_rights.check('wire_group_operations', 'E');
  foreach f in array coalesce(a_fields, '{}') loop
    if f not in ('begin_dt', 'end_dt', 'wire_qty', 'state_id', 'wire_type', 'wire_subtype_id') then
      perform raise_application_error(-20999, format('Поле %s не меняется групповой операцией', f));
    end if;
  end loop;
  if 'begin_dt' = any (a_fields) and a_begin_dt is null then
    perform raise_application_error(-20999, 'Укажите начало ресурса');
  end if;
  if 'state_id' = any (a_fields) and not exists (select 1 from wire_type_states s where s.state_id = a_state_id) then
    perform raise_application_error(-20999, 'Выберите состояние ресурса');
  end if;
  if 'wire_type' = any (a_fields) and not exists (select 1 from wire_types t where t.wire_type = a_wire_type) then
    perform raise_application_error(-20999, 'Выберите тип ресурса');
  end if;
  perform 1 from client_wires w where w.wire_id = any (a_ids) order by w.wire_id for update;
  for v_bad in
    select w.wire_id, w.name,
           case when 'begin_dt' = any (a_fields) then a_begin_dt else w.begin_dt end as b,
           case when 'end_dt' = any (a_fields) then a_end_dt else w.end_dt end as e,
           case when 'state_id' = any (a_fields) then a_state_id else w.state_id end as st,
           case when 'wire_type' = any (a_fields) then a_wire_type else w.wire_type end as wt,
           case when 'wire_subtype_id' = any (a_fields) then a_wire_subtype_id else w.wire_subtype_id end as sub
      from client_wires w
     where w.wire_id = any (a_ids)
     order by w.wire_id loop
    if v_bad.e < v_bad.b then
      perform raise_application_error(-20999, format('Окончание ресурса %s раньше его начала', v_bad.name));
    end if;
    if ('state_id' = any (a_fields) or 'wire_type' = any (a_fields))
       and not bvx_groupops.state_fits_wire_type(v_bad.st, v_bad.wt) then
      perform raise_application_error(-20999, format('Состояние ресурса %s не относится к его типу', v_bad.name));
    end if;
    if v_bad.sub is not null and ('wire_subtype_id' = any (a_fields) or 'wire_type' = any (a_fields))
       and not exists (select 1 from wire_subtypes t where t.wire_subtype_id = v_bad.sub
                                                       and (t.wire_type is null or t.wire_type = v_bad.wt)) then
      perform raise_application_error(-20999, format('Подтип ресурса %s не относится к его типу', v_bad.name));
    end if;
  end loop;
  update client_wires w
     set begin_dt = case when 'begin_dt' = any (a_fields) then a_begin_dt else w.begin_dt end,
         end_dt = case when 'end_dt' = any (a_fields) then a_end_dt else w.end_dt end,
         wire_qty = case when 'wire_qty' = any (a_fields) then a_wire_qty else w.wire_qty end,
         state_id = case when 'state_id' = any (a_fields) then a_state_id else w.state_id end,
         wire_type = case when 'wire_type' = any (a_fields) then a_wire_type else w.wire_type end,
         wire_subtype_id = case when 'wire_subtype_id' = any (a_fields) then a_wire_subtype_id else w.wire_subtype_id end,
         changed = localtimestamp(0), changer = bvx_current_personal_id()
   where w.wire_id = any (a_ids)
     and (case when 'begin_dt' = any (a_fields) then w.begin_dt is distinct from a_begin_dt else false end
          or case when 'end_dt' = any (a_fields) then w.end_dt is distinct from a_end_dt else false end
          or case when 'wire_qty' = any (a_fields) then w.wire_qty is distinct from a_wire_qty else false end
          or case when 'state_id' = any (a_fields) then w.state_id is distinct from a_state_id else false end
          or case when 'wire_type' = any (a_fields) then w.wire_type is distinct from a_wire_type else false end
          or case when 'wire_subtype_id' = any (a_fields) then w.wire_subtype_id is distinct from a_wire_subtype_id
                  else false end);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- Locks of the resources a_ids by the lock request (a_lock_act 0 create, 1 delete, 2 end at
-- a_end_dt), in the caller's transaction and with the caller's own rights on the locks; the
-- session's list is emptied first, so that only these resources are locked. Each answers.
create or replace function bvx_groupops.lock_wires(a_ids bigint[], a_lock_act bigint, a_begin_dt timestamp,
                                                   a_end_dt timestamp, a_remark varchar, a_chg_remark boolean)
returns table (wire_id bigint, done boolean, message varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_end_dt is not null and a_begin_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20999, 'Окончание блокировки раньше ее начала');
  end if;
  delete from wires_open_close_tmp;
  insert into wires_open_close_tmp (wire_id) select distinct x from unnest(a_ids) x;
  call bvx_lock_srv_wires.lock_srv_wires(1, a_lock_act, coalesce(a_begin_dt, localtimestamp(0)), a_end_dt,
                                         case when a_chg_remark or a_lock_act = 0 then a_remark end, null,
                                         'default', coalesce(a_chg_remark, false));
  return query select t.wire_id, t.result = 1, t.err_msg::varchar from wires_open_close_tmp t order by t.wire_id;
  delete from wires_open_close_tmp;
end
$$;

grant execute on function bvx_groupops.state_fits_wire_type(varchar, varchar) to brovix_staff;

grant execute on function bvx_groupops.create_wires(bigint[], varchar, bigint, varchar, bigint, varchar, timestamp,
                                                    timestamp, numeric) to brovix_staff;

grant execute on function bvx_groupops.change_wires(bigint[], varchar[], timestamp, timestamp, numeric, varchar,
                                                    varchar, bigint) to brovix_staff;

grant execute on function bvx_groupops.lock_wires(bigint[], bigint, timestamp, timestamp, varchar, boolean)
  to brovix_staff;
