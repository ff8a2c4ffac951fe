-- A client's files: stored files linked to the client (the bytes in files), and document records
-- whose files stay in a folder (the path only). A stored file goes with its last link; the server
-- stamps a document's author, changer and times.
create table if not exists client_files (
  file_id   bigint not null,
  client_id bigint not null references clients on delete cascade,
  primary key (file_id, client_id)
);
create index if not exists client_files_client_ix on client_files (client_id);
drop trigger if exists client_files_unlink_t on client_files;

create sequence if not exists client_documents_seq;
create table if not exists client_documents (
  client_doc_id     bigint primary key default nextval('client_documents_seq'),
  client_id         bigint not null references clients on delete cascade,
  name              varchar(128) not null,
  doc_type_id       bigint,
  author_id         bigint not null references personal,
  created           timestamp(0) not null default localtimestamp(0),
  changer           bigint not null references personal,
  changed           timestamp(0) not null default localtimestamp(0),
  storage_path      varchar(256),
  remark            varchar(256),
  doc_dt            date,
  contract_state_id bigint references contract_state_types,
  end_dt            date
);
create index if not exists client_documents_client_ix on client_documents (client_id);

-- The server's stamp (brovix.author_columns) stamps the documents' authors and times, and keeps
-- them when an archived client is put back; the table's older trigger of its own is gone.
drop trigger if exists client_documents_stamp_t on client_documents;
drop function if exists bvx_client_documents_stamp();

insert into rights_tables (table_name, obj_code, verbs, when_unset)
select t, t, 'CED', 1
  from unnest(array['client_files', 'client_documents']) t
 where not exists (select 1 from rights_tables r where r.table_name = t);
