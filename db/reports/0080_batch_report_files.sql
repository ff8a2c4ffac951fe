insert into bvx_temp_table_defs (table_name, columns, on_commit)
values ('batch_print_reports_params',
        'date_from timestamp(0), date_to timestamp(0), generate_null bigint, calls_pay_type bigint, calls_call_type bigint',
        'preserve rows')
on conflict (table_name) do update set columns = excluded.columns;
