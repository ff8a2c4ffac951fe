-- Every staff login has its limits (db/585), the ones made before them too; a login that has
-- them is left as it is.
reset role;
select bvx_user.apply_login_limits();
set role brovix_owner;
