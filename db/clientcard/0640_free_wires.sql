-- Returns one resource to the free list: out of its group and account, its links to services,
-- its locks and its web users gone, its period open again.
create or replace procedure bvx_free_wire(a_wire_id bigint)
language plpgsql
as $$
begin
  delete from service_client_wires where wire_id = a_wire_id;
  delete from locked_client_wires where wire_id = a_wire_id;
  delete from www_users where wire_id = a_wire_id;
  update client_wires
     set service_group_id = null, account_id = null, end_dt = null, reserved_client_id = null,
         changed = localtimestamp(0)
   where wire_id = a_wire_id;
end
$$;

-- A service group about to be deleted frees its resources and drops its web users; its
-- services go with it through their foreign key (sub-groups and history hold it back).
create or replace function bvx_service_group_before_delete()
returns trigger
language plpgsql
as $$
declare
  w bigint;
begin
  for w in select wire_id from client_wires where service_group_id = old.service_group_id loop
    call bvx_free_wire(w);
  end loop;
  delete from www_users where service_group_id = old.service_group_id;
  return old;
end
$$;
create or replace trigger service_groups_before_delete before delete on service_groups
  for each row execute function bvx_service_group_before_delete();

-- Frees the resources listed in free_wires_tmp. Mode 'c' only checks and writes each row's
-- code: "t" it has usage records, "d" it has dependents, "T" a dependent has usage records, "p"
-- it depends on a parent. Mode null frees by the codes the program completed: "t" rows are
-- skipped; "d" rows free their dependents too with "f" (those with usage records stay) or unlink
-- them with "x"; "p" rows are freed with their link to the parent dropped ("f") or only unlinked
-- ("x"). A "d" or "p" row without an answer is left as it is.
create or replace procedure free_wires(a_mode varchar)
language plpgsql
as $$
declare
  r record;
  dep bigint;
  free_self boolean;
begin
  if a_mode = 'c' then
    update free_wires_tmp t
       set code = concat(case when bvx_wire_has_usage(t.id) then 't' end,
                         case when exists (select 1 from client_wires_deps d where d.par_wire_id = t.id) then 'd' end,
                         case when exists (select 1 from client_wires_deps d
                                            where d.par_wire_id = t.id and bvx_wire_has_usage(d.wire_id)) then 'T' end,
                         case when exists (select 1 from client_wires_deps d where d.wire_id = t.id) then 'p' end);
    return;
  elsif a_mode is not null then
    perform raise_application_error(-20106, 'Неизвестный режим освобождения: ' || a_mode);
  end if;

  for r in select t.id, coalesce(t.code, '') as code from free_wires_tmp t
            where exists (select 1 from client_wires w where w.wire_id = t.id) order by t.id loop
    if strpos(r.code, 't') > 0 then
      continue;
    end if;
    free_self := true;
    if strpos(r.code, 'd') > 0 then
      if strpos(r.code, 'f') > 0 then
        for dep in select d.wire_id from client_wires_deps d where d.par_wire_id = r.id loop
          if not bvx_wire_has_usage(dep) then
            call bvx_free_wire(dep);
          end if;
        end loop;
        delete from client_wires_deps d where d.par_wire_id = r.id;
      elsif strpos(r.code, 'x') > 0 then
        delete from client_wires_deps d where d.par_wire_id = r.id;
      else
        free_self := false;
      end if;
    end if;
    if free_self and strpos(r.code, 'p') > 0 then
      if strpos(r.code, 'f') > 0 then
        delete from client_wires_deps d where d.wire_id = r.id;
      elsif strpos(r.code, 'x') > 0 then
        delete from client_wires_deps d where d.wire_id = r.id;
        free_self := false;
      else
        free_self := false;
      end if;
    end if;
    if free_self then
      call bvx_free_wire(r.id);
    end if;
  end loop;
end
$$;
