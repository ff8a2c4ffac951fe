-- The rated calls of a day whose calendar changes. Rating prices a special day by the rows of its
-- own day group (preferred, whatever the weekday) and an ordinary day by its weekday, so a day that
-- becomes special, changes its group or turns ordinary again may price its calls otherwise. Only
-- the calls of that day rated to a zone that has a tariff row of the day's old or new group in
-- force that day can change; those are marked for the re-rating job (REBILL, IREBILL), in the
-- changing transaction, as the changes of zones and codes mark theirs. No one is asked after a
-- change of the calendar, so the job of what it marked is scheduled in the same transaction and
-- runs after the commit. A change of the name alone marks nothing.

create or replace function auto_rebill.special_days_mark_calls()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_days    jsonb;
  v_changes jsonb;
begin
  -- The days and the groups whose rows may price them otherwise now.
  if tg_op = 'INSERT' then
    select jsonb_agg(jsonb_build_object('day', n.day_date, 'grp', n.day_group_id)) into v_days from special_days_new n;
  elsif tg_op = 'DELETE' then
    select jsonb_agg(jsonb_build_object('day', o.day_date, 'grp', o.day_group_id)) into v_days from special_days_old o;
  else
    -- By date: a moved date is a date gone and a date come; a kept date and group (a new name)
    -- prices nothing otherwise.
    select jsonb_agg(jsonb_build_object('day', coalesce(n.day_date, o.day_date), 'grp', g.grp)) into v_days
      from special_days_new n
      full join special_days_old o on o.day_date = n.day_date
     cross join lateral (values (n.day_group_id), (o.day_group_id)) g(grp)
     where n.day_group_id is distinct from o.day_group_id and g.grp is not null;
  end if;
  if v_days is null then
    return null;
  end if;
  select jsonb_agg(jsonb_build_object('zone_id', z.zone_id, 'lo', z.day::timestamp, 'hi', (z.day + 1)::timestamp))
    into v_changes
    from (select distinct d.day, tt.zone_id
            from jsonb_to_recordset(v_days) as d(day pg_catalog.date, grp bigint)
            join tariff_tables tt on tt.day_group_id = d.grp
           where tt.zone_id is not null
             and (tt.tt_period is null or tt.tt_period && tsrange(d.day::timestamp, (d.day + 1)::timestamp))) z;
  if v_changes is not null and auto_rebill.mark_calls(v_changes) > 0 then
    call auto_rebill.settle('T', true);
  end if;
  return null;
end
$$;
revoke execute on function auto_rebill.special_days_mark_calls() from public;
create or replace trigger special_days_mark_calls_ins after insert on special_days
  referencing new table as special_days_new
  for each statement execute function auto_rebill.special_days_mark_calls();
create or replace trigger special_days_mark_calls_upd after update on special_days
  referencing old table as special_days_old new table as special_days_new
  for each statement execute function auto_rebill.special_days_mark_calls();
create or replace trigger special_days_mark_calls_del after delete on special_days
  referencing old table as special_days_old
  for each statement execute function auto_rebill.special_days_mark_calls();
