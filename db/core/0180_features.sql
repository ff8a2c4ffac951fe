-- Feature switches of the installation: a switch is on when its value is neither empty nor "0".
create table if not exists client_side_features (
  name    varchar(64) primary key,
  version integer not null default 1,
  value   varchar(4000),
  remark  varchar(1000)
);

-- The value the programs read for a switch (null for a switch that does not exist).
create or replace function get_feature_value(a_name varchar)
returns varchar
language sql stable
as $$
  select f.value from brovix.client_side_features f where f.name = a_name
$$;

insert into client_side_features (name, version, value, remark) values
  ('LOCALIZABLE', 1, '0', 'Многоязычные данные'),
  ('CLIENT_NAME', 1, null, 'Код оператора, для которого настроена установка')
on conflict do nothing;
