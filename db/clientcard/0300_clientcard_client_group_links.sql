-- The usage-record sources linked to a client group (the sources page of the group editor), and
-- the second try on a contract that the database marked while it was written.

create table if not exists client_groups_sources (
  client_group_id bigint not null references client_groups on delete cascade,
  source_id       bigint not null references sources on delete cascade,
  primary key (client_group_id, source_id)
);
create index if not exists client_groups_sources_source_ix on client_groups_sources (source_id);
