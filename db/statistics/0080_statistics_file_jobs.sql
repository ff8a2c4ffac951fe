-- The kinds of listings (call_list_types, with the call listings) are read by every program.
grant select on call_list_types to brovix_staff;
