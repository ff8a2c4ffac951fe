-- The protocols of the usage-record sources: how a source's files are read and which service
-- class its records are of. The tariff calculator offers them; the sources name theirs.

create table if not exists protocols (
  protocol      char(1) primary key,
  name          varchar(256) not null,
  service_class char(1) references service_classes,
  wire_types    varchar(64),
  -- How a protocol's file is read: fields split by a delimiter, or at fixed positions.
  file_format char(1) not null default 'D' check (file_format in ('D', 'F')),
  delimiter   varchar(4) not null default ';',
  skip_lines  integer not null default 0 check (skip_lines >= 0)
);
