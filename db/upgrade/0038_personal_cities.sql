-- The cities a staff member is bound to (db/clientcard/0050_personal_cities.sql). Applied once.
create table if not exists brovix.personal_cities (
  personal_id bigint not null references brovix.personal on delete cascade,
  city_id     bigint not null references brovix.cities on delete cascade,
  primary key (personal_id, city_id)
);
create index if not exists personal_cities_city_idx on brovix.personal_cities (city_id);
revoke insert, update, delete on brovix.personal_cities from brovix_staff;
