-- The company's branches and requisites as bxAdmin keeps them: the full name, both addresses,
-- the director and the chief accountant, the export code and a remark. At most one branch is
-- the default one; the index decides it, whatever the writer does.

create sequence if not exists company_info_seq start 1000;

create unique index if not exists company_info_one_default on company_info ((1)) where is_default = 1;
