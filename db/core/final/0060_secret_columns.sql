-- reader_role: the only role besides the owner that reads the column itself.
create table if not exists brovix.secret_columns (
  table_name  text not null,
  column_name name not null,
  reader_role name not null default 'brovix_owner',
  reason      text not null,
  primary key (table_name, column_name)
);
revoke insert, update, delete, truncate on brovix.secret_columns from brovix_staff;
grant select on brovix.secret_columns to brovix_staff;

-- Columns whose names look like a secret's and are none.
create table if not exists brovix.not_secret_columns (
  table_name  text not null,
  column_name name not null,
  reason      text not null,
  primary key (table_name, column_name)
);
revoke insert, update, delete, truncate on brovix.not_secret_columns from brovix_staff;
grant select on brovix.not_secret_columns to brovix_staff;

insert into brovix.secret_columns (table_name, column_name, reader_role, reason) values
  ('brovix.bvx_private_settings', 'value', 'brovix_owner', 'the keys of the parameters'' and the PINs'' encryption'),
  ('brovix.pincodes', 'pincode', 'brovix_owner',
   'PIN of a card: the programs read it through bvx_pincards.card_pin, masked as the right "pincodes" says'),
  ('bvx_pincards.wire_pins', 'pin_enc', 'brovix_radius',
   'the PIN encrypted: a RADIUS peer checking CHAP needs the clear PIN, so it cannot be a hash; '
   'client_wire_params keeps only its keyed digest'),
  ('brovix.zntrs_cgp_accounts', 'password_md5', 'brovix_owner',
   'the CommuniGate server gives unsalted MD5 digests; the comparison routines only tell whether they differ'),
  ('brovix.zntrs_cgp_accounts', 'rsip_password_md5', 'brovix_owner', 'as password_md5'),
  ('brovix.zntrs_cgp_remote_accounts', 'password_md5', 'brovix_owner', 'as zntrs_cgp_accounts.password_md5'),
  ('brovix.zntrs_cgp_remote_accounts', 'rsip_password_md5', 'brovix_owner', 'as zntrs_cgp_accounts.password_md5'),
  ('brovix.zntrs_cgp_remote_trunks', 'password_md5', 'brovix_owner', 'as zntrs_cgp_accounts.password_md5'),
  ('brovix.zntrs_cgp_trunks_data', 'password_md5', 'brovix_owner', 'as zntrs_cgp_accounts.password_md5'),
  ('brovix.www_users', 'password', 'brovix_owner', 'the digest of a subscriber''s web password'),
  ('brovix.www_users', 'plain_password', 'brovix_owner', 'a subscriber''s web password, kept encrypted'),
  ('brovix.isg_services', 'passwd', 'brovix_owner', 'the ISG service password, kept encrypted'),
  ('bvx_sms_gateway.secrets', 'password', 'brovix_owner', 'the SMS gateway''s password')
on conflict (table_name, column_name) do update set reader_role = excluded.reader_role, reason = excluded.reason;

insert into brovix.not_secret_columns (table_name, column_name, reason) values
  ('brovix.client_debts_files', 'file_hash', 'digest of a loaded file''s text, to see a repeat'),
  ('brovix.file_sources', 'file_hash', 'digest of a loaded file''s text, to see a repeat'),
  ('brovix.payment_files', 'file_hash', 'digest of a loaded file''s text, to see a repeat'),
  ('brovix.reports', 'rawhash', 'digest of a report''s template'),
  ('brovix.wire_gen_log', 'pin_length', 'the length of the PINs made'),
  ('brovix.wire_nominals', 'pin_length', 'the length of the PINs made'),
  ('brovix.jt_gen_pincodes', 'pincode_len', 'the length of the PINs asked for')
on conflict (table_name, column_name) do update set reason = excluded.reason;

-- Staff keep every other column of a table with a secret: the table's select goes, the other
-- columns are granted one by one (a view too).
do $$
declare
  t record;
begin
  for t in
    select s.table_name, to_regclass(s.table_name) as rel,
           array_agg(s.column_name) as secrets
      from brovix.secret_columns s
     where to_regclass(s.table_name) is not null
     group by s.table_name
  loop
    if has_table_privilege('brovix_staff', t.rel, 'SELECT') then
      execute format('revoke select on %s from public, brovix_staff', t.rel);
      execute format('grant select (%s) on %s to brovix_staff',
                     (select string_agg(quote_ident(a.attname), ', ' order by a.attnum) from pg_attribute a
                       where a.attrelid = t.rel and a.attnum > 0 and not a.attisdropped
                         and a.attname <> all (t.secrets)), t.rel);
    end if;
    if exists (select 1 from pg_attribute a where a.attrelid = t.rel and a.attname = any (t.secrets)
                and (has_column_privilege('brovix_staff', t.rel, a.attnum, 'SELECT')
                     or has_column_privilege('public', t.rel, a.attnum, 'SELECT'))) then
      execute format('revoke select (%s) on %s from public, brovix_staff',
                     (select string_agg(quote_ident(c), ', ') from unnest(t.secrets) c), t.rel);
    end if;
  end loop;
end
$$;
