-- The entity selector: its result table (one row per path of ids from the client group down to
-- the deepest kind shown), the staging tables of its filters, the classifier views that apply the
-- staged elements, the functions its statements call, and the saved filters of each selector.
insert into bvx_temp_table_defs (table_name, columns, on_commit)
select t.table_name, t.columns, t.on_commit
  from (values
    ('client_entity_tmp', 'client_group_id bigint, client_id bigint, contract_id bigint, service_group_id bigint, '
                          'service_id bigint, wire_id bigint, account_id bigint', 'preserve rows'),
    ('classifiers_tmp', 'classifier_id bigint', 'preserve rows'),
    ('parameters_tmp', 'code varchar(1), value varchar(4000)', 'preserve rows')) as t(table_name, columns, on_commit)
 where not exists (select 1 from bvx_temp_table_defs d where d.table_name = t.table_name);
-- The search empties its staging itself; a table emptied at commit would be emptied at every
-- commit of the session that touched any temporary table.
update bvx_temp_table_defs set on_commit = 'preserve rows' where table_name = 'classifiers_tmp' and on_commit = 'delete rows';

-- The entities with the staged classifier elements: linked to a checked element (or one below
-- it) and to no excluded one. The staging table is the session's own, so the views read it
-- through a function.
create or replace function bvx_classifier_uc_ids(a_table varchar, a_key_col varchar)
returns setof bigint
language plpgsql stable
as $$
begin
  return query execute format(
    'with recursive inc(classifier_id) as ('
    '  select t.classifier_id from classifiers_tmp t where t.classifier_id > 0 '
    '  union select c.classifier_id from classifiers c join inc on c.parent_classifier_id = inc.classifier_id), '
    'exc(classifier_id) as ('
    '  select -t.classifier_id from classifiers_tmp t where t.classifier_id < 0 '
    '  union select c.classifier_id from classifiers c join exc on c.parent_classifier_id = exc.classifier_id) '
    'select distinct l.%I from %I l '
    ' where l.classifier_id in (select classifier_id from inc) '
    '   and not exists (select 1 from %I x where x.%I = l.%I and x.classifier_id in (select classifier_id from exc))',
    a_key_col, a_table, a_table, a_key_col, a_key_col);
end
$$;

-- Named filters of each selector place (frame_id: the selector's settings section).
create sequence if not exists saved_filters_seq;
create table if not exists saved_filters (
  saved_filter_id bigint primary key default nextval('saved_filters_seq'),
  name            varchar(256) not null,
  frame_id        varchar(256) not null,
  filter          text,
  unique (frame_id, name)
);
