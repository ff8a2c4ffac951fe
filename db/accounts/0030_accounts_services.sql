-- The balance accounts that pay for a service: one row per service and account, priority 1
-- the highest. The accounts of one service carry 1, 2, 3 ... in the order its card lists them.

create table if not exists accounts_services (
  service_id   bigint not null references services on delete cascade,
  account_id   bigint not null references accounts on delete cascade,
  priority     bigint not null default 1 check (priority >= 1),
  is_read_only smallint not null default 0 check (is_read_only in (0, 1)),
  primary key (service_id, account_id)
);
create index if not exists accounts_services_account_ix on accounts_services (account_id);
