call brovix.bvx_make_param_table('source_params', 'source_id', 'date', 'source_param_id', 'sources');
