create or replace function bvx_billing_stat_reg_dt()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    new.first_reg_dt := coalesce(new.first_reg_dt, localtimestamp(0));
  else
    new.first_reg_dt := coalesce(old.first_reg_dt, new.first_reg_dt, localtimestamp(0));
  end if;
  new.last_reg_dt := greatest(coalesce(new.last_reg_dt, localtimestamp(0)), localtimestamp(0), new.first_reg_dt);
  return new;
end
$$;
