-- Classifiers: one tree of labels that staff attach to entities through one link table per
-- entity kind, with induction paths and incompatibilities between elements.
create sequence if not exists classifiers_seq;
create table if not exists classifiers (
  classifier_id        bigint primary key default nextval('classifiers_seq'),
  parent_classifier_id bigint references classifiers on delete cascade,
  from_dt              timestamp(0) default localtimestamp(0),
  till_dt              timestamp(0),
  name                 varchar(256) not null,
  code                 varchar(64),
  remark               varchar(1000),
  position             integer,
  disjoint_childs      smallint not null default 1 check (disjoint_childs in (0, 1)),
  required             smallint not null default 0 check (required in (0, 1)),
  exclude_entities     varchar(256),
  check (parent_classifier_id is distinct from classifier_id)
);
create index if not exists classifiers_parent_ix on classifiers (parent_classifier_id);

create table if not exists induction_paths (
  induction_path_id bigint primary key,
  name              varchar(256) not null,
  path_code         varchar(64)
);

create table if not exists classifier_induction (
  classifier_id     bigint not null references classifiers on delete cascade,
  induction_path_id bigint not null references induction_paths on delete cascade,
  primary key (classifier_id, induction_path_id)
);

create table if not exists classifier_incompatibilities (
  inc_classifier_id bigint not null references classifiers on delete cascade,
  classifier_id     bigint not null references classifiers on delete cascade,
  from_dt           timestamp(0) default localtimestamp(0),
  till_dt           timestamp(0),
  begin_dt          timestamp(0),
  end_dt            timestamp(0),
  primary key (inc_classifier_id, classifier_id)
);
