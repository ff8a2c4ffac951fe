-- A small extract of the federal register: Moscow with a few streets and their houses, and a
-- town of the Moscow region, so that the address search finds something.

insert into fias_addrobj (aoid, aoguid, parentguid, regioncode, postalcode, okato, oktmo, formalname, shortname,
                          aolevel) values
  ('a0000077-0000-0000-0000-000000000001', '0c5b2444-70a0-4932-980c-b4dc0d3f02b5', null, '77', null,
   '45000000000', '45000000', 'Москва', 'г', 1),
  ('a0000077-0000-0000-0000-000000000002', 'f8f3a2b4-1d5e-4c47-9a0e-3c2f2d1a0001',
   '0c5b2444-70a0-4932-980c-b4dc0d3f02b5', '77', '125009', '45286585000', '45382000', 'Тверская', 'ул', 7),
  ('a0000077-0000-0000-0000-000000000003', 'f8f3a2b4-1d5e-4c47-9a0e-3c2f2d1a0002',
   '0c5b2444-70a0-4932-980c-b4dc0d3f02b5', '77', '119002', '45286552000', '45374000', 'Арбат', 'ул', 7),
  ('a0000077-0000-0000-0000-000000000004', 'f8f3a2b4-1d5e-4c47-9a0e-3c2f2d1a0003',
   '0c5b2444-70a0-4932-980c-b4dc0d3f02b5', '77', '119071', '45293578000', '45908000', 'Ленинский', 'пр-кт', 7),
  ('a0000077-0000-0000-0000-000000000005', 'f8f3a2b4-1d5e-4c47-9a0e-3c2f2d1a0004',
   '0c5b2444-70a0-4932-980c-b4dc0d3f02b5', '77', '123001', '45286585000', '45382000', 'Тверская-Ямская 1-я', 'ул', 7),
  ('a0000050-0000-0000-0000-000000000001', '29251dcf-00a1-4e34-98d4-5c47484a36d4', null, '50', null,
   '46000000000', '46000000', 'Московская', 'обл', 1),
  ('a0000050-0000-0000-0000-000000000002', 'b0e6c1e2-6d7a-4a7c-8d8b-0e5c6e1a0001',
   '29251dcf-00a1-4e34-98d4-5c47484a36d4', '50', '142100', '46460000000', '46760000', 'Подольск', 'г', 4),
  ('a0000050-0000-0000-0000-000000000003', 'b0e6c1e2-6d7a-4a7c-8d8b-0e5c6e1a0002',
   'b0e6c1e2-6d7a-4a7c-8d8b-0e5c6e1a0001', '50', '142100', '46460000000', '46760000', 'Садовая', 'ул', 7),
  -- A former name of Arbat: no longer actual, never found.
  ('a0000077-0000-0000-0000-000000000009', 'f8f3a2b4-1d5e-4c47-9a0e-3c2f2d1a0009',
   '0c5b2444-70a0-4932-980c-b4dc0d3f02b5', '77', '119002', '45286552000', '45374000', 'Старый Арбат', 'ул', 7)
on conflict do nothing;
update fias_addrobj set actstatus = 0 where aoid = 'a0000077-0000-0000-0000-000000000009';

insert into fias_house (houseid, houseguid, aoguid, housenum, buildnum, strucnum, postalcode, okato, oktmo)
select 'h' || lpad(s.n::text, 3, '0') || '-' || substr(md5(a.aoguid), 1, 31),
       substr(md5(a.aoguid || s.n), 1, 8) || '-' || substr(md5(a.aoguid || s.n), 9, 4) || '-'
         || substr(md5(a.aoguid || s.n), 13, 4) || '-' || substr(md5(a.aoguid || s.n), 17, 4) || '-'
         || substr(md5(a.aoguid || s.n), 21, 12),
       a.aoguid, s.n::text, case when s.n % 5 = 0 then '2' end, case when s.n % 7 = 0 then '1' end,
       a.postalcode, a.okato, a.oktmo
  from fias_addrobj a cross join generate_series(1, 24) s(n)
 where a.aolevel = 7 and a.actstatus = 1
on conflict do nothing;

insert into okato_districts (okato, name) values
  ('45286', 'Тверской район'), ('45293', 'Гагаринский район'), ('46460', 'Подольск')
on conflict do nothing;

call bvx_fias.fias_rebuild_search();
