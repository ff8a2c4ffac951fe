do $$
begin
  if to_regclass('parameter_types') is not null then
    drop trigger if exists parameter_types_lg on parameter_types;
    create trigger parameter_types_lg after insert or update or delete on parameter_types for each row
      execute function bvx_lg_track('param_code');
  end if;
end
$$;
