-- Resource states: the columns of the state editor and of the state reference beside the four
-- flags and the resource types.
alter table wire_type_states
  add column if not exists link_hrdw     smallint not null default 0 check (link_hrdw in (0, 1)),
  add column if not exists ask_control   smallint not null default 0 check (ask_control in (0, 1)),
  add column if not exists delay_days    integer check (delay_days >= 0),
  add column if not exists action_code   varchar(32),
  add column if not exists email_msg     varchar(4000),
  add column if not exists not_available char(1) not null default '0',
  add column if not exists export_code   varchar(64);

-- The seal picture of a company branch: written with the branch on OK of its card.
alter table company_info add column if not exists seal bytea;
