-- Partner operators: the client that represents an operator, its service group (the operator's
-- trunk), document prefixes and export settings; and the formats operators are exported in.

create table if not exists oper_formats (
  oper_format varchar(32) primary key,
  name        varchar(256) not null
);
