-- Search rows and addresses built from the register by earlier versions put a house's structure
-- ("стр.") in the letter's part of the address. A lone structure moves to the building's part;
-- one beside a corps stays third, as a structure (house type 6), never as a letter. Applied once.
insert into brovix.house_types (house_type_id, name, short_name, group_id) values (6, 'Строение', 'стр.', 3)
on conflict do nothing;
update brovix.fias_search_rows set ht2 = 4, hn2 = hn3, ht3 = null, hn3 = null
 where ht3 = 4 and hn2 is null;
update brovix.fias_search_rows set ht3 = 6 where ht3 = 4 and ht2 = 3;
update brovix.addresses a set fias_ht2 = 4, fias_hn2 = fias_hn3, fias_ht3 = null, fias_hn3 = null
 where a.fias_ht3 = 4 and a.fias_hn2 is null;
update brovix.addresses a set fias_ht3 = 6 where a.fias_ht3 = 4 and a.fias_ht2 = 3;
