-- The digest of the password the web logins are reset to (the global parameter
-- "www_users_password_on_reset"); null when none is set. Its clear text stays here.
create or replace function www_reset_password_digest()
returns varchar
language plpgsql stable security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return brovix_md5(nullif(bvx_secret_decrypt(get_global_param('www_users_password_on_reset')), ''));
end
$$;
