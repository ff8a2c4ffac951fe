create or replace function brovix.on_application_error(code bigint, message text)
returns void
language plpgsql
as $$
begin
  if brovix.ase_enabled() then
    perform brovix.log_application_error(code, message);
  end if;
end
$$;

-- Application errors with Oracle's numbers -20000 .. -20999. The number travels as the
-- SQLSTATE 'BX' + three digits (-20123 -> BX123), which the client maps back.
create or replace function brovix.raise_application_error(code bigint, message text,
                                               keep_errors boolean default false)
returns void
language plpgsql
as $$
begin
  if code is null or code > -20000 or code < -20999 then
    raise exception 'error number argument to raise_application_error of % is out of range', code
      using errcode = 'invalid_parameter_value';
  end if;
  perform brovix.on_application_error(code, message);
  raise exception using errcode = 'BX' || lpad((-code - 20000)::text, 3, '0'),
                        message = coalesce(message, '');
end
$$;
