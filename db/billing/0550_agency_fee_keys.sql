-- An agency fee's service groups are those of its two services: the tariff service of sg_id and
-- the traffic service of tr_sg_id. The services' keys already take the fees away with a deleted
-- group (a group's services go with it), so the groups' own keys only doubled the checks of every
-- counted call; a count writes each fee with both services set.
alter table agency_fees drop constraint if exists agency_fees_sg_id_fkey;
alter table agency_fees drop constraint if exists agency_fees_tr_sg_id_fkey;
