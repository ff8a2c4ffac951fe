-- Destination-code and tariff files of agents: a file's lines are staged under a file record,
-- one file of a name being the current one; processing turns the staged lines into zones,
-- destination codes and their links in the file's zone scheme, and into tariff rows of the
-- file's plan. Each import and each processing is one piece of work of the caller; the links'
-- triggers mark the rated calls for rating again in that same piece of work.

create schema if not exists bvx_imp authorization brovix_owner;
