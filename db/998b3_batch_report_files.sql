-- Report files per client: the run's period and options, which the templates' own queries read,
-- kept in a temporary table of the session (with clients_temp, cause 4, for the client of each
-- file), so that two users' runs never read each other's values.
set role brovix_owner;

insert into bvx_temp_table_defs (table_name, columns, on_commit)
values ('batch_print_reports_params',
        'date_from timestamp(0), date_to timestamp(0), generate_null bigint, calls_pay_type bigint, calls_call_type bigint',
        'preserve rows')
on conflict (table_name) do update set columns = excluded.columns;
