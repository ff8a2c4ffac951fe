-- The server tools and system dictionaries are the administrators' alone: the demo
-- administrator holds their rights and may run the allowed host commands.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name = 'Администраторы'
 where o.application_id is null
   and o.obj_code in ('$processes', 'user_sessions', '$server_commands', '$sequences', '$import_tables',
                      'list_type_codes')
on conflict do nothing;
reset role;
do $$
begin
  if not pg_has_role('petrov', 'brovix_shell', 'MEMBER') then
    grant brovix_shell to petrov;
  end if;
end
$$;
