revoke update (sign_raw, has_sign) on personal from brovix_staff;

-- A new signature (a_sign) or none (null); commits nothing.
create or replace procedure bvx_admin.set_signature(a_personal_id bigint, a_sign bytea)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('personal', 'E');
  if length(a_sign) > 1048576 then
    perform raise_application_error(-20170, 'Размер файла не должен превышать 1 Мб');
  end if;
  update personal p set sign_raw = nullif(a_sign, ''::bytea),
                        has_sign = case when coalesce(length(a_sign), 0) > 0 then 1 else 0 end
   where p.personal_id = a_personal_id;
  if not found then
    perform raise_application_error(-20111, 'Сотрудник с кодом ' || coalesce(a_personal_id::text, 'null')
                                            || ' не найден');
  end if;
end
$$;
