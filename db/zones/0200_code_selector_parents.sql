-- The sub-codes (the whole subtree, not the code itself) whose own code starts with the code's
-- own code lose that start: under 7, 7495 becomes 495 and 812 stays. A sub-code that is exactly
-- the parent's code is left, it would have no code left. The full codes follow by the tree's
-- trigger, and the calls they may now rate differently are marked, in the caller's transaction.
-- The ids changed.
create or replace function bvx_zpc.del_parent_code_from_children(a_phone_code_id bigint)
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_code varchar;
  v_ids bigint[];
begin
  perform bvx_rights.check('phone_codes', 'E');
  select phone_code into v_code from phone_codes where phone_code_id = a_phone_code_id;
  if coalesce(v_code, '') = '' then
    return '{}';
  end if;
  with changed as (
    update phone_codes p set phone_code = substr(p.phone_code, length(v_code) + 1)
      from bvx_zpc.code_subtree(array[a_phone_code_id]) s
     where p.phone_code_id = s.phone_code_id and s.lvl > 0
       and left(p.phone_code, length(v_code)) = v_code and length(p.phone_code) > length(v_code)
    returning p.phone_code_id
  )
  select coalesce(array_agg(phone_code_id order by phone_code_id), '{}') into v_ids from changed;
  return v_ids;
end
$$;

revoke execute on function bvx_zpc.del_parent_code_from_children(bigint) from public;

grant execute on function bvx_zpc.del_parent_code_from_children(bigint) to brovix_staff;
