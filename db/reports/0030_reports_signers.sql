-- Signers of printed documents: the signing documents (which documents of whom they cover, a
-- null selection meaning any) and the staff who sign them, each for a period. Written through
-- the routines below; replacing a signer from a date closes the old one in the same unit.

create table if not exists sign_codes (
  sign_code varchar(16) primary key,
  name      varchar(256) not null,
  def_stuff varchar(256)
);
comment on table sign_codes is 'Коды (типы) подписей';

create sequence if not exists sign_docs_seq;
create table if not exists sign_docs (
  sign_doc_id            bigint primary key default nextval('sign_docs_seq'),
  client_group_id        bigint,
  client_id              bigint,
  contract_id            bigint,
  oper_code              varchar(16),
  doc_type_id            bigint,
  bill_group_id          bigint,
  doc_no                 bigint,
  force_skip_choice_sign smallint not null default 0 check (force_skip_choice_sign in (0, 1)),
  use_classifier         smallint not null default 0 check (use_classifier in (0, 1)),
  remark                 varchar(1000),
  position               integer,
  is_active              smallint not null default 1 check (is_active in (0, 1)),
  company_id             bigint,
  company_info_id        bigint
);
comment on table sign_docs is 'Подписываемые документы';

create sequence if not exists signers_seq;
create table if not exists signers (
  signer_id    bigint primary key default nextval('signers_seq'),
  sign_doc_id  bigint not null references sign_docs on delete cascade,
  sign_code    varchar(16) not null references sign_codes,
  stuff        varchar(256),
  personal_id  bigint references personal,
  sign_pers_id bigint references personal,
  "right"      varchar(256),
  begin_dt     timestamp(0) not null,
  end_dt       timestamp(0),
  is_default   smallint not null default 0 check (is_default in (0, 1)),
  position     integer,
  check (end_dt is null or end_dt >= begin_dt)
);
create index if not exists signers_doc_ix on signers (sign_doc_id);
comment on table signers is 'Сотрудники, подписывающие документы';
