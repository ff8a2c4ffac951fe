alter table doc_types alter column doc_type_id set default nextval('doc_types_seq');

alter table doc_types
  add column if not exists doc_group_id         bigint references doc_groups,
  add column if not exists code                 varchar(32),
  add column if not exists export_code          varchar(32),
  add column if not exists do_reg_acc_types     varchar(4),
  add column if not exists round_len            bigint not null default 2,
  add column if not exists remark               varchar(2000),
  add column if not exists color                bigint,
  add column if not exists need_corr            smallint not null default 0 check (need_corr in (0, 1)),
  add column if not exists hide_bill_list       smallint not null default 0 check (hide_bill_list in (0, 1)),
  add column if not exists use_doc_no           smallint not null default 0 check (use_doc_no in (0, 1)),
  add column if not exists check_payment        smallint not null default 0 check (check_payment in (0, 1)),
  add column if not exists add_export_prefix    smallint not null default 0 check (add_export_prefix in (0, 1)),
  add column if not exists no_create_zeros      smallint not null default 0 check (no_create_zeros in (0, 1)),
  add column if not exists contract_same_code   smallint not null default 0 check (contract_same_code in (0, 1)),
  add column if not exists can_returned         smallint not null default 0 check (can_returned in (0, 1)),
  add column if not exists export_allowed_chars varchar(256),
  add column if not exists export_max_length    bigint default 6 check (export_max_length between 0 and 100);

do $$
begin
  -- Each of the letters P, D, A, F at most once.
  if not exists (select 1 from pg_constraint where conname = 'doc_types_reg_acc_types_chk') then
    alter table doc_types add constraint doc_types_reg_acc_types_chk
      check (do_reg_acc_types is null or (do_reg_acc_types ~ '^[PDAF]*$' and do_reg_acc_types !~ '(.).*\1'));
  end if;
end $$;
