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

-- What deleting an element takes with it through the foreign keys: the elements below it and
-- the links of entities to it or to any of them; the tree frame names both before it deletes.
create or replace function classifier_delete_counts(a_classifier_id bigint, out descendants bigint, out links bigint)
language plpgsql
stable
as $$
declare
  v_ids bigint[];
  v_tbl text;
  v_n bigint;
begin
  with recursive sub(id) as (
    select a_classifier_id
    union all
    select c.classifier_id from classifiers c join sub on c.parent_classifier_id = sub.id
  ) cycle id set is_cycle using path
  select array_agg(distinct id) into v_ids from sub where not is_cycle;
  descendants := coalesce(array_length(v_ids, 1), 1) - 1;
  links := 0;
  foreach v_tbl in array array['client_group_classifiers', 'client_classifiers', 'contract_classifiers',
                               'service_group_classifiers', 'service_classifiers', 'client_wire_classifiers',
                               'source_classifiers', 'tariff_package_classifiers', 'known_building_classifiers',
                               'ip_pool_name_classifiers', 'payment_plan_classifiers', 'sign_doc_classifiers'] loop
    if to_regclass(v_tbl) is not null then
      execute format('select count(*) from %I where classifier_id = any ($1)', v_tbl) into v_n using v_ids;
      links := links + v_n;
    end if;
  end loop;
end
$$;
